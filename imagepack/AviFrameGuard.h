#pragma once
// Which bytes of an AVI file's frames may be handed to FFmpeg's demuxer. The demuxer reads a
// chunk's header from its buffer and allocates the chunk's claimed size before it reads a byte of
// it, so a frame chunk larger than the stream's frames can be must never reach its buffer. The
// guard follows the chain of chunks as the demuxer does (one header to the next, by their sizes,
// from where it starts or seeks), reading headers only, never the chunks' data; where the
// demuxer would lose the chain and search byte by byte, the guard searches the bytes it hands
// over the same way. A read is cut short before a frame chunk that is too large, and refused when
// it begins at one.
#include "imagepack/ByteSource.h"

#include <cstddef>
#include <cstdint>

class TAviFrameGuard {
public:
    // From now on the chunks of stream `stream` (of `streams`) may hold at most `maxFrame` bytes.
    // The frames' chunks follow one another from `position` (where the demuxer reads next) up to
    // `end`, the end of the file as the demuxer sees it.
    void Start(const TByteSource& source, uint64_t position, uint64_t end, int stream,
               unsigned streams, uint64_t maxFrame);
    bool Active() const { return source_ != nullptr; }
    // The demuxer reads next at `position`.
    void Seek(uint64_t position);
    // How many of the `size` bytes at `position` (read into `bytes`) may be handed over: all, or
    // those before a frame chunk too large; 0 when the read begins at one (it is refused).
    size_t Allowed(uint64_t position, const uint8_t* bytes, size_t size);

private:
    enum class TFollow { Chain, Search, Nothing };
    enum class TChunk { Frame, TooLarge, Other, Lost };
    TChunk Classify(uint64_t position, const uint8_t* header, uint64_t& next) const;
    bool HeaderAt(uint64_t position, uint64_t readStart, const uint8_t* bytes, size_t size,
                  uint8_t* header) const;
    bool TooLargeAt(uint64_t position, const uint8_t* header) const;

    const TByteSource* source_ = nullptr;
    uint64_t end_ = 0;
    int stream_ = 0;
    unsigned streams_ = 0;
    uint64_t maxFrame_ = 0;
    TFollow follow_ = TFollow::Nothing;
    uint64_t next_ = 0; // the next chunk's header, when following the chain
};
