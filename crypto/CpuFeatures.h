#pragma once
// The processor instructions the fast paths use, read once with cpuid (and xgetbv for the
// register state the system saves).
struct TCpuFeatures {
    bool Aes = false;     // AES-NI with SSE4.1
    bool Sha = false;     // SHA extensions with SSE4.1
    bool Clmul = false;   // carry-less multiplication with SSE4.1
    bool Vaes256 = false; // VAES on 256-bit registers (AVX2, saved by the system)
    bool Vaes512 = false; // VAES on 512-bit registers (AVX-512 F and BW, saved by the system)
};

const TCpuFeatures& CpuFeatures();
