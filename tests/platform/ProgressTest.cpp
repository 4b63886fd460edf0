/*
 * Tests TBatch, which drives the progress window for a file command. It disables the main window
 * while the batch runs, hands out one item per Next until a cancel, and asks the overwrite
 * question with Yes, No, All and Cancel. Work runs a job and returns false if it failed or threw,
 * and Finish shows a count line for a while before hiding the window and enabling the main window
 * again. TScriptedUi supplies the answers to message boxes and records each box shown, and
 * TScopedClock controls the ticks that the window's timing reads. CopyBatch runs the same loop
 * that the file commands use.
 */
#include "platform/Progress.h"
#include "platform/FileIo.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A copy-like batch over the sources into a target folder, as the file commands run it.
int CopyBatch(QWidget* main, const QStringList& sources, const QString& targetDir,
              const std::function<void(int)>& beforeEach = {},
              const std::function<void(int)>& duringWork = {}) {
    // A new TBatch is made for each run, so an All answer lasts for this run only.
    TBatch batch(main, QStringLiteral("File Copy"));
    int count = 0;
    for (int i = 0; i < sources.size(); ++i) {
        if (beforeEach) {
            beforeEach(i);
        }
        // False means the batch was cancelled, and the loop stops before touching this file.
        if (!batch.Next(sources[i])) {
            break;
        }
        const QString target = targetDir + "/" + QFileInfo(sources[i]).fileName();
        // Skip leaves the target untouched and moves on; Cancel ends the loop.
        const TOverwriteAnswer a = batch.AskOverwrite(target);
        if (a == TOverwriteAnswer::Cancel) {
            break;
        }
        if (a == TOverwriteAnswer::Skip) {
            continue;
        }
        // Work returns false when the job fails or throws, and the loop ends there; the exception
        // test shows that the throw does not escape CopyBatch.
        const bool done = batch.Work([&] {
            if (duringWork) {
                duringWork(i);
            }
            const QByteArray bytes = ReadFileBytes(sources[i]);
            return WriteFileSafely(target, bytes.constData(), bytes.size());
        });
        if (!done) {
            break;
        }
        ++count;
    }
    // Reached on every exit from the loop, after a cancel or a failure as well, so the count line
    // is always shown.
    batch.Finish(QStringLiteral("Files Copied: ") + QString::number(count));
    return count;
}

// Each of the four names exists in both folders with different contents, "newN" and "oldN", so the
// contents show which files were copied.
struct Fixture {
    TTestDir src, dst;
    QStringList sources;
    Fixture() {
        for (int i = 0; i < 4; ++i) {
            sources << src.Write(QString("f%1.jpg").arg(i), "new" + QByteArray::number(i));
            dst.Write(QString("f%1.jpg").arg(i), "old" + QByteArray::number(i));
        }
    }
};

} // namespace

TEST(Progress, OverwriteQuestionYesNoAllOverFourTargets) {
    TScriptedUi ui;
    TScopedClock clock;
    Fixture fx;
    QWidget main;
    // Three answers cover four targets: Yes for f0, No for f1 and All for f2, after which f3 is
    // copied without a question.
    ui.Answers = {TModalResult::mrYes, TModalResult::mrNo, TModalResult::mrAll};
    const int count = CopyBatch(&main, fx.sources, fx.dst.Path());

    // Three, because No skipped f1.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(ReadFileBytes(fx.dst.Path("f0.jpg")), QByteArray("new0"));
    EXPECT_EQ(ReadFileBytes(fx.dst.Path("f1.jpg")), QByteArray("old1")); // No: untouched
    EXPECT_EQ(ReadFileBytes(fx.dst.Path("f2.jpg")), QByteArray("new2"));
    EXPECT_EQ(ReadFileBytes(fx.dst.Path("f3.jpg")), QByteArray("new3")); // after All: not asked
    ASSERT_EQ(ui.Boxes.size(), 3u);
    EXPECT_EQ(ui.Boxes[0].Text, fx.dst.Path("f0.jpg") + " already exists. Overwrite it?");
    EXPECT_EQ(ui.Boxes[0].Kind, TMsgDlgType::mtConfirmation);
    // The buttons are compared as one bit mask.
    EXPECT_EQ(ui.Boxes[0].Buttons, unsigned(mbYes | mbNo | mbCancel | mbAll));
    EXPECT_EQ(Progress().Message(), QString("Files Copied: 3"));
    EXPECT_FALSE(Progress().isVisible());
    EXPECT_TRUE(main.isEnabled());

    // All holds for one run only: the next run asks again.
    ui.Boxes.clear();
    ui.Answers = {TModalResult::mrCancel};
    // Cancel at the first question copies nothing, and Finish still runs.
    EXPECT_EQ(CopyBatch(&main, fx.sources, fx.dst.Path()), 0);
    EXPECT_EQ(ui.Boxes.size(), 1u);
}

TEST(Progress, CancelLetsTheCurrentFileFinishAndTouchesNoFurtherFile) {
    TScriptedUi ui;
    TScopedClock clock;
    Fixture fx;
    QWidget main;
    // All at the first question, so no further box appears.
    ui.Answers = {TModalResult::mrAll};
    bool disabledDuringBatch = false;
    // The Cancel click arrives while the second file is worked on.
    const int count = CopyBatch(&main, fx.sources, fx.dst.Path(), [&](int i) {
        // Sampled before each item, to show that the main window was disabled during the batch.
        disabledDuringBatch = disabledDuringBatch || !main.isEnabled();
        if (i == 2) {
            // The click lands before the third Next, which returns false, so f0 and f1 are copied
            // and f2 keeps its old contents.
            Progress().CancelBtn->click();
        }
    });
    const uint64_t closedAt = clock.TickCount();
    EXPECT_TRUE(disabledDuringBatch);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(ReadFileBytes(fx.dst.Path("f1.jpg")), QByteArray("new1"));
    EXPECT_EQ(ReadFileBytes(fx.dst.Path("f2.jpg")), QByteArray("old2"));
    EXPECT_EQ(Progress().Message(), QString("Files Copied: 2"));
    EXPECT_GE(closedAt, 1000u + 1000u); // the count line stayed for a second
    EXPECT_TRUE(main.isEnabled());
}

TEST(Progress, EscAndCloseRequestMeanCancel) {
    TScriptedUi ui;
    TScopedClock clock;
    QWidget main;
    {
        TBatch batch(&main, "Delete");
        EXPECT_TRUE(batch.Next("a"));
        // reject() only marks the batch as cancelled; the window stays up until the batch
        // finishes.
        Progress().reject(); // Esc
        EXPECT_TRUE(Progress().isVisible());
        EXPECT_FALSE(batch.Next("b"));
        // FinishQuietly hides the window without a count line.
        batch.FinishQuietly();
    }
    EXPECT_FALSE(Progress().isVisible());
    EXPECT_EQ(clock.TickCount(), 1500u);
    // Showing the window again clears the flag.
    TBatch batch(&main, "Delete");
    // Next returns true again because the cancel from the earlier batch was cleared when the
    // window was shown.
    EXPECT_TRUE(batch.Next("c"));
}

TEST(Progress, SelectionChecks) {
    TScriptedUi ui;
    EXPECT_TRUE(NoneSelected(0));
    EXPECT_FALSE(NoneSelected(2));
    EXPECT_FALSE(RequireSingleSelection(0));
    EXPECT_FALSE(RequireSingleSelection(3));
    EXPECT_TRUE(RequireSingleSelection(1));
    // Only the three failing checks show a box, in call order; NoneSelected(2) and
    // RequireSingleSelection(1) show none.
    EXPECT_EQ(ui.Texts(), QStringList({"No files selected", "No file selected",
                                       "More than one file selected"}));
    for (const auto& b : ui.Boxes) {
        EXPECT_EQ(b.Kind, TMsgDlgType::mtError);
        EXPECT_EQ(b.Buttons, unsigned(mbOK));
    }
    EXPECT_EQ(SelectionCaption(1, "a.jpg"), QString("a.jpg"));
    // One file gives its name; any other count gives the number of files.
    EXPECT_EQ(SelectionCaption(12, "a.jpg"), QString("12 selected files"));
}

TEST(Progress, AnExceptionEndsTheLoopWithoutAMessageAndTheReportStillRuns) {
    TScriptedUi ui;
    TScopedClock clock;
    Fixture fx;
    QWidget main;
    ui.Answers = {TModalResult::mrAll};
    const int count = CopyBatch(&main, fx.sources, fx.dst.Path(), {}, [](int i) {
        if (i == 1) {
            // The throw comes inside Work, before the read and write, so f1 keeps its old contents
            // and the loop ends with a count of 1.
            throw std::bad_alloc(); // as a 2 GiB buffer would
        }
    });
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ReadFileBytes(fx.dst.Path("f0.jpg")), QByteArray("new0"));
    EXPECT_EQ(ReadFileBytes(fx.dst.Path("f1.jpg")), QByteArray("old1"));
    EXPECT_EQ(ReadFileBytes(fx.dst.Path("f2.jpg")), QByteArray("old2"));
    EXPECT_EQ(ui.Boxes.size(), 1u) << "only the overwrite question, no error box";
    EXPECT_EQ(Progress().Message(), QString("Files Copied: 1"));
    EXPECT_GE(clock.TickCount(), 1000u + 1000u); // the count line stayed for a second
    EXPECT_FALSE(Progress().isVisible());
    EXPECT_TRUE(main.isEnabled());
}
