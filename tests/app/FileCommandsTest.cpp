#include "app/FileCommands.h"

#include "app/DeleteForm.h"
#include "crypto/Delete.h"
#include "platform/FormState.h"
#include "platform/Progress.h"
#include "platform/RadioGroup.h"
#include "tests/app/CommandTestSupport.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class DeleteCommand : public ::testing::Test {
protected:
    void SetUp() override { ClearFormState(); }
    void TearDown() override { ClearFormState(); }

    // Chooses the method in the delete dialog and clicks OK, noting the question it asked.
    void ChooseMethod(int method) {
        ui.Forms.push_back([this, method](QDialog& d) {
            auto& form = static_cast<TDeleteForm&>(d);
            question = form.Header->text();
            form.DeleteMethod->SetItemIndex(method);
            form.OKBtn->click();
        });
    }

    TScopedClock clock;
    TScriptedUi ui;
    TTestDir dir;
    QString question;
};

// A context whose entries sit at these rows of a list, recording what the command removes.
struct TRemovals {
    std::vector<int> Removed;
    int First = -2;
    void Attach(TTestContext& t, const std::vector<int>& rows) {
        for (size_t i = 0; i < rows.size(); ++i) {
            t.Context.Selection[i].Index = rows[i];
        }
        t.Context.RemoveEntries = [this](const std::vector<int>& removed, int first) {
            Removed = removed;
            First = first;
        };
    }
};

} // namespace

TEST_F(DeleteCommand, AsksAndDeletesWithTheChosenMethod) {
    for (int method : {kDeleteNormal, kDeleteWipe1, kDeleteWipe1 + 1}) {
        SCOPED_TRACE(method);
        const QStringList files = {dir.Write("a.jpg", PatternBytes(5000, 1)),
                                   dir.Write("b.jpg", PatternBytes(10, 2)),
                                   dir.Write("c.jpg", QByteArray())};
        const QString kept = dir.Write("kept.jpg", "stays");
        TTestContext t(files);
        TRemovals removals;
        removals.Attach(t, {1, 3, 4});
        ui.Boxes.clear();
        ChooseMethod(method);
        Delete1Click(t.Context);
        EXPECT_EQ(question, QStringLiteral("Delete 3 selected files?"));
        EXPECT_EQ(BoxTexts(ui), QStringList{});
        EXPECT_EQ(Progress().Message(), QStringLiteral("Files Deleted: 3"));
        EXPECT_EQ(FolderEntries(dir.Path()), QStringList{"kept.jpg"});
        EXPECT_EQ(removals.Removed, (std::vector<int>{1, 3, 4}));
        EXPECT_EQ(removals.First, 1);
        QFile::remove(kept);
    }
}

TEST_F(DeleteCommand, NothingHappensWithoutASelectionOrAnOk) {
    TTestContext none(QStringList{});
    Delete1Click(none.Context);
    EXPECT_EQ(ui.Texts(), QStringList{"No files selected"});

    const QString file = dir.Write("only.jpg", "x");
    TTestContext one({file});
    TRemovals removals;
    removals.Attach(one, {0});
    ui.Forms.push_back([this](QDialog& d) {
        question = static_cast<TDeleteForm&>(d).Header->text();
        d.reject();
    });
    Delete1Click(one.Context);
    EXPECT_EQ(question, QStringLiteral("Delete only.jpg?"));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(removals.First, -2) << "the lists are left alone";
}

TEST_F(DeleteCommand, AFailureEndsTheBatchAndOnlyDeletedEntriesLeave) {
    // The second file has a second name, which a wipe refuses; a missing file fails any delete.
    const QString a = dir.Write("a.jpg", PatternBytes(3000, 1));
    const QString b = dir.Write("b.jpg", PatternBytes(3000, 2));
    const QString c = dir.Write("c.jpg", PatternBytes(3000, 3));
    ASSERT_EQ(link(QFile::encodeName(b).constData(),
                   QFile::encodeName(dir.Path("b-link.jpg")).constData()),
              0);
    TTestContext t({a, b, c});
    TRemovals removals;
    removals.Attach(t, {2, 5, 6});
    ChooseMethod(kDeleteWipe1);
    Delete1Click(t.Context);
    EXPECT_EQ(BoxTexts(ui), QStringList{"Error deleting " + b});
    EXPECT_EQ(Progress().Message(), QStringLiteral("Files Deleted: 1"));
    EXPECT_EQ(FolderEntries(dir.Path()), (QStringList{"b-link.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(ReadFileBytes(b), PatternBytes(3000, 2));
    EXPECT_EQ(removals.Removed, std::vector<int>{2});
    EXPECT_EQ(removals.First, 2);

    // Cancel in the progress window before the first file: nothing is deleted, and the row the
    // batch started at is still the one to select.
    ui.OnProcessMessages = [] { Progress().CancelBtnClick(); };
    TTestContext rest({c});
    TRemovals cancelled;
    cancelled.Attach(rest, {4});
    RunDeleteBatch(rest.Context, kDeleteNormal);
    ui.OnProcessMessages = nullptr;
    EXPECT_TRUE(QFile::exists(c));
    EXPECT_EQ(cancelled.Removed, std::vector<int>{});
    EXPECT_EQ(cancelled.First, 4);
}
