/*
 * Implements AES-256 in counter mode over the one global AesCtrState, with a portable table cipher
 * and x86-64 routines using AES-NI and VAES, one of which is picked at first use from CpuFeatures.
 * AesCtrInit expands the key into RoundKeys and seeks to 0. After every refill, Keystream holds
 * AES(Counter), and Position says how much of it is spent. The byte-wise and draw functions refill
 * one block at a time. AesCtrXor hands runs of whole blocks to the chosen bulk routine, using the
 * counter as two 64-bit integers, then writes the counter back.
 */
#include "crypto/AESCTR.h"

#include "crypto/CpuFeatures.h"
#include "crypto/SecretBytes.h"
#include "platform/ByteOrder.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Has static storage, so it starts zero-filled; AesCtrInit must run before any keystream call
// yields the real cipher.
TAesCtrState AesCtrState;

namespace {

// ---- constant tables, computed at compile time from the field arithmetic ----

constexpr uint8_t XTime(uint8_t x) {
    // Multiplies by x in GF(2^8): shift left and, when the top bit falls out, reduce by the AES
    // field polynomial; e.g. XTime(0x80) = 0x00 ^ 0x1B = 0x1B.
    return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
}

// Shift-and-add product in GF(2^8): each set bit of b XORs in the current multiple of a, which
// XTime doubles every step; so GfMul(s, 3) is XTime(s) ^ s.
constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    while (b) {
        if (b & 1) {
            r ^= a;
        }
        a = XTime(a);
        b >>= 1;
    }
    return r;
}

// Callers pass n from 1 to 4, so both shifts stay within the promoted int.
constexpr uint8_t Rotl8(uint8_t x, int n) {
    return uint8_t((x << n) | (x >> (8 - n)));
}

constexpr std::array<uint8_t, 256> MakeSBox() {
    std::array<uint8_t, 256> s{};
    for (int x = 0; x < 256; ++x) {
        // Multiplicative inverse as x^254, then the affine transformation.
        uint8_t inv = 1;
        uint8_t base = uint8_t(x);
        // Square-and-multiply over the bits of 254: base runs through x, x^2, x^4, ... and inv
        // collects the powers whose bits are set.
        for (int e = 254; e > 0; e >>= 1) {
            if (e & 1) {
                inv = GfMul(inv, base);
            }
            base = GfMul(base, base);
        }
        // Zero has no inverse; it is mapped to 0 before the affine step.
        if (x == 0) {
            inv = 0;
        }
        s[size_t(x)] =
            uint8_t(inv ^ Rotl8(inv, 1) ^ Rotl8(inv, 2) ^ Rotl8(inv, 3) ^ Rotl8(inv, 4) ^ 0x63);
    }
    return s;
}

constexpr std::array<uint8_t, 256> SBox = MakeSBox();
// Checks three entries at compile time, so an error in the field arithmetic fails the build
// instead of giving a wrong cipher.
static_assert(SBox[0x00] == 0x63 && SBox[0x53] == 0xED && SBox[0xFF] == 0x16);

// Column 0 of the round table as little-endian words: bytes 2s, s, s, 3s.
constexpr std::array<uint32_t, 256> MakeT() {
    std::array<uint32_t, 256> t{};
    for (int x = 0; x < 256; ++x) {
        const uint8_t s = SBox[size_t(x)];
        t[size_t(x)] = uint32_t(GfMul(s, 2)) | (uint32_t(s) << 8) | (uint32_t(s) << 16) |
                       (uint32_t(GfMul(s, 3)) << 24);
    }
    return t;
}

// The other three columns are this word rotated by 8, 16 or 24 bits, so one 1 KiB table serves all
// four lookups of a column.
constexpr std::array<uint32_t, 256> T = MakeT();

// Indexed by i / 8 in the key expansion, which runs from 1 to 7 for AES-256; entry 0 is never
// read.
constexpr uint8_t kRoundConstants[8] = {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40};

// n must lie in 1..31, because a shift by 32 is undefined; callers use 8 and 16.
inline uint32_t Rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}
inline uint32_t Rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Applies the S-box to each byte of a word independently, for the key schedule.
inline uint32_t SubWord(uint32_t w) {
    return uint32_t(SBox[w & 0xFF]) | (uint32_t(SBox[(w >> 8) & 0xFF]) << 8) |
           (uint32_t(SBox[(w >> 16) & 0xFF]) << 16) | (uint32_t(SBox[w >> 24]) << 24);
}

// ---- the table path ----

void EncryptTable(const uint32_t* rk, const uint8_t in[16], uint8_t out[16]) {
    // Initial AddRoundKey; columns are loaded little-endian to match the byte layout of T and of
    // RoundKeys.
    uint32_t s[4];
    for (int c = 0; c < 4; ++c) {
        s[c] = LoadLe32(in + 4 * c) ^ rk[c];
    }
    // Rounds 1 to 13 each fuse SubBytes, ShiftRows, MixColumns and AddRoundKey. Output column c
    // takes byte 0 from column c, byte 1 from c+1, byte 2 from c+2 and byte 3 from c+3, which is
    // the row shift. The rotated T entries place each byte's MixColumns share.
    for (int r = 1; r < 14; ++r) {
        uint32_t t[4];
        for (int c = 0; c < 4; ++c) {
            t[c] = T[s[c] & 0xFF] ^ Rotl(T[(s[(c + 1) & 3] >> 8) & 0xFF], 8) ^
                   Rotl(T[(s[(c + 2) & 3] >> 16) & 0xFF], 16) ^ Rotr(T[s[(c + 3) & 3] >> 24], 8) ^
                   rk[4 * r + c];
        }
        // Every new column reads the old state, so the columns are built in t and copied back only
        // after all four exist.
        std::memcpy(s, t, sizeof s);
    }
    // The final round has no MixColumns, so it uses the bare S-box with the same row shift and the
    // last round key, words 56..59.
    for (int c = 0; c < 4; ++c) {
        const uint32_t v = uint32_t(SBox[s[c] & 0xFF]) |
                           (uint32_t(SBox[(s[(c + 1) & 3] >> 8) & 0xFF]) << 8) |
                           (uint32_t(SBox[(s[(c + 2) & 3] >> 16) & 0xFF]) << 16) |
                           (uint32_t(SBox[s[(c + 3) & 3] >> 24]) << 24);
        StoreLe32(out + 4 * c, v ^ rk[56 + c]);
    }
}

// The 128-bit counter as two host integers, for the bulk paths.
struct Counter128 {
    // Hi holds counter bytes 0..7 and Lo bytes 8..15 as numbers, so a step is a 64-bit add with a
    // carry into Hi.
    uint64_t Hi, Lo;
};

inline Counter128 LoadCounter(const uint8_t c[16]) {
    uint64_t hi, lo;
    std::memcpy(&hi, c, 8);
    std::memcpy(&lo, c + 8, 8);
    // The swap reverses each 8-byte half, and StoreCounter applies the same swap, so a load
    // followed by a store gives back the original bytes.
    return {__builtin_bswap64(hi), __builtin_bswap64(lo)};
}

inline void StoreCounter(uint8_t c[16], Counter128 v) {
    const uint64_t hi = __builtin_bswap64(v.Hi), lo = __builtin_bswap64(v.Lo);
    std::memcpy(c, &hi, 8);
    std::memcpy(c + 8, &lo, 8);
}

inline void Increment(Counter128& v) {
    // Carries into Hi when Lo wraps; Hi itself wraps, so the counter runs modulo 2^128, like
    // IncrementCounter.
    if (++v.Lo == 0) {
        ++v.Hi;
    }
}

// n is below 16 only for the last partial block of AesCtrXor; in and out may coincide because each
// byte is read before it is written.
inline void XorBlock(const uint8_t* in, const uint8_t* ks, uint8_t* out, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        out[i] = in[i] ^ ks[i];
    }
}

// Encrypts the counters ctr+1 .. ctr+blocks and XORs them into the data; ctr ends at the last
// one used.
void CtrBlocksTable(const uint32_t* rk, Counter128& ctr, const uint8_t* in, uint8_t* out,
                    size_t blocks) {
    uint8_t block[16], ks[16];
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        // Increments first because the block in Keystream is AES(Counter), so the next unused
        // block is Counter+1.
        Increment(ctr);
        StoreCounter(block, ctr);
        EncryptTable(rk, block, ks);
        XorBlock(in, ks, out, 16);
    }
}

#if defined(__x86_64__)

// ---- AES-NI: eight blocks in flight ----

__attribute__((target("aes,sse4.1"))) void EncryptAesNi(const uint32_t* rk32, const uint8_t in[16],
                                                        uint8_t out[16]) {
    // RoundKeys words sit little-endian in memory on this target, so their bytes are the round key
    // bytes in order and load straight as vectors.
    auto* rk = reinterpret_cast<const __m128i*>(rk32);
    __m128i x =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), _mm_loadu_si128(rk));
    // Thirteen full rounds, then a last round without MixColumns, matching the table path.
    for (int r = 1; r < 14; ++r) {
        x = _mm_aesenc_si128(x, _mm_loadu_si128(rk + r));
    }
    x = _mm_aesenclast_si128(x, _mm_loadu_si128(rk + 14));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
}

__attribute__((target("aes,sse4.1"))) void CtrBlocksAesNi(const uint32_t* rk32, Counter128& ctr,
                                                          const uint8_t* in, uint8_t* out,
                                                          size_t blocks) {
    __m128i rk[15];
    for (int r = 0; r < 15; ++r) {
        rk[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rk32) + r);
    }
    // Reverses the 16 bytes: the little-endian 128-bit counter becomes the big-endian block.
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    constexpr int kLanes = 8;
    // Eight independent blocks pass through each round together, so consecutive aesenc
    // instructions do not wait on one another's results.
    while (blocks >= kLanes) {
        __m128i x[kLanes];
        // Fast path: when Lo plus 8 cannot wrap, each lane is base plus j+1 in the low half alone.
        // For example, Lo = UINT64_MAX - 3 fails this test and takes the carrying path, where the
        // fourth counter carries into Hi.
        if (ctr.Lo <= UINT64_MAX - kLanes) {
            const __m128i base = _mm_set_epi64x((long long)ctr.Hi, (long long)ctr.Lo);
            for (int j = 0; j < kLanes; ++j) {
                x[j] = _mm_shuffle_epi8(_mm_add_epi64(base, _mm_set_epi64x(0, j + 1)), reverse);
            }
            // ctr ends at the last counter used, ctr+8.
            ctr.Lo += kLanes;
        } else {
            for (int j = 0; j < kLanes; ++j) {
                Increment(ctr);
                x[j] =
                    _mm_shuffle_epi8(_mm_set_epi64x((long long)ctr.Hi, (long long)ctr.Lo), reverse);
            }
        }
        for (int j = 0; j < kLanes; ++j) {
            x[j] = _mm_xor_si128(x[j], rk[0]);
        }
        for (int r = 1; r < 14; ++r) {
            for (int j = 0; j < kLanes; ++j) {
                x[j] = _mm_aesenc_si128(x[j], rk[r]);
            }
        }
        // Lane j holds counter ctr+j+1 and is XORed with input block j, so the output follows
        // counter order.
        for (int j = 0; j < kLanes; ++j) {
            x[j] = _mm_aesenclast_si128(x[j], rk[14]);
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in) + j);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + j, _mm_xor_si128(d, x[j]));
        }
        in += 16 * kLanes;
        out += 16 * kLanes;
        blocks -= kLanes;
    }
    // Fewer than eight blocks remain: they go one at a time, each with the carrying increment.
    for (; blocks > 0; --blocks, in += 16, out += 16) {
        Increment(ctr);
        __m128i x = _mm_shuffle_epi8(_mm_set_epi64x((long long)ctr.Hi, (long long)ctr.Lo), reverse);
        x = _mm_xor_si128(x, rk[0]);
        for (int r = 1; r < 14; ++r) {
            x = _mm_aesenc_si128(x, rk[r]);
        }
        x = _mm_aesenclast_si128(x, rk[14]);
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_xor_si128(d, x));
    }
}

// ---- VAES with 256-bit registers: sixteen blocks in flight, two per register ----

__attribute__((target("vaes,avx2,aes,sse4.1"))) void CtrBlocksVaes256(const uint32_t* rk32,
                                                                      Counter128& ctr,
                                                                      const uint8_t* in,
                                                                      uint8_t* out, size_t blocks) {
    // Each 128-bit round key is copied into both halves, because VAES rounds act on each 128-bit
    // lane separately.
    __m256i rk[15];
    for (int r = 0; r < 15; ++r) {
        rk[r] = _mm256_broadcastsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(rk32) + r));
    }
    // Byte shuffles stay inside each 128-bit lane, so the pattern is repeated per lane and
    // reverses each block on its own.
    const __m256i reverse = _mm256_broadcastsi128_si256(
        _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    constexpr int kRegs = 8;
    constexpr int kLanes = 2 * kRegs;
    while (blocks >= kLanes) {
        __m256i x[kRegs];
        // Register j gets ctr+2j+1 in its low lane and ctr+2j+2 in its high lane, which is the
        // memory order of the two blocks at in + 32*j.
        if (ctr.Lo <= UINT64_MAX - kLanes) {
            const __m256i base = _mm256_set_epi64x((long long)ctr.Hi, (long long)ctr.Lo,
                                                   (long long)ctr.Hi, (long long)ctr.Lo);
            for (int j = 0; j < kRegs; ++j) {
                const long long b = 2 * j;
                const __m256i add = _mm256_set_epi64x(0, b + 2, 0, b + 1);
                x[j] = _mm256_shuffle_epi8(_mm256_add_epi64(base, add), reverse);
            }
            ctr.Lo += kLanes;
        } else {
            // Carrying path: the sixteen counters are written as Lo, Hi pairs, the little-endian
            // layout of each 128-bit value, then loaded two per register; the alignment allows the
            // aligned load.
            alignas(32) uint64_t words[kLanes * 2];
            for (int j = 0; j < kLanes; ++j) {
                Increment(ctr);
                words[2 * j] = ctr.Lo;
                words[2 * j + 1] = ctr.Hi;
            }
            for (int j = 0; j < kRegs; ++j) {
                x[j] = _mm256_shuffle_epi8(
                    _mm256_load_si256(reinterpret_cast<const __m256i*>(words + 4 * j)), reverse);
            }
        }
        for (int j = 0; j < kRegs; ++j) {
            x[j] = _mm256_xor_si256(x[j], rk[0]);
        }
        for (int r = 1; r < 14; ++r) {
            for (int j = 0; j < kRegs; ++j) {
                x[j] = _mm256_aesenc_epi128(x[j], rk[r]);
            }
        }
        for (int j = 0; j < kRegs; ++j) {
            x[j] = _mm256_aesenclast_epi128(x[j], rk[14]);
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32 * j));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * j),
                                _mm256_xor_si256(d, x[j]));
        }
        in += 16 * kLanes;
        out += 16 * kLanes;
        blocks -= kLanes;
    }
    // The fewer than sixteen remaining blocks go to the AES-NI routine, which continues from the
    // last counter used here.
    CtrBlocksAesNi(rk32, ctr, in, out, blocks);
}

// ---- VAES with 512-bit registers: sixteen blocks in flight, four per register ----

__attribute__((target("vaes,avx512f,avx512bw,aes,sse4.1"))) void
CtrBlocksVaes512(const uint32_t* rk32, Counter128& ctr, const uint8_t* in, uint8_t* out,
                 size_t blocks) {
    // The key in all four lanes. The broadcast is the zero-masked form: the plain one starts from
    // an undefined register, which GCC reports as a read of an uninitialised value.
    __m512i rk[15];
    for (int r = 0; r < 15; ++r) {
        rk[r] = _mm512_maskz_broadcast_i32x4(
            __mmask16(0xFFFF), _mm_loadu_si128(reinterpret_cast<const __m128i*>(rk32) + r));
    }
    const __m512i reverse = _mm512_maskz_broadcast_i32x4(
        __mmask16(0xFFFF), _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    constexpr int kRegs = 4;
    constexpr int kLanes = 4 * kRegs;
    while (blocks >= kLanes) {
        __m512i x[kRegs];
        // _mm512_set_epi64 takes the highest element first, so the lowest lane of register j gets
        // ctr+4j+1 and the highest gets ctr+4j+4.
        if (ctr.Lo <= UINT64_MAX - kLanes) {
            const __m512i base = _mm512_set_epi64(
                (long long)ctr.Hi, (long long)ctr.Lo, (long long)ctr.Hi, (long long)ctr.Lo,
                (long long)ctr.Hi, (long long)ctr.Lo, (long long)ctr.Hi, (long long)ctr.Lo);
            for (int j = 0; j < kRegs; ++j) {
                const long long b = 4 * j;
                const __m512i add = _mm512_set_epi64(0, b + 4, 0, b + 3, 0, b + 2, 0, b + 1);
                x[j] = _mm512_shuffle_epi8(_mm512_add_epi64(base, add), reverse);
            }
            ctr.Lo += kLanes;
        } else {
            // Same Lo, Hi layout as the 256-bit path, with four blocks per 64-byte register.
            alignas(64) uint64_t words[kLanes * 2];
            for (int j = 0; j < kLanes; ++j) {
                Increment(ctr);
                words[2 * j] = ctr.Lo;
                words[2 * j + 1] = ctr.Hi;
            }
            for (int j = 0; j < kRegs; ++j) {
                x[j] = _mm512_shuffle_epi8(_mm512_load_si512(words + 8 * j), reverse);
            }
        }
        for (int j = 0; j < kRegs; ++j) {
            x[j] = _mm512_xor_si512(x[j], rk[0]);
        }
        for (int r = 1; r < 14; ++r) {
            for (int j = 0; j < kRegs; ++j) {
                x[j] = _mm512_aesenc_epi128(x[j], rk[r]);
            }
        }
        for (int j = 0; j < kRegs; ++j) {
            x[j] = _mm512_aesenclast_epi128(x[j], rk[14]);
            const __m512i d = _mm512_loadu_si512(in + 64 * j);
            _mm512_storeu_si512(out + 64 * j, _mm512_xor_si512(d, x[j]));
        }
        in += 16 * kLanes;
        out += 16 * kLanes;
        blocks -= kLanes;
    }
    // The AES-NI routine finishes the remainder in groups of eight, then single blocks.
    CtrBlocksAesNi(rk32, ctr, in, out, blocks);
}

// Table needs no processor support. In CpuFeatures, Vaes512 requires Vaes256, and Vaes256 requires
// Aes, so the engines nest.
bool CpuHas(TAesEngine engine) {
    switch (engine) {
    case TAesEngine::Table:
        return true;
    case TAesEngine::AesNi:
        return CpuFeatures().Aes;
    case TAesEngine::Vaes256:
        return CpuFeatures().Vaes256;
    case TAesEngine::Vaes512:
        return CpuFeatures().Vaes512;
    }
    // Reached only for a value outside the four enumerators.
    return false;
}

#else

// Without x86-64 only the table cipher is compiled, so it is the only engine reported available.
bool CpuHas(TAesEngine engine) {
    return engine == TAesEngine::Table;
}

#endif

// Takes the first available of 512-bit VAES, 256-bit VAES, AES-NI and the table.
TAesEngine DetectBest() {
    if (CpuHas(TAesEngine::Vaes512)) {
        return TAesEngine::Vaes512;
    }
    if (CpuHas(TAesEngine::Vaes256)) {
        return TAesEngine::Vaes256;
    }
    if (CpuHas(TAesEngine::AesNi)) {
        return TAesEngine::AesNi;
    }
    return TAesEngine::Table;
}

// Chosen on first use, so that no static initialiser order matters.
TAesEngine& CurrentEngine() {
    // Returned by reference so that AesSetEngine can overwrite the choice.
    static TAesEngine engine = DetectBest();
    return engine;
}

void EncryptOne(const uint8_t in[16], uint8_t out[16]) {
#if defined(__x86_64__)
    // Every non-table engine has the AES instructions, so single blocks use the one-block AES-NI
    // routine whichever wide engine is chosen.
    if (CurrentEngine() != TAesEngine::Table) {
        EncryptAesNi(AesCtrState.RoundKeys, in, out);
        return;
    }
#endif
    EncryptTable(AesCtrState.RoundKeys, in, out);
}

void CtrBlocks(Counter128& ctr, const uint8_t* in, uint8_t* out, size_t blocks) {
    const uint32_t* rk = AesCtrState.RoundKeys;
    switch (CurrentEngine()) {
#if defined(__x86_64__)
    case TAesEngine::Vaes512:
        CtrBlocksVaes512(rk, ctr, in, out, blocks);
        return;
    case TAesEngine::Vaes256:
        CtrBlocksVaes256(rk, ctr, in, out, blocks);
        return;
    case TAesEngine::AesNi:
        CtrBlocksAesNi(rk, ctr, in, out, blocks);
        return;
#endif
    // Covers Table, and every engine on other targets, where the vector cases are not compiled.
    default:
        CtrBlocksTable(rk, ctr, in, out, blocks);
        return;
    }
}

// Adds 1 to the big-endian counter from byte 15 down, stopping at the first byte that does not
// wrap; all bytes 0xFF wrap to zero.
void IncrementCounter(uint8_t c[16]) {
    for (int i = 15; i >= 0; --i) {
        if (++c[i] != 0) {
            break;
        }
    }
}

// Subtracts 1: a byte that was zero becomes 0xFF and borrows from the next, e.g. ... 01 00 becomes
// ... 00 FF.
void DecrementCounter(uint8_t c[16]) {
    for (int i = 15; i >= 0; --i) {
        if (c[i]-- != 0) {
            break;
        }
    }
}

// Sets Keystream to AES(Counter) only; each caller sets Position itself.
void RefillKeystream() {
    EncryptOne(AesCtrState.Counter, AesCtrState.Keystream);
}

// Maps r onto 0..n-1 with a multiply and shift instead of a modulo; e.g. r = 0x80000000 and n = 10
// give (2^31 * 10) >> 32 = 5.
uint32_t ScaleBelow(uint32_t r, int32_t n) {
    return uint32_t((uint64_t(r) * uint64_t(uint32_t(n))) >> 32);
}

} // namespace

TAesEngine AesEngine() {
    return CurrentEngine();
}

TAesEngine AesBestEngine() {
    return DetectBest();
}

bool AesEngineAvailable(TAesEngine engine) {
    return CpuHas(engine);
}

// Changes only which routine runs, not the round keys or counter, so the keystream stays the same.
bool AesSetEngine(TAesEngine engine) {
    if (!CpuHas(engine)) {
        return false;
    }
    CurrentEngine() = engine;
    return true;
}

void AesEncryptBlock(uint8_t block[16]) {
    EncryptOne(block, block);
}

void AesCtrInit(const uint8_t key[32], const uint8_t nonce[16]) {
    uint32_t* w = AesCtrState.RoundKeys;
    // Key words are read little-endian, the same layout EncryptTable and the vector loads expect.
    for (int i = 0; i < 8; ++i) {
        w[i] = LoadLe32(key + 4 * i);
    }
    // AES-256 key schedule: 8 key words grow to 60, which are 15 round keys of 4 words. Every
    // eighth word gets the rotation, S-box and round constant, and the words halfway between get
    // the S-box alone.
    for (int i = 8; i < 60; ++i) {
        uint32_t temp = w[i - 1];
        if (i % 8 == 0) {
            // RotWord on the big-endian view is a right rotation of the little-endian word.
            temp = SubWord(Rotr(temp, 8)) ^ kRoundConstants[i / 8];
        } else if (i % 8 == 4) {
            temp = SubWord(temp);
        }
        w[i] = w[i - 8] ^ temp;
    }
    // The round keys are in place before the seek, which encrypts the first counter block.
    std::memcpy(AesCtrState.Nonce, nonce, 16);
    AesCtrSeek(0);
}

void AesCtrWipe() {
    // Position is zeroed as well.
    WipeMemory(&AesCtrState, sizeof AesCtrState);
}

void AesCtrSeek(int64_t offset) {
    if (offset < 0) {
        offset = 0;
    }
    // Offset p lies in block p / 16 at byte p % 16; e.g. offset 37 gives Position 5 and counter
    // Nonce + 2, whose keystream byte 5 is byte 37 of the stream.
    AesCtrState.Position = int32_t(offset % 16);
    const uint64_t quotient = uint64_t(offset) / 16;
    uint8_t* c = AesCtrState.Counter;
    std::memcpy(c, AesCtrState.Nonce, 16);
    unsigned carry = 0;
    // Big-endian add of the quotient, which has bits only for the low 8 bytes. The carry still
    // runs into the high bytes, and a carry out of byte 0 is dropped, so the sum wraps like
    // IncrementCounter.
    for (int i = 15; i >= 0; --i) {
        const unsigned add = i >= 8 ? unsigned((quotient >> (8 * (15 - i))) & 0xFF) : 0;
        const unsigned sum = unsigned(c[i]) + add + carry;
        c[i] = uint8_t(sum);
        carry = sum >> 8;
    }
    RefillKeystream();
}

uint8_t AesCtrNextByte() {
    TAesCtrState& st = AesCtrState;
    // Position 16 marks a spent block; the next block is computed only when another byte is asked
    // for, not when the last one is taken.
    if (st.Position > 15) {
        IncrementCounter(st.Counter);
        RefillKeystream();
        st.Position = 0;
    }
    return st.Keystream[st.Position++];
}

void AesCtrXor(const void* inVoid, void* outVoid, size_t size) {
    TAesCtrState& st = AesCtrState;
    auto* in = static_cast<const uint8_t*>(inVoid);
    auto* out = static_cast<uint8_t*>(outVoid);
    // What is left of the current block.
    while (size > 0 && st.Position < 16) {
        *out++ = *in++ ^ st.Keystream[st.Position++];
        --size;
    }
    if (size == 0) {
        return;
    }
    // Whole blocks but the last: the last one goes through Keystream so that the state ends as
    // the byte path leaves it.
    size_t blocks = (size - 1) / 16;
    if (blocks > 0) {
        // The bulk routine works on the integer form and leaves ctr at the last counter it used;
        // it is stored back before the final block is taken.
        Counter128 ctr = LoadCounter(st.Counter);
        CtrBlocks(ctr, in, out, blocks);
        StoreCounter(st.Counter, ctr);
        in += 16 * blocks;
        out += 16 * blocks;
        size -= 16 * blocks;
    }
    // Also reached when the first loop spent the current block and at most 16 bytes remain; the
    // increment moves to the block after it.
    IncrementCounter(st.Counter);
    RefillKeystream();
    XorBlock(in, st.Keystream, out, size);
    st.Position = int32_t(size);
}

uint32_t AesCtrRandomBelow(int32_t n) {
    TAesCtrState& st = AesCtrState;
    // Draws start on a multiple of 4; a position past 12 (never reached by such draws) also
    // moves on, so that no read leaves the block.
    if (st.Position > 12) {
        IncrementCounter(st.Counter);
        RefillKeystream();
        st.Position = 0;
    }
    // Four keystream bytes are read little-endian at Position, which is at most 12 here.
    const uint32_t r = LoadLe32(st.Keystream + st.Position);
    st.Position += 4;
    return ScaleBelow(r, n);
}

uint32_t AesCtrRandomBelowBack(int32_t n) {
    TAesCtrState& st = AesCtrState;
    // Steps back over the last draw. Going below 0 means that draw used the last four bytes of the
    // previous block, so the counter steps back and the keystream is rebuilt at Position 12. The
    // value read is the one that draw returned, and a following forward draw returns it again.
    st.Position -= 4;
    if (st.Position < 0) {
        DecrementCounter(st.Counter);
        RefillKeystream();
        st.Position = 12;
    }
    return ScaleBelow(LoadLe32(st.Keystream + st.Position), n);
}
