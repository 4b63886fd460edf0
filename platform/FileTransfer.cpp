#include "platform/FileTransfer.h"

#include "platform/FileIo.h"
#include "platform/OrderedWork.h"
#include "platform/RawNames.h"
#include "platform/TargetCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <optional>
#include <random>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kNeverCarried = S_ISUID | S_ISGID;
constexpr size_t kCopyBufferSize = 1 << 20;
constexpr size_t kRangeChunk = size_t(1) << 30;
// Files up to this size are copied ahead of their turn. Larger ones gain little from it (their
// copy is the kernel's work either way) and would hold much room in files not yet named.
constexpr off_t kCopyAheadMaxSize = off_t(16) << 20;

QByteArray Raw(const QString& path) {
    return QFile::encodeName(path);
}

bool LStat(const QString& path, struct stat& st) {
    return ::lstat(Raw(path).constData(), &st) == 0;
}

bool Stat(const QString& path, struct stat& st) {
    return ::stat(Raw(path).constData(), &st) == 0;
}

bool SameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

QString ParentOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

enum class TKernelCopy { Done, NotHere, Failed };

// Repeats one of the kernel's in-place copy calls until the source's end. NotHere when the call
// does not work between these two files; the file offsets then stand where it stopped, so the
// next way goes on from there.
template <typename TCall> TKernelCopy CopyInKernel(const TCall& call, int& error) {
    for (;;) {
        const ssize_t n = call();
        if (n > 0) {
            continue;
        }
        if (n == 0) {
            return TKernelCopy::Done;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EXDEV || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS) {
            return TKernelCopy::NotHere;
        }
        error = errno;
        return TKernelCopy::Failed;
    }
}

// The file's bytes from `in` to `out`, both at offset 0: shared extents, else the kernel's copy,
// else (across file systems, which that copy refuses) the kernel's send from file to file, which
// still copies each byte once where a read and a write copy it twice; else read and write.
bool CopyData(int in, int out, int& error) {
    if (::ioctl(out, FICLONE, in) == 0) {
        return true;
    }
    for (const auto way :
         {+[](int i, int o) { return ::copy_file_range(i, nullptr, o, nullptr, kRangeChunk, 0); },
          +[](int i, int o) { return ::sendfile(o, i, nullptr, kRangeChunk); }}) {
        switch (CopyInKernel([&] { return way(in, out); }, error)) {
        case TKernelCopy::Done:
            return true;
        case TKernelCopy::Failed:
            return false;
        case TKernelCopy::NotHere:
            break;
        }
    }
    std::unique_ptr<char[]> buffer(new char[kCopyBufferSize]);
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), kCopyBufferSize);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return false;
        }
        if (n == 0) {
            return true;
        }
        const char* p = buffer.get();
        size_t left = size_t(n);
        while (left > 0) {
            const ssize_t w = ::write(out, p, left);
            if (w < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error = errno;
                return false;
            }
            p += w;
            left -= size_t(w);
        }
    }
}

// A hidden name of fixed length in a folder, for a link that replaces another name.
QByteArray HiddenName(const QByteArray& folder) {
    std::random_device rd;
    const quint64 r = (quint64(rd()) << 32) | rd();
    return folder + "/.tavenor-" + QByteArray::number(r, 16).rightJustified(16, '0') + ".lnk";
}

// True when `folder` is `ancestor` or lies below it (compared by device and inode, so links and
// other spellings of the same folder count).
bool IsInside(const QString& folder, const struct stat& ancestor) {
    QString current = QFileInfo(folder).canonicalFilePath();
    if (current.isEmpty()) {
        current = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    }
    for (;;) {
        struct stat st {};
        if (Stat(current, st) && SameInode(st, ancestor)) {
            return true;
        }
        if (current == QLatin1String("/") || current.isEmpty()) {
            return false;
        }
        current = QFileInfo(current).absolutePath();
    }
}

// A file's copy made ahead of the batch's turn: an unnamed file holding the bytes, mode and times,
// and the version of the source it was copied from.
struct TAheadCopy {
    std::unique_ptr<TSafeFileWriter> Writer; // null when the file was not copied ahead
    TFileVersion Source;
    bool Failed = false; // the copy was tried and failed (no room, the source gone, ...)
};

// Copies a file item into an unnamed file, on any thread. Only new names of regular files, and a
// move's files only where they cross to another file system; anything that goes wrong leaves the
// item to the batch, which copies it again in its turn and reports what fails then.
TAheadCopy CopyAheadOf(TTransferMode mode, const TTransferItem& item) {
    TAheadCopy ahead;
    if (mode == TTransferMode::Move || item.Refusal != TTransferRefusal::None ||
        item.TargetExisted || item.Replace) {
        return ahead;
    }
    TInputFile in;
    struct stat st {};
    if (!in.Open(item.Source) || ::fstat(in.Fd(), &st) != 0) {
        ahead.Failed = true;
        return ahead;
    }
    if (st.st_size > kCopyAheadMaxSize) {
        return ahead;
    }
    struct stat folder {};
    if (mode == TTransferMode::MoveOrCopy &&
        (!Stat(ParentOf(item.Target), folder) || folder.st_dev == st.st_dev)) {
        return ahead; // a rename, in its turn
    }
    auto writer = std::make_unique<TSafeFileWriter>(item.Target);
    writer->SetFlushLater(true);
    int error = 0;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (!writer->Open() || !CopyData(in.Fd(), writer->Fd(), error) ||
        ::futimens(writer->Fd(), times) != 0) {
        ahead.Failed = true;
        return ahead;
    }
    writer->SetMode(st.st_mode & 07777 & ~kNeverCarried);
    ahead.Writer = std::move(writer);
    ahead.Source = FileVersionOf(st);
    return ahead;
}

// A folder's names with their types, read in one pass, for a plan with many items in the folder:
// one listing in place of a look-up per item.
using TFolderNames = QHash<QByteArray, unsigned char>;

// Items in one folder from which its listing is read instead of looking each name up.
constexpr int kListFrom = 32;

// The folder's names, or nothing when it cannot be read or holds far more entries than the plan
// has items there, so that looking the items up is cheaper than reading it all.
std::optional<TFolderNames> ListNames(const QByteArray& folder, int items) {
    struct stat st {};
    // A folder's size grows with its entries (a few dozen bytes each on the usual file systems).
    if (::stat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_size / 24 > qint64(items) * 8 + 4096) {
        return std::nullopt;
    }
    DIR* dir = ::opendir(folder.constData());
    if (dir == nullptr) {
        return std::nullopt;
    }
    TFolderNames names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        names.insert(QByteArray(entry->d_name), entry->d_type);
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    if (!complete) {
        return std::nullopt;
    }
    return names;
}

// Splits a path into its folder and last name as raw bytes; false when the path has no plain last
// name to look up in a listing.
bool SplitName(const QString& path, QByteArray& folder, QByteArray& name) {
    const QByteArray raw = Raw(path);
    const qsizetype slash = raw.lastIndexOf('/');
    if (slash < 0) {
        return false;
    }
    folder = slash == 0 ? QByteArray("/") : raw.left(slash);
    name = raw.mid(slash + 1);
    return !name.isEmpty() && name != "." && name != "..";
}

// The last part of a path, final slashes aside ("/" has none).
QStringView LastPart(QStringView path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool NamesAnEntry(QStringView path) {
    const QStringView name = LastPart(path);
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

// The batch's items copied ahead on the batches' pool, handed back in the batch's order.
class TCopyAhead {
public:
    TCopyAhead(TTransferMode mode, const std::vector<TTransferItem>& items)
        : items_(items), work_(int(items_.size()), [this, mode](int i) {
              return CopyAheadOf(mode, items_[size_t(i)]);
          }) {}

    // The copy made for `item`. Items of the list before it were passed over by the batch (a
    // folder, a skipped or refused file): their copies are dropped.
    std::optional<TAheadCopy> Take(const TTransferItem& item) {
        for (size_t i = size_t(work_.Taken()); i < items_.size(); ++i) {
            if (items_[i].Source != item.Source || items_[i].Target != item.Target) {
                continue;
            }
            while (size_t(work_.Taken()) < i) {
                work_.Skip();
            }
            try {
                return work_.Next();
            } catch (...) {
                return std::nullopt; // the batch copies it in its turn
            }
        }
        return std::nullopt;
    }

private:
    const std::vector<TTransferItem> items_;
    // Last, so that it is destroyed first: it waits for the copies still running.
    TOrderedWork<TAheadCopy> work_;
};

void PlanTransfer(std::vector<TTransferItem>& items, TTransferMode mode) {
    // Where many items share a folder (a selection of photos, their destination), the folder is
    // listed once: a name in the listing is taken, and a listed regular file needs no look-up to
    // tell that it is not a folder. Anything the listing does not settle is looked up.
    struct TSplit {
        QByteArray SourceFolder, SourceName, TargetFolder, TargetName;
        bool SourceSplit = false, TargetSplit = false;
    };
    std::vector<TSplit> splits(items.size());
    QHash<QByteArray, int> counts;
    for (size_t i = 0; i < items.size(); ++i) {
        TSplit& split = splits[i];
        split.SourceSplit = SplitName(items[i].Source, split.SourceFolder, split.SourceName);
        split.TargetSplit = SplitName(items[i].Target, split.TargetFolder, split.TargetName);
        if (split.SourceSplit) {
            ++counts[split.SourceFolder];
        }
        if (split.TargetSplit && split.TargetFolder != split.SourceFolder) {
            ++counts[split.TargetFolder];
        }
    }
    QHash<QByteArray, std::optional<TFolderNames>> listings;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() >= kListFrom) {
            listings.insert(it.key(), ListNames(it.key(), it.value()));
        }
    }
    auto listed = [&](bool split, const QByteArray& folder) -> const TFolderNames* {
        const auto it = split ? listings.constFind(folder) : listings.cend();
        return it != listings.cend() && it.value() ? &*it.value() : nullptr;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        TTransferItem& item = items[i];
        const TSplit& split = splits[i];
        if (!item.Source.startsWith(QLatin1Char('/')) || !NamesAnEntry(item.Source)) {
            item.TargetExisted = false;
            item.Refusal = item.Source.startsWith(QLatin1Char('/')) ? TTransferRefusal::NotAName
                                                                    : TTransferRefusal::NotAbsolute;
            continue;
        }
        const TFolderNames* targets = listed(split.TargetSplit, split.TargetFolder);
        item.TargetExisted = targets ? targets->contains(split.TargetName) : NameTaken(item.Target);
        const TFolderNames* sources = listed(split.SourceSplit, split.SourceFolder);
        const auto type =
            sources ? sources->constFind(split.SourceName) : TFolderNames::const_iterator();
        if (sources && type != sources->cend() && type.value() == DT_REG) {
            item.Refusal = TTransferRefusal::None; // a file never goes into itself
            continue;
        }
        // A move takes a link as it is: the link goes, never the folder it leads to.
        struct stat source {};
        const bool found =
            mode == TTransferMode::Copy ? Stat(item.Source, source) : LStat(item.Source, source);
        item.Refusal = found && S_ISDIR(source.st_mode) && IsInside(ParentOf(item.Target), source)
                           ? TTransferRefusal::IntoItself
                           : TTransferRefusal::None;
    }
}

bool CanonicalSource(const QString& path, QString& canonical) {
    canonical = path;
    // A relative path would be taken against whatever the current folder happens to be.
    if (!path.startsWith(QLatin1Char('/')) || !NamesAnEntry(path)) {
        return false;
    }
    QString trimmed = path;
    while (trimmed.endsWith(QLatin1Char('/'))) {
        trimmed.chop(1);
    }
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    QString folder = trimmed.left(slash);
    bool plain = true;
    const QStringList parts = folder.split(QLatin1Char('/'));
    for (qsizetype i = 1; i < parts.size() && plain; ++i) {
        plain = !parts[i].isEmpty() && parts[i] != QLatin1String(".") &&
                parts[i] != QLatin1String("..");
    }
    if (plain) {
        canonical = trimmed;
        return true;
    }
    // ".." after a link leads to the link's target's parent, as the kernel takes it.
    const QString resolved =
        QFileInfo(folder.isEmpty() ? QStringLiteral("/") : folder).canonicalFilePath();
    folder = resolved.isEmpty() ? QDir::cleanPath(folder) : resolved;
    if (folder == QLatin1String("/")) {
        folder.clear();
    }
    canonical = folder + QLatin1Char('/') + trimmed.mid(slash + 1);
    return true;
}

std::vector<TTransferItem> TransferItems(const QStringList& sources, const QString& folder) {
    std::vector<TTransferItem> items;
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/'))) {
        base += QLatin1Char('/');
    }
    for (const QString& source : sources) {
        TTransferItem item;
        CanonicalSource(source, item.Source);
        item.Target = base + LastPart(item.Source).toString();
        items.push_back(item);
    }
    return items;
}

TFileTransfer::TFileTransfer(TTransferMode mode, TTransferHooks& hooks)
    : mode_(mode), hooks_(hooks) {}

TFileTransfer::~TFileTransfer() = default;

void TFileTransfer::CopyAhead(const std::vector<TTransferItem>& items) {
    if (mode_ == TTransferMode::Move) {
        return; // renames only
    }
    ahead_ = std::make_unique<TCopyAhead>(mode_, items);
}

std::unique_ptr<TSafeFileWriter> TFileTransfer::TakeAhead(const TTransferItem& item,
                                                          const struct stat& source) {
    if (!ahead_) {
        return nullptr;
    }
    std::optional<TAheadCopy> ready = ahead_->Take(item);
    if (ready && ready->Failed) {
        // Copied again in its turn, with nothing else ahead holding room on the disk, so it
        // fails or succeeds as it would alone; the rest of the batch goes one file at a time.
        ahead_.reset();
        return nullptr;
    }
    if (!ready || !ready->Writer || ready->Source != FileVersionOf(source)) {
        return nullptr; // not copied ahead, or the source changed since
    }
    return std::move(ready->Writer);
}

TTransferOutcome TFileTransfer::Fail(int error) {
    error_ = error;
    return TTransferOutcome::Failed;
}

TTransferOutcome TFileTransfer::Ask(const QString& target) {
    switch (hooks_.AskReplace(target)) {
    case TReplaceAnswer::Replace:
        return TTransferOutcome::Done;
    case TReplaceAnswer::Skip:
        return TTransferOutcome::Skipped;
    case TReplaceAnswer::Cancel:
        break;
    }
    return TTransferOutcome::Cancelled;
}

TTransferOutcome TFileTransfer::Run(const TTransferItem& item) {
    error_ = 0;
    removalFailed_ = false;
    failedPath_.clear();
    leftBehind_.clear();
    specialSource_ = 0;
    made_.clear();
    madeFolders_.clear();
    copied_.clear();
    if (item.Refusal != TTransferRefusal::None) {
        return Fail(EINVAL);
    }
    NoteTargetFolder(item.Target);
    const TTransferOutcome outcome = mode_ == TTransferMode::Copy ? CopyItem(item) : MoveItem(item);
    if (outcome == TTransferOutcome::Cancelled || outcome == TTransferOutcome::Failed) {
        if (!removalFailed_) {
            RemoveMade();
        }
    }
    made_.clear();
    copied_.clear();
    return outcome;
}

TTransferOutcome TFileTransfer::CopyItem(const TTransferItem& item) {
    struct stat source {};
    if (!Stat(item.Source, source)) {
        return Fail(errno);
    }
    struct stat existing {};
    const bool taken = LStat(item.Target, existing);
    if (taken && Stat(item.Target, existing) && SameInode(source, existing)) {
        return Fail(EEXIST);
    }
    if (S_ISDIR(source.st_mode)) {
        if (taken && !S_ISDIR(existing.st_mode)) {
            return Fail(EEXIST);
        }
        return CopyFolder(item.Source, item.Target, source);
    }
    if (!S_ISREG(source.st_mode)) {
        specialSource_ = source.st_mode & S_IFMT;
        return Fail(EINVAL);
    }
    std::unique_ptr<TSafeFileWriter> ready = TakeAhead(item, source);
    bool replace = item.Replace;
    if (taken && !replace) {
        if (!item.TargetExisted) {
            return Fail(EEXIST); // appeared during the batch: never replaced unasked
        }
        const TTransferOutcome answer = Ask(item.Target);
        if (answer != TTransferOutcome::Done) {
            return answer;
        }
        replace = true;
    }
    // A copy made ahead only ever takes a new name: a replaced file is copied in its turn.
    return CopyFile(item.Source, item.Target, replace, replace ? nullptr : std::move(ready))
               ? TTransferOutcome::Done
               : TTransferOutcome::Failed;
}

TTransferOutcome TFileTransfer::MoveItem(const TTransferItem& item) {
    // The usual case, a name that was free when the batch was planned: a rename that never
    // replaces decides it in one call. Whatever it refuses (the name taken since, another file
    // system, a missing source) is looked at in full below.
    if (!item.TargetExisted && !item.Replace && item.Refusal == TTransferRefusal::None &&
        RenameNoReplace(item.Source, item.Target)) {
        return TTransferOutcome::Done;
    }
    struct stat source {};
    if (!LStat(item.Source, source)) {
        return Fail(errno);
    }
    struct stat existing {};
    const bool taken = LStat(item.Target, existing);
    if (taken) {
        // A rename onto a hard link of itself reports success and changes nothing: the entry
        // would leave the list while the file stays.
        struct stat a {
        }, b{};
        if (SameInode(source, existing) ||
            (Stat(item.Source, a) && Stat(item.Target, b) && SameInode(a, b))) {
            return Fail(EEXIST);
        }
    }
    const QByteArray from = Raw(item.Source);
    const QByteArray to = Raw(item.Target);
    if (S_ISDIR(source.st_mode)) {
        if (taken) {
            if (!S_ISDIR(existing.st_mode)) {
                return Fail(EEXIST);
            }
            if (source.st_dev != existing.st_dev) {
                return mode_ == TTransferMode::MoveOrCopy ? MoveAcross(item, false) : Fail(EXDEV);
            }
            return MergeMove(item.Source, item.Target);
        }
        if (RenameNoReplace(item.Source, item.Target)) {
            return TTransferOutcome::Done;
        }
        if (errno == EXDEV && mode_ == TTransferMode::MoveOrCopy) {
            return MoveAcross(item, false);
        }
        return Fail(errno);
    }
    bool replace = taken && item.Replace;
    if (taken && (S_ISDIR(existing.st_mode) || (!replace && !item.TargetExisted))) {
        return Fail(EEXIST);
    }
    if (taken && !replace) {
        const TTransferOutcome answer = Ask(item.Target);
        if (answer != TTransferOutcome::Done) {
            return answer;
        }
        replace = true;
    }
    const bool moved = replace ? ::rename(from.constData(), to.constData()) == 0
                               : RenameNoReplace(item.Source, item.Target);
    if (moved) {
        return TTransferOutcome::Done;
    }
    if (errno == EXDEV && mode_ == TTransferMode::MoveOrCopy) {
        return MoveAcross(item, replace);
    }
    return Fail(errno);
}

// Another file system: copy the item whole, flush, and only then remove the source.
TTransferOutcome TFileTransfer::MoveAcross(const TTransferItem& item, bool replace) {
    struct stat source {};
    if (!LStat(item.Source, source)) {
        return Fail(errno);
    }
    TTransferOutcome outcome = TTransferOutcome::Done;
    if (S_ISDIR(source.st_mode)) {
        outcome = CopyFolder(item.Source, item.Target, source);
    } else if (S_ISLNK(source.st_mode)) {
        if (!CopyLink(item.Source, item.Target, replace)) {
            return TTransferOutcome::Failed;
        }
        copied_.push_back(item.Source);
    } else if (S_ISREG(source.st_mode)) {
        std::unique_ptr<TSafeFileWriter> ready = TakeAhead(item, source);
        if (!CopyFile(item.Source, item.Target, replace, replace ? nullptr : std::move(ready))) {
            return TTransferOutcome::Failed;
        }
        copied_.push_back(item.Source);
    } else {
        // A pipe, socket or device has no bytes to copy: it stays where it is.
        specialSource_ = source.st_mode & S_IFMT;
        return Fail(EINVAL);
    }
    if (outcome != TTransferOutcome::Done) {
        return outcome;
    }
    if (!SyncTarget(item.Target)) {
        return TTransferOutcome::Failed;
    }
    // The copy is complete and on disk: from here on it stays, whatever the removal gives.
    made_.clear();
    if (!RemoveCopiedSources()) {
        removalFailed_ = true;
        return TTransferOutcome::Failed;
    }
    if (leftBehind_.isEmpty()) {
        return TTransferOutcome::Done;
    }
    // The rest is moved, but the source folder stays with what could not go: the user is told.
    RemoveFoldersLeftEmpty();
    return Fail(ENOTEMPTY);
}

bool TFileTransfer::ListFolder(const QString& folder, QStringList& names) {
    names.clear();
    DIR* dir = ::opendir(Raw(folder).constData());
    if (dir == nullptr) {
        error_ = errno;
        return false;
    }
    bool ok = true;
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..") {
            continue;
        }
        // A name that does not survive the trip through text would be written as another name.
        if (!NameSurvivesDecoding(raw)) {
            error_ = EILSEQ;
            failedPath_ = folder;
            ok = false;
            break;
        }
        names.append(QFile::decodeName(raw));
    }
    if (ok && errno != 0) {
        error_ = errno;
        ok = false;
    }
    ::closedir(dir);
    // In name order, so the questions come in the order the user sees the files.
    names.sort();
    return ok;
}

TTransferOutcome TFileTransfer::CopyFolder(const QString& source, const QString& target,
                                           const struct stat& sourceStat) {
    struct stat existing {};
    const QByteArray to = Raw(target);
    bool created = false;
    if (::lstat(to.constData(), &existing) == 0) {
        if (!S_ISDIR(existing.st_mode)) {
            return Fail(EEXIST);
        }
    } else {
        // Only the owner can look in until the folder is complete; its own mode comes last.
        if (::mkdir(to.constData(), 0700) != 0) {
            return Fail(errno);
        }
        made_.push_back(target);
        madeFolders_.emplace_back(source, target);
        created = true;
    }
    QStringList names;
    if (!ListFolder(source, names)) {
        return TTransferOutcome::Failed;
    }
    for (const QString& name : names) {
        if (!hooks_.Continue()) {
            return TTransferOutcome::Cancelled;
        }
        const TTransferOutcome outcome =
            CopyEntry(source + QLatin1Char('/') + name, target + QLatin1Char('/') + name);
        if (outcome == TTransferOutcome::Cancelled || outcome == TTransferOutcome::Failed) {
            return outcome;
        }
    }
    if (created) {
        ::chmod(to.constData(), sourceStat.st_mode & 07777 & ~kNeverCarried);
        const struct timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
        ::utimensat(AT_FDCWD, to.constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    copied_.push_back(source);
    return TTransferOutcome::Done;
}

// One entry inside a copied folder: folders go down, links stay links, regular files are copied;
// sockets, pipes and devices are not copied.
TTransferOutcome TFileTransfer::CopyEntry(const QString& source, const QString& target) {
    struct stat st {};
    if (!LStat(source, st)) {
        return Fail(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        return CopyFolder(source, target, st);
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        if (mode_ != TTransferMode::Copy) {
            leftBehind_.append(source);
        }
        return TTransferOutcome::Skipped;
    }
    struct stat existing {};
    bool replace = false;
    if (LStat(target, existing)) {
        if (S_ISDIR(existing.st_mode)) {
            return Fail(EEXIST);
        }
        const TTransferOutcome answer = Ask(target);
        if (answer != TTransferOutcome::Done) {
            return answer;
        }
        replace = true;
    }
    const bool ok =
        S_ISLNK(st.st_mode) ? CopyLink(source, target, replace) : CopyFile(source, target, replace);
    if (!ok) {
        return TTransferOutcome::Failed;
    }
    copied_.push_back(source);
    return TTransferOutcome::Done;
}

bool TFileTransfer::CopyFile(const QString& source, const QString& target, bool replace,
                             std::unique_ptr<TSafeFileWriter> ready) {
    std::unique_ptr<TSafeFileWriter> out = std::move(ready);
    if (!out) {
        TInputFile in;
        if (!in.Open(source)) {
            error_ = in.Error() != 0 ? in.Error() : ENOENT;
            return false;
        }
        struct stat st {};
        if (::fstat(in.Fd(), &st) != 0) {
            error_ = errno;
            return false;
        }
        out = std::make_unique<TSafeFileWriter>(target);
        out->SetFlushLater(true);
        if (!out->Open()) {
            error_ = out->Error();
            return false;
        }
        int error = 0;
        if (!CopyData(in.Fd(), out->Fd(), error)) {
            error_ = error;
            return false;
        }
        out->SetMode(st.st_mode & 07777 & ~kNeverCarried);
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        if (::futimens(out->Fd(), times) != 0) {
            error_ = errno;
            return false;
        }
    }
    if (!out->Commit(replace)) {
        error_ = out->Error();
        return false;
    }
    if (!replace) {
        made_.push_back(target);
    }
    return true;
}

bool TFileTransfer::CopyLink(const QString& source, const QString& target, bool replace) {
    QByteArray link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(Raw(source).constData(), link.data(), size_t(link.size()));
    if (n < 0 || n >= link.size()) {
        error_ = n < 0 ? errno : ENAMETOOLONG;
        return false;
    }
    link.truncate(n);
    const QByteArray to = Raw(target);
    if (!replace) {
        if (::symlink(link.constData(), to.constData()) != 0) {
            error_ = errno;
            return false;
        }
        made_.push_back(target);
        return true;
    }
    // The link is made under a hidden name and renamed over the old entry, so the name is never
    // missing.
    const QByteArray folder = Raw(ParentOf(target));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray hidden = HiddenName(folder);
        if (::symlink(link.constData(), hidden.constData()) != 0) {
            if (errno == EEXIST) {
                continue;
            }
            error_ = errno;
            return false;
        }
        if (::rename(hidden.constData(), to.constData()) != 0) {
            error_ = errno;
            ::unlink(hidden.constData());
            return false;
        }
        return true;
    }
    error_ = EEXIST;
    return false;
}

TTransferOutcome TFileTransfer::MergeMove(const QString& source, const QString& target) {
    QStringList names;
    if (!ListFolder(source, names)) {
        return TTransferOutcome::Failed;
    }
    for (const QString& name : names) {
        if (!hooks_.Continue()) {
            return TTransferOutcome::Cancelled;
        }
        const QString from = source + QLatin1Char('/') + name;
        const QString to = target + QLatin1Char('/') + name;
        struct stat st {
        }, existing{};
        if (!LStat(from, st)) {
            return Fail(errno);
        }
        if (!LStat(to, existing)) {
            if (!RenameNoReplace(from, to)) {
                return Fail(errno);
            }
            continue;
        }
        if (S_ISDIR(st.st_mode) && S_ISDIR(existing.st_mode)) {
            const TTransferOutcome outcome = MergeMove(from, to);
            if (outcome == TTransferOutcome::Cancelled || outcome == TTransferOutcome::Failed) {
                return outcome;
            }
            continue;
        }
        if (S_ISDIR(st.st_mode) || S_ISDIR(existing.st_mode) || SameInode(st, existing)) {
            return Fail(EEXIST);
        }
        const TTransferOutcome answer = Ask(to);
        if (answer == TTransferOutcome::Cancelled) {
            return answer;
        }
        if (answer == TTransferOutcome::Done &&
            ::rename(Raw(from).constData(), Raw(to).constData()) != 0) {
            return Fail(errno);
        }
    }
    // Emptied by the move: the folder goes too. What the user chose to leave keeps it.
    ::rmdir(Raw(source).constData());
    return TTransferOutcome::Done;
}

bool TFileTransfer::RemoveCopiedSources() {
    // Children come before their folder in the list.
    for (const QString& path : copied_) {
        const QByteArray raw = Raw(path);
        struct stat st {};
        if (::lstat(raw.constData(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // A folder still holding what the user chose not to move stays.
            if (::rmdir(raw.constData()) != 0 && errno != ENOTEMPTY && errno != EEXIST) {
                error_ = errno;
                failedPath_ = path;
                return false;
            }
        } else if (::unlink(raw.constData()) != 0) {
            error_ = errno;
            failedPath_ = path;
            return false;
        }
    }
    return true;
}

void TFileTransfer::RemoveFoldersLeftEmpty() {
    // A folder whose source stays (it keeps what could not go) and that received nothing is no
    // part of the move: only the source folder holds its entries. Subfolders come first.
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) {
        struct stat st {};
        if (LStat(it->first, st) && S_ISDIR(st.st_mode)) {
            ::rmdir(Raw(it->second).constData()); // only when empty
        }
    }
    madeFolders_.clear();
}

void TFileTransfer::RemoveMade() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        const QByteArray raw = Raw(*it);
        struct stat st {};
        if (::lstat(raw.constData(), &st) != 0) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            ::rmdir(raw.constData());
        } else {
            ::unlink(raw.constData());
        }
    }
    made_.clear();
}

void TFileTransfer::NoteTargetFolder(const QString& target) {
    // A batch's items mostly share one folder: looked up once.
    const QStringView prefix = QStringView(target).left(target.lastIndexOf(QLatin1Char('/')) + 1);
    if (!lastTargetPrefix_.isNull() && prefix == lastTargetPrefix_) {
        return;
    }
    lastTargetPrefix_ = prefix.toString();
    const QString folder = ParentOf(target);
    struct stat st {};
    if (Stat(folder, st) && !devices_.contains(st.st_dev)) {
        devices_.insert(st.st_dev);
        flushFolders_.append(folder);
    }
}

bool TFileTransfer::SyncTarget(const QString& target) {
    const int fd = ::open(Raw(ParentOf(target)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    const bool ok = ::syncfs(fd) == 0;
    if (!ok) {
        error_ = errno;
    }
    ::close(fd);
    return ok;
}

bool TFileTransfer::Flush() {
    // Nothing is written after the flush: copies made ahead and never reached are dropped.
    ahead_.reset();
    lastTargetPrefix_.clear();
    bool ok = true;
    for (const QString& folder : flushFolders_) {
        const int fd = ::open(Raw(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            continue; // the folder went away: nothing of ours is left to flush there
        }
        if (::syncfs(fd) != 0) {
            error_ = errno;
            ok = false;
        }
        ::close(fd);
    }
    devices_.clear();
    flushFolders_.clear();
    return ok;
}
