// The batched draws against the single draws they stand for, over block boundaries and mixed
// with single draws on both sides.
#include "crypto/KeystreamDraws.h"
#include "crypto/AESCTR.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

void Key(uint8_t seed) {
    uint8_t key[32], nonce[16] = {};
    for (int i = 0; i < 32; ++i) {
        key[i] = uint8_t(seed + 7 * i);
    }
    nonce[15] = 0xFE; // the counter carries into the next byte within the first draws
    AesCtrInit(key, nonce);
}

} // namespace

TEST(KeystreamDraws, BatchesGiveTheSingleDrawsAndLeaveTheSameState) {
    const int32_t n = 1000003;
    for (const size_t before : {size_t(0), size_t(1), size_t(3), size_t(4)}) {
        for (const size_t count : {size_t(1), size_t(3), size_t(4), size_t(5), size_t(64)}) {
            SCOPED_TRACE(testing::Message() << "before=" << before << " count=" << count);
            Key(1);
            std::vector<uint32_t> expected;
            for (size_t i = 0; i < before + count + 2; ++i) {
                expected.push_back(AesCtrRandomBelow(n));
            }

            Key(1);
            for (size_t i = 0; i < before; ++i) {
                ASSERT_EQ(AesCtrRandomBelow(n), expected[i]);
            }
            std::vector<uint32_t> words(count);
            AesCtrDrawWords(words.data(), count);
            for (size_t i = 0; i < count; ++i) {
                ASSERT_EQ(KeystreamWordBelow(words[i], n), expected[before + i]) << i;
            }
            // Single draws go on where the batch stopped, and step back over it.
            EXPECT_EQ(AesCtrRandomBelow(n), expected[before + count]);
            EXPECT_EQ(AesCtrRandomBelowBack(n), expected[before + count]);

            std::vector<uint32_t> back(count);
            AesCtrDrawWordsBack(back.data(), count);
            EXPECT_EQ(back, words);
            for (size_t i = before; i-- > 0;) {
                ASSERT_EQ(AesCtrRandomBelowBack(n), expected[i]);
            }
            // Back at the keyed state.
            EXPECT_EQ(AesCtrRandomBelow(n), expected[0]);
        }
    }
}
