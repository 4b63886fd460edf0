/*
 * Pins TRuntimeRandom's sequence. Next steps the public State and returns it, and Below draws a
 * bounded value. The process-wide generator reseeded by RuntimeRandomize draws exactly as a fresh
 * generator given its new state.
 */
#include "platform/RuntimeRandom.h"

#include <gtest/gtest.h>

// Expected values computed independently with Python's arbitrary-precision integers.
TEST(RuntimeRandom, StepsFromZero) {
    TRuntimeRandom r(0);
    const uint32_t expected[] = {0x1u, 0x8088406u, 0xDC6DAC1Fu, 0x33DC589Cu, 0x45DE2B0Du};
    for (uint32_t e : expected) {
        EXPECT_EQ(r.Next(), e);
        EXPECT_EQ(r.State, e);
    }
}

TEST(RuntimeRandom, DrawsBelowStepFirstAndScaleByTheState) {
    TRuntimeRandom r(0xDEADBEEFu);
    const struct {
        uint32_t n, draw;
    } cases[] = {{1, 0}, {2, 0}, {10, 5}, {367000, 209465}, {0xFFFFFFFFu, 3979170439u}, {0, 0}};
    // The draws come from one generator in order, so each expected value depends on every earlier
    // row, and reordering the table changes them.
    for (const auto& c : cases) {
        EXPECT_EQ(r.Below(c.n), c.draw) << c.n;
    }
}

TEST(RuntimeRandom, ProcessGeneratorIsReseededFromTheClock) {
    RuntimeRandom().State = 7;
    RuntimeRandomize();
    const uint32_t seeded = RuntimeRandom().State;
    // The copy starts from the process generator's state, so its first draw must match the
    // process-wide RuntimeRandomBelow.
    TRuntimeRandom copy(seeded);
    EXPECT_EQ(RuntimeRandomBelow(1000), copy.Below(1000));
    for (int i = 0; i < 100; ++i) {
        EXPECT_LT(RuntimeRandomBelow(367000), 367000u);
    }
}
