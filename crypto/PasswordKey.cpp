#include "crypto/PasswordKey.h"

#include "crypto/SHA256.h"
#include "platform/ByteOrder.h"

#include <cstring>

void DerivePasswordKey(const TSecretBytes& password, const uint8_t* salt, size_t saltSize,
                       TAesKey& key) {
    // The material is fed to the hash piece by piece, so no joined copy of it exists; the
    // context, whose buffer held it, is wiped afterwards.
    TSha256Context ctx;
    Sha256Init(ctx);
    if (!password.empty()) {
        Sha256Update(ctx, password.data(), int32_t(password.size()));
    }
    if (saltSize > 0) {
        Sha256Update(ctx, salt, int32_t(saltSize));
    }
    Sha256Final(ctx);
    std::memcpy(key.Bytes, ctx.Digest, 32);
    WipeMemory(&ctx, sizeof ctx);
}

uint32_t KeyCheckValue(const TAesKey& key) {
    auto digest = Sha256Of(key.Bytes, sizeof key.Bytes);
    uint32_t check = 0;
    for (int i = 0; i < 8; ++i) {
        check ^= LoadLe32(digest.data() + 4 * i);
    }
    WipeMemory(digest.data(), digest.size());
    return check;
}

bool PasswordMatches(const TSecretBytes& candidate, const uint8_t* salt, size_t saltSize,
                     uint32_t storedCheck, TAesKey& key) {
    DerivePasswordKey(candidate, salt, saltSize, key);
    return KeyCheckValue(key) == storedCheck;
}
