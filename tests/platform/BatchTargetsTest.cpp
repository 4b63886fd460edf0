/*
 * Checks how a batch decides what may happen to each target. TBatchTargets holds the sources and
 * the files the batch wrote, and classifies a path as Free, Existing or Refused, matching files by
 * identity, so hard links, symbolic links and ./ forms of one file count as the same. TBatch
 * builds on it: each entry calls Next, ClaimTarget asks the user or applies an earlier All, and
 * TargetWritten records the write so that no later entry may overwrite it.
 */
#include "platform/BatchTargets.h"
#include "platform/FileIo.h"
#include "platform/Progress.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QDir>
#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Makes a hard link named to for the file from, returning true when link() succeeds.
bool Link(const QString& from, const QString& to) {
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Makes a symbolic link named name that points at target, returning true when symlink() succeeds.
bool SymLink(const QString& target, const QString& name) {
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) ==
           0;
}

} // namespace

TEST(BatchTargets, WhatMayHappenToEachTarget) {
    TTestDir dir;
    const QString source = dir.Write("src/a.png", "source");
    // Both links name the source itself, so writing to either would overwrite the file being read.
    ASSERT_TRUE(Link(source, dir.Path("src-link.png")));
    ASSERT_TRUE(SymLink(source, dir.Path("src-sym.png")));
    dir.Write("old.tvx", "old");
    QDir().mkpath(dir.Path("folder.tvx"));
    dir.Write("locked.tvx", "old");
    // An existing file its owner may only read is Refused rather than Existing.
    QFile::setPermissions(dir.Path("locked.tvx"), QFileDevice::ReadOwner);

    TBatchTargets targets;
    targets.AddSource(source);
    targets.AddSource(dir.Path("missing.png")); // a source that is gone counts for nothing
    const struct {
        const char* name;
        TTargetState state;
    } before[] = {
        {"new.tvx", TTargetState::Free},
        {"old.tvx", TTargetState::Existing},
        {"src/a.png", TTargetState::Refused},
        {"src-link.png", TTargetState::Refused}, // the source under another name
        {"src-sym.png", TTargetState::Refused},
        {"folder.tvx", TTargetState::Refused},
        {"locked.tvx", TTargetState::Refused},
        {"missing.png", TTargetState::Free},
    };
    for (const auto& c : before) {
        EXPECT_EQ(targets.Check(dir.Path(c.name)), c.state) << c.name;
    }

    // Once written by the batch, a target is refused to every later entry, under any name.
    dir.Write("new.tvx", "written");
    // Marking covers the file under any later name: the hard link made afterwards is refused too,
    // and never-made.tvx, which exists nowhere, is refused by its name alone.
    targets.MarkWritten(dir.Path("new.tvx"));
    ASSERT_TRUE(Link(dir.Path("new.tvx"), dir.Path("new-link.tvx")));
    targets.MarkWritten(dir.Path("never-made.tvx"));
    EXPECT_EQ(targets.Check(dir.Path("new.tvx")), TTargetState::Refused);
    EXPECT_EQ(targets.Check(dir.Path("./new.tvx")), TTargetState::Refused);
    EXPECT_EQ(targets.Check(dir.Path("new-link.tvx")), TTargetState::Refused);
    EXPECT_EQ(targets.Check(dir.Path("never-made.tvx")), TTargetState::Refused);
    // A file that was there before the batch stays Existing; only a batch write turns a path into
    // Refused.
    EXPECT_EQ(targets.Check(dir.Path("old.tvx")), TTargetState::Existing);
    EXPECT_TRUE(targets.WrittenByBatch(dir.Path("new.tvx")));
    EXPECT_FALSE(targets.WrittenByBatch(dir.Path("old.tvx")));
}

// All, answered at the first prompt, covers every later file that existed before the batch, so
// y.jpg is replaced without a second question. It does not cover x.jpg once the batch itself has
// written it, so the fourth entry is Refused, and only one prompt text is recorded.
TEST(BatchTargets, AllCoversOnlyFilesThatWereThereBeforeTheBatch) {
    TScriptedUi ui;
    TScopedClock clock;
    TTestDir dir;
    dir.Write("x.jpg", "old x");
    dir.Write("y.jpg", "old y");
    QWidget main;
    // Four entries; the first and the fourth map to x.jpg, the third to y.jpg.
    const QStringList plan = {dir.Path("x.jpg"), dir.Path("z.jpg"), dir.Path("y.jpg"),
                              dir.Path("x.jpg")};
    ui.Answers = {TModalResult::mrAll};
    std::vector<TTargetClaim> claims;
    {
        TBatch batch(&main, "Copy");
        for (const QString& target : plan) {
            ASSERT_TRUE(batch.Next(target));
            const TTargetClaim claim = batch.ClaimTarget(target);
            claims.push_back(claim);
            if (claim == TTargetClaim::Write || claim == TTargetClaim::Replace) {
                // The replace flag follows the claim, so a Write claim would fail rather than
                // overwrite a file that appeared meanwhile.
                ASSERT_TRUE(WriteFileSafely(target, "new", 3, claim == TTargetClaim::Replace));
                // Recording the write is what makes the fourth entry's x.jpg count as written by
                // the batch, not as a file covered by the earlier All.
                batch.TargetWritten(target);
            }
        }
        batch.FinishQuietly();
    }
    EXPECT_EQ(claims, (std::vector<TTargetClaim>{TTargetClaim::Replace, TTargetClaim::Write,
                                                 TTargetClaim::Replace, TTargetClaim::Refused}));
    EXPECT_EQ(ui.Texts(), QStringList{dir.Path("x.jpg") + " already exists. Overwrite it?"});
    EXPECT_EQ(ReadFileBytes(dir.Path("y.jpg")), QByteArray("new"));

    // No and Cancel answer as before; Cancel ends the batch.
    ui.Boxes.clear();
    // Answers are used in order, one per prompt: No skips x.jpg, then Cancel on y.jpg ends the
    // batch.
    ui.Answers = {TModalResult::mrNo, TModalResult::mrCancel};
    TBatch batch(&main, "Copy");
    EXPECT_EQ(batch.ClaimTarget(dir.Path("x.jpg")), TTargetClaim::Skip);
    EXPECT_EQ(batch.ClaimTarget(dir.Path("y.jpg")), TTargetClaim::Cancel);
    EXPECT_TRUE(batch.Cancelled());
}
