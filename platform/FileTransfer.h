#pragma once
// Copying and moving files and folders: the one routine behind the file commands' copy, move and
// clone and the folder tree's paste and drops. No widgets here; TransferBatch.h runs it inside the
// progress window.
//
// A copied file goes into an unnamed file in the target folder (shared extents where the file
// system has them, else an in-kernel copy, else read and write), gets the source's permission
// bits (never set-user-ID or set-group-ID) and its access and write times, and takes its name only
// when complete. A new name is never replaced by a file that appears meanwhile; a replaced target
// goes through TSafeFileWriter's flush and rename. Inside a copied folder, symbolic links are
// copied as links and never followed. A move on one file system is a rename; a folder onto an
// existing folder is merged file by file. New files are not flushed one by one: the batch ends
// with Flush, one flush per target file system.
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <sys/types.h>
#include <utility>
#include <vector>

enum class TTransferMode {
    Copy,
    // A rename on one file system; across file systems the item fails with EXDEV.
    Move,
    // A rename on one file system; across file systems the item is copied whole, flushed, and only
    // then is its source removed.
    MoveOrCopy,
};

enum class TReplaceAnswer { Replace, Skip, Cancel };

// What the transfer asks of its caller while it works.
class TTransferHooks {
public:
    virtual ~TTransferHooks() = default;
    // Before each file or folder inside a folder item; false cancels there.
    virtual bool Continue() { return true; }
    // The name `target` is taken (a dangling link counts): replace it, leave it, or stop.
    virtual TReplaceAnswer AskReplace(const QString& target) = 0;
};

// Why an item is refused before anything is written.
enum class TTransferRefusal {
    None,
    IntoItself, // a folder into itself or one of its subfolders
    // A source whose last part is "." or "..": it names a folder by way of another one, and its
    // target would be the destination itself or the folder above it.
    NotAName,
    NotAbsolute, // a source not given from the root: it names nothing for sure
};

struct TTransferItem {
    QString Source; // a file or a folder; a link listed as a file is copied as its file
    QString Target;
    // Set by PlanTransfer: whether the name was taken before the batch began (only then is the
    // user asked about replacing it), and whether the item is refused.
    bool TargetExisted = false;
    TTransferRefusal Refusal = TTransferRefusal::None;
    // The user agreed already to replace a file under the name: no question is asked.
    bool Replace = false;
};

// Plans items before the first write: notes which targets exist, and refuses a folder going into
// itself. A copy takes a link to a folder as the folder; a move moves the link alone, which never
// goes into itself. (A batch in the progress window decides about files through TBatch's targets
// as well.)
void PlanTransfer(std::vector<TTransferItem>& items, TTransferMode mode);

// The items for sources going into a folder: target = folder + "/" + the source's last component.
// Each source is made canonical first (CanonicalSource); one whose last part is "." or "..", or
// that is not absolute, keeps its spelling and is refused by PlanTransfer.
std::vector<TTransferItem> TransferItems(const QStringList& sources, const QString& folder);

// A source as a batch takes it: the folder part with "." and ".." parts, doubled slashes and the
// links among them resolved (as the kernel would), the last part as given, final slashes dropped.
// A path without such parts is returned as it is. False when the last part is "." or "..", or the
// path is not absolute.
bool CanonicalSource(const QString& path, QString& canonical);

enum class TTransferOutcome { Done, Skipped, Cancelled, Failed };

class TCopyAhead;
class TSafeFileWriter;

class TFileTransfer {
public:
    TFileTransfer(TTransferMode mode, TTransferHooks& hooks);
    ~TFileTransfer();
    TFileTransfer(const TFileTransfer&) = delete;
    TFileTransfer& operator=(const TFileTransfer&) = delete;

    // Starts copying the batch's files into unnamed files on the cores, ahead of the batch's turn
    // for them. Only new names are copied ahead, and nothing gets a name before Run reaches its
    // item, so the questions, Cancel and the order of the names stay the batch's own; what is
    // never reached vanishes with the transfer. Run uses a copy made ahead only while its source
    // is still the same file, unchanged; else it copies again.
    void CopyAhead(const std::vector<TTransferItem>& items);

    // Copies or moves one planned item. Cancel or a failure removes what the item's copy made so
    // far; the source is never touched by a copy, and a move across file systems removes it only
    // after the copy is complete and flushed.
    TTransferOutcome Run(const TTransferItem& item);
    // The reason of the last failure (an errno value), and whether it was the removal of a moved
    // source that failed (the copy then stays, and FailedPath names what could not be removed).
    int Error() const { return error_; }
    bool RemovalFailed() const { return removalFailed_; }
    const QString& FailedPath() const { return failedPath_; }
    // What a move across file systems left in the source folder as it is no file, link or folder
    // (a FIFO, socket or device cannot be copied): the item then fails after the rest was moved.
    // A folder made in the destination that would hold nothing of it is removed again.
    const QStringList& LeftBehind() const { return leftBehind_; }
    // The file type (S_IFIFO, S_IFSOCK, S_IFCHR or S_IFBLK) of an item that failed as it is itself
    // such an entry, which no copy can make (nor so a move to another file system); else 0.
    mode_t SpecialSource() const { return specialSource_; }

    // Flushes every file system this transfer wrote to; once, at the end of the batch.
    bool Flush();

private:
    TTransferOutcome Fail(int error);
    // The question about a taken name: Done to replace it, Skipped to leave it, or Cancelled.
    TTransferOutcome Ask(const QString& target);
    TTransferOutcome CopyItem(const TTransferItem& item);
    TTransferOutcome MoveItem(const TTransferItem& item);
    TTransferOutcome MoveAcross(const TTransferItem& item, bool replace);
    TTransferOutcome CopyFolder(const QString& source, const QString& target,
                                const struct stat& sourceStat);
    TTransferOutcome MergeMove(const QString& source, const QString& target);
    TTransferOutcome CopyEntry(const QString& source, const QString& target);
    // `ready`: the copy made ahead, to be put in place instead of copying now.
    bool CopyFile(const QString& source, const QString& target, bool replace,
                  std::unique_ptr<TSafeFileWriter> ready = nullptr);
    // The writer holding the copy made ahead for this item, when there is one still valid for a
    // source in the state `source`; else null.
    std::unique_ptr<TSafeFileWriter> TakeAhead(const TTransferItem& item,
                                               const struct stat& source);
    bool CopyLink(const QString& source, const QString& target, bool replace);
    bool ListFolder(const QString& folder, QStringList& names);
    bool RemoveCopiedSources();
    void RemoveFoldersLeftEmpty();
    void RemoveMade();
    void NoteTargetFolder(const QString& target);
    bool SyncTarget(const QString& target);

    TTransferMode mode_;
    TTransferHooks& hooks_;
    int error_ = 0;
    bool removalFailed_ = false;
    QString failedPath_;
    QStringList leftBehind_;
    mode_t specialSource_ = 0;
    // Of the current item: the folders its copy created, each with the folder it copies.
    std::vector<std::pair<QString, QString>> madeFolders_;
    // Of the current item: what its copy created (removed again on cancel or failure), and the
    // sources it copied (removed after a move across file systems).
    std::vector<QString> made_;
    std::vector<QString> copied_;
    // One folder per file system written to, for the flush at the end.
    QSet<dev_t> devices_;
    QStringList flushFolders_;
    QString lastTargetPrefix_; // what NoteTargetFolder saw last, as the target spelled it
    std::unique_ptr<TCopyAhead> ahead_;
};
