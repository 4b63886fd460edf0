/*
 * Implements the three legacy ciphers as small stateful objects whose public key fields the caller
 * fills before keying. tsha turns a short string into Digest. tpc1 is keyed from Key[1..n] by
 * SetKey, and NextByte then yields a keystream that Crypt XORs over a buffer. tbfish expands Key
 * through Init, takes a chain value from SetChain and runs CBC over whole blocks, carrying the
 * chain across calls so a stream can be handled in pieces. Each Wipe clears the object's key
 * material and tables.
 */
#include "crypto/LegacyCiphers.h"

#include "crypto/SecretBytes.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace {

#include "crypto/BlowfishTables.inc"

// Only called with shift counts 1, 5 and 30, so the right shift always stays between 1 and 31
// bits.
inline uint32_t Rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

} // namespace

// ---- tsha

void tsha::Compress(const uint8_t* block) {
    for (int t = 0; t < 16; ++t) {
        // Block words are read big-endian, as in SHA-1; only the final digest is written
        // little-endian.
        w_[t] = LoadBe32(block + 4 * t);
    }
    for (int t = 16; t < 80; ++t) {
        w_[t] = Rotl(w_[t - 3] ^ w_[t - 8] ^ w_[t - 14] ^ w_[t - 16], 1);
    }
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        const uint32_t temp = Rotl(a, 5) + f + e + k + w_[t];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    }
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
}

void tsha::Hash(const uint8_t* data, size_t size) {
    // The message gets 0x80 and is zero-filled to at least three blocks; only the low 16 bits of
    // the bit count are stored, at the end of the last block used.
    std::vector<uint8_t> msg(std::max<size_t>(192, size + 1), 0);
    if (size > 0) {
        std::memcpy(msg.data(), data, size);
    }
    msg[size] = 0x80;
    const uint32_t bitlen = uint32_t((uint64_t(size) * 8) & 0xFFFF);
    // The block count follows the stored 16-bit bit count, leaving room for the 0x80 byte and the
    // two length bytes. A 55-byte message (440 bits) fits one block, 56 bytes (448 bits) needs
    // two, and 120 bytes (960 bits) needs three.
    int blocks = bitlen < 448 ? 1 : bitlen < 960 ? 2 : 3;
    msg[size_t(blocks) * 64 - 2] = uint8_t(bitlen >> 8);
    msg[size_t(blocks) * 64 - 1] = uint8_t(bitlen);
    h_[0] = 0x67452301u;
    h_[1] = 0xEFCDAB89u;
    h_[2] = 0x98BADCFEu;
    h_[3] = 0x10325476u;
    h_[4] = 0xC3D2E1F0u;
    for (int i = 0; i < blocks; ++i) {
        Compress(msg.data() + 64 * i);
    }
    for (int i = 0; i < 5; ++i) {
        // Writing the words from h_[4] down, each little-endian, gives the big-endian SHA-1 digest
        // with all 20 bytes in reverse order.
        StoreLe32(Digest + 4 * i, h_[4 - i]);
    }
    WipeMemory(msg.data(), msg.size());
    WipeMemory(w_, sizeof w_);
}

void tsha::Wipe() {
    WipeMemory(Digest, sizeof Digest);
    WipeMemory(h_, sizeof h_);
    WipeMemory(w_, sizeof w_);
}

// ---- tpc1

void tpc1::SetKey(int n) {
    // An out-of-range length is pulled into 1..15, so Key[1 + i % n] stays inside Key[1..15]. With
    // n = 10 the schedule cycles Key[1..10] repeatedly over its 256 steps.
    n = std::clamp(n, 1, kMaxKey);
    for (int i = 0; i < 256; ++i) {
        s_[i] = uint8_t(i);
    }
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = uint8_t(j + s_[i] + Key[1 + i % n]);
        std::swap(s_[i], s_[j]);
    }
    // Resetting the indexes makes each SetKey start the keystream from its first byte, so the same
    // key always gives the same stream.
    i_ = 0;
    j_ = 0;
}

uint8_t tpc1::NextByte() {
    i_ = uint8_t(i_ + 1);
    j_ = uint8_t(j_ + s_[i_]);
    std::swap(s_[i_], s_[j_]);
    return s_[uint8_t(s_[i_] + s_[j_])];
}

void tpc1::Crypt(size_t count, uint8_t* buffer) {
    for (size_t k = 0; k < count; ++k) {
        buffer[k] ^= NextByte();
    }
}

void tpc1::Wipe() {
    WipeMemory(Key, sizeof Key);
    WipeMemory(s_, sizeof s_);
    i_ = j_ = 0;
}

// ---- tbfish

uint32_t tbfish::F(uint32_t x) const {
    return ((s_[0][x >> 24] + s_[1][(x >> 16) & 255]) ^ s_[2][(x >> 8) & 255]) + s_[3][x & 255];
}

void tbfish::EncryptBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    for (int i = 0; i < 16; ++i) {
        l ^= p_[i];
        r ^= F(l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= p_[16];
    l ^= p_[17];
    left = l;
    right = r;
}

void tbfish::DecryptBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    // Decryption applies the subkeys in reverse, P[17] down to P[2], then whitens with P[1] and
    // P[0], undoing EncryptBlock.
    for (int i = 17; i > 1; --i) {
        l ^= p_[i];
        r ^= F(l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= p_[1];
    l ^= p_[0];
    left = l;
    right = r;
}

void tbfish::Init(bool isVersion10) {
    if (isVersion10) {
        uint32_t x = TLegacyBlowfishV10::kSeed;
        auto next = [&x] {
            x = x * TLegacyBlowfishV10::kMultiplier + 1u;
            return x;
        };
        for (auto& p : p_) {
            p = next();
        }
        for (auto& box : s_) {
            for (auto& e : box) {
                e = next();
            }
        }
    } else {
        std::memcpy(p_, kBlowfishP, sizeof p_);
        std::memcpy(s_, kBlowfishS, sizeof s_);
    }
    for (int i = 0; i < 18; ++i) {
        // The 20-byte key is read as five little-endian words cycled over the 18 subkeys, so P[0],
        // P[5], P[10] and P[15] all take the word from Key bytes 0 to 3.
        p_[i] ^= LoadLe32(Key + 4 * (i % 5));
    }
    // An all-zero block is encrypted repeatedly, each result feeding the next, to replace first
    // the subkeys in pairs and then every S-box entry. Each encryption uses the tables changed so
    // far, so the order of these loops fixes the expanded key.
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        EncryptBlock(l, r);
        p_[i] = l;
        p_[i + 1] = r;
    }
    for (auto& box : s_) {
        for (int i = 0; i < 256; i += 2) {
            EncryptBlock(l, r);
            box[i] = l;
            box[i + 1] = r;
        }
    }
}

void tbfish::SetChain(const uint8_t iv[8]) {
    chainLeft_ = LoadLe32(iv);
    chainRight_ = LoadLe32(iv + 4);
}

void tbfish::EncryptCBC(bool isVersion10, size_t count, uint8_t* buffer) {
    // Version 10 holds its data words little-endian and later versions big-endian, so the byte
    // order is chosen once per call.
    auto load = isVersion10 ? LoadLe32 : LoadBe32;
    auto store = isVersion10 ? StoreLe32 : StoreBe32;
    for (size_t k = 0; k + 8 <= count; k += 8) {
        uint32_t l = load(buffer + k) ^ chainLeft_;
        uint32_t r = load(buffer + k + 4) ^ chainRight_;
        EncryptBlock(l, r);
        store(buffer + k, l);
        store(buffer + k + 4, r);
        // The ciphertext becomes the chain for the next block, including the first block of the
        // next call.
        chainLeft_ = l;
        chainRight_ = r;
    }
}

void tbfish::DecryptCBC(bool isVersion10, size_t count, uint8_t* buffer) {
    auto load = isVersion10 ? LoadLe32 : LoadBe32;
    auto store = isVersion10 ? StoreLe32 : StoreBe32;
    for (size_t k = 0; k + 8 <= count; k += 8) {
        // The ciphertext is saved before decryption because it, not the plaintext, chains into the
        // next block.
        const uint32_t cl = load(buffer + k);
        const uint32_t cr = load(buffer + k + 4);
        uint32_t l = cl, r = cr;
        DecryptBlock(l, r);
        store(buffer + k, l ^ chainLeft_);
        store(buffer + k + 4, r ^ chainRight_);
        chainLeft_ = cl;
        chainRight_ = cr;
    }
}

void tbfish::Wipe() {
    WipeMemory(Key, sizeof Key);
    WipeMemory(p_, sizeof p_);
    WipeMemory(s_, sizeof s_);
    chainLeft_ = chainRight_ = 0;
}
