// The legacy ciphers against published values: SHA-1 digests (reversed), RC4 and Blowfish
// vectors. A 20-byte key of equal bytes reads the same as little- or big-endian words, so the
// published Blowfish vectors for such keys hold for the variant too.
#include "crypto/LegacyCiphers.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// Hex text makes digests compare and print readably in failures.
QByteArray Hex(const uint8_t* p, size_t n) {
    return QByteArray(reinterpret_cast<const char*>(p), qsizetype(n)).toHex();
}

// Decodes, reverses the bytes and re-encodes; for example "0a0b1c" becomes "1c0b0a". tsha keeps
// its digest in this reversed order.
QByteArray Reversed(QByteArray hex) {
    QByteArray raw = QByteArray::fromHex(hex);
    std::reverse(raw.begin(), raw.end());
    return raw.toHex();
}

} // namespace

TEST(LegacySha, ShortStringsAreSha1WithTheDigestReversed) {
    struct Case {
        std::string Input;
        const char* Sha1;
    };
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    };
    for (const Case& c : cases) {
        tsha sha;
        sha.Hash(reinterpret_cast<const uint8_t*>(c.Input.data()), c.Input.size());
        EXPECT_EQ(Hex(sha.Digest, 20), Reversed(c.Sha1)) << c.Input;
    }
}

TEST(LegacySha, LongStringsStopAfterThreeBlocks) {
    // Past 183 bytes only the first three blocks count, with the low 16 bits of the bit count.
    std::string a(300, 'a');
    std::string b = a;
    // Byte 250 lies past the first three 64-byte blocks (192 bytes), so the digests must still
    // agree.
    b[250] = 'b';
    tsha x, y;
    x.Hash(reinterpret_cast<const uint8_t*>(a.data()), a.size());
    y.Hash(reinterpret_cast<const uint8_t*>(b.data()), b.size());
    EXPECT_EQ(Hex(x.Digest, 20), Hex(y.Digest, 20));
    // A length whose bit count is a multiple of 65536 uses one block.
    std::string big(8192, 'q');
    std::string big2 = big;
    // Byte 100 falls in the second 64-byte block, so equal digests show that only the first block
    // was hashed.
    big2[100] = 'r';
    x.Hash(reinterpret_cast<const uint8_t*>(big.data()), big.size());
    y.Hash(reinterpret_cast<const uint8_t*>(big2.data()), big2.size());
    EXPECT_EQ(Hex(x.Digest, 20), Hex(y.Digest, 20));
}

TEST(LegacyRc4, PublishedVectors) {
    struct Case {
        const char* Key;
        const char* Plain;
        const char* Cipher;
    };
    const Case cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
    };
    for (const Case& c : cases) {
        tpc1 rc4;
        const size_t n = std::strlen(c.Key);
        // The key goes in from index 1 and its length is passed to SetKey; the test writer keys
        // RC4 with section IVs the same way.
        std::memcpy(rc4.Key + 1, c.Key, n);
        rc4.SetKey(int(n));
        QByteArray data(c.Plain);
        // Crypt works in place, so data now holds the ciphertext.
        rc4.Crypt(size_t(data.size()), reinterpret_cast<uint8_t*>(data.data()));
        EXPECT_EQ(data.toHex(), QByteArray(c.Cipher)) << c.Key;
    }
}

TEST(LegacyBlowfish, PublishedVectorsForUniformKeys) {
    struct Case {
        uint8_t keyByte;
        uint32_t PlainL, PlainR, CipherL, CipherR;
    };
    const Case cases[] = {
        {0x00, 0x00000000, 0x00000000, 0x4EF99745, 0x6198DD78},
        {0xFF, 0xFFFFFFFF, 0xFFFFFFFF, 0x51866FD5, 0xB85ECB8A},
        {0x11, 0x11111111, 0x11111111, 0x2466DD87, 0x8B963C9D},
    };
    for (const Case& c : cases) {
        tbfish bf;
        std::memset(bf.Key, c.keyByte, sizeof bf.Key);
        // The false flag selects the same variant as the non-version-10 pass of the CBC test
        // below.
        bf.Init(false);
        uint32_t l = c.PlainL, r = c.PlainR;
        bf.EncryptBlock(l, r);
        EXPECT_EQ(l, c.CipherL);
        EXPECT_EQ(r, c.CipherR);
        // Decrypting on the same keyed state must give back the plain words.
        bf.DecryptBlock(l, r);
        EXPECT_EQ(l, c.PlainL);
        EXPECT_EQ(r, c.PlainR);
    }
}

TEST(LegacyBlowfish, CbcRoundTripsAndVersionsDiffer) {
    uint8_t iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // 43 bytes are five 8-byte blocks plus 3 left over, hence the split at 40 in the checks below.
    QByteArray plain(43, '\0');
    for (int i = 0; i < plain.size(); ++i) {
        plain[i] = char(i * 7);
    }
    QByteArray out[2];
    for (int v10 = 0; v10 < 2; ++v10) {
        tbfish bf;
        std::memset(bf.Key, 0x5A, sizeof bf.Key);
        // One differing byte keeps the key from being uniform, so word order in the key matters
        // here.
        bf.Key[3] = 1;
        bf.Init(v10 != 0);
        bf.SetChain(iv);
        QByteArray data = plain;
        bf.EncryptCBC(v10 != 0, size_t(data.size()), reinterpret_cast<uint8_t*>(data.data()));
        EXPECT_NE(data.left(40), plain.left(40));
        EXPECT_EQ(data.mid(40), plain.mid(40)) << "a remainder below a block stays";
        out[v10] = data;
        // The key and the chain are set up again so decryption starts from the same IV the
        // encryption started from.
        bf.Init(v10 != 0);
        bf.SetChain(iv);
        bf.DecryptCBC(v10 != 0, size_t(data.size()), reinterpret_cast<uint8_t*>(data.data()));
        EXPECT_EQ(data, plain);
    }
    // Same key, IV and data: only the version flag differs, and it must change the ciphertext.
    EXPECT_NE(out[0], out[1]);
}
