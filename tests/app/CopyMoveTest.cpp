/*
 * Tests how typed folder text is made absolute, and how the copy dialog's OK and Cancel treat that
 * text. HOME points at a temporary folder, so "~" and relative names land inside it. The global
 * LastCopyDir is cleared before and after each test, because the dialog starts from it and stores
 * the accepted folder there.
 */
#include "app/CopyMove.h"

#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The home folder of these tests is a temporary folder.
class CopyForm : public ::testing::Test {
protected:
    void SetUp() override {
        oldHome_ = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.Path()));
        // Cleared so a folder from an earlier test cannot become the dialog's starting point.
        LastCopyDir.clear();
    }
    void TearDown() override {
        qputenv("HOME", oldHome_);
        LastCopyDir.clear();
    }
    TTestDir home;
    TScriptedUi ui;

private:
    QByteArray oldHome_;
};

} // namespace

TEST_F(CopyForm, FolderTextIsMadeAbsolute) {
    const QString h = QDir::homePath();
    const struct {
        QString typed, folder;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"~", h},
        {"~/pics/", h + "/pics"},
        {"pics", h + "/pics"},
        {" pics/2024/../2025 ", h + "/pics/2025"},
        {"/srv//photos/", "/srv/photos"},
        {"~other", h + "/~other"},
    };
    // Blank text gives nothing and text is trimmed. ".." and doubled slashes are resolved.
    // "~other" is a plain relative name under home, not another user's folder.
    for (const auto& c : cases) {
        EXPECT_EQ(ExpandFolderText(c.typed), c.folder) << c.typed.toStdString();
    }
}

TEST_F(CopyForm, OkChecksCreatesAndRemembers) {
    const QString file = home.Write("plain.txt", "x");
    const struct {
        QString typed;
        std::vector<TModalResult> answers;
        QStringList boxes;
        bool accepted;
        QString created; // a folder that must exist afterwards (empty: none)
    } cases[] = {
        {"", {}, {"No destination folder selected"}, false, {}},
        {"   ", {}, {"No destination folder selected"}, false, {}},
        {"new/deeper",
         {TModalResult::mrCancel},
         {"Folder \"" + home.Path("new/deeper") +
          "\" does not exist. Would you like to create it?"},
         false,
         {}},
        {"new/deeper/",
         {TModalResult::mrOk},
         {"Folder \"" + home.Path("new/deeper") +
          "\" does not exist. Would you like to create it?"},
         true,
         home.Path("new/deeper")},
        {file + "/sub",
         {TModalResult::mrOk},
         {"Folder \"" + file + "/sub\" does not exist. Would you like to create it?",
          "Error creating folder: " + file + "/sub"},
         false,
         {}},
        {home.Path(), {}, {}, true, home.Path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ui.Boxes.clear();
        // Seeded with a marker so the rejected cases can show it is left untouched.
        LastCopyDir = "/previous";
        // The scripted Ui answers each question box in turn from this list.
        ui.Answers.assign(c.answers.begin(), c.answers.end());
        TCopyForm form;
        form.show();
        form.DestFolder->setText(c.typed);
        form.OkBtn->click();
        // A folder under a regular file cannot be created, so that case shows the question and
        // then the creation error.
        EXPECT_EQ(ui.Texts(), c.boxes);
        EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(LastCopyDir, c.created);
            EXPECT_TRUE(QFileInfo(c.created).isDir());
        } else {
            EXPECT_EQ(LastCopyDir, QStringLiteral("/previous"));
            EXPECT_EQ(form.DestFolder->text(), c.typed) << "the typed text stays";
        }
    }
    // The trailing-slash case created only new/deeper, with no extra level inside it.
    EXPECT_FALSE(QFileInfo::exists(home.Path("new/deeper/deeper")));
}

TEST_F(CopyForm, StartsAtTheLastFolderAndCancelKeepsIt) {
    const QString start = home.Path("start");
    const QString other = home.Path("other");
    QDir().mkpath(start);
    QDir().mkpath(other);
    LastCopyDir = start;
    // Runs while Ui().RunModal shows the dialog, so the checks see the dialog as it opens.
    ui.Forms.push_back([&](QDialog& d) {
        auto& form = static_cast<TCopyForm&>(d);
        EXPECT_EQ(form.DestFolder->text(), start);
        EXPECT_EQ(form.TreePath(), start);
        // Browsing fills the edit; Cancel then changes nothing.
        form.SetTreePath(other);
        EXPECT_EQ(form.DestFolder->text(), other);
        form.CancelBtn->click();
    });
    TCopyForm form;
    EXPECT_EQ(Ui().RunModal(form), QDialog::Rejected);
    // Only an accepted folder is stored; browsing and then cancelling leaves the start folder in
    // place.
    EXPECT_EQ(LastCopyDir, start);
}
