#include "crypto/KeystreamDraws.h"

#include "crypto/AESCTR.h"
#include "platform/ByteOrder.h"

#include <cstring>
#include <vector>

namespace {

// Keystream bytes turned into draw words: little-endian groups of four.
void BytesToWords(const uint8_t* bytes, uint32_t* words, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        words[i] = LoadLe32(bytes + 4 * i);
    }
}

// Keystream bytes of the next `count` draws, through the block path.
void NextKeystream(uint32_t* words, size_t count) {
    // The words' own storage holds the zero bytes that the keystream is XORed onto.
    std::memset(words, 0, 4 * count);
    AesCtrXor(words, 4 * count);
    BytesToWords(reinterpret_cast<const uint8_t*>(words), words, count);
}

// Byte offset of the state's next keystream byte since AesCtrInit: the counter's distance from
// the nonce in blocks, plus the position in the current block.
int64_t KeystreamOffset() {
    const TAesCtrState& st = AesCtrState;
    unsigned __int128 counter = 0, nonce = 0;
    for (int i = 0; i < 16; ++i) {
        counter = (counter << 8) | st.Counter[i];
        nonce = (nonce << 8) | st.Nonce[i];
    }
    const auto blocks = uint64_t(counter - nonce);
    return int64_t(blocks * 16 + uint64_t(st.Position));
}

} // namespace

void AesCtrDrawWords(uint32_t* words, size_t count) {
    if (count == 0) {
        return;
    }
    // A draw never starts past byte 12 of a block: the single draw moves to the next block there.
    if (AesCtrState.Position > 12 && AesCtrState.Position < 16) {
        AesCtrSeek(KeystreamOffset() + (16 - AesCtrState.Position));
    }
    NextKeystream(words, count);
}

void AesCtrDrawWordsBack(uint32_t* words, size_t count) {
    if (count == 0) {
        return;
    }
    int64_t start = KeystreamOffset() - int64_t(4 * count);
    if (start < 0) {
        start = 0;
    }
    AesCtrSeek(start);
    NextKeystream(words, count);
    AesCtrSeek(start);
}
