/*
 * Judges whether overwriting an open file in place can reach its old bytes. ClassifyStorage maps
 * the file system's statfs magic through kKnownFs to a kind and a shown name, and a known kind
 * other than Plain is final. Ext4 is then checked for data=journal in its mount options, and any
 * file still Plain is asked through FIEMAP whether it shares extents. StorageWarningLine turns the
 * result into text.
 */
#include "platform/StorageClass.h"

#include <QFile>
#include <QStringList>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <vector>

namespace {

// One row of the table: the statfs magic, the name shown to the user and the storage kind.
struct TKnownFs {
    unsigned long Magic;
    const char* Name;
    TStorageKind Kind;
};

// Each magic appears once, so FileSystemName's first match and ClassifyStorage's last match agree;
// an unlisted magic stays Plain and is named by its hex value.
constexpr TKnownFs kKnownFs[] = {
    {0x9123683EUL, "btrfs", TStorageKind::CopyOnWrite},
    {0x2FC12FC1UL, "zfs", TStorageKind::CopyOnWrite},
    {0xCA451A4EUL, "bcachefs", TStorageKind::CopyOnWrite},
    {0xF2F52010UL, "f2fs", TStorageKind::CopyOnWrite},
    {0x3434UL, "nilfs2", TStorageKind::CopyOnWrite},
    {0x01021994UL, "tmpfs", TStorageKind::Memory},
    {0x858458F6UL, "ramfs", TStorageKind::Memory},
    {0x794C7630UL, "overlay", TStorageKind::Overlay},
    {0x6969UL, "nfs", TStorageKind::Remote},
    {0x517BUL, "smb", TStorageKind::Remote},
    {0xFF534D42UL, "cifs", TStorageKind::Remote},
    {0xFE534D42UL, "smb2", TStorageKind::Remote},
    {0x65735546UL, "fuse", TStorageKind::Remote},
    {0x73757245UL, "coda", TStorageKind::Remote},
    {0x01161970UL, "gfs2", TStorageKind::Remote},
    {0x6B414653UL, "afs", TStorageKind::Remote},
    {0x01021997UL, "9p", TStorageKind::Remote},
    {0xEF53UL, "ext4", TStorageKind::Plain},
    {0x58465342UL, "xfs", TStorageKind::Plain},
    {0x4D44UL, "vfat", TStorageKind::Plain},
    {0x2011BAB0UL, "exfat", TStorageKind::Plain},
};

// True when any extent of the file is shared with another file.
bool HasSharedExtents(int fd) {
    // Room for the fiemap header plus up to 64 extents per ioctl call.
    constexpr unsigned kBatch = 64;
    std::vector<char> buffer(sizeof(fiemap) + kBatch * sizeof(fiemap_extent));
    uint64_t start = 0;
    // A bounded walk: a file with more extents than this is judged on its first ones.
    for (int round = 0; round < 1024; ++round) {
        auto* map = reinterpret_cast<fiemap*>(buffer.data());
        std::fill(buffer.begin(), buffer.end(), 0);
        // Each round rebuilds a zeroed header that asks from the end of the last extent seen
        // onward; FIEMAP_FLAG_SYNC flushes dirty data before mapping.
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = kBatch;
        // A failed ioctl, as on a file system without FIEMAP, or no extent left, as for an empty
        // file, counts as not shared.
        if (ioctl(fd, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0) {
            return false;
        }
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& e = map->fm_extents[i];
            if (e.fe_flags & FIEMAP_EXTENT_SHARED) {
                return true;
            }
            if (e.fe_flags & FIEMAP_EXTENT_LAST) {
                return false;
            }
            // The next round starts after this batch's last extent: an extent at 0 of length 4096
            // sets start to 4096.
            start = e.fe_logical + e.fe_length;
        }
    }
    return false;
}

} // namespace

QString FileSystemName(unsigned long magic) {
    for (const TKnownFs& fs : kKnownFs) {
        if (fs.Magic == magic) {
            return QString::fromLatin1(fs.Name);
        }
    }
    return QString();
}

QString MountOptionsOf(unsigned long device) {
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    // Matches the mountinfo line whose third field is the device as "major:minor", e.g. "8:1";
    // empty when the file cannot be read or no line matches.
    const QString wanted =
        QStringLiteral("%1:%2").arg(major(dev_t(device))).arg(minor(dev_t(device)));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
        const QStringList f = line.split(QLatin1Char(' '));
        if (f.size() < 6 || f[2] != wanted) {
            continue;
        }
        // Optional fields lie between the options and the lone "-", so the dash is searched from
        // field 6; the super-block options are the third field after it.
        const qsizetype dash = f.indexOf(QStringLiteral("-"), 6);
        QString options = f[5];
        if (dash >= 0 && dash + 3 < f.size()) {
            options += QLatin1Char(',') + f[dash + 3];
        }
        return options;
    }
    return QString();
}

TStorageClass ClassifyStorage(int fd) {
    TStorageClass result;
    struct statfs fs {};
    if (fstatfs(fd, &fs) == 0) {
        const unsigned long magic = static_cast<unsigned long>(fs.f_type);
        result.FileSystem = FileSystemName(magic);
        if (result.FileSystem.isEmpty()) {
            result.FileSystem = QStringLiteral("0x%1").arg(magic, 0, 16);
        }
        // Kind stays Plain for an unlisted magic, so unknown file systems go on to the extent
        // check.
        for (const TKnownFs& known : kKnownFs) {
            if (known.Magic == magic) {
                result.Kind = known.Kind;
            }
        }
        if (result.Kind != TStorageKind::Plain) {
            return result;
        }
        struct stat st {};
        // Only the table's ext4 magic is checked for data=journal, found in either the mount's or
        // the super-block's options.
        if (magic == 0xEF53UL && fstat(fd, &st) == 0 &&
            MountOptionsOf(static_cast<unsigned long>(st.st_dev))
                .split(QLatin1Char(','))
                .contains(QStringLiteral("data=journal"))) {
            result.Kind = TStorageKind::JournalledData;
            return result;
        }
    }
    // Reached for every Plain file, also when fstatfs failed, so a reflinked copy on a plain file
    // system is still found.
    if (HasSharedExtents(fd)) {
        result.Kind = TStorageKind::SharedExtents;
    }
    return result;
}

QString StorageWarningLine(const TStorageClass& storage) {
    const QString fs = storage.FileSystem;
    switch (storage.Kind) {
    case TStorageKind::Plain:
        return QString();
    case TStorageKind::CopyOnWrite:
        return QStringLiteral("on a copy-on-write file system (%1)").arg(fs);
    case TStorageKind::Memory:
        return QStringLiteral("in memory (%1), whose pages may have been swapped out").arg(fs);
    case TStorageKind::Overlay:
        return QStringLiteral("on an overlay (%1) whose lower layer may keep the original").arg(fs);
    case TStorageKind::Remote:
        return QStringLiteral("on a network or user-space file system (%1)").arg(fs);
    case TStorageKind::JournalledData:
        return QStringLiteral("on a file system that journals file data (%1)").arg(fs);
    case TStorageKind::SharedExtents:
        return QStringLiteral("sharing disk blocks with another file (%1)").arg(fs);
    }
    return QString();
}
