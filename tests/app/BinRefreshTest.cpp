// The refresh dialog and the refresh: which entries go, which stay, and the count line.
#include "app/BinRefresh.h"

#include "app/ImageBin.h"
#include "platform/Clock.h"
#include "platform/FormState.h"
#include "platform/Progress.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QCheckBox>
#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>
#include <new>
#include <unistd.h>

namespace {

TEST(BinRefreshTest, OnlyAMissingFileCountsAsMissing) {
    TTestDir dir;
    const QString file = dir.Write("a.jpg", "x");
    const QString loop = dir.Path("loop");
    ASSERT_EQ(symlink("loop", QFile::encodeName(loop).constData()), 0);
    ASSERT_EQ(symlink("nowhere", QFile::encodeName(dir.Path("dangling.jpg")).constData()), 0);
    const struct {
        QString Path;
        bool Missing;
    } cases[] = {
        {file, false},
        {dir.Path("gone.jpg"), true},
        {dir.Path("gone/a.jpg"), true},
        {file + "/a.jpg", true},                       // a file on the way: ENOTDIR
        {loop + "/a.jpg", false},                      // ELOOP: an error, not an answer
        {dir.Path(QString(300, 'n') + ".jpg"), false}, // ENAMETOOLONG
        {dir.Path("dangling.jpg"), false},             // the link itself is there
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BinFileMissing(c.Path), c.Missing) << c.Path.toStdString();
    }
}

class BinRefreshRun : public ::testing::Test {
protected:
    void SetUp() override { ClearFormState(); }
    TScopedClock clock_; // installed for the fixture's lifetime
    TScriptedUi ui_;
};

TEST_F(BinRefreshRun, RemovesMissingUpdatesTheRestAndCountsEveryItemReached) {
    TTestDir dir;
    TImageBin bin;
    for (const char* n : {"keep.jpg", "gone.jpg", "grow.jpg"}) {
        bin.Records.push_back(NewFileRecord(dir.Write(n, "x")));
    }
    bin.Records.push_back(NewFileRecord(dir.Path(QString(300, 'n'))));
    bin.SyncSelectionSize();
    QFile::remove(dir.Path("gone.jpg"));
    dir.Write("grow.jpg", "longer");
    TRefreshOptions options;
    options.Details = false;
    const std::vector<int> removed = RefreshBin(bin, options, nullptr);
    EXPECT_EQ(removed, std::vector<int>{1});
    ASSERT_EQ(bin.Count(), 3);
    EXPECT_EQ(bin.Records[1]->Name, "grow.jpg");
    EXPECT_EQ(bin.Records[1]->Size, 6);
    EXPECT_FALSE(bin.Records[1]->CRCPending);
    EXPECT_EQ(Progress().Message(), "Files Updated: 4");

    // Selected files only, with nothing selected.
    options.All = false;
    EXPECT_TRUE(RefreshBin(bin, options, nullptr).empty());
    EXPECT_EQ(Progress().Message(), "Files Updated: 0");

    // Cancel on the second item: the first is done, the one cancelled at still counts.
    bin.Records[0]->Size = 99;
    bin.Records[1]->Size = 99;
    options.All = true;
    int calls = 0;
    ui_.OnProcessMessages = [&] {
        if (++calls == 2) {
            ProgressCancelled = true;
        }
    };
    RefreshBin(bin, options, nullptr);
    ui_.OnProcessMessages = nullptr;
    EXPECT_EQ(bin.Records[0]->Size, 1);
    EXPECT_EQ(bin.Records[1]->Size, 99);
    EXPECT_EQ(Progress().Message(), "Files Updated: 2");
}

// An error inside the refresh (here as the third entry comes up) ends it without a box: the
// window closes and is enabled again, the entries updated before keep their values, and no entry
// leaves the bin.
TEST_F(BinRefreshRun, AnErrorEndsTheRefreshSilently) {
    TTestDir dir;
    TImageBin bin;
    for (const char* n : {"grow.jpg", "gone.jpg", "last.jpg"}) {
        bin.Records.push_back(NewFileRecord(dir.Write(n, "x")));
    }
    bin.SyncSelectionSize();
    dir.Write("grow.jpg", "longer");
    QFile::remove(dir.Path("gone.jpg"));
    TRefreshOptions options;
    QWidget main;
    int calls = 0;
    ui_.OnProcessMessages = [&calls] {
        if (++calls == 3) {
            throw std::bad_alloc();
        }
    };
    std::vector<int> removed{-1};
    EXPECT_NO_THROW(removed = RefreshBin(bin, options, &main));
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(bin.Count(), 3);
    EXPECT_EQ(bin.Records[0]->Size, 6);
    EXPECT_TRUE(ui_.Boxes.empty());
    EXPECT_FALSE(Progress().isVisible());
    EXPECT_TRUE(main.isEnabled());
}

TEST_F(BinRefreshRun, DialogRefusesNoOptionsAndRemembersItsValues) {
    ui_.Forms.push_back([](QDialog& d) {
        auto& form = static_cast<TRefreshForm&>(d);
        for (QCheckBox* b : {form.RemoveBox, form.SizeDateBox, form.DetailsBox, form.CRCBox}) {
            b->setChecked(false);
        }
        ClickButton(form, "OkBtn");
        EXPECT_FALSE(form.isHidden()); // stays open
        form.CRCBox->setChecked(true);
        ClickButton(form, "OkBtn");
    });
    {
        TRefreshForm form;
        EXPECT_EQ(form.SizeDateBox->text(), "Refresh size && date");
        EXPECT_EQ(Ui().RunModal(form), QDialog::Accepted);
    }
    EXPECT_EQ(ui_.Texts(), QStringList{"No options selected"});
    TRefreshForm again;
    EXPECT_FALSE(again.RemoveBox->isChecked());
    EXPECT_TRUE(again.CRCBox->isChecked());
}

} // namespace
