#include "crypto/Crc.h"
#include "tests/crypto/CryptoTestUtil.h"

#include <gtest/gtest.h>
#include <random>
#include <zlib.h>

TEST(Crc, TableHasThePublishedEntries) {
    EXPECT_EQ(CrcTable[0], 0u);
    EXPECT_EQ(CrcTable[1], 0x77073096u);
    EXPECT_EQ(CrcTable[255], 0x2D02EF8Du);
}

TEST(Crc, CheckValueOfTheDigits) {
    EXPECT_EQ(CrcOfString("123456789"), 0xCBF43926u);
    EXPECT_EQ(CrcOfString(""), 0u);
}

TEST(Crc, UpdateWithComplementsEqualsCrcOfString) {
    const std::string s = "The quick brown fox jumps over the lazy dog";
    uint32_t crc = 0xFFFFFFFFu;
    CrcUpdate(crc, s.data(), int32_t(s.size()));
    EXPECT_EQ(~crc, CrcOfString(s));
    EXPECT_EQ(~crc, 0x414FA339u);
}

TEST(Crc, CountsBelowOneLeaveTheCrc) {
    uint32_t crc = 0x12345678u;
    CrcUpdate(crc, "abc", 0);
    CrcUpdate(crc, "abc", -3);
    EXPECT_EQ(crc, 0x12345678u);
}

TEST(Crc, AgreesWithZlibOverRandomPieces) {
    const Bytes data = RandomBytes(300000, 21);
    std::mt19937 gen(22);
    uint32_t ours = 0xFFFFFFFFu;
    for (size_t at = 0; at < data.size();) {
        const size_t piece =
            std::min<size_t>(data.size() - at, gen() % 3 ? gen() % 100 : gen() % 9000);
        CrcUpdate(ours, data.data() + at, int32_t(piece));
        at += piece;
    }
    const uLong ref = crc32(crc32(0, nullptr, 0), data.data(), uInt(data.size()));
    EXPECT_EQ(~ours, uint32_t(ref));
    // The byte loop and the library path agree on every short length.
    for (size_t len = 0; len < 200; ++len) {
        EXPECT_EQ(CrcOfString(std::string_view(reinterpret_cast<const char*>(data.data()), len)),
                  uint32_t(crc32(0, data.data(), uInt(len))))
            << len;
    }
}
