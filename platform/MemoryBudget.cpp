/*
 * Reserve counts bytes against the limit under the mutex; the returned handle's deleter gives them
 * back and wakes the waiters.
 */
#include "platform/MemoryBudget.h"

std::shared_ptr<void> TMemoryBudget::Reserve(uint64_t bytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [&] { return used_ == 0 || used_ + bytes <= limit_; });
    used_ += bytes;
    return std::shared_ptr<void>(nullptr, [this, bytes](void*) {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            used_ -= bytes;
        }
        // Notified after unlocking, so woken waiters can take the mutex at once.
        freed_.notify_all();
    });
}

uint64_t TMemoryBudget::Used() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return used_;
}
