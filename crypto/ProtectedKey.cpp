/*
 * Derives a 32-byte key from a password and salt with one SHA-256 pass, and a 32-bit check value
 * by XOR-folding the SHA-256 of that key into one word. The hash context is zeroed before
 * returning, so neither value stays behind in it.
 */
#include "crypto/ProtectedKey.h"

#include "crypto/SHA256.h"

#include <cstring>

void WipeBytes(void* data, size_t size) {
    // Each store goes through a volatile pointer, so the compiler must keep it and cannot drop the
    // zeroing as dead.
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    while (size-- > 0) {
        *p++ = 0;
    }
}

uint32_t DeriveProtectedKey(const QByteArray& password, const uint8_t* salt, size_t saltSize,
                            TProtectedKey& key) {
    TSha256Context ctx;
    Sha256Init(ctx);
    Sha256Update(ctx, password.constData(), int32_t(password.size()));
    Sha256Update(ctx, salt, int32_t(saltSize));
    Sha256Final(ctx);
    std::memcpy(key.Bytes.data(), ctx.Digest, 32);
    Sha256Init(ctx);
    Sha256Update(ctx, key.Bytes.data(), 32);
    Sha256Final(ctx);
    uint32_t check = 0;
    for (int i = 0; i < 8; ++i) {
        const uint8_t* w = ctx.Digest + 4 * i;
        check ^= uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24;
    }
    WipeBytes(&ctx, sizeof ctx);
    return check;
}
