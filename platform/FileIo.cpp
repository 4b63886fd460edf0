#include "platform/FileIo.h"

#include "platform/TargetCheck.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <random>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

TInputFile::~TInputFile() {
    Close();
}

bool TInputFile::Open(const QString& path) {
    Close();
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    size_ = static_cast<uint64_t>(st.st_size);
    pos_ = 0;
    error_ = 0;
    return true;
}

void TInputFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    size_ = 0;
    pos_ = 0;
}

bool TInputFile::ReadAt(uint64_t offset, void* buffer, size_t size) const {
    auto* p = static_cast<char*>(buffer);
    while (size > 0) {
        ssize_t n = ::pread(fd_, p, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error_ = errno;
            return false;
        }
        if (n == 0) {
            error_ = 0;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool TInputFile::Read(void* buffer, size_t size) {
    if (!ReadAt(pos_, buffer, size)) {
        return false;
    }
    pos_ += size;
    return true;
}

static bool WriteAllAt(int fd, uint64_t offset, const void* data, size_t size, int& error) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

namespace {

// Follows symbolic links from `path` to the name of the file they finally point at, which need not
// exist yet. A loop ends after as many steps as the kernel allows.
QString FollowLinks(const QString& path) {
    QString current = QFileInfo(path).absoluteFilePath();
    for (int step = 0; step < 40; ++step) {
        const QByteArray name = QFile::encodeName(current);
        struct stat st {};
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            break;
        }
        QByteArray link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(name.constData(), link.data(), size_t(link.size()));
        if (n <= 0 || n >= link.size()) {
            break;
        }
        link.truncate(n);
        const QString next = QFile::decodeName(link);
        current = QDir::cleanPath(QDir::isAbsolutePath(next) ? next
                                                             : QFileInfo(current).absolutePath() +
                                                                   QLatin1Char('/') + next);
    }
    return current;
}

// A hidden name of fixed length beside the target, so that no target name is too long for it.
QByteArray TemporaryName(const QByteArray& folder) {
    std::random_device rd;
    const quint64 r = (quint64(rd()) << 32) | rd();
    return folder + QByteArray("/.tavenor-") + QByteArray::number(r, 16).rightJustified(16, '0') +
           QByteArray(".tmp");
}

} // namespace

TSafeFileWriter::TSafeFileWriter(QString target) : target_(std::move(target)) {}

TSafeFileWriter::~TSafeFileWriter() {
    Abort();
}

bool TSafeFileWriter::Open() {
    Abort();
    written_ = FollowLinks(target_);
    folder_ = QFile::encodeName(QFileInfo(written_).absolutePath());
    pos_ = 0;
    error_ = 0;
    // A read-only file or a folder under the name is never replaced, whichever command writes.
    if (!IsWritableTarget(written_)) {
        // A path that cannot be looked up (a file where a folder should be) keeps its own
        // reason; a file or folder that may not be replaced is a permission error.
        struct stat st {};
        const QByteArray name = QFile::encodeName(written_);
        error_ = lstat(name.constData(), &st) != 0 && errno != ENOENT ? errno : EACCES;
        return false;
    }
    // An unnamed file never shows in the folder and vanishes with the process unless linked in.
    fd_ = ::open(folder_.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
        return true;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        error_ = errno;
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = TemporaryName(folder_);
        fd_ = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ >= 0) {
            named_ = name;
            return true;
        }
        if (errno != EEXIST) {
            error_ = errno;
            return false;
        }
    }
    error_ = EEXIST;
    return false;
}

bool TSafeFileWriter::Write(const void* data, size_t size) {
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    if (!WriteAllAt(fd_, pos_, data, size, error_)) {
        return false;
    }
    pos_ += size;
    return true;
}

bool TSafeFileWriter::WriteAt(uint64_t offset, const void* data, size_t size) {
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    return WriteAllAt(fd_, offset, data, size, error_);
}

// Gives the unnamed file a name in the folder; false with errno set.
bool TSafeFileWriter::LinkInto(const QByteArray& name) {
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
    return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0;
}

bool TSafeFileWriter::Commit(bool replace) {
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    // A replaced file keeps who may read it; set-user-ID and set-group-ID are never carried over
    // to new contents. The owner goes first because a change of owner clears mode bits.
    const QByteArray written = QFile::encodeName(written_);
    // The target may have been made read-only while the new contents were written.
    if (replace && !IsWritableTarget(written_)) {
        error_ = EACCES;
        Abort();
        return false;
    }
    constexpr mode_t kNeverCarried = S_ISUID | S_ISGID;
    struct stat old {};
    if (::stat(written.constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (::fchown(fd_, old.st_uid, old.st_gid) != 0) {
            [[maybe_unused]] const int ignored = ::fchown(fd_, (uid_t)-1, old.st_gid);
        }
        if (!modeSet_) {
            ::fchmod(fd_, old.st_mode & 07777 & ~kNeverCarried);
        }
    }
    if (modeSet_ && ::fchmod(fd_, mode_ & 07777 & ~kNeverCarried) != 0) {
        error_ = errno;
        Abort();
        return false;
    }
    const bool flush = replace || !flushLater_;
    if (flush && ::fsync(fd_) != 0) {
        error_ = errno;
        Abort();
        return false;
    }
    bool ok = true;
    if (!named_.isEmpty()) {
        ok = replace ? ::rename(named_.constData(), written.constData()) == 0
                     : RenameNoReplace(QFile::decodeName(named_), written_);
        if (ok) {
            named_.clear();
        }
    } else if (!replace) {
        // A link fails atomically when the name exists.
        ok = LinkInto(written);
    } else {
        QByteArray name;
        for (int attempt = 0; attempt < 100; ++attempt) {
            name = TemporaryName(folder_);
            if (LinkInto(name)) {
                break;
            }
            if (errno != EEXIST) {
                ok = false;
                break;
            }
            name.clear();
        }
        if (ok && name.isEmpty()) {
            errno = EEXIST;
            ok = false;
        }
        if (ok && ::rename(name.constData(), written.constData()) != 0) {
            const int e = errno;
            ::unlink(name.constData());
            errno = e;
            ok = false;
        }
    }
    if (!ok) {
        error_ = errno;
        Abort();
        return false;
    }
    // The name is durable only once the folder is flushed. The file is in place either way, but a
    // failed flush is reported: a caller must not wipe a source on the strength of a name that a
    // crash could still take back.
    const bool named = !flush || SyncFolderOf(written_);
    const int folderError = errno;
    // The data were flushed before the file got its name: a late close error changes nothing.
    ::close(fd_);
    fd_ = -1;
    if (!named) {
        error_ = folderError != 0 ? folderError : EIO;
        return false;
    }
    return true;
}

void TSafeFileWriter::Abort() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!named_.isEmpty()) {
        ::unlink(named_.constData());
        named_.clear();
    }
}

bool WriteFileSafely(const QString& target, const void* data, size_t size, bool replace) {
    TSafeFileWriter w(target);
    return w.Open() && w.Write(data, size) && w.Commit(replace);
}

bool RenameNoReplace(const QString& from, const QString& to) {
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), 1u) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
#endif
    // File systems without RENAME_NOREPLACE: a hard link fails atomically on an existing name.
    if (::link(a.constData(), b.constData()) != 0) {
        // A folder cannot be linked, and a plain rename would replace an empty folder: rename
        // only while nothing has the name.
        struct stat st {};
        if (errno != EPERM || ::lstat(a.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return false;
        }
        if (::lstat(b.constData(), &st) == 0) {
            errno = EEXIST;
            return false;
        }
        if (errno != ENOENT) {
            return false;
        }
        return ::rename(a.constData(), b.constData()) == 0;
    }
    ::unlink(a.constData());
    return true;
}

bool IsSameFile(const QString& a, const QString& b) {
    struct stat sa {
    }, sb{};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0) {
        return false;
    }
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

TFileVersion FileVersionOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        return TFileVersion();
    }
    return FileVersionOf(st);
}

TFileVersion FileVersionOf(const struct stat& st) {
    TFileVersion v;
    v.Exists = true;
    v.Device = uint64_t(st.st_dev);
    v.Inode = uint64_t(st.st_ino);
    v.Size = uint64_t(st.st_size);
    v.Links = uint64_t(st.st_nlink);
    v.ModifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    v.ChangedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return v;
}

bool SyncFolderOf(const QString& path) {
    const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
    int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool ReadWholeFile(const QString& path, QByteArray& out, uint64_t limit) {
    TInputFile f;
    if (!f.Open(path) || f.Size() > limit ||
        f.Size() > static_cast<uint64_t>(std::numeric_limits<qsizetype>::max())) {
        return false;
    }
    out.resize(static_cast<qsizetype>(f.Size()));
    return f.Size() == 0 || f.Read(out.data(), out.size());
}

void AdviseLargeBuffer(void* data, size_t size) {
    constexpr uintptr_t kHuge = 2 * 1024 * 1024;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}
