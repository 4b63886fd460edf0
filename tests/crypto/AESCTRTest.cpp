/*
 * Tests the AES-256 counter-mode generator against published vectors and against OpenSSL. Its
 * state lives in the global AesCtrState: round keys, counter block, keystream block and a position
 * into that block. Byte draws, bulk XOR and random-number draws all use the same keystream, so the
 * tests compare them with each other and check counter carries and the position after each. The
 * fixture selects an engine before each test and restores the earlier one afterwards. AesCtrInit
 * must be called before any draw.
 */
#include "crypto/AESCTR.h"
#include "tests/crypto/CryptoTestUtil.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace {

// Every test runs on each block cipher implementation the processor offers; the table path runs
// everywhere.
class AesCtrTest : public ::testing::TestWithParam<TAesEngine> {
protected:
    // Saves the engine in use so TearDown can put it back. AesSetEngine rejects an engine the
    // processor lacks, and the test is then skipped rather than failed.
    void SetUp() override {
        saved_ = AesEngine();
        if (!AesSetEngine(GetParam())) {
            GTEST_SKIP() << "not offered by this processor";
        }
    }
    void TearDown() override { AesSetEngine(saved_); }

private:
    TAesEngine saved_ = TAesEngine::Table;
};

// Draws n keystream bytes one at a time through the byte path, which moves Position and, once each
// 16 bytes are used, the counter.
Bytes NextBytes(size_t n) {
    Bytes out(n);
    for (auto& b : out) {
        b = AesCtrNextByte();
    }
    return out;
}

// Counter block as 32 hex digits, for comparison with CounterPlus.
std::string CounterHex() {
    return ToHex(AesCtrState.Counter, 16);
}

// Copy of the generator's global state, so one run can be compared with another run or with its
// own start.
struct Snapshot {
    uint8_t Counter[16], Keystream[16];
    int32_t Position;
};

Snapshot Take() {
    Snapshot s;
    std::memcpy(s.Counter, AesCtrState.Counter, 16);
    std::memcpy(s.Keystream, AesCtrState.Keystream, 16);
    s.Position = AesCtrState.Position;
    return s;
}

void ExpectSameState(const Snapshot& a, const Snapshot& b, const std::string& where) {
    EXPECT_EQ(ToHex(a.Counter, 16), ToHex(b.Counter, 16)) << where;
    EXPECT_EQ(ToHex(a.Keystream, 16), ToHex(b.Keystream, 16)) << where;
    EXPECT_EQ(a.Position, b.Position) << where;
}

const Bytes kNistKey = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const Bytes kNistCounter = FromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");

} // namespace

// Encrypts one block directly with the key schedule that AesCtrInit builds; the all-zero counter
// block plays no part here.
TEST_P(AesCtrTest, Fips197AppendixC3) {
    Bytes key(32);
    for (int i = 0; i < 32; ++i) {
        key[size_t(i)] = uint8_t(i);
    }
    const Bytes zero(16);
    AesCtrInit(key.data(), zero.data());
    Bytes block = FromHex("00112233445566778899aabbccddeeff");
    AesEncryptBlock(block.data());
    EXPECT_EQ(ToHex(block), "8ea2b7ca516745bfeafc49904b496089");
    // The round keys are the key schedule's bytes read as little-endian words.
    EXPECT_EQ(AesCtrState.RoundKeys[0], 0x03020100u);
    EXPECT_EQ(AesCtrState.RoundKeys[8], 0x9fc273a5u); // FIPS-197 A.3: w8 = a573c29f
}

// Runs the same four-block vector through the byte path and then the bulk path, each from a fresh
// init; both must give the same ciphertext.
TEST_P(AesCtrTest, Sp80038aF55ByteAndBulk) {
    const Bytes plain = FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string cipher = "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
                               "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6";
    AesCtrInit(kNistKey.data(), kNistCounter.data());
    Bytes byByte = plain;
    for (auto& b : byByte) {
        b ^= AesCtrNextByte();
    }
    EXPECT_EQ(ToHex(byByte), cipher);
    AesCtrInit(kNistKey.data(), kNistCounter.data());
    Bytes bulk = plain;
    AesCtrXor(bulk.data(), bulk.size());
    EXPECT_EQ(ToHex(bulk), cipher);
    // The counter f0..ff + 3 after four blocks carries into byte 14.
    EXPECT_EQ(CounterHex(), "f0f1f2f3f4f5f6f7f8f9fafbfcfdff02");
}

// After 16 bytes Position is 16 and the block is used up. The 17th byte moves the counter to
// nonce+1 and encrypts it, so byte 16 matches the first byte of the directly encrypted next block
// and Position ends at 1.
TEST_P(AesCtrTest, SeventeenthByteComesFromTheNextCounter) {
    const Bytes key = RandomBytes(32, 3);
    const Bytes nonce = FromHex("000102030405060708090a0b0c0d0e0f");
    AesCtrInit(key.data(), nonce.data());
    const Bytes first = NextBytes(17);
    Bytes next = FromHex("000102030405060708090a0b0c0d0e10");
    AesEncryptBlock(next.data());
    EXPECT_EQ(first[16], next[0]);
    EXPECT_EQ(AesCtrState.Position, 1);
}

// The nonce plus k as a 128-bit big-endian number, wrapping.
std::string CounterPlus(const Bytes& nonce, unsigned k) {
    // Builds the 128-bit value most significant byte first, using the unsigned __int128 compiler
    // extension. Adding k wraps modulo 2^128, as the generator's counter does.
    unsigned __int128 v = 0;
    for (uint8_t b : nonce) {
        v = (v << 8) | b;
    }
    v += k;
    uint8_t out[16];
    // Stores the lowest byte last, so out holds the big-endian form.
    for (int i = 15; i >= 0; --i, v >>= 8) {
        out[i] = uint8_t(v);
    }
    return ToHex(out, 16);
}

// The nonces sit just below a carry out of the lowest byte, the lowest two bytes, the low 64 bits
// and all 128 bits, so the blocks drawn cross each of these boundaries.
TEST_P(AesCtrTest, CounterCarries) {
    const Bytes key = RandomBytes(32, 4);
    for (const char* nonceHex :
         {"000000000000000000000000000000ff", "0000000000000000000000000000fffe",
          "00000000000000ffffffffffffffffff", "fffffffffffffffffffffffffffffffe",
          "ffffffffffffffffffffffffffffffff"}) {
        const Bytes nonce = FromHex(nonceHex);
        // OpenSSL's output for 69 zero bytes is its keystream itself, because XOR with zero
        // changes nothing.
        const Bytes expected = OpenSslAes256Ctr(key, nonce, Bytes(64 + 5));
        AesCtrInit(key.data(), nonce.data());
        EXPECT_EQ(ToHex(NextBytes(64)), ToHex(expected.data(), 64)) << nonceHex;
        // 64 bytes use blocks nonce to nonce+3 and leave Position at 16, with the counter still on
        // the last block used; the counter moves only when the next byte is drawn.
        EXPECT_EQ(CounterHex(), CounterPlus(nonce, 3)) << nonceHex;
        EXPECT_EQ(AesCtrState.Position, 16);
        AesCtrNextByte();
        EXPECT_EQ(CounterHex(), CounterPlus(nonce, 4)) << nonceHex;
        // Same through the bulk path.
        Bytes data(64 + 5);
        AesCtrInit(key.data(), nonce.data());
        // 69 bytes through bulk are four full blocks and 5 bytes of the fifth: counter nonce+4 and
        // Position 5, the state the byte path would reach.
        AesCtrXor(data.data(), data.size());
        EXPECT_EQ(ToHex(data), ToHex(expected)) << nonceHex;
        EXPECT_EQ(CounterHex(), CounterPlus(nonce, 4)) << nonceHex;
        EXPECT_EQ(AesCtrState.Position, 5);
        // And in lengths that the wide paths take in batches, across the carry.
        const size_t big = 16 * 40 + 3;
        AesCtrInit(key.data(), nonce.data());
        Bytes wide(big);
        AesCtrXor(wide.data(), wide.size());
        EXPECT_EQ(ToHex(wide), ToHex(OpenSslAes256Ctr(key, nonce, Bytes(big)))) << nonceHex;
        EXPECT_EQ(CounterHex(), CounterPlus(nonce, 40)) << nonceHex;
    }
    // All ones wraps to zero.
    const Bytes allOnes(16, 0xFF);
    // From all ones, the first block uses ff..ff and the 17th byte increments it, wrapping to all
    // zeros.
    AesCtrInit(key.data(), allOnes.data());
    NextBytes(17);
    EXPECT_EQ(CounterHex(), std::string(32, '0'));
}

// For 30 random keys, nonces and lengths, encrypts once byte by byte and once in random mixes of
// in-place XOR, out-of-place XOR and single bytes. Output and final state must match each other,
// and the output must match OpenSSL.
TEST_P(AesCtrTest, BulkEqualsBytePathOverRandomSplits) {
    std::mt19937 gen(11);
    for (int round = 0; round < 30; ++round) {
        const Bytes key = RandomBytes(32, uint32_t(100 + round));
        Bytes nonce = RandomBytes(16, uint32_t(200 + round));
        // Every fifth round sets the low 8 bytes close to all ones. For example round 5 puts F5
        // last, so the carry into the high 64 bits comes after 11 blocks, which is 176 bytes, if
        // the data is that long.
        if (round % 5 == 0) {
            // Close to a carry out of the low 64 bits, inside the wide batches.
            std::memset(nonce.data() + 8, 0xFF, 8);
            nonce[15] = uint8_t(0xF0 + round % 16);
        }
        const size_t total = 1 + gen() % 5000;
        const Bytes data = RandomBytes(total, uint32_t(300 + round));

        AesCtrInit(key.data(), nonce.data());
        Bytes byByte = data;
        for (auto& b : byByte) {
            b ^= AesCtrNextByte();
        }
        const Snapshot afterBytes = Take();

        AesCtrInit(key.data(), nonce.data());
        Bytes bulk = data;
        for (size_t at = 0; at < total;) {
            // Pieces are mostly up to 699 bytes and a quarter of the time up to 16, so lengths
            // below and above a block both occur, and so does zero.
            size_t piece = gen() % 4 == 0 ? gen() % 17 : gen() % 700;
            piece = std::min(piece, total - at);
            // About a third of the pieces use the in-place overload; the rest use the overload
            // with separate source and destination.
            if (gen() % 3 == 0) {
                AesCtrXor(bulk.data() + at, piece);
            } else {
                Bytes out(piece);
                AesCtrXor(data.data() + at, out.data(), piece);
                std::copy(out.begin(), out.end(), bulk.begin() + std::ptrdiff_t(at));
            }
            at += piece;
            // Interleave single bytes, which must continue the same stream.
            if (at < total && gen() % 4 == 0) {
                bulk[at] ^= AesCtrNextByte();
                ++at;
            }
        }
        ASSERT_EQ(ToHex(bulk), ToHex(byByte)) << "round " << round;
        // Matching state as well as bytes shows that the mixed calls leave the keystream block and
        // position where the byte path leaves them.
        ExpectSameState(Take(), afterBytes, "round " + std::to_string(round));
        EXPECT_EQ(ToHex(bulk), ToHex(OpenSslAes256Ctr(key, nonce, data))) << "round " << round;
    }
}

// A bound of 1 must give 0 yet still uses a 4-byte word. Larger bounds, up to the largest int32,
// must always give a result below the bound.
TEST_P(AesCtrTest, RandomBelowStaysBelowAndOneGivesZero) {
    const Bytes key = RandomBytes(32, 5);
    const Bytes nonce = RandomBytes(16, 6);
    AesCtrInit(key.data(), nonce.data());
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(AesCtrRandomBelow(1), 0u);
    }
    // Ten draws took 40 bytes: two blocks and a half.
    EXPECT_EQ(AesCtrState.Position, 8);
    for (int32_t n : {2, 3, 7, 1000, 0x7FFFFFFF}) {
        for (int i = 0; i < 200; ++i) {
            EXPECT_LT(AesCtrRandomBelow(n), uint32_t(n));
        }
    }
}

// Each draw must equal (r * n) >> 32, where r is the next 32-bit little-endian keystream word. For
// example r = 0x80000000 with n = 123457 gives 61728, half of n rounded down.
TEST_P(AesCtrTest, RandomBelowReadsLittleEndianKeystreamWords) {
    const Bytes key = RandomBytes(32, 8);
    const Bytes nonce = RandomBytes(16, 9);
    AesCtrInit(key.data(), nonce.data());
    const Bytes stream = NextBytes(32);
    AesCtrInit(key.data(), nonce.data());
    for (int w = 0; w < 8; ++w) {
        const uint8_t* p = stream.data() + 4 * w;
        const uint64_t r =
            uint64_t(p[0]) | uint64_t(p[1]) << 8 | uint64_t(p[2]) << 16 | uint64_t(p[3]) << 24;
        EXPECT_EQ(AesCtrRandomBelow(123457), uint32_t((r * 123457) >> 32)) << w;
    }
}

// AesCtrRandomBelowBack must return the draws in reverse and step the generator back word by word,
// ending on the start state. k of 1, 4, 5 and 8 cross the four-words-per-block boundary, and the
// nonces ending in ff or all zero put a carry close to the start.
TEST_P(AesCtrTest, BackwardDrawsReplayForwardDrawsInReverse) {
    const Bytes key = RandomBytes(32, 10);
    for (const char* nonceHex :
         {"0123456789abcdef0123456789abcdef", "000000000000000000000000000000ff",
          "00000000000000000000000000000000"}) {
        const Bytes nonce = FromHex(nonceHex);
        for (int k : {1, 4, 5, 8, 1000}) {
            AesCtrInit(key.data(), nonce.data());
            const Snapshot start = Take();
            std::vector<int32_t> ns;
            std::vector<uint32_t> forward;
            for (int i = 0; i < k; ++i) {
                // Bounds range from 2 to 100001, so each step has its own n, which the reverse
                // draw must repeat.
                ns.push_back(int32_t(2 + (i * 7919) % 100000));
                forward.push_back(AesCtrRandomBelow(ns.back()));
            }
            for (int i = k - 1; i >= 0; --i) {
                ASSERT_EQ(AesCtrRandomBelowBack(ns[size_t(i)]), forward[size_t(i)])
                    << nonceHex << " k=" << k << " i=" << i;
            }
            ExpectSameState(Take(), start, std::string(nonceHex) + " k=" + std::to_string(k));
            // A later forward run repeats the same draws.
            for (int i = 0; i < k; ++i) {
                ASSERT_EQ(AesCtrRandomBelow(ns[size_t(i)]), forward[size_t(i)]);
            }
        }
    }
}

// Names each instance after its engine; any value past the first three is named Vaes512 through
// default.
INSTANTIATE_TEST_SUITE_P(Engines, AesCtrTest,
                         ::testing::Values(TAesEngine::Table, TAesEngine::AesNi,
                                           TAesEngine::Vaes256, TAesEngine::Vaes512),
                         [](const auto& info) {
                             switch (info.param) {
                             case TAesEngine::Table:
                                 return "Table";
                             case TAesEngine::AesNi:
                                 return "AesNi";
                             case TAesEngine::Vaes256:
                                 return "Vaes256";
                             default:
                                 return "Vaes512";
                             }
                         });
