/*
 * Drives the password dialogs through a scripted UI. Each lambda pushed onto ui.Forms handles the
 * next modal form in turn, and message boxes are recorded in ui.Boxes. TPWForm asks for one
 * password. TPasswordBlock adds two boxes for a new password, a strength gauge, gauge and mask
 * check boxes, and a Caps Lock warning. The fixture installs a Caps Lock probe driven by the
 * capsLock field and resets the global MaskPasswords, because the mask choice outlives a form.
 */
#include "crypto/Password.h"
#include "crypto/CapsLock.h"
#include "crypto/PasswordStrength.h"
#include "crypto/PasswordText.h"
#include "tests/support/ScriptedUi.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStyle>
#include <gtest/gtest.h>

namespace {

// Password bytes are Windows-1252, so é comes back as the single byte e9.
std::string Text(const TSecretBytes& b) {
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// Types one character into a box the way a key press does.
void TypeCharacter(QLineEdit& edit, const QString& ch) {
    // Key code 0 with text, so only the character reaches the box's key handling.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
    QApplication::sendEvent(&edit, &press);
}

class PasswordDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // MaskPasswords is global and one test turns it off, so it is reset both before and after.
        MaskPasswords = true;
        // The probe captures this, so flipping capsLock mid-test changes what the dialog sees.
        // TearDown removes the probe before the fixture goes away.
        SetCapsLockProbe([this] { return capsLock; });
    }
    void TearDown() override {
        SetCapsLockProbe({});
        MaskPasswords = true;
    }
    // Read by the probe each time the dialog asks about Caps Lock.
    bool capsLock = false;
    TScriptedUi ui;
};

} // namespace

TEST_F(PasswordDialogTest, OkGivesThePasswordBytesAndTheBoxTurnsToX) {
    TPWForm form;
    ui.Forms.push_back([](QDialog& d) {
        auto& f = static_cast<TPWForm&>(d);
        EXPECT_TRUE(f.PWEdit->text().isEmpty());
        EXPECT_EQ(f.PWEdit->echoMode(), QLineEdit::Password);
        f.PWEdit->setText(QString::fromUtf16(u"s\u00e9cret"));
        ClickButton(f, QStringLiteral("OkBtn"));
    });
    // RunModal runs the scripted lambda, and the button it clicks decides the result.
    ASSERT_EQ(Ui().RunModal(form), QDialog::Accepted);
    TSecretBytes password;
    // Taking the password converts é to its single byte and then overwrites the box with one x per
    // character, six here.
    ASSERT_TRUE(TakePasswordFromEdit(*form.PWEdit, password));
    EXPECT_EQ(Text(password), "s\xe9"
                              "cret");
    EXPECT_EQ(form.PWEdit->text(), QStringLiteral("xxxxxx"));
    // No message box appeared on the way.
    EXPECT_TRUE(ui.Boxes.empty());
}

TEST_F(PasswordDialogTest, AskPasswordReturnsFalseOnCancel) {
    ui.Forms.push_back([](QDialog& d) { ClickButton(d, QStringLiteral("CancelBtn")); });
    TSecretBytes password;
    // The first scripted form cancels, so AskPassword fails. The second checks that the dialog is
    // captioned with the file name, types abc and accepts.
    EXPECT_FALSE(AskPassword(QStringLiteral("photo.tvx"), password));
    ui.Forms.push_back([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("photo.tvx"));
        static_cast<TPWForm&>(d).PWEdit->setText(QStringLiteral("abc"));
        ClickButton(d, QStringLiteral("OkBtn"));
    });
    ASSERT_TRUE(AskPassword(QStringLiteral("photo.tvx"), password));
    EXPECT_EQ(Text(password), "abc");
}

TEST_F(PasswordDialogTest, EmptyPasswordIsRefusedAndTheDialogStaysOpen) {
    TPWForm form;
    ui.Forms.push_back([](QDialog& d) {
        // OK on an empty box shows an error and leaves the dialog open with result 0, so the
        // script has to reject it for RunModal to return.
        ClickButton(d, QStringLiteral("OkBtn"));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.result(), 0);
        d.reject();
    });
    EXPECT_EQ(Ui().RunModal(form), QDialog::Rejected);
    EXPECT_EQ(ui.Texts(), QStringList{QStringLiteral("No password entered")});
    EXPECT_EQ(ui.Boxes[0].Kind, TMsgDlgType::mtError);
}

TEST_F(PasswordDialogTest, MaskChoiceIsKeptOnlyByOk) {
    // Builds a script that unmasks, types and clicks the named button, so the two runs below
    // differ only in how they close.
    auto unmaskThen = [](const char* button) {
        return [button](QDialog& d) {
            auto& f = static_cast<TPWForm&>(d);
            f.PWMask->click();
            EXPECT_EQ(f.PWEdit->echoMode(), QLineEdit::Normal);
            f.PWEdit->setText(QStringLiteral("pw"));
            ClickButton(f, QLatin1String(button));
        };
    };
    {
        TPWForm form;
        ui.Forms.push_back(unmaskThen("CancelBtn"));
        Ui().RunModal(form);
    }
    // Cancel drops the unmasked choice, while OK stores it in MaskPasswords.
    EXPECT_TRUE(MaskPasswords);
    {
        TPWForm form;
        EXPECT_EQ(form.PWEdit->echoMode(), QLineEdit::Password);
        ui.Forms.push_back(unmaskThen("OkBtn"));
        Ui().RunModal(form);
    }
    EXPECT_FALSE(MaskPasswords);
    TPWForm next;
    // A new form starts from the stored choice: unchecked and showing plain text.
    EXPECT_FALSE(next.PWMask->isChecked());
    EXPECT_EQ(next.PWEdit->echoMode(), QLineEdit::Normal);
}

TEST_F(PasswordDialogTest, CapsWarningFollowsCapsLockOnShowAndKeyPresses) {
    TPWForm form;
    capsLock = true;
    ui.Forms.push_back([this](QDialog& d) {
        auto& f = static_cast<TPWForm&>(d);
        // The warning follows the probe when the form is shown. A key press on the password box
        // checks it again, and so does a Caps Lock release sent to the mask check box.
        EXPECT_TRUE(f.CapsWarning->isVisible());
        capsLock = false;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(f.PWEdit, &press);
        EXPECT_FALSE(f.CapsWarning->isVisible());
        capsLock = true;
        QKeyEvent caps(QEvent::KeyRelease, Qt::Key_CapsLock, Qt::NoModifier);
        QApplication::sendEvent(f.PWMask, &caps);
        EXPECT_TRUE(f.CapsWarning->isVisible());
        d.reject();
    });
    Ui().RunModal(form);
}

TEST_F(PasswordDialogTest, CharacterOutsideWindows1252IsRefusedWithAMessage) {
    TPWForm form;
    ui.Forms.push_back([](QDialog& d) {
        auto& f = static_cast<TPWForm&>(d);
        TypeCharacter(*f.PWEdit, QStringLiteral("a"));
        TypeCharacter(*f.PWEdit, QString::fromUtf16(u"\u20ac")); // the euro sign fits
        // The CJK character is dropped with one error box, and the characters before it stay.
        TypeCharacter(*f.PWEdit, QString::fromUtf16(u"\u4e2d"));
        EXPECT_EQ(f.PWEdit->text(), QString::fromUtf16(u"a\u20ac"));
        d.reject();
    });
    Ui().RunModal(form);
    EXPECT_EQ(ui.Texts(), QStringList{kPasswordCharacterRefused});
    EXPECT_EQ(ui.Boxes[0].Kind, TMsgDlgType::mtError);
}

namespace {

class PasswordBlockTest : public PasswordDialogTest {
protected:
    QDialog form;
    // A fresh block is built around a plain dialog for each test.
    TPasswordBlock* block = new TPasswordBlock(form);
};

} // namespace

TEST_F(PasswordBlockTest, PasswordBoxesAreMarked) {
    // Both new-password boxes and the TPWForm box are marked as password boxes; the mask check box
    // is not.
    EXPECT_TRUE(IsPasswordBox(*block->Password1));
    EXPECT_TRUE(IsPasswordBox(*block->Password2));
    EXPECT_FALSE(IsPasswordBox(*block->PWMask));
    TPWForm pw;
    EXPECT_TRUE(IsPasswordBox(*pw.PWEdit));
    // Masking shows "*".
    EXPECT_EQ(
        pw.PWEdit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, pw.PWEdit),
        int('*'));
}

TEST_F(PasswordBlockTest, GaugeShowsStrengthByLength) {
    const QColor initial = block->GaugeColour();
    // Calling Password1Change on an empty box leaves the colour as built and the label without a
    // rating.
    block->Password1->setText(QString());
    block->Password1Change();
    EXPECT_EQ(block->GaugeColour(), initial);
    EXPECT_EQ(block->StrengthLabel->text(), QStringLiteral("Strength"));
    struct Case {
        int Length;
        const char* Label;
        QColor Colour;
    };
    const QColor red(255, 0, 0), yellow(255, 255, 0), green(0, 128, 0), black(0, 0, 0);
    // The bands run: below 10 Poor and red, 10 to 19 Fair and yellow, 20 to 29 Good and green, 30
    // and up Strong and black. The gauge value is the length capped at 30, so 45 shows 30. The
    // cases run in order, so the 0 case sees the red left by the 1 case.
    const Case cases[] = {
        {9, "Strength: Poor", red},
        {10, "Strength: Fair", yellow},
        {19, "Strength: Fair", yellow},
        {20, "Strength: Good", green},
        {29, "Strength: Good", green},
        {30, "Strength: Strong", black},
        {45, "Strength: Strong", black},
        {1, "Strength: Poor", red},
        {0, "Strength", red}, // the bar keeps its last colour
    };
    for (const Case& c : cases) {
        // Only setText is called here, so the block follows text changes by itself.
        block->Password1->setText(QString(c.Length, QLatin1Char('k')));
        EXPECT_EQ(block->StrengthGauge->value(), std::min(c.Length, 30)) << c.Length;
        EXPECT_EQ(block->StrengthLabel->text(), QLatin1String(c.Label)) << c.Length;
        EXPECT_EQ(block->GaugeColour(), c.Colour) << c.Length;
    }
    EXPECT_EQ(block->StrengthGauge->maximum(), 30);
    EXPECT_FALSE(block->StrengthGauge->isTextVisible());
}

TEST_F(PasswordBlockTest, GaugeAndMaskCheckBoxes) {
    EXPECT_TRUE(block->PWGauge->isChecked());
    EXPECT_TRUE(block->PWMask->isChecked());
    // Unchecking the gauge box hides the label and the panel, and checking it again shows them.
    // Unmasking switches both boxes to plain text.
    block->PWGauge->click();
    EXPECT_TRUE(block->StrengthLabel->isHidden());
    EXPECT_TRUE(block->StrengthPanel->isHidden());
    block->PWGauge->click();
    EXPECT_FALSE(block->StrengthLabel->isHidden());
    EXPECT_EQ(block->Password1->echoMode(), QLineEdit::Password);
    block->PWMask->click();
    EXPECT_EQ(block->Password1->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(block->Password2->echoMode(), QLineEdit::Normal);
}

TEST_F(PasswordBlockTest, OkChecksEmptyThenMismatch) {
    // FormShow empties both boxes, so the first OK meets an empty password, and then a difference
    // in case is a mismatch. Each failure adds one message, in that order.
    block->FormShow(true);
    EXPECT_FALSE(block->CheckOnOk());
    block->Password1->setText(QStringLiteral("abc"));
    block->Password2->setText(QStringLiteral("ABC"));
    EXPECT_FALSE(block->CheckOnOk());
    block->Password2->setText(QStringLiteral("abc"));
    EXPECT_TRUE(block->CheckOnOk());
    EXPECT_EQ(ui.Texts(), (QStringList{QStringLiteral("No password entered"),
                                       QStringLiteral("Password confirmation mismatch")}));
}

TEST_F(PasswordBlockTest, ShowEmptiesTheBoxesAndReadingTurnsBothToX) {
    block->Password1->setText(QStringLiteral("left over"));
    block->Password2->setText(QStringLiteral("left over"));
    capsLock = true;
    // Showing the form clears left-over text, resets the label, and shows the Caps Lock warning
    // when the probe reports it on.
    block->FormShow(true);
    EXPECT_TRUE(block->Password1->text().isEmpty());
    EXPECT_TRUE(block->Password2->text().isEmpty());
    EXPECT_EQ(block->StrengthLabel->text(), QStringLiteral("Strength"));
    EXPECT_FALSE(block->CapsWarning->isHidden());
    block->Password1->setText(QStringLiteral("hello"));
    block->Password2->setText(QStringLiteral("hello"));
    TSecretBytes password;
    // Reading overwrites both boxes with x, five each for hello.
    ASSERT_TRUE(block->TakePassword(password));
    EXPECT_EQ(Text(password), "hello");
    EXPECT_EQ(block->Password1->text(), QStringLiteral("xxxxx"));
    EXPECT_EQ(block->Password2->text(), QStringLiteral("xxxxx"));
}

TEST_F(PasswordBlockTest, NewPasswordBoxesRefuseCharactersOutsideWindows1252) {
    // Both boxes filter: Cyrillic Ё is refused in the second with one message, while z goes into
    // the first.
    TypeCharacter(*block->Password1, QStringLiteral("z"));
    TypeCharacter(*block->Password2, QString::fromUtf16(u"\u0401"));
    EXPECT_EQ(block->Password1->text(), QStringLiteral("z"));
    EXPECT_TRUE(block->Password2->text().isEmpty());
    EXPECT_EQ(ui.Texts(), QStringList{kPasswordCharacterRefused});
}
