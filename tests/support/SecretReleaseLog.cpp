/*
 * Collects the size of each block handed to the secret release hook and whether all its bytes were
 * zero. The constructor installs a static function as that hook. The record lives in static
 * members guarded by one mutex, because the hook is a plain function that may run on any thread.
 * Constructing a log clears the record and destroying one removes the hook, so two logs alive at
 * once would share one record.
 */
#include "tests/support/SecretReleaseLog.h"

#include <algorithm>

std::mutex TSecretReleaseLog::mutex_;
std::vector<TSecretReleaseLog::TBlock> TSecretReleaseLog::blocks_;

TSecretReleaseLog::TSecretReleaseLog() {
    {
        std::lock_guard lock(mutex_);
        // Clearing here drops blocks left by an earlier log, since the storage outlives each
        // instance.
        blocks_.clear();
    }
    SetSecretReleaseHook(&TSecretReleaseLog::Record);
}

TSecretReleaseLog::~TSecretReleaseLog() {
    SetSecretReleaseHook(nullptr);
}

void TSecretReleaseLog::Record(const uint8_t* data, size_t size) {
    // The scan runs before the lock is taken to keep the lock short; a zero-size block counts as
    // all zeros.
    const bool zero = std::all_of(data, data + size, [](uint8_t b) { return b == 0; });
    std::lock_guard lock(mutex_);
    blocks_.push_back({size, zero});
}

size_t TSecretReleaseLog::Count() const {
    std::lock_guard lock(mutex_);
    return blocks_.size();
}

std::vector<size_t> TSecretReleaseLog::Sizes() const {
    std::lock_guard lock(mutex_);
    std::vector<size_t> sizes;
    for (const TBlock& b : blocks_) {
        sizes.push_back(b.Size);
    }
    return sizes;
}

size_t TSecretReleaseLog::CountOfSize(size_t size) const {
    std::lock_guard lock(mutex_);
    return size_t(std::count_if(blocks_.begin(), blocks_.end(),
                                [size](const TBlock& b) { return b.Size == size; }));
}

bool TSecretReleaseLog::AllZero() const {
    std::lock_guard lock(mutex_);
    // With no blocks recorded this is true, so it says nothing unless Count is also checked.
    return std::all_of(blocks_.begin(), blocks_.end(), [](const TBlock& b) { return b.Zero; });
}
