#pragma once
// Key material: the cipher key, zeroed when it goes out of scope, beside the buffer type that
// holds passwords and every other secret byte (platform/SecretBytes.h).
#include "platform/SecretBytes.h"

#include <cstddef>
#include <cstdint>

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
