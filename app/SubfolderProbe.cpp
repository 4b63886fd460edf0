#include "app/SubfolderProbe.h"

#include "app/ShellNamespace.h"
#include "platform/RawNames.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

constexpr size_t kDirBufferSize = 32768;

// NFS, SMB/CIFS (two magics) and FUSE: may be slow or gone.
bool RemoteFileSystem(unsigned long type) {
    return type == 0x6969UL || type == 0xFF534D42UL || type == 0xFE534D42UL || type == 0x65735546UL;
}

// Reads an open folder until its first listed subfolder (not hidden, name survives decoding).
// The folder's entries come straight from getdents64: no stream set-up per folder, and the read
// stops at the first batch that holds a subfolder.
bool ReadsASubfolder(int fd, std::vector<char>& buffer) {
    buffer.resize(kDirBufferSize);
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
        if (got <= 0) {
            return false;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
            at += entry->d_reclen;
            if (entry->d_name[0] == '.') {
                continue;
            }
            bool isDir = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
                struct stat st {};
                isDir = ::fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            if (isDir && NameSurvivesDecoding(entry->d_name, std::strlen(entry->d_name))) {
                return true;
            }
        }
    }
}

} // namespace

bool FolderHasSubfolders(const QByteArray& rawPath) {
    struct statfs fs {};
    if (::statfs(rawPath.constData(), &fs) == 0 &&
        RemoteFileSystem(static_cast<unsigned long>(fs.f_type))) {
        return true;
    }
    const int fd = ::open(rawPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::vector<char> buffer;
    const bool found = ReadsASubfolder(fd, buffer);
    ::close(fd);
    return found;
}

TSubfolderProbe::TSubfolderProbe(const QByteArray& folderRaw) : folder_(folderRaw) {
    fd_ = ::open(folder_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct statfs fs {};
    remote_ = fd_ >= 0 && ::fstatfs(fd_, &fs) == 0 &&
              RemoteFileSystem(static_cast<unsigned long>(fs.f_type));
    if (fd_ >= 0 && !remote_) {
        // Only the mount points directly in this folder can be its children.
        const QByteArray prefix = folder_.endsWith('/') ? folder_ : folder_ + '/';
        for (const QByteArray& point : MountPoints()) {
            if (point.startsWith(prefix) && point.indexOf('/', prefix.size()) < 0) {
                mountedNames_.insert(point.mid(prefix.size()));
            }
        }
    }
}

TSubfolderProbe::~TSubfolderProbe() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool TSubfolderProbe::HasSubfolders(const QByteArray& name) {
    const auto path = [&] { return folder_.endsWith('/') ? folder_ + name : folder_ + '/' + name; };
    if (fd_ < 0 || mountedNames_.contains(name)) {
        return FolderHasSubfolders(path());
    }
    if (remote_) {
        return true;
    }
    // A symbolic link is refused here and followed on its own path, where it may lead to
    // another file system.
    const int fd = ::openat(fd_, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno == ELOOP || errno == ENOTDIR ? FolderHasSubfolders(path()) : false;
    }
    const bool found = ReadsASubfolder(fd, buffer_);
    ::close(fd);
    return found;
}
