#pragma once
// The formats read through the platform's codec libraries. Each probe reads only the headers it
// needs from the source; each reader decodes one frame of a whole file in memory, with the
// contract of FormatReader.h.
#include "imagepack/ByteSource.h"
#include "imagepack/FormatReader.h"

#include <memory>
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

// One AVI file kept open between reads of its frames: the demuxer, the decoder and how far it has
// decoded, so the frame after the last one read costs that frame's decode only. A frame that
// cannot be reached from its key frame within the time of one read gives TooSlow, and the next
// read of a later frame goes on from where the decoder stopped. The source must outlive the
// reader. For one thread at a time.
class TAviReader {
public:
    // The decoder may use this many threads (1 on a pool of workers, a few for the one picture the
    // user waits for).
    explicit TAviReader(int decoderThreads = 1);
    ~TAviReader();
    TAviReader(const TAviReader&) = delete;
    TAviReader& operator=(const TAviReader&) = delete;

    bool Open(const TByteSource& source, TImageError& error);
    void Close();
    bool IsOpen() const;
    // The file as the probe describes it.
    const TImageInfo& Info() const;
    // Frame options.Frame, as ReadAviSource reads it.
    bool Read(const TReadOptions& options, QImage& image, TImageError& error);

private:
    struct TState;
    std::unique_ptr<TState> state_;
    int threads_;
};

// How many times the calling thread has opened an AVI file; for tests that check that stepping
// through the frames of a file keeps it open.
uint64_t AviFilesOpened();
// The time one read of a frame may take (kAviReadMilliseconds unless a test shortens it).
void SetAviReadMilliseconds(int milliseconds);
