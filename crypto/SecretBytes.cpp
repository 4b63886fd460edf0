#include "crypto/SecretBytes.h"

#include <cstring>
#include <string.h>

void WipeMemory(void* data, size_t size) {
    if (data != nullptr && size > 0) {
        explicit_bzero(data, size);
    }
}

TSecretBytes::TSecretBytes(const void* data, size_t size) {
    Append(data, size);
}

TSecretBytes::TSecretBytes(TSecretBytes&& other) noexcept
    : data_(std::move(other.data_)), size_(other.size_), capacity_(other.capacity_) {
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

void TSecretBytes::Append(const void* data, size_t size) {
    if (size == 0) {
        return;
    }
    if (size_ + size > capacity_) {
        const size_t capacity = std::max<size_t>(std::max<size_t>(2 * capacity_, 32), size_ + size);
        std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
        if (size_ > 0) {
            std::memcpy(grown.get(), data_.get(), size_);
        }
        WipeMemory(data_.get(), capacity_);
        data_ = std::move(grown);
        capacity_ = capacity;
    }
    std::memcpy(data_.get() + size_, data, size);
    size_ += size;
}

void TSecretBytes::Resize(size_t size) {
    if (size <= size_) {
        WipeMemory(data_.get() + size, size_ - size);
        size_ = size;
        return;
    }
    if (size <= capacity_) {
        std::memset(data_.get() + size_, 0, size - size_);
        size_ = size;
        return;
    }
    std::unique_ptr<uint8_t[]> grown(new uint8_t[size]());
    if (size_ > 0) {
        std::memcpy(grown.get(), data_.get(), size_);
    }
    WipeMemory(data_.get(), capacity_);
    data_ = std::move(grown);
    size_ = size;
    capacity_ = size;
}

void TSecretBytes::Overwrite(uint8_t ch) {
    if (size_ > 0) {
        std::memset(data_.get(), ch, size_);
    }
}

void TSecretBytes::Clear() {
    WipeMemory(data_.get(), capacity_);
    data_.reset();
    size_ = 0;
    capacity_ = 0;
}

bool TSecretBytes::operator==(const TSecretBytes& other) const {
    if (size_ != other.size_) {
        return false;
    }
    uint8_t diff = 0;
    for (size_t i = 0; i < size_; ++i) {
        diff |= uint8_t(data_[i] ^ other.data_[i]);
    }
    return diff == 0;
}

TAesKey::TAesKey(TAesKey&& other) noexcept {
    std::memcpy(Bytes, other.Bytes, sizeof Bytes);
    other.Zero();
}

TAesKey& TAesKey::operator=(TAesKey&& other) noexcept {
    if (this != &other) {
        std::memcpy(Bytes, other.Bytes, sizeof Bytes);
        other.Zero();
    }
    return *this;
}

TAesKey::~TAesKey() {
    Zero();
}

void TAesKey::Zero() {
    WipeMemory(Bytes, sizeof Bytes);
}
