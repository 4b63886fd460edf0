/*
 * Detects once which AES-related instruction sets the processor and operating system allow, using
 * CPUID leaves 1 and 7 and, for wide vectors, XGETBV. Each flag requires SSE4.1. Vaes256 also
 * needs Aes, saved AVX state, AVX2 and VAES, and Vaes512 builds on Vaes256 with saved AVX-512
 * state, AVX-512F and AVX-512BW.
 */
#include "crypto/CpuFeatures.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

TCpuFeatures Detect() {
    TCpuFeatures f;
#if defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    // If a leaf is unsupported, the fields set so far are returned as they stand.
    if (!__get_cpuid(1, &a, &b, &c, &d)) {
        return f;
    }
    const bool sse41 = (c >> 19) & 1;
    const bool aes = (c >> 25) & 1;
    const bool osxsave = (c >> 27) & 1;
    f.Aes = aes && sse41;
    f.Clmul = sse41 && ((c >> 1) & 1);
    unsigned b7 = 0, c7 = 0, d7 = 0;
    if (!__get_cpuid_count(7, 0, &a, &b7, &c7, &d7)) {
        return f;
    }
    f.Sha = sse41 && ((b7 >> 29) & 1);
    // XGETBV may run only when OSXSAVE is set; without it, the vector flags are not set here.
    if (osxsave) {
        unsigned lo = 0, hi = 0;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        // SSE and AVX state; then opmask and both halves of the upper ZMM state.
        const bool ymmSaved = (lo & 0x06) == 0x06;
        const bool zmmSaved = (lo & 0xE6) == 0xE6;
        const bool avx2 = (b7 >> 5) & 1;
        const bool avx512f = (b7 >> 16) & 1;
        const bool avx512bw = (b7 >> 30) & 1;
        const bool vaes = (c7 >> 9) & 1;
        f.Vaes256 = f.Aes && ymmSaved && avx2 && vaes;
        f.Vaes512 = f.Vaes256 && zmmSaved && avx512f && avx512bw;
    }
#endif
    return f;
}

} // namespace

const TCpuFeatures& CpuFeatures() {
    // A static local, initialised once even with concurrent first calls and then shared by every
    // caller.
    static const TCpuFeatures features = Detect();
    return features;
}
