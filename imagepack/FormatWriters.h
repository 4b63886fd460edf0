#pragma once
// The writers behind SaveImageAs, one per format. Each takes the picture already in the form its
// depth needs (a Format_RGB888 image, or an indexed one from ReduceColors) and writes the whole
// file to the sink; false when the format cannot hold the picture or writing fails.
#include "imagepack/ColorReduction.h"
#include "imagepack/ImageSink.h"
#include "imagepack/ImageWriter.h"

#include <QImage>

// BMP: 24-bit, or an indexed image of 2, 16 or 256 colours as 1, 4 or 8 bits per pixel; `rle`
// codes 4- and 8-bit pictures with RLE4 and RLE8.
bool WriteBmp(const QImage* rgb, const TIndexedImage* indexed, int bits, bool rle,
              TImageSink& sink);
// PCX: 24-bit as three byte planes, 8-bit with the palette at the end, 16 colours as four bit
// planes, one bit as one plane; `rle` codes the lines with the format's run-length scheme.
bool WritePcx(const QImage* rgb, const TIndexedImage* indexed, int bits, bool rle,
              TImageSink& sink);
// TGA: 24-bit true colour, 8-bit colour-mapped, or black and white as 8-bit grey of 0 and 255.
bool WriteTga(const QImage* rgb, const TIndexedImage* indexed, int bits, bool rle,
              TImageSink& sink);
// PNG: 24-bit RGB, an 8-bit palette, or one-bit grey.
bool WritePng(const QImage* rgb, const TIndexedImage* indexed, int bits, TImageSink& sink);
// GIF: an indexed picture with a palette of 2, 16 or 256 entries.
bool WriteGif(const TIndexedImage& indexed, int bits, TImageSink& sink);
// JPEG with optimised Huffman tables.
bool WriteJpeg(const QImage& rgb, bool gray, int quality, int smoothing, bool progressive,
               TImageSink& sink);
// JPEG 2000 in the JP2 file format, RGB or grey; `rate` is the size of the code stream as a
// fraction of the raw pixels (1 is lossless).
bool WriteJpeg2000(const QImage& rgb, bool gray, double rate, TImageSink& sink);
// TIFF with one of the dialog's compressions; the caller has chosen the depth (one bit for the fax
// compressions).
bool WriteTiff(const QImage* rgb, const TIndexedImage* indexed, int bits,
               TTiffCompression compression, TImageSink& sink);
