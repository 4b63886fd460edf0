/*
 * Keeps byte buffers whose storage is zeroed before it is freed. Each growth copies into a new
 * block and wipes the old one, shrinking wipes the cut tail, and Clear and move assignment release
 * the block held. A process-wide hook is told of each block after it is wiped and before it is
 * freed.
 */
#include "platform/SecretBytes.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string.h>

namespace {

// Atomic, so the hook can be set while other threads release buffers.
std::atomic<TSecretReleaseHook> releaseHook{nullptr};

// Zeroes a block of storage and frees it.
void Release(std::unique_ptr<uint8_t[]>& data, size_t capacity) {
    if (!data) {
        return;
    }
    // The whole capacity is wiped, including bytes past the current size.
    WipeMemory(data.get(), capacity);
    if (const TSecretReleaseHook hook = releaseHook.load()) {
        hook(data.get(), capacity);
    }
    data.reset();
}

} // namespace

void WipeMemory(void* data, size_t size) {
    if (data != nullptr && size > 0) {
        // explicit_bzero is used because the compiler may not drop it as a dead store before the
        // free.
        explicit_bzero(data, size);
    }
}

void SetSecretReleaseHook(TSecretReleaseHook hook) {
    releaseHook = hook;
}

TSecretBytes::TSecretBytes(const void* data, size_t size) {
    Reserve(size);
    Append(data, size);
}

TSecretBytes::TSecretBytes(TSecretBytes&& other) noexcept
    : data_(std::move(other.data_)), size_(other.size_), capacity_(other.capacity_) {
    // The source is left with no block and no capacity, so releasing it later wipes nothing.
    other.size_ = 0;
    other.capacity_ = 0;
}

TSecretBytes& TSecretBytes::operator=(TSecretBytes&& other) noexcept {
    if (this != &other) {
        Clear();
        data_ = std::move(other.data_);
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.size_ = 0;
        other.capacity_ = 0;
    }
    return *this;
}

void TSecretBytes::Regrow(size_t capacity) {
    // Failing allocations are reported as bad_alloc in every build, also where the allocator is
    // told to answer null (as tests of huge streams do).
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]);
    if (!grown) {
        throw std::bad_alloc();
    }
    if (size_ > 0) {
        std::memcpy(grown.get(), data_.get(), size_);
    }
    Release(data_, capacity_);
    data_ = std::move(grown);
    capacity_ = capacity;
}

void TSecretBytes::Append(const void* data, size_t size) {
    if (size == 0) {
        return;
    }
    if (size_ + size > capacity_) {
        // Growth at least doubles, with a floor of 32 bytes: 10 bytes into an empty buffer give
        // capacity 32, and 40 more (size 50) give 64.
        Regrow(std::max<size_t>(std::max<size_t>(2 * capacity_, 32), size_ + size));
    }
    std::memcpy(data_.get() + size_, data, size);
    size_ += size;
}

void TSecretBytes::Reserve(size_t capacity) {
    if (capacity > capacity_) {
        Regrow(capacity);
    }
}

void TSecretBytes::Resize(size_t size) {
    if (size <= size_) {
        if (size < size_) {
            WipeMemory(data_.get() + size, size_ - size);
        }
        size_ = size;
        return;
    }
    // Sized exactly: a buffer filled once from a known length leaves no spare copy behind.
    Reserve(size);
    std::memset(data_.get() + size_, 0, size - size_);
    size_ = size;
}

void TSecretBytes::Overwrite(uint8_t ch) {
    if (size_ > 0) {
        std::memset(data_.get(), ch, size_);
    }
}

void TSecretBytes::Clear() {
    Release(data_, capacity_);
    size_ = 0;
    capacity_ = 0;
}

bool TSecretBytes::operator==(const TSecretBytes& other) const {
    if (size_ != other.size_) {
        return false;
    }
    uint8_t diff = 0;
    // Every byte is compared without stopping at the first difference, so the time taken depends
    // only on the size.
    for (size_t i = 0; i < size_; ++i) {
        diff |= uint8_t(data_[i] ^ other.data_[i]);
    }
    return diff == 0;
}
