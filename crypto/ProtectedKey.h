#pragma once
// The key of a protected file and its check value: key = SHA-256(password bytes, then the salt
// bytes); check = XOR of the eight little-endian words of SHA-256(key).
#include <QByteArray>
#include <array>
#include <cstddef>
#include <cstdint>

// Zeroes memory in a way the compiler keeps.
void WipeBytes(void* data, size_t size);

// A 32-byte key that is zeroed when it goes.
struct TProtectedKey {
    std::array<uint8_t, 32> Bytes{};
    TProtectedKey() = default;
    TProtectedKey(const TProtectedKey&) = delete;
    TProtectedKey& operator=(const TProtectedKey&) = delete;
    ~TProtectedKey() { WipeBytes(Bytes.data(), Bytes.size()); }
    const uint8_t* data() const { return Bytes.data(); }
};

// Derives the key of `password` under `salt` into `key` and returns its check value.
uint32_t DeriveProtectedKey(const QByteArray& password, const uint8_t* salt, size_t saltSize,
                            TProtectedKey& key);
