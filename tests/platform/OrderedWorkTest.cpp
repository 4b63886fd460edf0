/*
 * Tests TOrderedWork<T>, which runs a function over indices 0 to count - 1 on other threads and
 * hands the results back through Next in index order, as optional values that are empty once every
 * item is taken. An optional third argument bounds how many items may be started but not yet
 * taken. Skip drops an item in place of taking it, and Cancel stops new items from starting.
 * Destroying the object waits for items that are still running and frees every result nobody took.
 * TGate lets a test hold items inside the function and count how many began, and Churn gives items
 * uneven running times so that they finish out of order.
 */
#include "platform/OrderedWork.h"

#include <QThread>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

// Holds work items until the test opens it, so the test decides what has run when.
class TGate {
public:
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        // Several items can be blocked in Pass at once, so all of them must be woken.
        changed_.notify_all();
    }
    void Pass() {
        std::unique_lock lock(mutex_);
        // The predicate form also covers an Open that came before this call and spurious wakeups.
        changed_.wait(lock, [this] { return open_; });
    }
    void Arrive() {
        std::lock_guard lock(mutex_);
        ++arrived_;
        changed_.notify_all();
    }
    // Waits until `count` items arrived; false after a generous time-out, so a fault fails the
    // test instead of hanging it.
    bool WaitArrived(int count) {
        std::unique_lock lock(mutex_);
        // wait_for with a predicate returns the predicate's value, so the result is false only if
        // the count was still short when the 30 seconds ran out.
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return arrived_ >= count; });
    }
    int Arrived() {
        std::lock_guard lock(mutex_);
        return arrived_;
    }

private:
    // One mutex and one condition serve both open_ and arrived_, so a notify wakes both kinds of
    // waiter and each one rechecks its own predicate.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int arrived_ = 0;
};

// A little arithmetic whose length varies with the item, so items finish out of order.
uint64_t Churn(int index) {
    uint64_t x = uint64_t(index) + 1;
    // The count lies between 1000 and 50999; index 1, for example, gives 1000 + 7919 = 8919
    // rounds.
    const int rounds = 1000 + (index * 7919) % 50000;
    for (int i = 0; i < rounds; ++i) {
        // The unsigned multiply and add wrap modulo 2^64, which is defined behaviour.
        x = x * 6364136223846793005ull + 1442695040888963407ull;
    }
    return x;
}

} // namespace

TEST(OrderedWork, ResultsComeInInputOrderAndWorkRunsOnThePool) {
    // The caller's thread is recorded so that the function can tell whether it runs anywhere else.
    const std::thread::id batchThread = std::this_thread::get_id();
    std::atomic<int> onPool{0};
    constexpr int kCount = 300;
    // No bound is given, so the class's default applies.
    TOrderedWork<std::pair<int, uint64_t>> work(kCount, [&](int index) {
        if (std::this_thread::get_id() != batchThread) {
            ++onPool;
        }
        // The result carries its own index, so a result handed back out of order shows as a wrong
        // first value.
        return std::make_pair(index, Churn(index));
    });
    for (int i = 0; i < kCount; ++i) {
        const auto result = work.Next();
        ASSERT_TRUE(result.has_value()) << i;
        EXPECT_EQ(result->first, i);
        EXPECT_EQ(result->second, Churn(i));
    }
    // Past the end Next returns an empty optional and does not block.
    EXPECT_FALSE(work.Next().has_value());
    EXPECT_EQ(work.Taken(), kCount);
    // On a machine that reports one ideal thread the pool check is skipped.
    if (QThread::idealThreadCount() > 1) {
        EXPECT_GT(onPool.load(), 0);
    }
}

TEST(OrderedWork, NeverMoreThanTheBoundStartedAndNotTaken) {
    for (const int bound : {1, 3, 16}) {
        std::atomic<int> taken{0};
        std::atomic<int> violations{0};
        constexpr int kCount = 120;
        TOrderedWork<int> work(
            kCount,
            [&](int index) {
                // Item j may start only once item j - bound has been handed to the batch.
                if (taken.load() < index - bound) {
                    ++violations;
                }
                Churn(index);
                return index;
            },
            bound);
        for (int i = 0; i < kCount; ++i) {
            // ASSERT_EQ compares the optional with i, which fails on an empty optional as well as
            // on a wrong value.
            ASSERT_EQ(work.Next(), i);
            ++taken;
        }
        EXPECT_EQ(violations.load(), 0) << "bound " << bound;
    }
}

TEST(OrderedWork, AnItemsExceptionSurfacesAtItsPosition) {
    TOrderedWork<int> work(6, [](int index) {
        if (index == 3) {
            // The exception is raised on a worker thread but has to reach the caller at item 3.
            throw std::runtime_error("item three failed");
        }
        return index * 10;
    });
    EXPECT_EQ(work.Next(), 0);
    EXPECT_EQ(work.Next(), 10);
    EXPECT_EQ(work.Next(), 20);
    try {
        // Items 0 to 2 came back normally, so this Next is the one that rethrows item 3's
        // exception.
        work.Next();
        ADD_FAILURE() << "no exception at item 3";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "item three failed");
    }
    // The batch decides whether to go on; the later items are still there.
    EXPECT_EQ(work.Next(), 40);
    EXPECT_EQ(work.Next(), 50);
    EXPECT_FALSE(work.Next().has_value());
}

TEST(OrderedWork, SkippedItemsKeepTheOrderAndFreeTheirResults) {
    // Every third item is skipped, whether it has finished, is running or has not started.
    constexpr int kCount = 90;
    std::mutex resultsMutex;
    // weak_ptrs let the test see afterwards whether a result is still owned, without keeping it
    // alive.
    std::vector<std::weak_ptr<int>> results(kCount);
    {
        TOrderedWork<std::shared_ptr<int>> work(
            kCount,
            [&](int index) {
                Churn(index);
                auto result = std::make_shared<int>(index);
                std::lock_guard lock(resultsMutex);
                results[size_t(index)] = result;
                return result;
            },
            5);
        for (int i = 0; i < kCount; ++i) {
            // Indices 1, 4, ..., 88 are skipped, 30 items in all; Taken still reaches 90, so
            // skipped items count as taken.
            if (i % 3 == 1) {
                work.Skip();
                continue;
            }
            const auto result = work.Next();
            ASSERT_TRUE(result.has_value()) << i;
            // The first star opens the optional and the second the shared_ptr.
            EXPECT_EQ(**result, i);
        }
        EXPECT_EQ(work.Taken(), kCount);
        EXPECT_FALSE(work.Next().has_value());
    }
    std::lock_guard lock(resultsMutex);
    for (int i = 0; i < kCount; ++i) {
        // By now the work object is destroyed, so taken results, skipped ones and any still held
        // by it must all have been freed.
        EXPECT_TRUE(results[size_t(i)].expired()) << i;
    }
}

TEST(OrderedWork, CancelStartsNothingNewAndFreesWhatWasNotTaken) {
    TGate gate;
    constexpr int kBound = 4;
    constexpr int kCount = 50;
    std::mutex resultsMutex;
    std::vector<std::weak_ptr<int>> results(kCount);
    // Held through a unique_ptr so that the test chooses when it is destroyed and can check the
    // results after that.
    auto work = std::make_unique<TOrderedWork<std::shared_ptr<int>>>(
        kCount,
        [&](int index) {
            auto result = std::make_shared<int>(index);
            {
                std::lock_guard lock(resultsMutex);
                results[size_t(index)] = result;
            }
            gate.Arrive();
            return result;
        },
        kBound);
    ASSERT_EQ(**work->Next(), 0);
    ASSERT_EQ(**work->Next(), 1);
    // Items 2 .. 2 + kBound - 1 are in flight; let them all run before the cancel.
    ASSERT_TRUE(gate.WaitArrived(2 + kBound));
    work->Cancel();
    EXPECT_FALSE(work->Next().has_value());
    // Destruction has to free the results of items 2 to 5, which finished but were never taken.
    work.reset();
    std::lock_guard lock(resultsMutex);
    for (int i = 0; i < kCount; ++i) {
        EXPECT_TRUE(results[size_t(i)].expired()) << "result " << i << " still held";
    }
    // Exactly six arrivals means no item started after Cancel.
    EXPECT_EQ(gate.Arrived(), 2 + kBound) << "an item started after Cancel";
}

TEST(OrderedWork, CancelWhileItemsRunWaitsForThemAndFreesTheirResults) {
    TGate gate;
    std::atomic<int> alive{0};
    struct TCounted {
        // TCounted counts live instances; a moved-from one has a null Counter, so only the final
        // holder decrements.
        explicit TCounted(std::atomic<int>& counter) : Counter(&counter) { ++*Counter; }
        TCounted(TCounted&& other) noexcept : Counter(std::exchange(other.Counter, nullptr)) {}
        TCounted& operator=(TCounted&& other) noexcept {
            // Assignment drops the target's own count before taking over the other's.
            if (Counter) {
                --*Counter;
            }
            Counter = std::exchange(other.Counter, nullptr);
            return *this;
        }
        ~TCounted() {
            if (Counter) {
                --*Counter;
            }
        }
        std::atomic<int>* Counter;
    };
    {
        TOrderedWork<TCounted> work(
            20,
            [&](int) {
                gate.Arrive();
                // Each item announces itself and then blocks until the gate opens, so Cancel
                // arrives while at least one item is still running.
                gate.Pass();
                return TCounted(alive);
            },
            3);
        ASSERT_TRUE(gate.WaitArrived(1));
        // Cancel comes before Open, so the results of the running items are only produced after
        // the cancel and must still be destroyed.
        work.Cancel();
        gate.Open();
        // Leaving the scope waits for the items still running.
    }
    // Zero means every TCounted that was made was destroyed by the time the destructor returned.
    EXPECT_EQ(alive.load(), 0);
    // Nothing is taken, so the bound of 3 caps the number of items that can ever start.
    EXPECT_LE(gate.Arrived(), 3);
}

TEST(OrderedWork, NoItemsAndTakingAfterTheEnd) {
    TOrderedWork<int> none(0, [](int index) { return index; });
    // With no items, the first Next is already past the end.
    EXPECT_FALSE(none.Next().has_value());
    TOrderedWork<int> one(
        1, [](int index) { return index + 7; }, 0);
    EXPECT_EQ(one.Next(), 7);
    EXPECT_FALSE(one.Next().has_value());
}
