#pragma once
// Helpers shared by the crypto tests: hex conversion and OpenSSL as an independent oracle.
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

Bytes FromHex(const std::string& hex);
std::string ToHex(const uint8_t* data, size_t size);
inline std::string ToHex(const Bytes& b) {
    return ToHex(b.data(), b.size());
}
// Deterministic pseudo-random bytes for fixtures.
Bytes RandomBytes(size_t size, uint32_t seed);

Bytes OpenSslSha256(const Bytes& data);
// AES-256-CTR of `data` under key and initial counter block, by OpenSSL's EVP interface.
Bytes OpenSslAes256Ctr(const Bytes& key, const Bytes& iv, const Bytes& data);
