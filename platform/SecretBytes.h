#pragma once
// Bytes that must not outlive their use: passwords, key material and the plain bytes of protected
// files and encrypted shows (pictures, thumbnails, sounds, names, slides). One owner, no implicit
// copies, zeroed whenever the storage is given back (freed, grown, shrunk or cleared). Every
// buffer that holds such bytes is of this type, so no wipe is left to the site that frees it.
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

    // An explicit copy, for the places that keep a second one on purpose (the known passwords).
    TSecretBytes Clone() const { return TSecretBytes(data_.get(), size_); }

    const uint8_t* data() const { return data_.get(); }
    uint8_t* data() { return data_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Bytes of storage held, at least size().
    size_t capacity() const { return capacity_; }

    void Append(const void* data, size_t size);
    // Makes room for `capacity` bytes in all, so that appending up to it never moves the bytes
    // (a buffer filled from a known length leaves no partial copy behind by growing).
    void Reserve(size_t capacity);
    // Makes the buffer `size` bytes long; bytes it gains are zero, storage it gives back is wiped.
    void Resize(size_t size);
    // Replaces every byte with `ch`, keeping the length (the "x" rule for used copies).
    void Overwrite(uint8_t ch);
    // Zeroes and frees the storage.
    void Clear();

    // The same bytes; compared in time that depends on the length only.
    bool operator==(const TSecretBytes& other) const;

private:
    // Moves the bytes into storage of exactly `capacity` bytes; the old storage is released.
    void Regrow(size_t capacity);

    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Zeroes memory in a way the compiler cannot drop.
void WipeMemory(void* data, size_t size);

// For tests: called with every block of storage a TSecretBytes gives back, after it was zeroed and
// before it is freed, from whichever thread frees it, so a test can check that nothing readable
// is left. Null (the default): no call.
using TSecretReleaseHook = void (*)(const uint8_t* data, size_t size);
void SetSecretReleaseHook(TSecretReleaseHook hook);
