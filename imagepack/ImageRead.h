#pragma once
// Reading image files: the format is recognised from the contents (the extension only breaks
// the tie for camera raw files, which are TIFF files inside). Probing reads only headers, so a
// folder of thousands of files is described quickly; reading decodes one frame.
#include "imagepack/ImageTypes.h"
#include "platform/SecretBytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Header parameters of a file without decoding it: type, size, depth, frame count, GIF delays.
bool ProbeImageFile(const QString& path, TImageInfo& info, TImageError& error);
// The same for a file already in memory (a decrypted stream). `nameHint` is its file name, if any.
bool ProbeImageData(const uint8_t* data, size_t size, TImageInfo& info, TImageError& error,
                    const QString& nameHint = QString());
// The memory the file's picture takes once decoded (four bytes a pixel), from its header alone; 0
// when the file cannot be probed. For work that reserves memory before it decodes.
uint64_t DecodedImageBytes(const QString& path);

// The parameters of one frame of a file (counted from 0): the page of a TIFF file from its
// headers; for formats whose frames differ in size and have no page headers, by reading it.
bool ProbeImageFrame(const QString& path, int frame, TImageInfo& info, TImageError& error);

// The parameters of the first `maxFrames` frames of a file in one pass (a TIFF's page chain is
// walked once); `frames` gets min(maxFrames, frame count) entries, each with the file's frame
// count. False, with `frames` empty, when the file is not read.
bool ProbeImageFrames(const QString& path, int maxFrames, std::vector<TImageInfo>& frames,
                      TImageError& error);

// The bytes of an image file, read whole only when its first bytes are of a format we read, and
// only up to that format's cap. False with CannotOpen, Unknown (nothing else is read) or TooLarge;
// and with Unsupported for a video file, whose frames are read from the file as they are needed.
// With `wholeFile` the bytes after the picture's end are loaded too: a command that rewrites the
// file must see (and keep or refuse) what follows the picture.
bool LoadImageFileBytes(const QString& path, QByteArray& bytes, TImageError& error,
                        bool wholeFile = false);

// Decodes frame options.Frame of a file into an image of Format_RGB888 or Format_ARGB32. A TIFF
// read walks its pages only as far as the one asked for, so its FrameCount is that page's number
// plus one; the probe gives the whole count.
bool ReadImageFile(const QString& path, const TReadOptions& options, QImage& image,
                   TImageInfo& info, TImageError& error);
bool ReadImageData(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
                   TImageInfo& info, TImageError& error, const QString& nameHint = QString());

class TGifCursor;
class TAviReader;
class TByteSource;

// Reads the frames of one picture one after another, as a player steps them. A GIF keeps its
// decoder and composed canvas between calls, and a video its open file, demuxer and decoder (which
// may use several threads), so the frame after the last one read costs that frame's decode only;
// other formats read every frame afresh. What is kept is used again only for the same file with
// the same size and time, or the same bytes, and for a GIF the same budget.
class TFrameReader {
public:
    TFrameReader();
    ~TFrameReader();
    TFrameReader(const TFrameReader&) = delete;
    TFrameReader& operator=(const TFrameReader&) = delete;

    // As ReadImageFile and ReadImageData; stepping to the next frame of a kept animation does not
    // report progress.
    bool ReadFile(const QString& path, const TReadOptions& options, QImage& image, TImageInfo& info,
                  TImageError& error);
    bool ReadData(QByteArrayView bytes, const TReadOptions& options, QImage& image,
                  TImageInfo& info, TImageError& error, const QString& nameHint = QString());
    // As ProbeImageFile; a video is opened here and kept for the reads that follow, and a video
    // kept already is described without opening it again.
    bool ProbeFile(const QString& path, TImageInfo& info, TImageError& error);
    // Drops what is kept: the file's bytes, the composed canvas, the open video.
    void Clear();

private:
    bool KeepsFile(const QString& path) const;
    bool KeepsBytes(const uint8_t* data, size_t size) const;
    void KeepFile(const QString& path, qint64 size, qint64 time);
    // Opens a video on the source, kept with it; on failure nothing is kept.
    bool OpenVideo(std::unique_ptr<TByteSource> source, TImageError& error);
    bool ReadVideo(const TReadOptions& options, QImage& image, TImageInfo& info,
                   TImageError& error);
    bool Keeps(const TReadOptions& options) const;
    bool Start(const TReadOptions& options, QImage& image, TImageInfo& info, TImageError& error);
    bool Continue(const TReadOptions& options, QImage& image, TImageInfo& info, TImageError& error);

    std::unique_ptr<TGifCursor> gif_;
    // A video's source (its open file, or a view of bytes_) and its reader.
    std::unique_ptr<TByteSource> videoSource_;
    std::unique_ptr<TAviReader> video_;
    TSecretBytes bytes_;
    QString path_; // empty when the bytes came from memory
    qint64 fileSize_ = -1;
    qint64 fileTime_ = 0;
    TImageInfo info_;
    uint64_t maxPixels_ = 0;
    uint64_t maxBytes_ = 0;
};

// The description of a file's format for the information view: its name, the usual extension in
// brackets and what is known of its coding, e.g. "TIFF Bitmap (TIF) LZW"; empty when unknown.
QString ImageFileTypeText(const TImageInfo& info);
