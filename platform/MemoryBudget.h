#pragma once
// The memory that work running at once on several threads may take. A piece of work reserves its
// share before it allocates and gives it back when the reservation is dropped; a reservation
// waits until its share fits, except that one always goes ahead when nothing else is reserved, so
// a single piece larger than the whole budget still runs, alone.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class TMemoryBudget {
public:
    explicit TMemoryBudget(uint64_t limit) : limit_(limit) {}
    TMemoryBudget(const TMemoryBudget&) = delete;
    TMemoryBudget& operator=(const TMemoryBudget&) = delete;

    // Blocks until `bytes` fit; the share is held until the returned handle (and its copies) is
    // gone. The budget must outlive its handles.
    std::shared_ptr<void> Reserve(uint64_t bytes);
    uint64_t Used() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    const uint64_t limit_;
    uint64_t used_ = 0;
};
