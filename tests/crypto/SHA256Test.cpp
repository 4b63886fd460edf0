/*
 * Checks SHA-256 digests against published values and against OpenSSL, with the input fed in many
 * different piece splits. Each parameterized test runs once on the processor's SHA instructions
 * and once on the portable rounds. The fixture switches the engine per run and restores
 * acceleration afterwards. Further tests cover Update with zero and negative counts, and the state
 * Init leaves behind.
 */
#include "crypto/SHA256.h"
#include "tests/crypto/CryptoTestUtil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Runs each test with the processor's SHA instructions and with the portable rounds.
class Sha256Test : public ::testing::TestWithParam<bool> {
protected:
    // The accelerated run is skipped where the processor lacks the instructions. Otherwise the
    // fixture forces the requested engine.
    void SetUp() override {
        if (GetParam() && !Sha256HasAccel()) {
            GTEST_SKIP() << "no SHA instructions on this processor";
        }
        Sha256SetAccel(GetParam());
    }
    // Acceleration is left switched on for whatever test runs next.
    void TearDown() override { Sha256SetAccel(true); }
};

// Hashes the data in the given piece lengths, then the remainder as one last Update, which may be
// empty. The pieces must not sum to more than the data size.
std::string Digest(const Bytes& data, const std::vector<size_t>& pieces) {
    TSha256Context ctx;
    Sha256Init(ctx);
    size_t at = 0;
    for (size_t p : pieces) {
        Sha256Update(ctx, data.data() + at, int32_t(p));
        at += p;
    }
    Sha256Update(ctx, data.data() + at, int32_t(data.size() - at));
    Sha256Final(ctx);
    return ToHex(ctx.Digest, 32);
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

} // namespace

TEST_P(Sha256Test, PublishedDigests) {
    EXPECT_EQ(Digest({}, {}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Digest(Text("abc"), {}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Digest(Text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"), {}),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    // One million "a", fed in uneven pieces.
    const Bytes million(1000000, 'a');
    std::vector<size_t> pieces;
    // Steps grow as 1, 4, 13, 40 and so on, up to 265720. That gives twelve pieces totaling 398574
    // bytes. The next step, 797161, would pass the end, so the last Update takes the remaining
    // 601426 bytes.
    for (size_t at = 0, step = 1; at + step < million.size(); at += step, step = step * 3 + 1) {
        pieces.push_back(step);
    }
    EXPECT_EQ(Digest(million, pieces),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST_P(Sha256Test, EveryTwoPieceSplitAroundThePaddingBoundaries) {
    // 55 is the longest input that pads into one block: 55 data bytes, the 0x80 byte and an 8-byte
    // length make 64. 63, 64 and 65 straddle the block edge, and 119 and 120 repeat the same
    // padding edge in the second block.
    for (size_t len : {55, 56, 63, 64, 65, 119, 120}) {
        const Bytes data = RandomBytes(len, uint32_t(len));
        const std::string expected = ToHex(OpenSslSha256(data));
        for (size_t split = 0; split <= len; ++split) {
            EXPECT_EQ(Digest(data, {split}), expected) << "length " << len << " split " << split;
        }
        // Three pieces at every pair of cut points.
        for (size_t a = 0; a <= len; a += 7) {
            // Cuts a advance by 7 and b by 5 from a. The pieces are {a, b-a}, and Digest adds
            // len-b as the third piece.
            for (size_t b = a; b <= len; b += 5) {
                EXPECT_EQ(Digest(data, {a, b - a}), expected) << len << ": " << a << "," << b;
            }
        }
        // The data goes in as len one-byte pieces, leaving an empty final Update.
        EXPECT_EQ(Digest(data, std::vector<size_t>(len, 1)), expected) << "byte by byte";
    }
}

TEST_P(Sha256Test, LargeBufferMatchesOpenSsl) {
    const Bytes data = RandomBytes(1 << 20, 7);
    // The remainder after these pieces is 1048576 - 200068 = 848508 bytes. Sha256Of then checks
    // the one-shot path on the same data.
    EXPECT_EQ(Digest(data, {3, 200000, 64, 1}), ToHex(OpenSslSha256(data)));
    const auto whole = Sha256Of(data.data(), data.size());
    EXPECT_EQ(ToHex(whole.data(), 32), ToHex(OpenSslSha256(data)));
}

TEST_P(Sha256Test, EmptyAndNegativeCountsChangeNothing) {
    TSha256Context a, b;
    Sha256Init(a);
    Sha256Init(b);
    const uint8_t data[3] = {'a', 'b', 'c'};
    Sha256Update(a, data, 0);
    // Zero and negative counts must leave Length and BufLen at 0, and the later digest must match
    // a context that never saw them.
    Sha256Update(a, data, -5);
    EXPECT_EQ(a.Length, 0);
    EXPECT_EQ(a.BufLen, 0);
    Sha256Update(a, data, 3);
    Sha256Update(b, data, 3);
    Sha256Final(a);
    Sha256Final(b);
    EXPECT_EQ(ToHex(a.Digest, 32), ToHex(b.Digest, 32));
}

TEST(Sha256, InitZeroesTheDigestAndKeepsTheLength) {
    TSha256Context ctx;
    // The 0xAB fill proves that Init itself sets every checked field, rather than relying on
    // zeroed memory.
    std::memset(&ctx, 0xAB, sizeof ctx);
    Sha256Init(ctx);
    EXPECT_EQ(ctx.BufLen, 0);
    EXPECT_EQ(ctx.Length, 0);
    EXPECT_EQ(ToHex(ctx.Digest, 32), std::string(64, '0'));
    // 0x6a09e667 is the standard first SHA-256 initial hash word.
    EXPECT_EQ(ctx.H[0], 0x6a09e667u);
    const uint8_t data[70] = {};
    Sha256Update(ctx, data, 70);
    EXPECT_EQ(ctx.Length, 70);
    // 70 bytes compress one 64-byte block and leave 6 bytes buffered.
    EXPECT_EQ(ctx.BufLen, 6);
}

// false runs the portable rounds and true the SHA instructions; the runs are named Portable and
// ShaNi.
INSTANTIATE_TEST_SUITE_P(Engines, Sha256Test, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ShaNi" : "Portable"; });
