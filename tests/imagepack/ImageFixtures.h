#pragma once
// Small image files made by the codec libraries' own writers, for the reader tests.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

// A deterministic RGB888 picture with smooth areas and edges.
QImage TestPicture(int width, int height, int seed = 0);

// JPEG through libjpeg: 1 (grey), 3 (YCbCr) or 4 (Adobe CMYK) components.
QByteArray WriteJpegFixture(const QImage& rgb, int components, bool progressive, int quality = 95);

// The same JPEG with its frame header claiming `width` x `height` pixels; its coded data still
// hold the picture it was written with.
QByteArray WithJpegSize(QByteArray jpeg, int width, int height);

// The first `size` bytes of a file (fewer when it is shorter), without reading the rest.
QByteArray ReadFileHead(const QString& path, qint64 size);

// PNG through libpng: colour type and depth as the PNG header names them; palette images take
// the first 256 colours of `rgb` in scan order, and `trnsIndex` >= 0 makes that entry transparent.
QByteArray WritePngFixture(const QImage& image, int colorType, int bitDepth, bool interlaced,
                           int trnsIndex = -1);

// TIFF through libtiff: one directory per page, with the given compressions (COMPRESSION_*).
struct TTiffPage {
    QImage image; // RGB888, ARGB32 (written with unassociated alpha) or Grayscale8
    int compression;
    int bitsPerSample = 8; // 8 or 16
    // What a real scan or photo carries besides its pixels: a colour profile, XMP, an editor's
    // resource block, the description "page N" and an EXIF sub-directory (exposure 1/250 s, f/2.8,
    // shared by the pages that have it).
    bool metadata = false;
};
QByteArray WriteTiffFixture(const std::vector<TTiffPage>& pages);

// GIF through giflib: every frame is an indexed rectangle placed on a logical screen.
struct TGifFrame {
    int left, top, width, height;
    int colorIndex; // the whole rectangle in one colour of the global palette
    int delay;      // 1/100 s
    int disposal = 0;
    int transparent = -1; // palette index drawn as transparent, -1 for none
};
QByteArray WriteGifFixture(int width, int height, const std::vector<TGifFrame>& frames,
                           bool interlaced = false);
extern const QRgb kGifPalette[4];

// JPEG 2000 through OpenJPEG's encoder tool (lossless); `extension` picks the file format
// (jp2) or the bare code stream (j2k, jpc, j2c). Empty when the tool fails.
QByteArray WriteJpeg2000Fixture(const QImage& image, const QString& extension);

// A placeable metafile of width x height pixels at 96 dpi: white, with a red rectangle filling the
// middle (the quarter margins left free), drawn `rectangles` times.
QByteArray WriteWmfFixture(int width, int height, int rectangles = 1);

// Largest difference of any colour channel; alpha too when both have it. -1 when sizes differ.
int MaxChannelDifference(const QImage& a, const QImage& b);
// Mean difference of the colour channels; huge when sizes differ.
double MeanChannelDifference(const QImage& a, const QImage& b);

// A minimal DNG camera raw file through libtiff: a width x height Bayer mosaic (RGGB, 16 bits)
// of a neutral scene, dark on the left half and bright on the right.
QByteArray WriteDngFixture(int width, int height);
