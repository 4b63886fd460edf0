// The buffer of secret bytes gives back no storage that still holds them: every block it frees,
// whether it grows, shrinks, is cleared, moved over or destroyed, reaches the release hook zeroed.
#include "platform/SecretBytes.h"

#include "tests/support/SecretReleaseLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(SecretBytesRelease, EveryBlockItGivesBackIsZeroed) {
    TSecretReleaseLog log;
    const std::string secret(100, 'S');
    {
        TSecretBytes bytes;
        for (char c : secret) {
            bytes.Append(&c, 1); // grows several times
        }
        ASSERT_EQ(bytes.size(), secret.size());
        EXPECT_EQ(std::memcmp(bytes.data(), secret.data(), secret.size()), 0);
        const size_t grown = log.Count();
        EXPECT_GE(grown, 2u) << "appending one byte at a time moved the bytes";

        TSecretBytes other(secret.data(), 40);
        other = std::move(bytes); // other's own block goes
        EXPECT_EQ(log.Count(), grown + 1);
        EXPECT_EQ(log.Sizes().back(), 40u);

        other.Resize(10); // the tail is zeroed in place
        EXPECT_EQ(other.size(), 10u);
        const uint8_t* tail = other.data() + 10;
        for (size_t i = 0; i < secret.size() - 10; ++i) {
            EXPECT_EQ(tail[i], 0) << i;
        }
        other.Clear();
        EXPECT_EQ(log.Count(), grown + 2);
        EXPECT_TRUE(other.empty());

        TSecretBytes last(secret.data(), secret.size());
    } // `last` goes with the scope
    EXPECT_EQ(log.Sizes().back(), secret.size());
    EXPECT_TRUE(log.AllZero());
}

TEST(SecretBytesRelease, ReservedRoomIsFilledWithoutMovingTheBytes) {
    TSecretReleaseLog log;
    TSecretBytes bytes;
    bytes.Reserve(1000);
    const uint8_t* start = bytes.data();
    const std::string piece(250, 'p');
    for (int i = 0; i < 4; ++i) {
        bytes.Append(piece.data(), piece.size());
    }
    EXPECT_EQ(bytes.data(), start);
    EXPECT_EQ(bytes.size(), 1000u);
    EXPECT_EQ(bytes.capacity(), 1000u);
    EXPECT_EQ(log.Count(), 0u);
    // Growing by Resize keeps the bytes and zero-fills the new ones.
    bytes.Resize(1004);
    EXPECT_EQ(log.Count(), 1u);
    EXPECT_EQ(std::memcmp(bytes.data(), std::string(1000, 'p').data(), 1000), 0);
    EXPECT_EQ(bytes.data()[1003], 0);
    bytes.Clear();
    EXPECT_EQ(log.Sizes(), (std::vector<size_t>{1000, 1004}));
    EXPECT_TRUE(log.AllZero());
}

} // namespace
