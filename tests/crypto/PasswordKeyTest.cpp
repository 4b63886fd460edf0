/*
 * Checks password key derivation against fixed vectors made with hashlib. The password text
 * becomes Windows-1252 bytes and is hashed with the salt into the AES key. A 32-bit check value is
 * folded from a second hash. The file also covers the match test against a stored check value, the
 * refusal of text outside the code page, and the TSecretBytes buffer that holds password bytes.
 */
#include "crypto/PasswordKey.h"
#include "crypto/PasswordText.h"
#include "tests/crypto/CryptoTestUtil.h"

#include <gtest/gtest.h>

namespace {

// Key and check value computed once with Python's hashlib:
//   m = password.encode("cp1252") + salt; k = sha256(m); d = sha256(k)
//   check = xor of struct.unpack("<8I", d)
struct Vector {
    // Salt and Key are hex strings, and Check is what the hashlib recipe above gives for that
    // password and salt.
    const char16_t* Password;
    const char* Salt;
    const char* Key;
    uint32_t Check;
};

// The second vector mixes Latin-1 letters with the euro sign and Œ, which Windows-1252 places at
// 0x80 and 0x8C instead of at their Unicode values.
const Vector kVectors[] = {
    {u"abc", "0000000000000000", "4b5c6fd314d0d83d29a1e129033092289834a2b50da22f2c0f74177dc3e7525e",
     0x64a8d69d},
    {u"P\u00e4ssw\u00f6rd\u20ac\u0152", "0102030405060708",
     "be9383f3582b4afd8cd70d8a19bb05d67face743a6a24a0f7876601ee02f909a", 0xd6f31f19},
    {u"correct horse battery staple", "00ff7f80deadbeef",
     "97f284822d7e23e499ef8a8cb33830df2a1b49602340274d51e4de1674aecb8f", 0x455e3d89},
    {u"x", "0000000000000000", "3549372440f3505b0eb134a63fcd3ed9971d049c9ffb24e4e837c55bf32b9c60",
     0xdd267a8d},
};

// Fails the running test if the text does not convert, and returns the buffer as
// PasswordBytesFromText left it.
TSecretBytes Password(const char16_t* text) {
    TSecretBytes bytes;
    EXPECT_TRUE(PasswordBytesFromText(QString::fromUtf16(text), bytes));
    return bytes;
}

} // namespace

TEST(PasswordKey, KeyAndCheckAgreeWithHashlib) {
    for (const Vector& v : kVectors) {
        const TSecretBytes password = Password(v.Password);
        const Bytes salt = FromHex(v.Salt);
        TAesKey key;
        // The salt is passed as pointer and length; the 8-byte salts here all yield 32-byte keys.
        DerivePasswordKey(password, salt.data(), salt.size(), key);
        EXPECT_EQ(ToHex(key.Bytes, 32), v.Key) << v.Salt;
        EXPECT_EQ(KeyCheckValue(key), v.Check) << v.Salt;
    }
}

TEST(PasswordKey, NonAsciiCharactersAreHashedAsTheirWindows1252Bytes) {
    const TSecretBytes password = Password(u"P\u00e4ssw\u00f6rd\u20ac\u0152");
    // ä and ö keep their Latin-1 values e4 and f6, while € becomes 80 and Œ becomes 8c.
    EXPECT_EQ(ToHex(password.data(), password.size()), "5037237dcf1ff8a1cf89");
}

TEST(PasswordKey, PasswordMatchesOnlyWithTheStoredCheck) {
    const Vector& v = kVectors[0];
    const Bytes salt = FromHex(v.Salt);
    TAesKey key;
    // A match also fills key with the derived key. The uppercase password and a salt that differs
    // in its last bit both fail against the same check.
    EXPECT_TRUE(PasswordMatches(Password(u"abc"), salt.data(), salt.size(), v.Check, key));
    EXPECT_EQ(ToHex(key.Bytes, 32), v.Key);
    EXPECT_FALSE(PasswordMatches(Password(u"ABC"), salt.data(), salt.size(), v.Check, key));
    const Bytes otherSalt = FromHex("0000000000000001");
    EXPECT_FALSE(
        PasswordMatches(Password(u"abc"), otherSalt.data(), otherSalt.size(), v.Check, key));
}

TEST(PasswordKey, TextOutsideTheCodePageGivesNoBytes) {
    // Prefilled to show that a failed conversion clears the earlier contents instead of leaving
    // them.
    TSecretBytes bytes(reinterpret_cast<const uint8_t*>("old"), 3);
    EXPECT_FALSE(PasswordBytesFromText(QString::fromUtf16(u"ab\u4e2d"), bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST(SecretBytes, GrowsKeepsItsBytesAndOverwrites) {
    TSecretBytes s;
    std::string expected;
    // 100 one-byte appends check that growing keeps every earlier byte in order.
    for (int i = 0; i < 100; ++i) {
        const char c = char('a' + i % 26);
        s.Append(&c, 1);
        expected += c;
    }
    ASSERT_EQ(s.size(), 100u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data()), s.size()), expected);
    // Clone gives an independent copy: overwriting s afterwards leaves copy as it was, so the two
    // no longer compare equal.
    TSecretBytes copy = s.Clone();
    EXPECT_TRUE(copy == s);
    s.Overwrite('x');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data()), s.size()),
              std::string(100, 'x'));
    EXPECT_FALSE(copy == s);
    // A move leaves the source empty, and Clear empties the target.
    TSecretBytes moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved.size(), 100u);
    moved.Clear();
    EXPECT_TRUE(moved.empty());
}
