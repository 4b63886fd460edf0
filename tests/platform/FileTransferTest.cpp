/*
 * Exercises the file transfer engine on real temporary folders: items are built from source paths
 * and a destination folder, planned for a mode, then run one by one through a TFileTransfer that
 * asks a hook object whether to continue and what to do with taken names. The plan records for
 * each item whether its target existed and any refusal, and Run is checked against that record
 * even when the disk later disagrees. RunOne follows a batch's call order: TransferItems,
 * PlanTransfer, the transfer's construction, CopyAhead, Run, then Flush. Results are read back
 * with lstat, readlink and raw listings, so links and special files are seen as themselves.
 */
#include "platform/FileTransfer.h"

#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Answers from a script and counts the steps inside folders; cancels at a chosen step.
class TScriptHooks : public TTransferHooks {
public:
    // Consumed front first, one per question; once empty every further question gets Skip.
    std::deque<TReplaceAnswer> Answers;
    // File names asked about, in order, so a test can check exactly which questions came or that
    // none did.
    QStringList Asked;
    int Steps = 0;
    int CancelAtStep = -1;
    // Steps is counted before the comparison, so CancelAtStep 1 cancels at the first call; with -1
    // it never cancels, since Steps counts up from 1.
    bool Continue() override { return ++Steps != CancelAtStep; }
    TReplaceAnswer AskReplace(const QString& target) override {
        Asked << QFileInfo(target).fileName();
        if (Answers.empty()) {
            return TReplaceAnswer::Skip;
        }
        const TReplaceAnswer a = Answers.front();
        Answers.pop_front();
        return a;
    }
};

// Includes hidden and system entries, so fifos, sockets and dangling links are listed too; sorting
// makes comparisons with literal lists independent of directory order.
QStringList Entries(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// Every entry below a folder as "path" (files with their bytes' size, links with their text).
QStringList Tree(const QString& folder, const QString& prefix = QString()) {
    // The prefix grows by each folder's name, so nested entries read as "sub/deep/f 1".
    QStringList out;
    for (const QString& name : Entries(folder)) {
        const QString path = folder + QLatin1Char('/') + name;
        const QFileInfo info(path);
        // Checked before isDir, which follows links; otherwise a link to a folder would be
        // descended, and "inner/up -> .." would recurse for ever.
        if (info.isSymLink()) {
            char link[4096] = {};
            // One byte is kept spare in the zeroed buffer, and the text is cut at n, so a failed
            // readlink (-1) yields empty text rather than a negative length.
            const ssize_t n =
                ::readlink(QFile::encodeName(path).constData(), link, sizeof(link) - 1);
            out << prefix + name + QStringLiteral(" -> ") + QString::fromUtf8(link, n > 0 ? n : 0);
        } else if (info.isDir()) {
            out << prefix + name + QLatin1Char('/');
            out << Tree(path, prefix + name + QLatin1Char('/'));
        } else {
            // Any non-folder, special files included, shows its size; a fifo reads as "fifo 0".
            out << prefix + name + QLatin1Char(' ') + QString::number(info.size());
        }
    }
    return out;
}

struct stat StatOf(const QString& path) {
    // lstat describes a link itself; on failure the struct stays zeroed, so a missing path has
    // mode 0.
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

void SetTimes(const QString& path, time_t atime, long ans, time_t mtime, long mns) {
    // Sets nanosecond access and write times on the entry itself, never on a link's target.
    const struct timespec t[2] = {{atime, ans}, {mtime, mns}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, AT_SYMLINK_NOFOLLOW),
              0);
}

// Runs one source into folder the way a batch does and returns Run's outcome; Flush's result is
// ignored, and planned, when given, receives the item as it stands after the run.
TTransferOutcome RunOne(TTransferMode mode, TScriptHooks& hooks, const QString& source,
                        const QString& folder, TTransferItem* planned = nullptr) {
    std::vector<TTransferItem> items = TransferItems({source}, folder);
    PlanTransfer(items, mode);
    TFileTransfer transfer(mode, hooks);
    transfer.CopyAhead(items); // as the batches do
    const TTransferOutcome outcome = transfer.Run(items[0]);
    transfer.Flush();
    if (planned) {
        *planned = items[0];
    }
    return outcome;
}

} // namespace

TEST(FileTransfer, CopyKeepsBytesModeAndTimesButNoSetIdBits) {
    TTestDir dir;
    const QString source = dir.Write("src/photo.jpg", PatternBytes(300000, 7));
    // 04741 sets the set-user-id bit on top of 0741.
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 04741), 0);
    SetTimes(source, 1000000000, 123456789, 1200000000, 987654321);
    QDir().mkpath(dir.Path("dst"));
    TScriptHooks hooks;
    EXPECT_EQ(RunOne(TTransferMode::Copy, hooks, source, dir.Path("dst")), TTransferOutcome::Done);
    const QString target = dir.Path("dst/photo.jpg");
    const struct stat st = StatOf(target); // before reading it moves the access time
    EXPECT_EQ(ReadFileBytes(target), PatternBytes(300000, 7));
    // The mask keeps the set-id bits, so 0741 shows the set-user-id bit dropped while the
    // permission bits survive.
    EXPECT_EQ(st.st_mode & 07777, 0741u);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_atim.tv_nsec, 123456789);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);
    // Only the target: no temporary or partial file is left beside it.
    EXPECT_EQ(Entries(dir.Path("dst")), QStringList{"photo.jpg"});
    // The source's own mode, set-user-id bit included, is untouched.
    EXPECT_EQ(StatOf(source).st_mode & 07777, 04741u);
}

TEST(FileTransfer, EmptyAndLargeFilesCopyWhole) {
    TTestDir dir;
    QDir().mkpath(dir.Path("dst"));
    // 3 << 20 is 3145728; adding 17 gives an odd size, no multiple of any power-of-two buffer,
    // beside the zero and one-byte edge cases.
    for (qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(3 << 20) + 17}) {
        SCOPED_TRACE(size);
        const QString source = dir.Write("f" + QString::number(size), PatternBytes(size, 3));
        TScriptHooks hooks;
        EXPECT_EQ(RunOne(TTransferMode::Copy, hooks, source, dir.Path("dst")),
                  TTransferOutcome::Done);
        EXPECT_EQ(ReadFileBytes(dir.Path("dst/f" + QString::number(size))), PatternBytes(size, 3));
    }
}

TEST(FileTransfer, TakenTargetFollowsTheAnswer) {
    // Each answer to the one question, the outcome it must give, and what the target holds
    // afterwards.
    struct Row {
        TReplaceAnswer Answer;
        TTransferOutcome Outcome;
        QByteArray After;
    } rows[] = {
        {TReplaceAnswer::Replace, TTransferOutcome::Done, "new"},
        {TReplaceAnswer::Skip, TTransferOutcome::Skipped, "old"},
        {TReplaceAnswer::Cancel, TTransferOutcome::Cancelled, "old"},
    };
    for (TTransferMode mode : {TTransferMode::Copy, TTransferMode::Move}) {
        for (const Row& row : rows) {
            // Answer times ten plus mode, e.g. 21 for the third answer in the second mode, names
            // the failing pair.
            SCOPED_TRACE(int(row.Answer) * 10 + int(mode));
            TTestDir dir;
            const QString source = dir.Write("a/x.jpg", "new");
            dir.Write("b/x.jpg", "old");
            TScriptHooks hooks;
            hooks.Answers = {row.Answer};
            EXPECT_EQ(RunOne(mode, hooks, source, dir.Path("b")), row.Outcome);
            // Exactly one question, about the clashing name.
            EXPECT_EQ(hooks.Asked, QStringList{"x.jpg"});
            EXPECT_EQ(ReadFileBytes(dir.Path("b/x.jpg")), row.After);
            // No temporary file is left in b whatever the answer.
            EXPECT_EQ(Entries(dir.Path("b")), QStringList{"x.jpg"});
            // The source goes only when a move actually replaced the target; a skipped or
            // cancelled move leaves it.
            const bool sourceGone = mode == TTransferMode::Move && row.After == "new";
            EXPECT_EQ(QFileInfo::exists(source), !sourceGone);
        }
    }
}

TEST(FileTransfer, DanglingLinkCountsAsTaken) {
    TTestDir dir;
    const QString source = dir.Write("a/x.jpg", "new");
    QDir().mkpath(dir.Path("b"));
    // A link to a missing target: it exists to lstat though not to stat.
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(dir.Path("b/x.jpg")).constData()), 0);
    TScriptHooks hooks;
    // No answers are scripted, so the hook's Skip is what ends the item.
    EXPECT_EQ(RunOne(TTransferMode::Copy, hooks, source, dir.Path("b")), TTransferOutcome::Skipped);
    EXPECT_EQ(hooks.Asked, QStringList{"x.jpg"});
    // The link is still a link: the copy did not write through it.
    EXPECT_TRUE(QFileInfo(dir.Path("b/x.jpg")).isSymLink());
}

TEST(FileTransfer, NameThatAppearsDuringTheBatchIsNeverReplaced) {
    TTestDir dir;
    const QString source = dir.Write("a/x.jpg", "new");
    QDir().mkpath(dir.Path("b"));
    std::vector<TTransferItem> items = TransferItems({source}, dir.Path("b"));
    // Planned while b/x.jpg is absent, so TargetExisted is false for it.
    PlanTransfer(items, TTransferMode::Copy);
    dir.Write("b/x.jpg", "someone else's");
    // The same planned items are reused for both modes; the second run meets the same unexpected
    // file.
    for (TTransferMode mode : {TTransferMode::Copy, TTransferMode::Move}) {
        TScriptHooks hooks;
        TFileTransfer transfer(mode, hooks);
        transfer.CopyAhead(items);
        // Since the plan said the name was free, Run refuses with EEXIST instead of asking, and
        // neither the intruder nor the source is touched.
        EXPECT_EQ(transfer.Run(items[0]), TTransferOutcome::Failed);
        EXPECT_EQ(transfer.Error(), EEXIST);
        EXPECT_TRUE(hooks.Asked.isEmpty());
        EXPECT_EQ(ReadFileBytes(dir.Path("b/x.jpg")), "someone else's");
        EXPECT_EQ(ReadFileBytes(source), "new");
    }
}

// Files are copied ahead of their turn on other threads; whenever that copy is made, what the
// batch puts in place is the source as it is at the file's turn, and only what the batch reached.
TEST(FileTransfer, CopiesMadeAheadFollowTheSourceAndOnlyReachedOnesTakeAName) {
    TTestDir dir;
    QStringList sources;
    for (int i = 0; i < 40; ++i) {
        // Sizes 20000 + i filled with byte i make every file's content distinct.
        sources << dir.Write(QStringLiteral("src/%1.jpg").arg(i, 2, 10, QLatin1Char('0')),
                             PatternBytes(20000 + i, uint8_t(i)));
    }
    QDir().mkpath(dir.Path("dst"));
    // Forty items give CopyAhead enough work to be mid-way when the first Run comes.
    std::vector<TTransferItem> items = TransferItems(sources, dir.Path("dst"));
    PlanTransfer(items, TTransferMode::Copy);
    TScriptHooks hooks;
    {
        TFileTransfer transfer(TTransferMode::Copy, hooks);
        transfer.CopyAhead(items);
        EXPECT_EQ(transfer.Run(items[0]), TTransferOutcome::Done);
        // Rewritten in place after its copy may have been made: same size and write time, so
        // only the change time tells.
        const struct stat before = StatOf(sources[1]);
        dir.Write("src/01.jpg", PatternBytes(20001, 99));
        SetTimes(sources[1], before.st_atim.tv_sec, before.st_atim.tv_nsec, before.st_mtim.tv_sec,
                 before.st_mtim.tv_nsec);
        // The copy must come from the rewritten bytes, pattern 99 (checked below), not from a copy
        // made earlier.
        EXPECT_EQ(transfer.Run(items[1]), TTransferOutcome::Done);
        // Passed over by the batch (skipped or refused there), then the next one.
        EXPECT_EQ(transfer.Run(items[3]), TTransferOutcome::Done);
        EXPECT_TRUE(transfer.Flush());
        // Cancelled here: the copies made ahead of the rest are gone with the transfer.
    }
    // Item 2, passed over, and items 4 to 39, never reached, leave no names in dst.
    EXPECT_EQ(Entries(dir.Path("dst")), (QStringList{"00.jpg", "01.jpg", "03.jpg"}));
    EXPECT_EQ(ReadFileBytes(dir.Path("dst/00.jpg")), PatternBytes(20000, 0));
    EXPECT_EQ(ReadFileBytes(dir.Path("dst/01.jpg")), PatternBytes(20001, 99));
    EXPECT_EQ(ReadFileBytes(dir.Path("dst/03.jpg")), PatternBytes(20003, 3));
}

// A plan with many items in one folder reads the folder's names once; it must say what looking
// each item up says.
TEST(FileTransfer, PlanOfManyItemsInOneFolderMatchesLookingEachUp) {
    TTestDir dir;
    QStringList sources;
    for (int i = 0; i < 40; ++i) {
        // Forty items in one folder, f00 to f39, all planned into src/album.
        sources << dir.Write(QStringLiteral("src/f%1.jpg").arg(i, 2, 10, QLatin1Char('0')), "x");
    }
    // f03 is taken by a file, f07 by a folder and f05 by a dangling link below.
    dir.Write("src/album/f03.jpg", "taken");
    ASSERT_TRUE(QDir().mkpath(dir.Path("src/album/f07.jpg")));
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(dir.Path("src/album/f05.jpg")).constData()),
              0);
    // to-album resolves to the destination folder itself; to-file resolves to a file.
    ASSERT_EQ(::symlink("album", QFile::encodeName(dir.Path("src/to-album")).constData()), 0);
    ASSERT_EQ(::symlink("f00.jpg", QFile::encodeName(dir.Path("src/to-file")).constData()), 0);
    // album goes into itself, to-album leads there too, and gone.jpg does not exist, so its target
    // is free.
    sources << dir.Path("src/album") << dir.Path("src/to-album") << dir.Path("src/to-file")
            << dir.Path("src/gone.jpg");
    std::vector<TTransferItem> items = TransferItems(sources, dir.Path("src/album"));
    PlanTransfer(items, TTransferMode::Copy);
    QStringList taken, refused;
    for (const TTransferItem& item : items) {
        struct stat st {};
        // TargetExisted must match lstat, so a dangling link or a folder counts as taken just as a
        // file does.
        EXPECT_EQ(item.TargetExisted, ::lstat(QFile::encodeName(item.Target).constData(), &st) == 0)
            << item.Target.toStdString();
        if (item.TargetExisted) {
            taken << QFileInfo(item.Target).fileName();
        }
        if (item.Refusal == TTransferRefusal::IntoItself) {
            refused << QFileInfo(item.Source).fileName();
        }
    }
    // Taken names appear in item order, and only these three.
    EXPECT_EQ(taken, (QStringList{"f03.jpg", "f05.jpg", "f07.jpg"}));
    // A copy follows to-album to the folder it names, so both are refused as going into
    // themselves; to-file and gone.jpg are not.
    EXPECT_EQ(refused, (QStringList{"album", "to-album"}));
    // A move takes the link alone, which may go into the folder it leads to.
    for (const TTransferMode mode : {TTransferMode::Move, TTransferMode::MoveOrCopy}) {
        std::vector<TTransferItem> moved = TransferItems(sources, dir.Path("src/album"));
        PlanTransfer(moved, mode);
        QStringList refusedMoves;
        for (const TTransferItem& item : moved) {
            if (item.Refusal == TTransferRefusal::IntoItself) {
                refusedMoves << QFileInfo(item.Source).fileName();
            }
        }
        // Only the real folder is still refused; the link to it may move into it.
        EXPECT_EQ(refusedMoves, QStringList{"album"});
    }
}

TEST(FileTransfer, FolderIntoItselfIsRefusedAndSameFileFails) {
    TTestDir dir;
    const QString a = dir.Write("one/x.jpg", "1");
    const QString linked = dir.Path("dst/linked.jpg");
    ASSERT_TRUE(QDir().mkpath(dir.Path("dst")));
    // A second name for the same file, so source and target differ as paths but not as files.
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(linked).constData()), 0);
    dir.Write("tree/sub/deep/f", "f");
    std::vector<TTransferItem> items;
    // Items are built directly, without TransferItems, so a target can be any path, here deep
    // inside the source.
    items.push_back({dir.Path("tree"), dir.Path("tree/sub/deep/tree")});
    items.push_back({dir.Path("tree"), dir.Path("tree/tree")});
    // A sibling subfolder elsewhere is not inside itself and its target is free.
    items.push_back({dir.Path("tree/sub"), dir.Path("dst/sub")});
    items.push_back({a, dir.Path("one/x.jpg")}); // its own folder
    items.push_back({a, linked});                // a hard link of itself
    PlanTransfer(items, TTransferMode::Copy);
    EXPECT_EQ(items[0].Refusal, TTransferRefusal::IntoItself);
    EXPECT_EQ(items[1].Refusal, TTransferRefusal::IntoItself);
    EXPECT_EQ(items[2].Refusal, TTransferRefusal::None);
    EXPECT_FALSE(items[2].TargetExisted);
    // The hard link exists, so the plan marks the target as taken; item 3 is not checked by the
    // plan here.
    EXPECT_TRUE(items[4].TargetExisted);
    // Refused items, and a file onto itself, do nothing whatever the mode or the answer.
    for (TTransferMode mode :
         {TTransferMode::Copy, TTransferMode::Move, TTransferMode::MoveOrCopy}) {
        TScriptHooks hooks;
        // Two Replace answers are offered; none may be used, since none of these items may ask.
        hooks.Answers = {TReplaceAnswer::Replace, TReplaceAnswer::Replace};
        TFileTransfer transfer(mode, hooks);
        // Item 2, the allowed one, is left out; each other item is run as planned and again with
        // Replace already agreed.
        for (size_t i : {size_t(0), size_t(1), size_t(3), size_t(4)}) {
            EXPECT_EQ(transfer.Run(items[i]), TTransferOutcome::Failed) << i;
            TTransferItem agreed = items[i];
            agreed.Replace = true;
            EXPECT_EQ(transfer.Run(agreed), TTransferOutcome::Failed) << i;
        }
        EXPECT_TRUE(hooks.Asked.isEmpty());
    }
    EXPECT_EQ(ReadFileBytes(a), "1");
    EXPECT_EQ(ReadFileBytes(linked), "1");
    // The tree is untouched: no copy of it landed inside it.
    EXPECT_EQ(Tree(dir.Path("tree")), (QStringList{"sub/", "sub/deep/", "sub/deep/f 1"}));
}

TEST(FileTransfer, FolderCopyKeepsLinksAsLinksAndModesAndTimes) {
    TTestDir dir;
    dir.Write("src/album/a.jpg", PatternBytes(1000, 1));
    dir.Write("src/album/inner/b.jpg", PatternBytes(2000, 2));
    // A relative link to a file in the folder, then an absolute dangling link; both must be kept
    // as link text.
    ASSERT_EQ(::symlink("a.jpg", QFile::encodeName(dir.Path("src/album/to-a")).constData()), 0);
    ASSERT_EQ(::symlink("/nowhere", QFile::encodeName(dir.Path("src/album/dangling")).constData()),
              0);
    // A link to its own folder would recurse for ever if followed.
    ASSERT_EQ(::symlink("..", QFile::encodeName(dir.Path("src/album/inner/up")).constData()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.Path("src/album/inner")).constData(), 0750), 0);
    // The folder's own times and mode must survive; its write time is only right if set after its
    // entries are written, since adding entries changes it.
    SetTimes(dir.Path("src/album/inner"), 1100000000, 5, 1300000000, 7);
    QDir().mkpath(dir.Path("dst"));
    TScriptHooks hooks;
    EXPECT_EQ(RunOne(TTransferMode::Copy, hooks, dir.Path("src/album"), dir.Path("dst")),
              TTransferOutcome::Done);
    // Same shape and sizes as the source, with link text kept verbatim.
    EXPECT_EQ(Tree(dir.Path("dst/album")), Tree(dir.Path("src/album")));
    EXPECT_EQ(Tree(dir.Path("dst/album")),
              (QStringList{"a.jpg 1000", "dangling -> /nowhere", "inner/", "inner/b.jpg 2000",
                           "inner/up -> ..", "to-a -> a.jpg"}));
    const struct stat inner = StatOf(dir.Path("dst/album/inner"));
    EXPECT_EQ(inner.st_mode & 07777, 0750u);
    EXPECT_EQ(inner.st_mtim.tv_sec, 1300000000);
    EXPECT_EQ(inner.st_mtim.tv_nsec, 7);
    // to-a stays a link rather than a copy of a.jpg.
    EXPECT_TRUE(QFileInfo(dir.Path("dst/album/to-a")).isSymLink());
}

TEST(FileTransfer, FolderOntoFolderMergesFileByFile) {
    for (TTransferMode mode : {TTransferMode::Copy, TTransferMode::Move}) {
        SCOPED_TRACE(int(mode));
        TTestDir dir;
        dir.Write("src/album/a.jpg", "new a");
        dir.Write("src/album/b.jpg", "new b");
        dir.Write("src/album/sub/c.jpg", "new c");
        dir.Write("dst/album/a.jpg", "old a");
        dir.Write("dst/album/b.jpg", "old b");
        dir.Write("dst/album/sub/d.jpg", "old d");
        TScriptHooks hooks;
        // Replace for a.jpg, then Skip for b.jpg.
        hooks.Answers = {TReplaceAnswer::Replace, TReplaceAnswer::Skip};
        EXPECT_EQ(RunOne(mode, hooks, dir.Path("src/album"), dir.Path("dst")),
                  TTransferOutcome::Done);
        // Only clashing files are asked about; c.jpg and d.jpg meet no name, and sub merges into
        // the existing sub.
        EXPECT_EQ(hooks.Asked, (QStringList{"a.jpg", "b.jpg"}));
        EXPECT_EQ(ReadFileBytes(dir.Path("dst/album/a.jpg")), "new a");
        EXPECT_EQ(ReadFileBytes(dir.Path("dst/album/b.jpg")), "old b");
        EXPECT_EQ(ReadFileBytes(dir.Path("dst/album/sub/c.jpg")), "new c");
        EXPECT_EQ(ReadFileBytes(dir.Path("dst/album/sub/d.jpg")), "old d");
        if (mode == TTransferMode::Move) {
            // What the user chose to leave keeps its folder; the rest moved.
            EXPECT_EQ(Tree(dir.Path("src/album")), QStringList{"b.jpg 5"});
        } else {
            // A copy keeps all four source entries: a.jpg, b.jpg, sub/ and sub/c.jpg.
            EXPECT_EQ(Tree(dir.Path("src/album")).size(), 4);
        }
    }
}

TEST(FileTransfer, CancelInsideAFolderRemovesWhatItsCopyMade) {
    // Cancelling at the first, second or fourth step inside the folder.
    for (int step : {1, 2, 4}) {
        SCOPED_TRACE(step);
        TTestDir dir;
        dir.Write("src/album/a.jpg", "a");
        dir.Write("src/album/b/c.jpg", "c");
        dir.Write("src/album/d.jpg", "d");
        // A file the copy did not make, which must survive the clean-up.
        dir.Write("dst/other", "stays");
        const QStringList before = Tree(dir.Path("src"));
        TScriptHooks hooks;
        hooks.CancelAtStep = step;
        EXPECT_EQ(RunOne(TTransferMode::Copy, hooks, dir.Path("src/album"), dir.Path("dst")),
                  TTransferOutcome::Cancelled);
        // Whatever was made before the cancel, the album folder included, is gone; only the
        // earlier file stays.
        EXPECT_EQ(Entries(dir.Path("dst")), QStringList{"other"});
        // The source is compared whole, so cancelling a copy never touches it.
        EXPECT_EQ(Tree(dir.Path("src")), before);
    }
}

TEST(FileTransfer, SourceGoneIsAFailure) {
    TTestDir dir;
    QDir().mkpath(dir.Path("dst"));
    for (TTransferMode mode :
         {TTransferMode::Copy, TTransferMode::Move, TTransferMode::MoveOrCopy}) {
        TScriptHooks hooks;
        TFileTransfer transfer(mode, hooks);
        // Built directly without planning; the missing source alone makes every mode fail with
        // ENOENT.
        EXPECT_EQ(transfer.Run({dir.Path("gone.jpg"), dir.Path("dst/gone.jpg")}),
                  TTransferOutcome::Failed);
        EXPECT_EQ(transfer.Error(), ENOENT);
    }
    // No mode leaves anything in dst for a missing source.
    EXPECT_TRUE(Entries(dir.Path("dst")).isEmpty());
}

TEST(FileTransfer, LongestNameCopiesAndMoves) {
    TTestDir dir;
    // 251 letters plus ".jpg" make 255 bytes, the longest single name most Linux file systems
    // accept.
    const QString name = QString(251, QLatin1Char('n')) + QStringLiteral(".jpg");
    ASSERT_EQ(QFile::encodeName(name).size(), 255);
    const QString source = dir.Write("a/" + name, "x");
    QDir().mkpath(dir.Path("b"));
    QDir().mkpath(dir.Path("c"));
    TScriptHooks hooks;
    EXPECT_EQ(RunOne(TTransferMode::Copy, hooks, source, dir.Path("b")), TTransferOutcome::Done);
    // The same source is first copied to b, then moved to c.
    EXPECT_EQ(RunOne(TTransferMode::Move, hooks, source, dir.Path("c")), TTransferOutcome::Done);
    EXPECT_EQ(Entries(dir.Path("b")), QStringList{name});
    EXPECT_EQ(Entries(dir.Path("c")), QStringList{name});
    // The move took the only file in a.
    EXPECT_TRUE(Entries(dir.Path("a")).isEmpty());
}

TEST(FileTransfer, SourcesAreMadeCanonicalAndDotNamesRefused) {
    TTestDir dir;
    dir.Write("pics/other/photo.jpg", "pixels");
    dir.Write("pics/top.jpg", "top");
    QDir().mkpath(dir.Path("dest"));
    ASSERT_EQ(::symlink(QFile::encodeName(dir.Path("pics/other")).constData(),
                        QFile::encodeName(dir.Path("via")).constData()),
              0);
    const QString pics = dir.Path("pics");
    const struct {
        QString Path;
        bool Named;
        QString Canonical;
    } rows[] = {
        {pics + "/other/..", false, pics + "/other/.."},
        {pics + "/other/.", false, pics + "/other/."},
        {pics + "/other/../", false, pics + "/other/../"},
        {pics + "/other/./", false, pics + "/other/./"},
        {"/", false, "/"},
        // Relative to no folder in particular: refused, whatever the current folder holds.
        {"pics/other/photo.jpg", false, "pics/other/photo.jpg"},
        {"photo.jpg", false, "photo.jpg"},
        {"other/../top.jpg", false, "other/../top.jpg"},
        {pics + "/other/photo.jpg", true, pics + "/other/photo.jpg"},
        {pics + "/other/", true, pics + "/other"},
        {pics + "/other/../top.jpg", true, pics + "/top.jpg"},
        {pics + "//./other/photo.jpg", true, pics + "/other/photo.jpg"},
        // ".." after a link goes where the kernel takes it: above the link's target.
        {dir.Path("via/../top.jpg"), true, pics + "/top.jpg"},
    };
    for (const auto& row : rows) {
        QString canonical;
        EXPECT_EQ(CanonicalSource(row.Path, canonical), row.Named) << row.Path.toStdString();
        EXPECT_EQ(canonical, row.Canonical) << row.Path.toStdString();
    }

    // A copy or a move of such a source writes nothing anywhere, and the sources stay.
    const QStringList before = Tree(dir.Path());
    for (const TTransferMode mode :
         {TTransferMode::Copy, TTransferMode::Move, TTransferMode::MoveOrCopy}) {
        for (const QString& source : {pics + "/other/..", pics + "/other/."}) {
            std::vector<TTransferItem> items = TransferItems({source}, dir.Path("dest"));
            PlanTransfer(items, mode);
            ASSERT_EQ(items.size(), 1u);
            // Refused in the plan for every mode, not only in Run.
            EXPECT_EQ(items[0].Refusal, TTransferRefusal::NotAName) << source.toStdString();
            TScriptHooks hooks;
            TFileTransfer transfer(mode, hooks);
            transfer.CopyAhead(items);
            EXPECT_EQ(transfer.Run(items[0]), TTransferOutcome::Failed) << source.toStdString();
            EXPECT_TRUE(transfer.Flush());
            // The whole test folder, dest included, is compared, so nothing was written anywhere.
            EXPECT_EQ(Tree(dir.Path()), before) << source.toStdString();
        }
    }
    std::vector<TTransferItem> relative = TransferItems({"other/photo.jpg"}, dir.Path("dest"));
    PlanTransfer(relative, TTransferMode::Copy);
    // A relative source is refused as NotAbsolute, not resolved against the current folder.
    EXPECT_EQ(relative[0].Refusal, TTransferRefusal::NotAbsolute);
    // Made canonical, a folder reached through ".." is still caught going into itself.
    std::vector<TTransferItem> items =
        TransferItems({pics + "/other/../other"}, pics + "/other/inside");
    PlanTransfer(items, TTransferMode::Copy);
    // The source is stored in its canonical form, which is what lets the into-itself check see it.
    EXPECT_EQ(items[0].Source, pics + "/other");
    EXPECT_EQ(items[0].Refusal, TTransferRefusal::IntoItself);
}

// /dev/shm is another file system than the test folder on this platform's usual setups.
class AcrossFileSystems : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips when /dev/shm is missing, a stat fails, or both live on the same device.
        struct stat a {
        }, b{};
        if (::stat("/dev/shm", &b) != 0 ||
            ::stat(QFile::encodeName(dir.Path()).constData(), &a) != 0 || a.st_dev == b.st_dev) {
            GTEST_SKIP() << "no second file system at /dev/shm";
        }
        ASSERT_TRUE(shm.isValid());
    }
    TTestDir dir;
    // Created under /dev/shm, with XXXXXX filled in by QTemporaryDir and the folder removed with
    // it.
    QTemporaryDir shm{QStringLiteral("/dev/shm/tavenor-test-XXXXXX")};
};

TEST_F(AcrossFileSystems, MoveFailsAndMoveOrCopyRemovesTheSourceAfterTheCopy) {
    const QString file = dir.Write("a/x.jpg", PatternBytes(5000, 9));
    dir.Write("a/album/one.jpg", "1");
    dir.Write("a/album/sub/two.jpg", "2");
    ASSERT_EQ(::symlink("one.jpg", QFile::encodeName(dir.Path("a/album/link")).constData()), 0);
    TScriptHooks hooks;
    TTransferItem planned;
    // A plain move across file systems fails, leaving the source whole and nothing in shm.
    EXPECT_EQ(RunOne(TTransferMode::Move, hooks, file, shm.path(), &planned),
              TTransferOutcome::Failed);
    EXPECT_EQ(ReadFileBytes(file), PatternBytes(5000, 9));
    EXPECT_TRUE(Entries(shm.path()).isEmpty());
    {
        std::vector<TTransferItem> items = TransferItems({file}, shm.path());
        PlanTransfer(items, TTransferMode::Move);
        TFileTransfer transfer(TTransferMode::Move, hooks);
        EXPECT_EQ(transfer.Run(items[0]), TTransferOutcome::Failed);
        // The error kept is EXDEV, the kernel's answer to a rename across file systems.
        EXPECT_EQ(transfer.Error(), EXDEV);
    }
    // MoveOrCopy copies the file, then removes its source.
    EXPECT_EQ(RunOne(TTransferMode::MoveOrCopy, hooks, file, shm.path()), TTransferOutcome::Done);
    EXPECT_EQ(RunOne(TTransferMode::MoveOrCopy, hooks, dir.Path("a/album"), shm.path()),
              TTransferOutcome::Done);
    // Both the file and the whole album left a.
    EXPECT_TRUE(Entries(dir.Path("a")).isEmpty());
    EXPECT_EQ(ReadFileBytes(shm.path() + "/x.jpg"), PatternBytes(5000, 9));
    // The link arrives as a link with its text, and the nested folder is recreated.
    EXPECT_EQ(Tree(shm.path() + "/album"),
              (QStringList{"link -> one.jpg", "one.jpg 1", "sub/", "sub/two.jpg 1"}));
}

TEST_F(AcrossFileSystems, CancelledMoveOrCopyKeepsTheSourceWhole) {
    dir.Write("a/album/one.jpg", "1");
    dir.Write("a/album/two.jpg", "2");
    const QStringList before = Tree(dir.Path("a"));
    TScriptHooks hooks;
    // The second step is cancelled, after some of the folder may have been copied.
    hooks.CancelAtStep = 2;
    EXPECT_EQ(RunOne(TTransferMode::MoveOrCopy, hooks, dir.Path("a/album"), shm.path()),
              TTransferOutcome::Cancelled);
    // Cancelling a move done as a copy keeps every source entry, and leaves nothing in shm.
    EXPECT_EQ(Tree(dir.Path("a")), before);
    EXPECT_TRUE(Entries(shm.path()).isEmpty());
}

TEST_F(AcrossFileSystems, WhatCannotBeCopiedIsNamedAndStaysWithItsFolder) {
    dir.Write("a/album/one.jpg", "1");
    dir.Write("a/album/sub/two.jpg", "2");
    const QString fifo = dir.Path("a/album/pipe");
    // A fifo, then a socket bound to a path, then a character device: none of them is a regular
    // file to copy.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socketPath = dir.Path("a/album/sub/socket");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray raw = QFile::encodeName(socketPath);
    ASSERT_LT(size_t(raw.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, raw.constData(), size_t(raw.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    QStringList left{fifo, socketPath};
    const QString device = dir.Path("a/album/zero");
    // mknod usually needs privileges, so the device is expected only when it could be made.
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 5)) == 0) {
        left.append(device);
    }
    std::vector<TTransferItem> items = TransferItems({dir.Path("a/album")}, shm.path());
    PlanTransfer(items, TTransferMode::MoveOrCopy);
    TScriptHooks hooks;
    TFileTransfer transfer(TTransferMode::MoveOrCopy, hooks);
    // The item fails, yet removing what did move did not fail.
    EXPECT_EQ(transfer.Run(items[0]), TTransferOutcome::Failed);
    EXPECT_FALSE(transfer.RemovalFailed());
    // The left-behind list names exactly the entries that could not go, in this order.
    EXPECT_EQ(transfer.LeftBehind(), left);
    // The files went; the folder stays with what could not go.
    EXPECT_EQ(Tree(shm.path() + "/album"), (QStringList{"one.jpg 1", "sub/", "sub/two.jpg 1"}));
    EXPECT_FALSE(QFileInfo::exists(dir.Path("a/album/one.jpg")));
    for (const QString& path : left) {
        // Each is still present as itself and is no regular file.
        EXPECT_TRUE(QFileInfo(path).exists() || QFileInfo(path).isSymLink()) << path.toStdString();
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
    }
    // Alone, or in a folder of nothing else, such an entry leaves nothing in the destination.
    const QString only = dir.Path("b/only");
    QDir().mkpath(only + "/sub");
    ASSERT_EQ(::mkfifo(QFile::encodeName(only + "/sub/fifo").constData(), 0600), 0);
    for (const QString& source : {fifo, only}) {
        std::vector<TTransferItem> alone = TransferItems({source}, shm.path() + "/alone");
        QDir().mkpath(shm.path() + "/alone");
        PlanTransfer(alone, TTransferMode::MoveOrCopy);
        TFileTransfer move(TTransferMode::MoveOrCopy, hooks);
        EXPECT_EQ(move.Run(alone[0]), TTransferOutcome::Failed);
        // A lone fifo is reported by its type and leaves no list; a folder holding one reports 0
        // and lists the nested fifo.
        EXPECT_EQ(move.SpecialSource(), source == fifo ? S_IFIFO : 0u);
        EXPECT_EQ(move.LeftBehind(),
                  source == fifo ? QStringList{} : QStringList{only + "/sub/fifo"});
        // Not even the empty folders for "only" and "sub" remain in the destination.
        EXPECT_TRUE(Entries(shm.path() + "/alone").isEmpty()) << source.toStdString();
    }
    // The source folder keeps its subfolder and fifo.
    EXPECT_EQ(Tree(only), (QStringList{"sub/", "sub/fifo 0"}));
    // A copy leaves nothing behind: its source stays whole anyway.
    TFileTransfer copy(TTransferMode::Copy, hooks);
    std::vector<TTransferItem> again = TransferItems({dir.Path("a/album")}, shm.path() + "/c");
    QDir().mkpath(shm.path() + "/c");
    PlanTransfer(again, TTransferMode::Copy);
    // Copying the album with its fifo, socket and possible device still counts as done.
    EXPECT_EQ(copy.Run(again[0]), TTransferOutcome::Done);
    EXPECT_TRUE(copy.LeftBehind().isEmpty());
}
