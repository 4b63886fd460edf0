// The program's entry points: reading through the known passwords and the password dialog, driven
// headless through the Ui seam.
#include "crypto/ProtectedStreams.h"
#include "crypto/KnownPasswords.h"
#include "crypto/Password.h"
#include "crypto/ProtectedWriter.h"
#include "tests/crypto/LegacyTestWriter.h"
#include "tests/crypto/ProtectedTestUtil.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

const QByteArray kPassword = "Tr0ub4dor";

// Scripts one prompt: puts the text in PWEdit and clicks OkBtn. The dialog handed in must be a
// TPWForm.
std::function<void(QDialog&)> Type(const QString& text) {
    return [text](QDialog& d) {
        static_cast<TPWForm&>(d).PWEdit->setText(text);
        ClickButton(d, QStringLiteral("OkBtn"));
    };
}

std::function<void(QDialog&)> Cancel() {
    return [](QDialog& d) { ClickButton(d, QStringLiteral("CancelBtn")); };
}

// Writes the image as a .jpg source and the protected .tvx beside it under kPassword, with
// thumbnail "thumb". A failed write is a non-fatal expectation, and the target path is returned
// anyway.
QString WriteFixture(const TTestDir& dir, const QString& name, const QByteArray& image) {
    TProtectedWriteRequest r;
    r.Source = dir.Write(name + ".jpg", image);
    r.Target = dir.Path(name + ".tvx");
    r.Thumbnail = "thumb";
    QString error;
    EXPECT_TRUE(WriteProtectedFile(r, Secret(kPassword), error)) << error.toStdString();
    return r.Target;
}

class ProtectedStreams : public ::testing::Test {
protected:
    // KnownPasswords is cleared on both sides of each test, so a password remembered in one test
    // cannot open another test's file.
    void SetUp() override { KnownPasswords.Clear(); }
    void TearDown() override { KnownPasswords.Clear(); }
    TScriptedUi ui;
};

} // namespace

TEST_F(ProtectedStreams, DialogAsksUntilRightThenThePasswordIsRemembered) {
    TTestDir dir;
    const QByteArray image = PatternBytes(5000, 4);
    const QString path = WriteFixture(dir, "pic", image);
    EXPECT_FALSE(CachedPasswordOpens(path));

    // "wrong" and the lowercase variant are rejected with one error box each, and the third entry
    // succeeds. That accounts for exactly two boxes and one remembered password.
    ui.Forms = {Type("wrong"), Type("tr0ub4dor"), Type(QString::fromLatin1(kPassword))};
    TSecretBytes stream;
    QString error;
    ASSERT_TRUE(LoadProtectedStream(nullptr, path, psiImage, stream, error));
    EXPECT_EQ(PlainCopy(stream), image);
    const QString box = "Password is incorrect or " + path + " is not a valid encrypted image.";
    ASSERT_EQ(ui.Boxes.size(), 2u);
    EXPECT_EQ(ui.Boxes[0].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(ui.Texts(), QStringList({box, box}));
    ASSERT_EQ(KnownPasswords.Count(), 1u);
    EXPECT_TRUE(KnownPasswords[0] == Secret(kPassword));

    EXPECT_TRUE(CachedPasswordOpens(path));
    // The thumbnail opens with the cached password. The empty Forms list afterwards shows no
    // fourth prompt was asked for.
    ASSERT_TRUE(LoadProtectedStream(nullptr, path, psiThumbnail, stream, error));
    EXPECT_EQ(PlainCopy(stream), QByteArray("thumb"));
    EXPECT_TRUE(ui.Forms.empty());
}

TEST_F(ProtectedStreams, CancelGivesFalseWithNoTextAndNothingRemembered) {
    TTestDir dir;
    const QString path = WriteFixture(dir, "pic", "abc");
    // One wrong entry shows one box, then Cancel ends the load. The "stale" values prove that both
    // stream and error are reset on cancel.
    ui.Forms = {Type("nope"), Cancel()};
    TSecretBytes stream("stale", 5);
    QString error = "stale";
    EXPECT_FALSE(LoadProtectedStream(nullptr, path, psiImage, stream, error));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(stream.empty());
    EXPECT_EQ(KnownPasswords.Count(), 0u);
    EXPECT_EQ(ui.Boxes.size(), 1u);
}

TEST_F(ProtectedStreams, LegacyFilesGoThroughTheSameDialog) {
    TTestDir dir;
    TLegacyFileRecipe recipe;
    recipe.Password = "legacy";
    recipe.Thumbnail = "T";
    recipe.Image = PatternBytes(300, 1);
    const QString path = dir.Write("old.tvx", WriteLegacyFile(recipe));
    EXPECT_FALSE(CachedPasswordOpens(path));
    ui.Forms = {Type("legacy")};
    TSecretBytes stream;
    QString error;
    ASSERT_TRUE(LoadProtectedStream(nullptr, path, psiImage, stream, error)) << error.toStdString();
    EXPECT_EQ(PlainCopy(stream), recipe.Image);
    EXPECT_TRUE(CachedPasswordOpens(path));
    // The legacy recipe sets no sound stream, so this read fails with "No data found" without
    // prompting, since no forms are left.
    EXPECT_FALSE(LoadProtectedStream(nullptr, path, psiSound, stream, error));
    EXPECT_EQ(error, QStringLiteral("No data found"));
}
