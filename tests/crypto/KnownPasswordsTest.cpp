/*
 * Checks the global remembered-password list and the events around it. RememberPassword copies a
 * password into KnownPasswords, overwrites the caller's bytes and posts PasswordRemembered, which
 * only arrives once Qt events are processed. ContainsIgnoringCase matches entries regardless of
 * letter case. Clearpasswords1Click empties the list and emits PasswordsCleared directly. The
 * fixture clears the shared list around every test, and drains pending events at teardown so a
 * posted signal cannot reach a later test's spy.
 */
#include "crypto/KnownPasswords.h"
#include "crypto/PasswordKey.h"
#include "crypto/PasswordText.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Goes through PasswordBytesFromText, the conversion real passwords use; a failed conversion fails
// the test, but the bytes are still returned.
TSecretBytes Bytes8(const QString& text) {
    TSecretBytes b;
    EXPECT_TRUE(PasswordBytesFromText(text, b));
    return b;
}

std::string Text(const TSecretBytes& b) {
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

class KnownPasswordsTest : public ::testing::Test {
protected:
    void SetUp() override { KnownPasswords.Clear(); }
    void TearDown() override {
        KnownPasswords.Clear();
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(KnownPasswordsTest, RememberAppendsOverwritesTheCallersCopyAndPostsTheRetry) {
    QSignalSpy remembered(&PasswordEvents(), &TPasswordEvents::PasswordRemembered);
    TSecretBytes pw = Bytes8(QStringLiteral("secret"));
    RememberPassword(pw);
    // "secret" has six bytes, so six 'x' show the caller's copy was overwritten in place at its
    // own length.
    EXPECT_EQ(Text(pw), "xxxxxx");
    ASSERT_EQ(KnownPasswords.Count(), 1u);
    EXPECT_EQ(Text(KnownPasswords[0]), "secret");
    // Posted, not sent: nothing happens until events are dispatched.
    EXPECT_EQ(remembered.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(remembered.count(), 1);
    // No duplicate test: the same password is appended again.
    TSecretBytes again = Bytes8(QStringLiteral("secret"));
    RememberPassword(again);
    EXPECT_EQ(KnownPasswords.Count(), 2u);
}

TEST_F(KnownPasswordsTest, SearchIgnoresLetterCaseInTheCodePage) {
    KnownPasswords.Add(Bytes8(QStringLiteral("PassWord")));
    // Non-ASCII letters, so the search below must fold case beyond A to Z.
    KnownPasswords.Add(Bytes8(QString::fromUtf16(u"\u00c4rger\u0160")));
    EXPECT_TRUE(KnownPasswords.ContainsIgnoringCase(Bytes8(QStringLiteral("password"))));
    EXPECT_TRUE(
        KnownPasswords.ContainsIgnoringCase(Bytes8(QString::fromUtf16(u"\u00e4RGER\u0161"))));
    EXPECT_FALSE(KnownPasswords.ContainsIgnoringCase(Bytes8(QStringLiteral("password1"))));
    // The first string is longer than the entry; the second differs by a digit, which no case
    // folding turns into a letter.
    EXPECT_FALSE(KnownPasswords.ContainsIgnoringCase(Bytes8(QStringLiteral("passw0rd"))));
}

TEST_F(KnownPasswordsTest, ClearPasswordsEmptiesTheListAndTellsTheMainWindowAtOnce) {
    QSignalSpy cleared(&PasswordEvents(), &TPasswordEvents::PasswordsCleared);
    KnownPasswords.Add(Bytes8(QStringLiteral("one")));
    KnownPasswords.Add(Bytes8(QStringLiteral("two")));
    Clearpasswords1Click();
    EXPECT_EQ(KnownPasswords.Count(), 0u);
    // Counted without processEvents, so this signal is emitted at once rather than posted.
    EXPECT_EQ(cleared.count(), 1);
}
