/*
 * Tests TMemoryBudget, where Reserve hands back a shared_ptr<void> whose last owner gives the
 * reserved amount back, and Used reports the total still held. The first test shows that a share
 * lasts as long as any copy of it, and that a request larger than the whole budget goes ahead when
 * nothing else is held. The second shows that a request that would push the total past the budget
 * blocks in Reserve until an earlier share is dropped.
 */
#include "platform/MemoryBudget.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

TEST(MemoryBudget, SharesAreHeldUntilDroppedAndOneAlwaysGoesAhead) {
    TMemoryBudget budget(1000);
    {
        std::shared_ptr<void> a = budget.Reserve(400);
        std::shared_ptr<void> b = budget.Reserve(600);
        // 400 + 600 fills the 1000 exactly, so neither Reserve has to wait.
        EXPECT_EQ(budget.Used(), 1000u);
        std::shared_ptr<void> copy = a;
        a.reset();
        EXPECT_EQ(budget.Used(), 1000u); // a copy still holds the share
    }
    // Leaving the scope destroys b and the last copy of a, which returns both shares.
    EXPECT_EQ(budget.Used(), 0u);
    // Larger than the whole budget: it goes ahead when nothing else is reserved.
    std::shared_ptr<void> huge = budget.Reserve(5000);
    EXPECT_EQ(budget.Used(), 5000u);
}

TEST(MemoryBudget, AShareThatDoesNotFitWaitsForARelease) {
    TMemoryBudget budget(1000);
    std::mutex mutex;
    std::vector<std::string> events;
    auto note = [&](const char* event) {
        std::lock_guard<std::mutex> lock(mutex);
        events.emplace_back(event);
    };
    // 700 + 700 exceeds 1000, so the second thread's Reserve blocks until this share goes.
    std::shared_ptr<void> first = budget.Reserve(700);
    std::thread second([&] {
        const std::shared_ptr<void> share = budget.Reserve(700);
        note("second reserved");
    });
    // The note is made before the reset, so "second reserved" can only come first if Reserve
    // returned while this share was still held.
    note("first released");
    first.reset();
    second.join();
    EXPECT_EQ(events, (std::vector<std::string>{"first released", "second reserved"}));
    // The thread's share dies when its lambda returns, which is before join returns.
    EXPECT_EQ(budget.Used(), 0u);
}
