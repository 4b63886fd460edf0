#pragma once
// Reading image files: the format is recognised from the contents (the extension only breaks
// the tie for camera raw files, which are TIFF files inside). Probing reads only headers, so a
// folder of thousands of files is described quickly; reading decodes one frame.
#include "imagepack/ImageTypes.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstddef>
#include <cstdint>

// Header parameters of a file without decoding it: type, size, depth, frame count, GIF delays.
bool ProbeImageFile(const QString& path, TImageInfo& info, TImageError& error);
// The same for a file already in memory (a decrypted stream). `nameHint` is its file name, if any.
bool ProbeImageData(const uint8_t* data, size_t size, TImageInfo& info, TImageError& error,
                    const QString& nameHint = QString());

// The parameters of one frame of a file (counted from 0): the page of a TIFF file from its
// headers; for formats whose frames differ in size and have no page headers, by reading it.
bool ProbeImageFrame(const QString& path, int frame, TImageInfo& info, TImageError& error);

// The bytes of an image file, read whole only when its first bytes are of a format we read, and
// only up to that format's cap. False with CannotOpen, Unknown (nothing else is read) or TooLarge.
bool LoadImageFileBytes(const QString& path, QByteArray& bytes, TImageError& error);

// Decodes frame options.Frame of a file into an image of Format_RGB888 or Format_ARGB32. A TIFF
// read walks its pages only as far as the one asked for, so its FrameCount is that page's number
// plus one; the probe gives the whole count.
bool ReadImageFile(const QString& path, const TReadOptions& options, QImage& image,
                   TImageInfo& info, TImageError& error);
bool ReadImageData(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
                   TImageInfo& info, TImageError& error, const QString& nameHint = QString());

// The description of a file's format for the information view: its name, the usual extension in
// brackets and what is known of its coding, e.g. "TIFF Bitmap (TIF) LZW"; empty when unknown.
QString ImageFileTypeText(const TImageInfo& info);
