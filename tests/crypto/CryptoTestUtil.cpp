/*
 * Implements the crypto test helpers: hex conversion both ways, seeded pseudo-random bytes from
 * std::mt19937, and SHA-256 and AES-256-CTR reference results through OpenSSL's EVP interface.
 */
#include "tests/crypto/CryptoTestUtil.h"

#include <openssl/evp.h>
#include <random>
#include <stdexcept>

Bytes FromHex(const std::string& hex) {
    Bytes out;
    // Reads two digits at a time; a trailing odd digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string ToHex(const uint8_t* data, size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

Bytes RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes out(size);
    for (auto& b : out) {
        // Keeps the low byte of each 32-bit output, so a given seed always yields the same bytes.
        b = uint8_t(gen());
    }
    return out;
}

Bytes OpenSslSha256(const Bytes& data) {
    Bytes out(32);
    unsigned len = 0;
    if (!EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr)) {
        throw std::runtime_error("EVP_Digest failed");
    }
    return out;
}

Bytes OpenSslAes256Ctr(const Bytes& key, const Bytes& iv, const Bytes& data) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // 16 spare bytes leave room for any output from the final call; the result is trimmed to the
    // total actually written.
    Bytes out(data.size() + 16);
    int len = 0, total = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, key.data(), iv.data());
    EVP_EncryptUpdate(ctx, out.data(), &len, data.data(), int(data.size()));
    total = len;
    EVP_EncryptFinal_ex(ctx, out.data() + total, &len);
    total += len;
    EVP_CIPHER_CTX_free(ctx);
    out.resize(size_t(total));
    return out;
}
