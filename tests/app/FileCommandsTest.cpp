/*
 * Tests the delete, copy, move, rename, clone, extension-change, serialize and case-change
 * commands through TTestContext and a scripted UI. Dialogs are answered by callbacks queued in
 * ui.Forms, overwrite questions by ui.Answers and name prompts by ui.Inputs. ui.OnProcessMessages
 * injects events such as a cancel or a removed source between files. Each test checks the message
 * texts, the progress message and the folder contents. It also checks the list updates the command
 * reports through the context's RemoveEntries and SetEntryName callbacks. Fixtures clear the
 * remembered dialog state or LastCopyDir around each test so no choice leaks from one test to the
 * next.
 */
#include "app/FileCommands.h"

#include "app/CaseChange.h"
#include "app/CopyMove.h"
#include "app/DeleteForm.h"
#include "app/RenameRules.h"
#include "app/Serialize.h"
#include "crypto/Delete.h"
#include "platform/FormState.h"
#include "platform/General.h"
#include "platform/Progress.h"
#include "platform/RadioGroup.h"
#include "tests/app/CommandTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class DeleteCommand : public ::testing::Test {
protected:
    // The delete dialog remembers its method, so state is cleared on both sides of each test.
    void SetUp() override { ClearFormState(); }
    void TearDown() override { ClearFormState(); }

    // Chooses the method in the delete dialog and clicks OK, noting the question it asked.
    void ChooseMethod(int method) {
        // The header is read before the method changes, so the callback records the question as
        // first shown.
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
    // Selection is indexed by position, so rows must not outnumber the selected entries.
    void Attach(TTestContext& t, const std::vector<int>& rows) {
        for (size_t i = 0; i < rows.size(); ++i) {
            t.Context.Selection[i].Index = rows[i];
        }
        // The callback captures this, so the TRemovals object must outlive every command run on
        // the context.
        t.Context.RemoveEntries = [this](const std::vector<int>& removed, int first) {
            Removed = removed;
            First = first;
        };
    }
};

} // namespace

// Runs once for a plain delete and once for each of two wipe methods, with a zero-byte file among
// the three.
TEST_F(DeleteCommand, AsksAndDeletesWithTheChosenMethod) {
    for (int method : {kDeleteNormal, kDeleteWipe1, kDeleteWipe1 + 1}) {
        SCOPED_TRACE(method);
        const QStringList files = {dir.Write("a.jpg", PatternBytes(5000, 1)),
                                   dir.Write("b.jpg", PatternBytes(10, 2)),
                                   dir.Write("c.jpg", QByteArray())};
        const QString kept = dir.Write("kept.jpg", "stays");
        TTestContext t(files);
        TRemovals removals;
        // Rows 1, 3 and 4 come back whole as Removed, and First is 1, the lowest of them.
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
        // kept.jpg is removed so that the next round's folder again holds only its new files plus
        // a fresh kept.jpg.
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
        // Rejecting is the dialog's Cancel: no file may go and RemoveEntries must not be called.
        d.reject();
    });
    Delete1Click(one.Context);
    // For a single file the header names it instead of giving a count.
    EXPECT_EQ(question, QStringLiteral("Delete only.jpg?"));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(removals.First, -2) << "the lists are left alone";
}

// The wipe refuses b because of its second name. The batch stops there, so only a is deleted and
// only row 2 is reported; c is never reached.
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
    EXPECT_EQ(
        BoxTexts(ui),
        QStringList{"Error deleting " + b +
                    "\rThe file has other names (hard links), which would lose their data too."});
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
    // RunDeleteBatch skips the dialog and takes the method as an argument.
    RunDeleteBatch(rest.Context, kDeleteNormal);
    ui.OnProcessMessages = nullptr;
    EXPECT_TRUE(QFile::exists(c));
    EXPECT_EQ(cancelled.Removed, std::vector<int>{});
    // Nothing was removed, yet the start row 4 is still reported as the row to select.
    EXPECT_EQ(cancelled.First, 4);
}

namespace {

class CopyMoveCommand : public ::testing::Test {
protected:
    // The copy folder is remembered in LastCopyDir, so it is cleared around each test. TearDown
    // also drops a message hook whose lambda may capture the test's locals.
    void SetUp() override { LastCopyDir.clear(); }
    void TearDown() override {
        LastCopyDir.clear();
        ui.OnProcessMessages = nullptr;
    }

    // Types the folder into the destination dialog and clicks OK, noting its caption.
    void ChooseFolder(const QString& folder) {
        ui.Forms.push_back([this, folder](QDialog& d) {
            auto& form = static_cast<TCopyForm&>(d);
            caption = form.windowTitle();
            form.DestFolder->setText(folder);
            form.OkBtn->click();
        });
    }

    TScopedClock clock;
    TScriptedUi ui;
    TTestDir dir;
    QString caption;
};

QString Question(const QString& target) {
    return target + QStringLiteral(" already exists. Overwrite it?");
}

} // namespace

// Copy and move into an existing folder. A move must report the moved rows, and a copy must leave
// First at -2.
TEST_F(CopyMoveCommand, CopiesOrMovesTheSelectionIntoTheChosenFolder) {
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move);
        TTestDir d;
        const QString a = d.Write("a.jpg", PatternBytes(4000, 1));
        const QString b = d.Write("b.jpg", PatternBytes(5000, 2));
        QDir().mkpath(d.Path("dest"));
        TTestContext t({a, b});
        TRemovals removals;
        removals.Attach(t, {1, 4});
        ui.Boxes.clear();
        ChooseFolder(d.Path("dest"));
        CopyMoveFiles(t.Context, move);
        EXPECT_EQ(caption, move ? QStringLiteral("Move 2 selected files")
                                : QStringLiteral("Copy 2 selected files"));
        EXPECT_EQ(ui.Texts(), QStringList{});
        EXPECT_EQ(Progress().Message(),
                  move ? QStringLiteral("Files Moved: 2") : QStringLiteral("Files Copied: 2"));
        EXPECT_EQ(FolderEntries(d.Path("dest")), (QStringList{"a.jpg", "b.jpg"}));
        EXPECT_EQ(ReadFileBytes(d.Path("dest/b.jpg")), PatternBytes(5000, 2));
        EXPECT_EQ(QFile::exists(a), !move);
        if (move) {
            EXPECT_EQ(removals.Removed, (std::vector<int>{1, 4}));
        } else {
            EXPECT_EQ(removals.First, -2) << "a copy leaves the list alone";
        }
    }
    // One entry names itself in the caption; Cancel in the dialog does nothing.
    const QString only = dir.Write("only.jpg", "x");
    // A single entry puts its own name in the caption; Cancel leaves the file in place.
    TTestContext one({only});
    ui.Forms.push_back([this](QDialog& d) {
        caption = d.windowTitle();
        d.reject();
    });
    CopyMoveFiles(one.Context, true);
    EXPECT_EQ(caption, QStringLiteral("Move only.jpg"));
    EXPECT_TRUE(QFile::exists(only));
    TTestContext none(QStringList{});
    ui.Boxes.clear();
    // An empty selection shows one message and no dialog, since no form is queued for this call.
    CopyMoveFiles(none.Context, false);
    EXPECT_EQ(ui.Texts(), QStringList{"No files selected"});
}

// Each row lists the answers in order, how many questions are asked, the target contents
// afterwards and the count returned. In row 2, No keeps o0 and All then copies f1 and f2 without
// asking for f2. In row 3, Cancel after one Yes leaves f1 and f2 untouched, returning 1.
TEST_F(CopyMoveCommand, OverwriteAnswers) {
    const struct {
        std::vector<TModalResult> Answers;
        int Questions;
        QByteArray After[3];
        int Count;
    } rows[] = {
        {{TModalResult::mrYes, TModalResult::mrNo, TModalResult::mrYes}, 3, {"n0", "o1", "n2"}, 2},
        {{TModalResult::mrNo, TModalResult::mrAll}, 2, {"o0", "n1", "n2"}, 2},
        {{TModalResult::mrYes, TModalResult::mrCancel}, 2, {"n0", "o1", "o2"}, 1},
        {{TModalResult::mrCancel}, 1, {"o0", "o1", "o2"}, 0},
    };
    for (const bool move : {false, true}) {
        for (const auto& row : rows) {
            // The trace label encodes the row's count and the move flag, so a failure names its
            // row.
            SCOPED_TRACE(row.Count * 10 + move);
            TTestDir d;
            QStringList sources, targets;
            for (int i = 0; i < 3; ++i) {
                sources << d.Write("src/f" + QString::number(i), "n" + QByteArray::number(i));
                targets << d.Write("dst/f" + QString::number(i), "o" + QByteArray::number(i));
            }
            TTestContext t(sources);
            ui.Boxes.clear();
            ui.Answers.assign(row.Answers.begin(), row.Answers.end());
            EXPECT_EQ(RunCopyMoveBatch(t.Context, move, d.Path("dst")), row.Count);
            QStringList asked;
            for (int i = 0; i < row.Questions; ++i) {
                asked << Question(targets[i]);
            }
            EXPECT_EQ(ui.Texts(), asked);
            for (const TRecordedBox& box : ui.Boxes) {
                // Every overwrite question offers Yes, No, Cancel and All.
                EXPECT_EQ(box.Buttons, TMsgDlgButtons(mbYes | mbNo | mbCancel | mbAll));
            }
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(ReadFileBytes(targets[i]), row.After[i]) << i;
            }
            EXPECT_EQ(FolderEntries(d.Path("dst")), (QStringList{"f0", "f1", "f2"}));
            // The next run asks again.
            ui.Boxes.clear();
            // An All answered in the previous run is not carried over, so the next run over the
            // same targets shows a box again.
            ui.Answers = {TModalResult::mrNo, TModalResult::mrNo, TModalResult::mrNo};
            RunCopyMoveBatch(t.Context, false, d.Path("dst"));
            EXPECT_FALSE(ui.Boxes.empty());
        }
    }
}

// a.jpg and other/a.jpg are one file under two names. Copying or moving it into either folder
// would write onto itself, so it must fail with an error and no question. The queued Yes goes
// unused, and both names keep the data.
TEST_F(CopyMoveCommand, OntoItselfIsRefusedAndTheFileKept) {
    const QString a = dir.Write("a.jpg", PatternBytes(3000, 4));
    const QString linked = dir.Path("other/a.jpg");
    QDir().mkpath(dir.Path("other"));
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(linked).constData()), 0);
    for (const bool move : {false, true}) {
        for (const QString& folder : {dir.Path(), dir.Path("other")}) {
            TTestContext t({a});
            TRemovals removals;
            removals.Attach(t, {0});
            ui.Boxes.clear();
            ui.Answers = {TModalResult::mrYes};
            EXPECT_EQ(RunCopyMoveBatch(t.Context, move, folder), 0);
            EXPECT_EQ(ui.Texts(),
                      QStringList{QStringLiteral("Error ") + (move ? "moving " : "copying ") + a +
                                  " to " + folder + "/a.jpg"});
            EXPECT_EQ(ReadFileBytes(a), PatternBytes(3000, 4));
            EXPECT_EQ(ReadFileBytes(linked), PatternBytes(3000, 4));
            EXPECT_TRUE(removals.Removed.empty());
        }
    }
}

// Order c, a, b: c meets the old y.jpg and All overwrites it. a writes the new dst/x.jpg, and b,
// mapping to that same target, is refused. The result is 2 done.
TEST_F(CopyMoveCommand, TwoEntriesOfOneNameNeverWriteOneTarget) {
    // Two bin entries from two folders, both "x.jpg", copied into one folder: the second is
    // refused, and "All" for an older file does not cover what the batch wrote.
    const QString a = dir.Write("one/x.jpg", "first");
    const QString b = dir.Write("two/x.jpg", "second");
    const QString old = dir.Write("dst/y.jpg", "old");
    const QString c = dir.Write("three/y.jpg", "third");
    for (const bool move : {false, true}) {
        TTestContext t({c, a, b});
        ui.Boxes.clear();
        ui.Answers = {TModalResult::mrAll};
        EXPECT_EQ(RunCopyMoveBatch(t.Context, move, dir.Path("dst")), 2);
        EXPECT_EQ(ui.Texts(), (QStringList{Question(old), QStringLiteral("Error ") +
                                                              (move ? "moving " : "copying ") + b +
                                                              " to " + dir.Path("dst/x.jpg")}));
        EXPECT_EQ(ReadFileBytes(dir.Path("dst/x.jpg")), "first");
        EXPECT_EQ(ReadFileBytes(b), "second");
        // After a copy, the test removes x.jpg and restores "old" in y.jpg so the move round
        // starts from the same state.
        if (!move) {
            QFile::remove(dir.Path("dst/x.jpg"));
            dir.Write("dst/y.jpg", "old");
        }
    }
}

TEST_F(CopyMoveCommand, FullDiskWhileReplacingKeepsTheOldTarget) {
    const QString source = dir.Write("src/big.jpg", PatternBytes(200000, 5));
    const QString target = dir.Write("dst/big.jpg", PatternBytes(3000, 6));
    TTestContext t({source});
    ui.Answers = {TModalResult::mrYes};
    {
        // The limit is scoped so it is lifted before the checks read files. The test stops if the
        // limit could not be set.
        TFileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.Active);
        EXPECT_EQ(RunCopyMoveBatch(t.Context, false, dir.Path("dst")), 0);
    }
    EXPECT_EQ(ui.Texts(),
              (QStringList{Question(target), "Error copying " + source + " to " + target}));
    EXPECT_EQ(ReadFileBytes(target), PatternBytes(3000, 6));
    EXPECT_EQ(FolderEntries(dir.Path("dst")), QStringList{"big.jpg"});
    // The failed replace is not counted, and the old target keeps its bytes with no extra entry
    // beside it.
    EXPECT_EQ(Progress().Message(), QStringLiteral("Files Copied: 0"));
}

// Files are copied ahead of their turn: one that cannot be written fails at its turn, with the
// files before it done and nothing of it or of the files after it left in the folder.
TEST_F(CopyMoveCommand, FullDiskOnANewNameEndsTheBatchWithNoStrayFile) {
    // The oversized file comes second and twenty small files follow it. Copies made ahead of
    // big.jpg's turn must not remain once the batch ends there.
    QStringList sources;
    sources << dir.Write("src/a.jpg", PatternBytes(3000, 1));
    sources << dir.Write("src/big.jpg", PatternBytes(200000, 2));
    for (int i = 0; i < 20; ++i) {
        sources << dir.Write(QStringLiteral("src/c%1.jpg").arg(i), PatternBytes(3000, 3));
    }
    QDir().mkpath(dir.Path("dst"));
    TTestContext t(sources);
    {
        TFileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.Active);
        EXPECT_EQ(RunCopyMoveBatch(t.Context, false, dir.Path("dst")), 1);
    }
    EXPECT_EQ(ui.Texts(),
              QStringList{"Error copying " + sources[1] + " to " + dir.Path("dst/big.jpg")});
    EXPECT_EQ(FolderEntries(dir.Path("dst")), QStringList{"a.jpg"});
    EXPECT_EQ(ReadFileBytes(dir.Path("dst/a.jpg")), PatternBytes(3000, 1));
    EXPECT_EQ(Progress().Message(), QStringLiteral("Files Copied: 1"));
}

TEST_F(CopyMoveCommand, SourceRemovedMidBatchEndsIt) {
    const QString a = dir.Write("src/a.jpg", "a");
    const QString b = dir.Write("src/b.jpg", "b");
    const QString c = dir.Write("src/c.jpg", "c");
    QDir().mkpath(dir.Path("dst"));
    TTestContext t({a, b, c});
    int calls = 0;
    // The second pump comes before b's turn, so b is missing when its copy starts; the batch ends
    // with a done and c not tried.
    ui.OnProcessMessages = [&] {
        if (++calls == 2) {
            QFile::remove(b);
        }
    };
    EXPECT_EQ(RunCopyMoveBatch(t.Context, false, dir.Path("dst")), 1);
    EXPECT_EQ(ui.Texts(), QStringList{"Error copying " + b + " to " + dir.Path("dst/b.jpg")});
    EXPECT_EQ(FolderEntries(dir.Path("dst")), QStringList{"a.jpg"});
    EXPECT_EQ(Progress().Message(), QStringLiteral("Files Copied: 1"));
}

TEST_F(CopyMoveCommand, CancelBetweenFilesKeepsWhatIsDone) {
    QStringList sources;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        sources << dir.Write(QStringLiteral("src/") + name, name);
    }
    QDir().mkpath(dir.Path("dst"));
    TTestContext t(sources);
    TRemovals removals;
    removals.Attach(t, {0, 1, 2});
    int calls = 0;
    // The cancel at the second pump lets a finish moving, while b and c stay in src and only row 0
    // is reported.
    ui.OnProcessMessages = [&] {
        if (++calls == 2) {
            Progress().CancelBtnClick();
        }
    };
    EXPECT_EQ(RunCopyMoveBatch(t.Context, true, dir.Path("dst")), 1);
    EXPECT_EQ(ui.Texts(), QStringList{});
    EXPECT_EQ(FolderEntries(dir.Path("dst")), QStringList{"a.jpg"});
    EXPECT_EQ(FolderEntries(dir.Path("src")), (QStringList{"b.jpg", "c.jpg"}));
    EXPECT_EQ(removals.Removed, std::vector<int>{0});
    EXPECT_EQ(Progress().Message(), QStringLiteral("Files Moved: 1"));
}

TEST_F(CopyMoveCommand, MoveToAnotherFileSystemIsRefused) {
    struct stat a {
    }, b{};
    // The test needs /dev/shm on a device other than the test folder's; otherwise it is skipped.
    if (::stat("/dev/shm", &b) != 0 || ::stat(QFile::encodeName(dir.Path()).constData(), &a) != 0 ||
        a.st_dev == b.st_dev) {
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    QTemporaryDir shm(QStringLiteral("/dev/shm/tavenor-test-XXXXXX"));
    const QString source = dir.Write("x.jpg", PatternBytes(1000, 8));
    TTestContext t({source});
    TRemovals removals;
    removals.Attach(t, {3});
    // A move across devices is refused rather than done as copy and delete, so the source stays
    // and the other folder stays empty.
    EXPECT_EQ(RunCopyMoveBatch(t.Context, true, shm.path()), 0);
    EXPECT_EQ(ui.Texts(), QStringList{"Error moving " + source + " to " + shm.path() + "/x.jpg"});
    EXPECT_EQ(ReadFileBytes(source), PatternBytes(1000, 8));
    EXPECT_TRUE(FolderEntries(shm.path()).isEmpty());
    EXPECT_TRUE(removals.Removed.empty());
}

namespace {

class RenameCommands : public ::testing::Test {
protected:
    void SetUp() override { ClearFormState(); }
    void TearDown() override { ClearFormState(); }
    TScopedClock clock;
    TScopedSettingsFolder settings;
    TScriptedUi ui;
};

using TCommand = void (*)(TCommandContext&);

// Files may hold subpaths ("sub/k") that create folders. An Input of nullopt makes the name prompt
// return as cancelled.
struct TRenameRow {
    const char* Label;
    TCommand Command;
    QStringList Files; // in the folder; the first `Selected` are selected
    int Selected;
    std::optional<QString> Input;
    QStringList After; // the folder afterwards, sorted
    QStringList Boxes; // "%1" stands for the folder
    QStringList Names; // the selected entries' names afterwards
};

} // namespace

TEST_F(RenameCommands, Table) {
    // n255 is 251 + 4 = 255 characters, and n256 is one more, past the longest name allowed.
    const QString n255 = QString(251, QLatin1Char('n')) + ".jpg";
    const QString n256 = QString(252, QLatin1Char('n')) + ".jpg";
    // Renames onto a taken name, out of the folder or into a subfolder fail, while a backslash is
    // an ordinary character. Clone refuses a name equal to the original ignoring case. Extension
    // change treats "jpg" and ".jpg" alike and gives "b" an extension. An empty extension leaves a
    // trailing dot, and "x/y" is refused.
    const TRenameRow rows[] = {
        {"rename", Single1Click, {"a.jpg", "z.png"}, 1, "b.jpg", {"b.jpg", "z.png"}, {}, {"b.jpg"}},
        {"rename onto another file",
         Single1Click,
         {"a.jpg", "c.jpg"},
         1,
         "c.jpg",
         {"a.jpg", "c.jpg"},
         {"Error renaming %1a.jpg to %1c.jpg"},
         {"a.jpg"}},
        {"rename to its own name", Single1Click, {"a.jpg"}, 1, "a.jpg", {"a.jpg"}, {}, {"a.jpg"}},
        {"rename out of the folder",
         Single1Click,
         {"a.jpg"},
         1,
         "../x.jpg",
         {"a.jpg"},
         {"Error renaming %1a.jpg to %1../x.jpg"},
         {"a.jpg"}},
        {"rename into a subfolder",
         Single1Click,
         {"a.jpg", "sub/k"},
         1,
         "sub/x.jpg",
         {"a.jpg", "sub"},
         {"Error renaming %1a.jpg to %1sub/x.jpg"},
         {"a.jpg"}},
        {"backslash is a character",
         Single1Click,
         {"a.jpg"},
         1,
         "a\\b.jpg",
         {"a\\b.jpg"},
         {},
         {"a\\b.jpg"}},
        {"255 bytes", Single1Click, {"a.jpg"}, 1, n255, {n255}, {}, {n255}},
        {"256 bytes",
         Single1Click,
         {"a.jpg"},
         1,
         n256,
         {"a.jpg"},
         {"Error renaming %1a.jpg to %1" + n256},
         {"a.jpg"}},
        {"rename cancelled", Single1Click, {"a.jpg"}, 1, std::nullopt, {"a.jpg"}, {}, {"a.jpg"}},
        {"rename two",
         Single1Click,
         {"a.jpg", "b.jpg"},
         2,
         "c.jpg",
         {"a.jpg", "b.jpg"},
         {"More than one file selected"},
         {"a.jpg", "b.jpg"}},
        {"clone",
         Clone1Click,
         {"photo.jpg"},
         1,
         "copy.jpg",
         {"copy.jpg", "photo.jpg"},
         {},
         {"photo.jpg"}},
        {"clone in other letters",
         Clone1Click,
         {"photo.jpg"},
         1,
         "PHOTO.JPG",
         {"photo.jpg"},
         {"You cannot use same name as original file"},
         {"photo.jpg"}},
        {"clone onto another file",
         Clone1Click,
         {"photo.jpg", "other.jpg"},
         1,
         "other.jpg",
         {"other.jpg", "photo.jpg"},
         {"Error cloning %1photo.jpg to %1other.jpg"},
         {"photo.jpg"}},
        {"clone out of the folder",
         Clone1Click,
         {"photo.jpg"},
         1,
         "../x.jpg",
         {"photo.jpg"},
         {"Error cloning %1photo.jpg to %1../x.jpg"},
         {"photo.jpg"}},
        {"clone to 255 bytes",
         Clone1Click,
         {"photo.jpg"},
         1,
         n255,
         {n255, "photo.jpg"},
         {},
         {"photo.jpg"}},
        {"clone nothing selected",
         Clone1Click,
         {"photo.jpg"},
         0,
         "x",
         {"photo.jpg"},
         {"No file selected"},
         {}},
        {"extension jpg",
         Extensionchange1Click,
         {"a.jpeg", "b", "c.png"},
         2,
         "jpg",
         {"a.jpg", "b.jpg", "c.png"},
         {},
         {"a.jpg", "b.jpg"}},
        {"extension .jpg", Extensionchange1Click, {"a.jpeg"}, 1, ".jpg", {"a.jpg"}, {}, {"a.jpg"}},
        {"extension empty",
         Extensionchange1Click,
         {"a.jpeg", "b.png"},
         2,
         "",
         {"a.", "b."},
         {},
         {"a.", "b."}},
        {"extension with a slash",
         Extensionchange1Click,
         {"a.jpeg"},
         1,
         "x/y",
         {"a.jpeg"},
         {"Error renaming %1a.jpeg to %1a.x/y"},
         {"a.jpeg"}},
        {"extension onto a taken name",
         Extensionchange1Click,
         {"a.jpeg", "b.jpeg", "b.jpg"},
         2,
         "jpg",
         {"a.jpg", "b.jpeg", "b.jpg"},
         {"Error renaming %1b.jpeg to %1b.jpg"},
         {"a.jpg", "b.jpeg"}},
    };
    for (const TRenameRow& row : rows) {
        SCOPED_TRACE(row.Label);
        TTestDir dir;
        QStringList selected;
        for (int i = 0; i < row.Files.size(); ++i) {
            // Each file holds its own name as content, so the final loop can prove contents moved
            // with their names.
            const QString path = dir.Write(row.Files[i], row.Files[i].toUtf8());
            if (i < row.Selected) {
                selected << path;
            }
        }
        TTestContext t(selected);
        QStringList names;
        for (const TSelectedEntry& e : t.Context.Selection) {
            names << e.Name;
        }
        // The command reports renamed rows through SetEntryName; the test mirrors them in `names`
        // for comparison with row.Names.
        t.Context.SetEntryName = [&](int row, const QString& name) { names[row] = name; };
        ui.Boxes.clear();
        ui.Inputs = {row.Input};
        row.Command(t.Context);
        EXPECT_EQ(FolderEntries(dir.Path()), row.After);
        QStringList boxes;
        for (const QString& b : row.Boxes) {
            boxes << QString(b).replace("%1", dir.Path() + "/");
        }
        EXPECT_EQ(ui.Texts(), boxes);
        EXPECT_EQ(names, row.Names);
        // Contents move with their names.
        for (const QString& name : row.After) {
            // Only regular files whose names existed before are read; a renamed entry holds its
            // old name's content, and "sub" is a folder.
            if (QFileInfo(dir.Path(name)).isFile() && row.Files.contains(name)) {
                EXPECT_EQ(ReadFileBytes(dir.Path(name)), name.toUtf8());
            }
        }
    }
}

TEST_F(RenameCommands, SerializeDialogAndSeries) {
    TTestDir dir;
    const QStringList files = {dir.Write("a.jpg", "a"), dir.Write("b.png", "b"),
                               dir.Write("c.jpg", "c")};
    TTestContext t(files);
    QString caption, range;
    ui.Forms.push_back([&](QDialog& d) {
        auto& form = static_cast<TSerializeForm&>(d);
        caption = form.windowTitle();
        range = form.Range->text();
        form.OkBtn->click();
    });
    // These settings become the dialog's defaults: prefix PIC, five digits from 1, giving PIC00001
    // to PIC00003 with each file keeping its own extension.
    Settings.SerialPrefix = "PIC";
    Settings.SerialSuffix = "";
    Settings.SerialDigits = 5;
    Settings.SerialStart = 1;
    Serialize1Click(t.Context);
    EXPECT_EQ(caption, QStringLiteral("Serialize 3 selected files"));
    EXPECT_EQ(range, QStringLiteral("PIC00001.*  to  PIC00003.*"));
    EXPECT_EQ(FolderEntries(dir.Path()),
              (QStringList{"PIC00001.jpg", "PIC00002.png", "PIC00003.jpg"}));
    // Numbers follow the selection order, so b.png, the second entry, becomes PIC00002.png.
    EXPECT_EQ(ReadFileBytes(dir.Path("PIC00002.png")), "b");
    EXPECT_EQ(t.Refreshes, 1);

    // The dialog follows its fields and stores them on OK, also when the series then fails.
    TTestDir two;
    const QStringList more = {two.Write("x.jpg", "x"), two.Write("y.jpg", "y"),
                              two.Write("P101.jpg", "taken")};
    TTestContext t2({more[0], more[1]});
    // Prefix P, two digits, start 100: x becomes P100.jpg, and y's target P101.jpg is already
    // taken, so y is kept and reported. The fields are stored anyway.
    ui.Forms.push_back([&](QDialog& d) {
        auto& form = static_cast<TSerializeForm&>(d);
        form.Prefix->setText("P");
        form.Digits->setValue(2);
        form.Start->setValue(100);
        range = form.Range->text();
        form.OkBtn->click();
    });
    Serialize1Click(t2.Context);
    EXPECT_EQ(range, QStringLiteral("P100.*  to  P101.*"));
    EXPECT_EQ(FolderEntries(two.Path()), (QStringList{"P100.jpg", "P101.jpg", "y.jpg"}));
    EXPECT_EQ(ui.Texts(), QStringList{"Error renaming " + more[1] + " to " + two.Path("P101.jpg")});
    EXPECT_EQ(Settings.SerialPrefix, QStringLiteral("P"));
    EXPECT_EQ(Settings.SerialDigits, 2);
    EXPECT_EQ(Settings.SerialStart, 100);

    // A prefix that would leave the folder renames nothing.
    ui.Boxes.clear();
    TTestContext t3({more[1]});
    // The prefix "../" with a one-digit series starting at 1 gives ../1.jpg, outside the folder,
    // so the rename fails and the file stays.
    RunSerialize(t3.Context, "../", "", 1, 1);
    EXPECT_EQ(ui.Texts(), QStringList{"Error renaming " + more[1] + " to " + two.Path("../1.jpg")});
    EXPECT_TRUE(QFile::exists(more[1]));
}

TEST_F(RenameCommands, CaseChangeDialogKeepsItsChoices) {
    TTestDir dir;
    TTestContext t({dir.Write("hOLIDAY.JPEG", "h"), dir.Write("PHOTO.JPG", "p")});
    QString caption;
    ui.Forms.push_back([&](QDialog& d) {
        auto& form = static_cast<TCaseForm&>(d);
        caption = form.windowTitle();
        // Capitalizing both parts turns "hOLIDAY.JPEG" into "Holiday.Jpeg" and "PHOTO.JPG" into
        // "Photo.Jpg".
        form.NameChange->SetItemIndex(kCaseCapitalize);
        form.ExtChange->SetItemIndex(kCaseCapitalize);
        form.OkBtn->click();
    });
    Casechange1Click(t.Context);
    EXPECT_EQ(caption, QStringLiteral("Case change for 2 selected files"));
    EXPECT_EQ(FolderEntries(dir.Path()), (QStringList{"Holiday.Jpeg", "Photo.Jpg"}));
    EXPECT_EQ(ui.Texts(), QStringList{});

    // Upper case on names already upper case succeeds without touching them.
    TTestContext upper({dir.Path("Holiday.Jpeg")});
    EXPECT_EQ(RunCaseChange(upper.Context, kCaseUpper, kCaseUpper), 1);
    TTestContext same({dir.Path("HOLIDAY.JPEG")});
    // A name already in upper case needs no rename, yet counts as done and raises no error.
    EXPECT_EQ(RunCaseChange(same.Context, kCaseUpper, kCaseUpper), 1);
    EXPECT_EQ(ui.Texts(), QStringList{});
    EXPECT_EQ(FolderEntries(dir.Path()), (QStringList{"HOLIDAY.JPEG", "Photo.Jpg"}));

    // The next dialog starts with the last choices; both "No change" does nothing.
    int nameMode = -1;
    ui.Forms.push_back([&](QDialog& d) {
        auto& form = static_cast<TCaseForm&>(d);
        // The mode is read before it is changed, which shows the dialog opened with the last
        // choice.
        nameMode = form.NameChange->ItemIndex();
        form.NameChange->SetItemIndex(kCaseNoChange);
        form.ExtChange->SetItemIndex(kCaseNoChange);
        form.OkBtn->click();
    });
    TTestContext again({dir.Path("Photo.Jpg")});
    Casechange1Click(again.Context);
    EXPECT_EQ(nameMode, int(kCaseCapitalize));
    // With both parts set to no change nothing is renamed and the list is not refreshed.
    EXPECT_EQ(again.Refreshes, 0);
}
