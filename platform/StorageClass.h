#pragma once
// What overwriting a file in place can promise on the storage that holds it. On copy-on-write and
// log-structured file systems, in memory (where pages may sit in swap), under an overlay, on a
// remote or user-space file system, with data journalling or with extents shared with another
// file, the old bytes may survive the overwrite somewhere else.
#include <QString>

enum class TStorageKind {
    Plain,          // an in-place overwrite reaches the file's blocks
    CopyOnWrite,    // copy-on-write or log-structured file system
    Memory,         // tmpfs or ramfs
    Overlay,        // an overlay whose lower layer keeps the original
    Remote,         // network or user-space (FUSE) file system
    JournalledData, // ext3/ext4 mounted with data=journal
    SharedExtents,  // the file shares blocks with another file (a reflink copy)
};

struct TStorageClass {
    TStorageKind Kind = TStorageKind::Plain;
    QString FileSystem; // the file system's type name ("btrfs", "tmpfs", ...)
};

// Classifies the storage of an open file.
TStorageClass ClassifyStorage(int fd);

// The file system type of a mount's magic number; empty when not known.
QString FileSystemName(unsigned long magic);

// The mount options of the file system that holds the device (from /proc/self/mountinfo): the
// per-mount options and the super-block options joined with ",".
QString MountOptionsOf(unsigned long device);

// One line of the after-batch warning for files wiped on such storage; empty for Plain.
QString StorageWarningLine(const TStorageClass& storage);
