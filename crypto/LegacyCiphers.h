#pragma once
// The three small ciphers of the legacy protected files: an SHA-1 variant that derives the key
// material, RC4 and a Blowfish variant. They are only ever used to read such files.
#include <cstddef>
#include <cstdint>
#include <vector>

// SHA-1 with the legacy padding: a 16-bit bit count and at most three blocks. For strings of up to
// 183 bytes the digest is SHA-1's with its bytes in reverse order.
class tsha {
public:
    void Hash(const uint8_t* data, size_t size);
    void Wipe();
    uint8_t Digest[20] = {};

private:
    void Compress(const uint8_t* block);
    uint32_t h_[5] = {};
    uint32_t w_[80] = {};
};

// RC4 over key bytes Key[1..n] (Key[0] is unused, as the files number them from 1).
class tpc1 {
public:
    static constexpr int kMaxKey = 15;
    void SetKey(int n);
    uint8_t NextByte();
    void Crypt(size_t count, uint8_t* buffer);
    void Wipe();
    uint8_t Key[kMaxKey + 1] = {};

private:
    uint8_t s_[256] = {};
    uint8_t i_ = 0;
    uint8_t j_ = 0;
};

// Blowfish with a 20-byte key read as little-endian words. Versions 20 and 21 start from the
// published tables and store data words big-endian; version 10 starts from generated tables and
// stores data words little-endian. The chaining value is always set from little-endian words.
class tbfish {
public:
    void Init(bool isVersion10);
    void SetChain(const uint8_t iv[8]);
    void EncryptBlock(uint32_t& left, uint32_t& right) const;
    void DecryptBlock(uint32_t& left, uint32_t& right) const;
    // Whole 8-byte blocks of the buffer in place; a remainder below 8 bytes is left as it is.
    void EncryptCBC(bool isVersion10, size_t count, uint8_t* buffer);
    void DecryptCBC(bool isVersion10, size_t count, uint8_t* buffer);
    void Wipe();
    uint8_t Key[20] = {};

private:
    uint32_t F(uint32_t x) const;
    uint32_t p_[18] = {};
    uint32_t s_[4][256] = {};
    uint32_t chainLeft_ = 0;
    uint32_t chainRight_ = 0;
};

// The generator of the version-10 tables: x := x * kMultiplier + 1 (mod 2^32) from kSeed, its
// successive values filling P[0..17] and then S-boxes 0 to 3. Version-10 Blowfish files are only
// readable with the constants they were written with.
struct TLegacyBlowfishV10 {
    static constexpr uint32_t kSeed = 0x1F123BB5u;
    static constexpr uint32_t kMultiplier = 69069u;
};
