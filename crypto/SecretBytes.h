#pragma once
// Bytes of a password or of key material: one owner, no implicit copies, zeroed whenever the
// storage is given back (freed, grown or cleared).
#include <cstddef>
#include <cstdint>
#include <memory>

class TSecretBytes {
public:
    TSecretBytes() = default;
    TSecretBytes(const void* data, size_t size);
    TSecretBytes(TSecretBytes&& other) noexcept;
    TSecretBytes& operator=(TSecretBytes&& other) noexcept;
    TSecretBytes(const TSecretBytes&) = delete;
    TSecretBytes& operator=(const TSecretBytes&) = delete;
    ~TSecretBytes() { Clear(); }

    // An explicit copy, for the one place that keeps a second one (the known passwords).
    TSecretBytes Clone() const { return TSecretBytes(data_.get(), size_); }

    const uint8_t* data() const { return data_.get(); }
    uint8_t* data() { return data_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void Append(const void* data, size_t size);
    // Makes the buffer `size` bytes long; bytes it gains are zero, storage it gives back is wiped.
    void Resize(size_t size);
    // Replaces every byte with `ch`, keeping the length (the "x" rule for used copies).
    void Overwrite(uint8_t ch);
    // Zeroes and frees the storage.
    void Clear();

    bool operator==(const TSecretBytes& other) const;

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// A 256-bit cipher key, zeroed when it goes out of scope. It can be moved (the source is zeroed)
// but not copied, so that no second copy is left behind unnoticed.
struct TAesKey {
    uint8_t Bytes[32] = {};
    TAesKey() = default;
    TAesKey(TAesKey&& other) noexcept;
    TAesKey& operator=(TAesKey&& other) noexcept;
    TAesKey(const TAesKey&) = delete;
    TAesKey& operator=(const TAesKey&) = delete;
    ~TAesKey();
    void Zero();
};

// Zeroes memory in a way the compiler cannot drop.
void WipeMemory(void* data, size_t size);
