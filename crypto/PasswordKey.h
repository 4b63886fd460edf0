#pragma once
// How a password becomes a cipher key and a stored check value: key = SHA-256 of the password's
// bytes followed by the salt's bytes; check = XOR of the eight little-endian words of
// SHA-256(key).
#include "crypto/SecretBytes.h"

#include <cstddef>
#include <cstdint>

void DerivePasswordKey(const TSecretBytes& password, const uint8_t* salt, size_t saltSize,
                       TAesKey& key);
uint32_t KeyCheckValue(const TAesKey& key);
// Derives the key of a candidate password and tells whether its check value is the stored one.
// The key is left for the caller either way.
bool PasswordMatches(const TSecretBytes& candidate, const uint8_t* salt, size_t saltSize,
                     uint32_t storedCheck, TAesKey& key);
