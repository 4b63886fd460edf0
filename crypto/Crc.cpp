#include "crypto/Crc.h"

#include "crypto/CpuFeatures.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Below this size the table loop is cheaper than the wide paths.
constexpr int32_t kWideThreshold = 64;

bool useFolding = CpuFeatures().Clmul;

#if defined(__x86_64__)
// Folding with carry-less multiplication: four 128-bit lanes are folded forward 512 bits at a
// time, then into one lane, then reduced to 32 bits (Barrett). The constants are powers of x
// modulo the bit-reflected polynomial. Takes the bare register, consumes `size` rounded down to
// a multiple of 16 (size at least 64) and returns the new register.
// One fold: the lane times the two constants, plus the next 128 bits.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

__attribute__((target("pclmul,sse4.1"))) uint32_t FoldCrc(uint32_t crc, const uint8_t* p,
                                                          size_t size) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    auto load = [](const uint8_t* q) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    };

    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = load(p + 16);
    __m128i x3 = load(p + 32);
    __m128i x4 = load(p + 48);
    p += 64;
    size -= 64;
    while (size >= 64) {
        x1 = Fold(x1, k1k2, load(p));
        x2 = Fold(x2, k1k2, load(p + 16));
        x3 = Fold(x3, k1k2, load(p + 32));
        x4 = Fold(x4, k1k2, load(p + 48));
        p += 64;
        size -= 64;
    }
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    while (size >= 16) {
        x1 = Fold(x1, k3k4, load(p));
        p += 16;
        size -= 16;
    }
    // 128 bits to 64.
    const __m128i mask32 = _mm_setr_epi32(-1, 0, -1, 0);
    __m128i t = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
    t = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, mask32);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k5, 0x00), t);
    // Barrett reduction to 32 bits.
    t = _mm_and_si128(x1, mask32);
    t = _mm_clmulepi64_si128(t, poly, 0x10);
    t = _mm_and_si128(t, mask32);
    t = _mm_clmulepi64_si128(t, poly, 0x00);
    x1 = _mm_xor_si128(x1, t);
    return uint32_t(_mm_extract_epi32(x1, 1));
}
#endif

uint32_t TableCrc(uint32_t c, const uint8_t* p, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        c = CrcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    }
    return c;
}

} // namespace

bool CrcHasAccel() {
    return CpuFeatures().Clmul;
}

void CrcSetAccel(bool on) {
    useFolding = on && CpuFeatures().Clmul;
}

uint32_t CrcOfString(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const int32_t piece = int32_t(std::min<size_t>(left, 1u << 30));
        CrcUpdate(crc, p, piece);
        p += piece;
        left -= size_t(piece);
    }
    return ~crc;
}

void CrcUpdate(uint32_t& crc, const void* buffer, int32_t count) {
    if (count < 1) {
        return;
    }
    auto* p = static_cast<const uint8_t*>(buffer);
    size_t size = size_t(count);
    if (count < kWideThreshold) {
        crc = TableCrc(crc, p, size);
        return;
    }
#if defined(__x86_64__)
    if (useFolding) {
        const size_t wide = size & ~size_t(15);
        crc = TableCrc(FoldCrc(crc, p, wide), p + wide, size - wide);
        return;
    }
#endif
    // zlib's crc32 complements on entry and on exit; undo both so that the running value stays
    // the bare register.
    crc = ~uint32_t(::crc32(~crc, p, uInt(size)));
}
