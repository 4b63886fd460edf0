#pragma once
// The random generator of salts, nonces, pads and wipe data: an RC4 keystream keyed once per run
// with the SHA-256 digest of a 32-byte entropy pool. The pool is filled at start, stirred by the
// arrival time of every application event, and mixed with the system's random bytes when the
// generator is seeded. Its state can be saved and restored so that a wipe pass can produce the
// same bytes twice.
#include <cstddef>
#include <cstdint>

struct TPrngState {
    uint8_t I, J;           // RC4 indexes
    uint8_t SavedI, SavedJ; // copies taken by PrngSaveState
    uint8_t S[256];         // RC4 permutation
    uint8_t SavedS[256];    // its copy taken by PrngSaveState
    uint8_t Pool[32];       // entropy pool
    uint8_t Key[32];        // SHA-256 of Pool at the moment of seeding
    int32_t PoolIndex;      // the pool byte the next event stirs (0..31)
    bool Seeded;            // set by the first seeding
};

// The one generator state of the process.
extern TPrngState PrngState;

// What runs once at program start: clears Seeded and fills the pool. Tests call it to begin a
// fresh run.
void PrngInitUnit();
// Fills the pool from a clock-seeded linear congruential generator.
void PrngInitPool();
// Stirs the lowest byte of the high-resolution clock into the next pool byte.
void PrngAddEntropy();
// Mixes the system's random bytes into the pool and keys the generator with its digest; the
// first 256 output bytes are thrown away.
void PrngReseed();
// The next random byte (seeds first when not yet seeded).
uint8_t PrngRandomByte();
// Fills a buffer with the bytes PrngRandomByte would return, in order (a faster loop).
void PrngRandomBytes(void* out, size_t size);
// Saves the generator (seeding it first when needed, without drawing a byte).
void PrngSaveState();
// Goes back to the last saved state: the bytes drawn since are drawn again in the same order.
void PrngRestoreState();
