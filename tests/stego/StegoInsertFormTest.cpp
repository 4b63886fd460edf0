// The insert dialog's capacity line and the checks of its OK, through the scripted Ui.
#include "stego/StegoInsertForm.h"

#include "crypto/PasswordStrength.h"
#include "platform/FormState.h"
#include "platform/RadioGroup.h"
#include "stego/StegoHeader.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

// Form state is cleared so each test starts from the dialog's defaults. The locale fixes the
// separators in the capacity line.
class StegoInsertForm : public testing::Test {
protected:
    void SetUp() override {
        ClearFormState();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    TScriptedUi ui;
    TTestDir dir;
};

} // namespace

TEST_F(StegoInsertForm, ChecksAndCapacityLine) {
    const QString file = dir.Write(QStringLiteral("d.bin"), PatternBytes(500));
    TStegoInsertForm form;
    // Set before show so the first capacity line uses it.
    form.Capacity = 4000;
    form.show();
    EXPECT_EQ(form.CapPanel->text(), QStringLiteral("Maximum capacity: 4,000 bytes"));
    form.DataFile->setText(file);
    // The 500-byte file needs 500 / 4,000 = 12.50%.
    EXPECT_EQ(form.CapPanel->text(), QStringLiteral("Capacity needed: 12.50% of 4,000 bytes"));
    form.DataType->Button(sdtTextMessage)->click();
    // Choosing text empties the data file and disables Browse.
    EXPECT_TRUE(form.DataFile->text().isEmpty());
    EXPECT_TRUE(form.TextMessage->isEnabled());
    EXPECT_FALSE(form.BrowseBtn->isEnabled());
    form.TextMessage->setPlainText(QStringLiteral("a\nb")); // stored as a CR LF b
    // Four stored bytes: 4 / 4,000 = 0.10%.
    EXPECT_EQ(form.CapPanel->text(), QStringLiteral("Capacity needed: 0.10% of 4,000 bytes"));

    // Each case fails one check of OK: blank or missing files (a folder counts as not found),
    // blank text, no password, or differing passwords.
    const struct {
        int Type;
        QString Data, Pw1, Pw2, Box;
    } checks[] = {
        {sdtImageFile, QStringLiteral("  "), {}, {}, QStringLiteral("No image file selected")},
        {sdtImageFile,
         QStringLiteral("/no/such"),
         {},
         {},
         QStringLiteral("Image file not found: /no/such")},
        {sdtDataFile, QString(), {}, {}, QStringLiteral("No data file selected")},
        {sdtDataFile, dir.Path(), {}, {}, QStringLiteral("Data file not found: ") + dir.Path()},
        {sdtTextMessage, QStringLiteral(" \n "), {}, {}, QStringLiteral("No text message entered")},
        {sdtDataFile, file, QString(), QString(), QStringLiteral("No password entered")},
        {sdtDataFile, file, QStringLiteral("a"), QStringLiteral("b"),
         QStringLiteral("Password confirmation mismatch")},
    };
    for (const auto& c : checks) {
        ui.Boxes.clear();
        form.DataType->Button(c.Type)->click();
        if (c.Type == sdtTextMessage) {
            form.TextMessage->setPlainText(c.Data);
        } else {
            form.DataFile->setText(c.Data);
        }
        form.Passwords->Password1->setText(c.Pw1);
        form.Passwords->Password2->setText(c.Pw2);
        // Called directly; each failing check shows exactly one box.
        form.OkBtnClick();
        EXPECT_EQ(ui.Texts(), QStringList{c.Box});
        EXPECT_TRUE(form.isVisible()); // the dialog stays open
    }
}
