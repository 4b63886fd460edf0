#pragma once
// SHA-256 with a caller-owned context: init, update any number of times, final.
#include <array>
#include <cstddef>
#include <cstdint>

struct TSha256Context {
    uint32_t H[8];      // chaining value
    int32_t BufLen;     // bytes waiting in Buffer (0..63 between calls)
    int64_t Length;     // bytes hashed so far
    uint8_t Buffer[64]; // the block being filled
    uint8_t Digest[32]; // written by Sha256Final
};

void Sha256Init(TSha256Context& ctx);
// Hashes `count` bytes; a count below 1 changes nothing.
void Sha256Update(TSha256Context& ctx, const void* data, int32_t count);
// Pads, stores the digest in `Digest`. The context cannot be updated afterwards.
void Sha256Final(TSha256Context& ctx);
// Compresses the 64 bytes of `Buffer` into `H`.
void Sha256Compress(TSha256Context& ctx);

// The digest of one buffer of any size.
std::array<uint8_t, 32> Sha256Of(const void* data, size_t size);

// Whether the compression uses the processor's SHA instructions; tests switch them off to run
// the portable rounds.
bool Sha256HasAccel();
void Sha256SetAccel(bool on);
