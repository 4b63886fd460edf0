/*
 * Tests the CRC-32 table, CrcOfString and the running CrcUpdate against known check values and
 * zlib's crc32. CrcUpdate works on a register held by the caller, which starts at all ones and is
 * complemented at the end; CrcOfString does both steps itself. The parameterised tests send long
 * inputs through the library path and the carry-less multiplication path, chosen globally by
 * CrcSetAccel.
 */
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

// Zero and negative counts read nothing and leave the register as it was passed in.
TEST(Crc, CountsBelowOneLeaveTheCrc) {
    uint32_t crc = 0x12345678u;
    CrcUpdate(crc, "abc", 0);
    CrcUpdate(crc, "abc", -3);
    EXPECT_EQ(crc, 0x12345678u);
}

namespace {

// Long buffers go through carry-less multiplication where the processor has it, else through
// the library: both are checked.
class CrcPaths : public ::testing::TestWithParam<bool> {
protected:
    // The accelerated instance is skipped where the processor lacks it. TearDown asks for
    // acceleration again for the tests that follow.
    void SetUp() override {
        if (GetParam() && !CrcHasAccel()) {
            GTEST_SKIP() << "no carry-less multiplication on this processor";
        }
        CrcSetAccel(GetParam());
    }
    void TearDown() override { CrcSetAccel(true); }
};

} // namespace

TEST_P(CrcPaths, AgreesWithZlibOverRandomPieces) {
    const Bytes data = RandomBytes(300000, 21);
    std::mt19937 gen(22);
    uint32_t ours = 0xFFFFFFFFu;
    for (size_t at = 0; at < data.size();) {
        // Two thirds of the pieces are under 100 bytes and the rest under 9000, each cut to what
        // remains.
        const size_t piece =
            std::min<size_t>(data.size() - at, gen() % 3 ? gen() % 100 : gen() % 9000);
        CrcUpdate(ours, data.data() + at, int32_t(piece));
        at += piece;
    }
    // crc32(0, nullptr, 0) gives zlib's initial value, so ref is the CRC of the whole buffer in
    // one call.
    const uLong ref = crc32(crc32(0, nullptr, 0), data.data(), uInt(data.size()));
    EXPECT_EQ(~ours, uint32_t(ref));
    // Every length around the thresholds and the 16- and 64-byte steps of the wide path.
    for (size_t len = 0; len < 400; ++len) {
        EXPECT_EQ(CrcOfString(std::string_view(reinterpret_cast<const char*>(data.data()), len)),
                  uint32_t(crc32(0, data.data(), uInt(len))))
            << len;
    }
}

TEST_P(CrcPaths, RunningValueCarriesAcrossLongPieces) {
    const Bytes data = RandomBytes(5000, 23);
    // Splits at 0, around 64 and near the end, so either piece may be empty, short or long.
    for (size_t split : {0, 1, 63, 64, 65, 1000, 4999}) {
        uint32_t crc = 0xFFFFFFFFu;
        CrcUpdate(crc, data.data(), int32_t(split));
        CrcUpdate(crc, data.data() + split, int32_t(data.size() - split));
        EXPECT_EQ(~crc, uint32_t(crc32(0, data.data(), uInt(data.size())))) << split;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, CrcPaths, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Folding" : "Library"; });
