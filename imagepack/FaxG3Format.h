#pragma once
// Raw Group 3 fax pages (.FAX, .G3F, .G3N): headerless one-dimensional (modified Huffman) lines,
// each introduced by an end-of-line code, optionally with two-dimensional (modified READ) lines
// announced by a tag bit after the end-of-line code; bits in either order within a byte.
//
// The files carry no signature, so the probe is strict: the data must open with an end-of-line
// code (after fill zeros), and at least three lines (or every line of a shorter page) must decode
// to exactly the same standard fax width (1728, 2048 or 2432). The height is the number of lines
// decoded: the first page ends at an empty line (the return-to-control codes), at the end of the
// data, or at the first code that does not decode (a fax often ends in line noise), keeping the
// lines before it. Data that opens with an end-of-line code but fails before three lines is
// Damaged.
// The resolution is not stored; lines are kept as they are, at 204 by 196 dots per inch.
#include "imagepack/FormatReader.h"

bool ProbeFaxG3(const uint8_t* data, size_t size, TImageInfo& info, uint64_t fileSize = 0);
bool ReadFaxG3(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
               TImageInfo& info, TImageError& error);

// The compression words of the image information: modified Huffman lines only, or with
// two-dimensional (modified READ) lines; IsFaxCoding tells a fax page by them.
inline constexpr const char* kFaxCoding1D = "MH";
inline constexpr const char* kFaxCoding2D = "MR";
bool IsFaxCoding(const QString& compression);
