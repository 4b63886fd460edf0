#pragma once
// The formats read through the platform's codec libraries. Each probe reads only the headers it
// needs from the source; each reader decodes one frame of a whole file in memory, with the
// contract of FormatReader.h.
#include "imagepack/ByteSource.h"
#include "imagepack/FormatReader.h"

#include <vector>

bool ProbeJpeg(const TByteSource& source, TImageInfo& info);
bool ReadJpeg(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
              TImageInfo& info, TImageError& error);

bool ProbePng(const TByteSource& source, TImageInfo& info);
bool ReadPng(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error);

bool ProbeTiff(const TByteSource& source, TImageInfo& info);
// The header parameters of one page (counted from 0); the frame count is the file's.
bool ProbeTiffPage(const TByteSource& source, int page, TImageInfo& info);
bool ReadTiff(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
              TImageInfo& info, TImageError& error);
// The header parameters of the first `maxPages` pages in one walk of the directory chain.
bool ProbeTiffPages(const TByteSource& source, int maxPages, std::vector<TImageInfo>& pages);

bool ProbeGif(const TByteSource& source, TImageInfo& info);
bool ReadGif(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error);

// JPEG 2000: the JP2 file format (ioJP2) and the bare code stream (ioJ2K).
bool ProbeJpeg2000(const TByteSource& source, TImageInfo& info);
bool ReadJpeg2000(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
                  TImageInfo& info, TImageError& error);

// Camera raw files, developed to 8-bit RGB.
bool ProbeCameraRaw(const TByteSource& source, TImageInfo& info);
bool ReadCameraRaw(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
                   TImageInfo& info, TImageError& error);

// Windows metafiles, rendered to a bitmap at their own size.
bool ProbeWmf(const TByteSource& source, TImageInfo& info);
bool ReadWmf(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error);

// AVI video files through FFmpeg: the frames of the first video stream in MJPEG, uncompressed,
// MPEG-4 part 2 or H.264. Read from the source as the demuxer asks, so a file on disk is never
// loaded whole.
bool IsAviMagic(const uint8_t* data, size_t size);
bool ProbeAvi(const TByteSource& source, TImageInfo& info);
bool ReadAviSource(const TByteSource& source, const TReadOptions& options, QImage& image,
                   TImageInfo& info, TImageError& error);
bool ReadAvi(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error);
