#include "platform/FileIo.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <random>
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

TSafeFileWriter::TSafeFileWriter(QString target) : target_(std::move(target)) {}

TSafeFileWriter::~TSafeFileWriter() {
    Abort();
}

bool TSafeFileWriter::Open() {
    Abort();
    const QFileInfo info(target_);
    const QString dir = info.absolutePath();
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = QStringLiteral(".%1.%2.tmp")
                                 .arg(info.fileName())
                                 .arg(static_cast<quint32>(rd()), 8, 16, QLatin1Char('0'));
        temp_ = dir + QLatin1Char('/') + name;
        const QByteArray enc = QFile::encodeName(temp_);
        // The temporary file takes the mode an existing target has, so replacing keeps it.
        mode_t mode = 0666;
        struct stat st {};
        if (::stat(QFile::encodeName(target_).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
            mode = st.st_mode & 07777;
        }
        fd_ = ::open(enc.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd_ >= 0) {
            if (mode != 0666) {
                fchmod(fd_, mode);
            }
            pos_ = 0;
            error_ = 0;
            return true;
        }
        if (errno != EEXIST) {
            error_ = errno;
            temp_.clear();
            return false;
        }
    }
    error_ = EEXIST;
    temp_.clear();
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

bool TSafeFileWriter::Commit(bool replace) {
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    if (::fsync(fd_) != 0) {
        error_ = errno;
        Abort();
        return false;
    }
    if (::close(fd_) != 0) {
        fd_ = -1;
        error_ = errno;
        Abort();
        return false;
    }
    fd_ = -1;
    bool ok;
    if (replace) {
        ok = ::rename(QFile::encodeName(temp_).constData(),
                      QFile::encodeName(target_).constData()) == 0;
        if (!ok) {
            error_ = errno;
        }
    } else {
        ok = RenameNoReplace(temp_, target_);
        if (!ok) {
            error_ = errno;
        }
    }
    if (!ok) {
        Abort();
        return false;
    }
    temp_.clear();
    SyncFolderOf(target_);
    return true;
}

void TSafeFileWriter::Abort() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_.isEmpty()) {
        ::unlink(QFile::encodeName(temp_).constData());
        temp_.clear();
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
        return false;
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
