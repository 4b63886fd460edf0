#pragma once
// Where the readers of protected files put a stream's plain bytes: piece by piece, in order, so a
// stream of any size passes through a small buffer of the reader's. A caller that wants the whole
// stream in memory uses TBufferSink; the Decrypt command writes each piece to its target file.
#include "platform/SecretBytes.h"

#include <cstddef>
#include <cstdint>

class TStreamSink {
public:
    virtual ~TStreamSink() = default;
    // The stream passed every check the reader can make before decrypting: `length` plain bytes
    // follow. False stops the read; the reader then answers false with no message of its own, and
    // the sink knows why it stopped.
    virtual bool Begin(uint64_t length) = 0;
    // The next `size` plain bytes. The reader overwrites the piece after the call and wipes it when
    // the read ends, so a sink that keeps bytes copies them. False stops the read as Begin does.
    virtual bool Put(const uint8_t* data, size_t size) = 0;
};

// Collects a stream into one buffer of the caller's (emptied and wiped first), which wipes the
// plain bytes when it lets them go. The buffer is sized once from the length, so no partial copy
// of the plain bytes is left behind by growing.
class TBufferSink : public TStreamSink {
public:
    explicit TBufferSink(TSecretBytes& out) : out_(out) {}
    bool Begin(uint64_t length) override;
    bool Put(const uint8_t* data, size_t size) override;
    // Bytes received so far.
    uint64_t Received() const { return received_; }

private:
    TSecretBytes& out_;
    uint64_t length_ = 0;
    uint64_t received_ = 0;
};
