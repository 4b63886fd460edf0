#pragma once
// The general-purpose pseudo-random generator of the run-time library: a 32-bit linear
// congruential generator for draws that need no secrecy (the first filling of the entropy pool,
// the random date stamp of encrypted files, the bin's shuffle). Salts, nonces, pads and wipe
// data never come from here.
#include <cstdint>

class TRuntimeRandom {
public:
    static constexpr uint32_t kMultiplier = 134775813u;

    constexpr explicit TRuntimeRandom(uint32_t seed = 0) : State(seed) {}

    // One step: state := state x 134775813 + 1 (mod 2^32); returns the new state.
    uint32_t Next() {
        State = State * kMultiplier + 1u;
        return State;
    }
    // A draw in 0..n-1 (0 when n is 0): floor(n x state / 2^32) after one step.
    uint32_t Below(uint32_t n) {
        Next();
        return uint32_t((uint64_t(n) * State) >> 32);
    }

    uint32_t State;
};

// The process-wide generator, seeded from the clock when the program starts.
TRuntimeRandom& RuntimeRandom();
// Seeds the process-wide generator from the clock again (the main window does so when created).
void RuntimeRandomize();
// A draw below n from the process-wide generator.
uint32_t RuntimeRandomBelow(uint32_t n);
// A seed from the clock: the low 32 bits of the wall-clock time in nanoseconds.
uint32_t RuntimeClockSeed();
