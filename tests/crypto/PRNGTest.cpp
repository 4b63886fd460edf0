/*
 * Checks the generator against OpenSSL's RC4 keyed with the SHA-256 digest of the 32-byte pool,
 * with the first 256 keystream bytes dropped. Most tests start from PrngInitUnit, which leaves the
 * state unseeded. The first draw or save then seeds it. Save and restore let one stretch of the
 * stream be drawn twice. The tests read PrngState directly to compare the pool, the key and the
 * pool index.
 */
#include "crypto/PRNG.h"
#include "crypto/SHA256.h"
#include "tests/crypto/CryptoTestUtil.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <cstring>
#include <gtest/gtest.h>
#include <openssl/rc4.h>

namespace {

// RC4 output of OpenSSL under the generator's key, the first `skip` bytes dropped.
Bytes OracleStream(const uint8_t key[32], size_t skip, size_t size) {
    // Encrypting zeros yields the bare keystream: skip + size bytes are made and the first skip
    // dropped, so skip 256 and size 40 give keystream bytes 256 to 295.
    RC4_KEY rc4;
    RC4_set_key(&rc4, 32, key);
    Bytes zeros(skip + size), out(skip + size);
    RC4(&rc4, zeros.size(), zeros.data(), out.data());
    return Bytes(out.begin() + std::ptrdiff_t(skip), out.end());
}

Bytes Draw(size_t n) {
    Bytes out(n);
    PrngRandomBytes(out.data(), n);
    return out;
}

} // namespace

TEST(Prng, FirstByteIsOutputByte257UnderTheDigestOfThePool) {
    PrngInitUnit();
    EXPECT_FALSE(PrngState.Seeded);
    // Copied before the first draw because seeding changes the pool.
    const Bytes poolBefore(PrngState.Pool, PrngState.Pool + 32);
    const Bytes drawn = Draw(40);
    ASSERT_TRUE(PrngState.Seeded);
    const auto digest = Sha256Of(PrngState.Pool, 32);
    EXPECT_EQ(ToHex(PrngState.Key, 32), ToHex(digest.data(), 32));
    // The drawn bytes start at keystream byte 256, so the first byte drawn is output byte 257.
    EXPECT_EQ(ToHex(drawn), ToHex(OracleStream(PrngState.Key, 256, 40)));
    // The system's random bytes were mixed into the pool at seeding.
    EXPECT_NE(ToHex(poolBefore), ToHex(PrngState.Pool, 32));
}

TEST(Prng, TwoRunsDoNotRepeatEvenWithTheSamePool) {
    PrngInitUnit();
    const Bytes pool(PrngState.Pool, PrngState.Pool + 32);
    const Bytes first = Draw(16);
    PrngInitUnit();
    // The same pool bytes give different output, since seeding mixes fresh system bytes in again.
    std::memcpy(PrngState.Pool, pool.data(), 32);
    EXPECT_NE(ToHex(Draw(16)), ToHex(first));
}

TEST(Prng, SaveBeforeAnyDrawSeedsWithoutConsumingAByte) {
    PrngInitUnit();
    PrngSaveState();
    ASSERT_TRUE(PrngState.Seeded);
    // Saving seeded the key without consuming a byte, so the first draw still begins at keystream
    // byte 256.
    EXPECT_EQ(ToHex(Draw(8)), ToHex(OracleStream(PrngState.Key, 256, 8)));
}

TEST(Prng, RestoreDrawsTheSameBytesAgainAndTheStreamGoesOn) {
    PrngInitUnit();
    const Bytes head = Draw(10);
    PrngSaveState();
    const Bytes run1 = Draw(300);
    PrngRestoreState();
    const Bytes run2 = Draw(300);
    EXPECT_EQ(ToHex(run1), ToHex(run2));
    const Bytes tail = Draw(20);
    Bytes expected = head;
    expected.insert(expected.end(), run1.begin(), run1.end());
    expected.insert(expected.end(), tail.begin(), tail.end());
    // head, run1 and tail together form one unbroken stretch of keystream; run2 repeats run1 and
    // so is left out.
    EXPECT_EQ(ToHex(expected), ToHex(OracleStream(PrngState.Key, 256, expected.size())));
}

TEST(Prng, StirringAfterSeedingNoLongerChangesTheOutput) {
    PrngInitUnit();
    Draw(1);
    PrngSaveState();
    const Bytes a = Draw(32);
    PrngRestoreState();
    // Entropy events after seeding do not reach the output: the replay after restore still equals
    // a.
    for (int i = 0; i < 100; ++i) {
        PrngAddEntropy();
    }
    EXPECT_EQ(ToHex(Draw(32)), ToHex(a));
}

TEST(Prng, PoolIndexWrapsAfterThe32ndEvent) {
    PrngInitUnit();
    EXPECT_EQ(PrngState.PoolIndex, 0);
    // Each event stirs the byte at PoolIndex and moves it on by one, mod 32: after 31 events it is
    // 31, and the 32nd wraps it to 0.
    for (int i = 1; i <= 31; ++i) {
        PrngAddEntropy();
        EXPECT_EQ(PrngState.PoolIndex, i);
    }
    PrngAddEntropy();
    EXPECT_EQ(PrngState.PoolIndex, 0);
    // The next event stirs the first byte again; only that byte may change.
    const Bytes before(PrngState.Pool, PrngState.Pool + 32);
    PrngAddEntropy();
    EXPECT_EQ(PrngState.PoolIndex, 1);
    EXPECT_EQ(0, std::memcmp(before.data() + 1, PrngState.Pool + 1, 31));
}

TEST(Prng, BlockPathGivesTheBytesOfTheBytePath) {
    // For each size the bytes are drawn one at a time, then drawn again in one call from the same
    // saved state.
    for (size_t n : {size_t(1), size_t(255), size_t(4096), size_t(70001)}) {
        PrngSaveState();
        Bytes single(n);
        for (uint8_t& b : single) {
            b = PrngRandomByte();
        }
        // The byte after the single draws shows that both paths leave the stream at the same
        // place.
        const uint8_t nextAfterSingle = PrngRandomByte();
        PrngRestoreState();
        EXPECT_EQ(ToHex(Draw(n)), ToHex(single)) << n;
        EXPECT_EQ(PrngRandomByte(), nextAfterSingle) << "the stream goes on alike";
    }
}
