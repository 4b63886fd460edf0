/*
 * Moving a key copies its 32 bytes and wipes the source; destruction wipes too, so only one live
 * copy of the key remains.
 */
#include "crypto/SecretBytes.h"

#include <cstring>

TAesKey::TAesKey(TAesKey&& other) noexcept {
    std::memcpy(Bytes, other.Bytes, sizeof Bytes);
    other.Zero();
}

TAesKey& TAesKey::operator=(TAesKey&& other) noexcept {
    // Self-move is skipped, since the wipe would otherwise erase the key just copied.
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
