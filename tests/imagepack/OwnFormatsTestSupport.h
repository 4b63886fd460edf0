#pragma once
// Helpers for the tests of our own image readers: a byte builder for hand-made files, the read
// call, and two independent decoders to compare pixels with (Qt's image plugins and ImageMagick).
#include "imagepack/FormatReader.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <string>

// Appends little- and big-endian numbers and raw bytes.
class TBytes {
public:
    TBytes& U8(unsigned v);
    TBytes& U8s(std::initializer_list<unsigned> values);
    TBytes& Le16(unsigned v);
    TBytes& Le32(uint32_t v);
    TBytes& Be16(unsigned v);
    TBytes& Be32(uint32_t v);
    TBytes& Text(const char* text); // without its terminating zero
    TBytes& Raw(const QByteArray& bytes);
    TBytes& Fill(qsizetype count, unsigned value);
    TBytes& PutLe32At(qsizetype offset, uint32_t v); // patches an earlier field
    qsizetype Size() const { return bytes_.size(); }
    const QByteArray& Bytes() const { return bytes_; }
    operator QByteArray() const { return bytes_; }

private:
    QByteArray bytes_;
};

struct TReadResult {
    bool Ok = false;
    QImage Image;
    TImageInfo Info;
    TImageError Error = TImageError::None;
};

TReadResult ReadWith(TReadFunction read, const QByteArray& bytes, int frame = 0,
                     uint64_t maxPixels = 0);
TImageInfo ProbeWith(TProbeFunction probe, const QByteArray& bytes, bool* recognised = nullptr);

// Qt's own decoder for a format it reads ("BMP", "ICO", "CUR", "PBM", "PGM", "PPM"); null when
// it cannot read the bytes.
QImage DecodeWithQt(const QByteArray& bytes, const char* format, int frame = 0);
// ImageMagick's decoder ("pcx", "dcx", "tga", "psd", "wbmp"), read from a temporary file and
// returned through PAM; null when it fails. `available` is false when the program is missing.
QImage DecodeWithMagick(const QByteArray& bytes, const QString& format, int frame, bool* available);

// Probes `bytes` and checks the type, size and frame count; returns what the probe said.
TImageInfo ExpectProbe(TProbeFunction probe, const QByteArray& bytes, int type, int width,
                       int height, int frames = 1);
// Compares pixels with ImageMagick's decoding; skips the test when the program is missing.
void ExpectMagickAgrees(const QImage& ours, const QByteArray& bytes, const QString& format,
                        int frame = 0, int tolerance = 0);

// Largest difference of any channel between two images of the same size; alpha is compared
// (and colours premultiplied) only when both images carry it. -1 when the sizes differ or an
// image is null.
int MaxChannelDifference(const QImage& a, const QImage& b);

// A short readable name of an error, for failure messages.
std::string ErrorName(TImageError error);

// Deterministic colour of pixel (x, y) for fixtures.
QRgb PatternColour(int x, int y, bool alpha = false);

// A picture of PatternColour pixels saved by Qt in a format it writes ("PNG", "JPEG", "BMP").
QByteArray SavedWithQt(const char* format, int width = 12, int height = 9);
