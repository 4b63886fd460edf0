/*
 * Implements SHA-256 with a streaming context (Init, any number of Update calls, then Final) and a
 * one-shot Sha256Of. Block compression is chosen at run time: the x86 SHA-extension path when the
 * CPU reports it and useAccel is on, otherwise a portable loop. Both update the same eight-word
 * state in the context. Update buffers partial blocks and compresses whole blocks straight from
 * the input, and Final pads, appends the bit length and writes the digest. After Final the context
 * needs Init before it hashes again.
 */
#include "crypto/SHA256.h"

#include "crypto/CpuFeatures.h"
#include "platform/ByteOrder.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The 64 SHA-256 round constants, one per round; the extension path loads them four at a time.
constexpr uint32_t kRoundWords[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t kInitialHash[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n is between 2 and 25 at every call here, so neither shift reaches 32.
inline uint32_t Rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Each 64-byte block is read as 16 big-endian words and expanded to 64. The working words start
// from h and are added back into it after 64 rounds, so h carries the state from block to block.
void CompressPortable(uint32_t h[8], const uint8_t* data, size_t blocks) {
    for (; blocks > 0; --blocks, data += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i) {
            w[i] = LoadBe32(data + 4 * i);
        }
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        // The eighth working word is called k because h already names the state array.
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t s1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
            const uint32_t ch = (e & f) ^ (~e & g);
            const uint32_t t1 = k + s1 + ch + kRoundWords[i] + w[i];
            const uint32_t s0 = Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);
            const uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
            const uint32_t t2 = s0 + maj;
            k = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
        h[5] += f;
        h[6] += g;
        h[7] += k;
    }
}

#if defined(__x86_64__)
// The processor's SHA extensions: two rounds per sha256rnds2, message schedule with
// sha256msg1/msg2. The state is kept as the ABEF/CDGH pairs the instructions work on.
__attribute__((target("sha,sse4.1"))) void CompressShaNi(uint32_t h[8], const uint8_t* data,
                                                         size_t blocks) {
    // This shuffle mask reverses the bytes of each 32-bit lane, so the big-endian message words
    // load as native integers.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h));        // DCBA
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)); // HGFE
    tmp = _mm_shuffle_epi32(tmp, 0xB1);                                        // CDAB
    state1 = _mm_shuffle_epi32(state1, 0x1B);                                  // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);                          // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);                               // CDGH

    // Each block runs 16 groups of four rounds. Each group adds four round constants to four
    // message words and issues two sha256rnds2; the second works on the upper pair, which the 0x0E
    // shuffle moves down.
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abefSave = state0;
        const __m128i cdghSave = state1;
        __m128i msgs[4];
        for (int i = 0; i < 4; ++i) {
            msgs[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteSwap);
        }
        for (int r = 0; r < 16; ++r) {
            __m128i& cur = msgs[r & 3];
            __m128i msg = _mm_add_epi32(
                cur, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRoundWords + 4 * r)));
            state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
            msg = _mm_shuffle_epi32(msg, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
            // After group 11 the four slots already hold the words for groups 12 to 15, so no more
            // words are computed.
            if (r < 12) {
                // Message words of group r + 4 from groups r to r + 3, into the slot just used.
                __m128i& w0 = msgs[r & 3];
                const __m128i w1 = msgs[(r + 1) & 3];
                const __m128i w2 = msgs[(r + 2) & 3];
                const __m128i w3 = msgs[(r + 3) & 3];
                __m128i t = _mm_sha256msg1_epu32(w0, w1);
                t = _mm_add_epi32(t, _mm_alignr_epi8(w3, w2, 4));
                w0 = _mm_sha256msg2_epu32(t, w3);
            }
        }
        // As in the portable loop, the state from before the block is added back in.
        state0 = _mm_add_epi32(state0, abefSave);
        state1 = _mm_add_epi32(state1, cdghSave);
    }

    // Undoes the ABEF/CDGH packing so that h is stored back in plain order, the layout the
    // portable loop and Final use.
    tmp = _mm_shuffle_epi32(state0, 0x1B);       // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);    // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0); // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8);    // ABEF -> HGFE
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), state1);
}

bool CpuHasShaNi() {
    return CpuFeatures().Sha;
}
#else
bool CpuHasShaNi() {
    return false;
}
#endif

// Set from the CPU check at start-up. Sha256SetAccel can turn it off, but it can never be on
// without the CPU feature.
bool useAccel = CpuHasShaNi();

// Every compression goes through here. On builds without x86-64, only the portable loop exists and
// useAccel has no effect.
void CompressBlocks(uint32_t h[8], const uint8_t* data, size_t blocks) {
#if defined(__x86_64__)
    if (useAccel) {
        CompressShaNi(h, data, blocks);
        return;
    }
#endif
    CompressPortable(h, data, blocks);
}

} // namespace

bool Sha256HasAccel() {
    return CpuHasShaNi();
}

// Asking for acceleration on a CPU without the feature leaves the portable loop in use.
void Sha256SetAccel(bool on) {
    useAccel = on && CpuHasShaNi();
}

// Everything is reset except Buffer; Update and Final never read its bytes at or past BufLen
// before writing them.
void Sha256Init(TSha256Context& ctx) {
    std::memcpy(ctx.H, kInitialHash, sizeof ctx.H);
    ctx.BufLen = 0;
    ctx.Length = 0;
    std::memset(ctx.Digest, 0, sizeof ctx.Digest);
}

void Sha256Compress(TSha256Context& ctx) {
    CompressBlocks(ctx.H, ctx.Buffer, 1);
}

void Sha256Update(TSha256Context& ctx, const void* data, int32_t count) {
    // A negative count would move the length backwards and give a wrong digest; it is ignored
    // like a count of 0.
    if (count < 1) {
        return;
    }
    ctx.Length += count;
    auto* p = static_cast<const uint8_t*>(data);
    size_t left = size_t(count);
    // A partly filled buffer is topped up first. For example, BufLen 50 with a count of 20 takes
    // 14 bytes, compresses one block and leaves 6 bytes for the steps below.
    if (ctx.BufLen > 0) {
        const size_t take = std::min(left, size_t(64 - ctx.BufLen));
        std::memcpy(ctx.Buffer + ctx.BufLen, p, take);
        ctx.BufLen += int32_t(take);
        p += take;
        left -= take;
        if (ctx.BufLen < 64) {
            return;
        }
        Sha256Compress(ctx);
        ctx.BufLen = 0;
    }
    // Whole blocks are compressed straight from the caller's data.
    if (left >= 64) {
        CompressBlocks(ctx.H, p, left / 64);
        p += left & ~size_t(63);
        left &= 63;
    }
    std::memcpy(ctx.Buffer, p, left);
    ctx.BufLen = int32_t(left);
}

void Sha256Final(TSha256Context& ctx) {
    // The 0x80 marker always fits, since BufLen is below 64 after Update. If more than 56 bytes
    // are then used, the 8-byte length no longer fits: this block is zero-filled and compressed,
    // and the length goes into an extra all-zero block. For example, 60 buffered bytes become 61
    // and need the extra block, while 55 become 56 and do not.
    ctx.Buffer[ctx.BufLen++] = 0x80;
    if (ctx.BufLen > 56) {
        std::memset(ctx.Buffer + ctx.BufLen, 0, size_t(64 - ctx.BufLen));
        Sha256Compress(ctx);
        std::memset(ctx.Buffer, 0, 64);
    } else {
        std::memset(ctx.Buffer + ctx.BufLen, 0, size_t(56 - ctx.BufLen));
    }
    // The message length in bits goes most significant byte first into the last 8 bytes of the
    // final block.
    const uint64_t bits = uint64_t(ctx.Length) * 8;
    for (int i = 0; i < 8; ++i) {
        ctx.Buffer[56 + i] = uint8_t(bits >> (56 - 8 * i));
    }
    Sha256Compress(ctx);
    ctx.BufLen = 0;
    // H is byte-swapped in place as the digest is copied out, so it no longer holds a usable state
    // afterwards.
    for (int i = 0; i < 8; ++i) {
        ctx.H[i] = __builtin_bswap32(ctx.H[i]);
        std::memcpy(ctx.Digest + 4 * i, &ctx.H[i], 4);
    }
}

std::array<uint8_t, 32> Sha256Of(const void* data, size_t size) {
    TSha256Context ctx;
    Sha256Init(ctx);
    auto* p = static_cast<const uint8_t*>(data);
    // Update takes an int32_t count, so input goes in pieces of at most 2^30 bytes; 3 GiB, for
    // example, takes three Update calls.
    while (size > 0) {
        const int32_t piece = int32_t(std::min<size_t>(size, 1u << 30));
        Sha256Update(ctx, p, piece);
        p += piece;
        size -= size_t(piece);
    }
    Sha256Final(ctx);
    std::array<uint8_t, 32> out;
    std::memcpy(out.data(), ctx.Digest, 32);
    // The whole context, including its buffered data and state, is zeroed; only the copied digest
    // is returned.
    std::memset(&ctx, 0, sizeof ctx);
    return out;
}
