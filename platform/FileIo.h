#pragma once
// Plain file access for readers and writers of the system's own formats.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// A file opened for reading. Only regular files open: a FIFO or a device would block or never end.
class TInputFile {
public:
    TInputFile() = default;
    ~TInputFile();
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    bool Open(const QString& path);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    uint64_t Size() const { return size_; }
    uint64_t Position() const { return pos_; }
    void Seek(uint64_t pos) { pos_ = pos; }
    // Reads exactly `size` bytes at the position and advances it; false on error or end of file.
    bool Read(void* buffer, size_t size);
    // Reads exactly `size` bytes at `offset` without moving the position.
    bool ReadAt(uint64_t offset, void* buffer, size_t size) const;
    // Errno of the last failure (0 for a short file).
    int Error() const { return error_; }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
    mutable int error_ = 0;
};

// A new file that replaces `target` only once it is completely written. The data go into an
// unnamed file in the target's folder (or, where the file system has none, a hidden file with a
// fixed-length name), which is flushed with its folder and renamed over the target; anything short
// of Commit() leaves no file behind and an existing target untouched, also when the process is
// killed. A symbolic link as target is written through: the file it names is replaced, the link
// stays. A replaced file keeps its permission bits (never set-user-ID or set-group-ID) and, where
// permitted, its owner and group; a new file gets the usual mode under the umask. A read-only file
// or anything but a regular file under the name is never replaced: Open (or Commit, when the
// target turned read-only meanwhile) fails with EACCES and the target stays as it is.
class TSafeFileWriter {
public:
    explicit TSafeFileWriter(QString target);
    ~TSafeFileWriter();
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    bool Open();
    bool Write(const void* data, size_t size);
    bool WriteAt(uint64_t offset, const void* data, size_t size);
    uint64_t Position() const { return pos_; }
    // The permission bits the file gets at Commit in place of the replaced file's (set-user-ID
    // and set-group-ID are dropped all the same).
    void SetMode(mode_t mode) {
        mode_ = mode;
        modeSet_ = true;
    }
    // For a batch that flushes the whole file system once at its end: a new file is linked in
    // without a flush of its own. A file that replaces another is always flushed before it takes
    // the name, as the old contents are gone once it is in place.
    void SetFlushLater(bool later) { flushLater_ = later; }
    // Flushes and puts the file in place. With `replace` false an existing target is never
    // replaced: the commit fails with EEXIST instead. When the folder cannot be flushed after the
    // file took its name, the file stays in place and Commit still fails, with that error.
    bool Commit(bool replace = true);
    void Abort();

    const QString& Target() const { return target_; }
    int Fd() const { return fd_; }
    int Error() const { return error_; }

private:
    bool LinkInto(const QByteArray& name);
    QString target_;
    QString written_;   // the file that is replaced: the target, or what its links name
    QByteArray folder_; // the folder of `written_`
    QByteArray named_;  // the name of a named temporary file (no O_TMPFILE), else empty
    int fd_ = -1;
    uint64_t pos_ = 0;
    int error_ = 0;
    mode_t mode_ = 0;
    bool modeSet_ = false;
    bool flushLater_ = false;
};

// Writes a whole file through TSafeFileWriter.
bool WriteFileSafely(const QString& target, const void* data, size_t size, bool replace = true);

// Renames a file or a folder, never replacing another one: fails with EEXIST when `to` exists.
bool RenameNoReplace(const QString& from, const QString& to);

// True when both paths name the same existing file (same device and inode).
bool IsSameFile(const QString& a, const QString& b);

// What tells one state of a file from another: which file the name leads to, its size, link count
// and its modification and change times. Work done on a file ahead of a batch's turn for it is
// valid at that turn only while the file's version is the same.
struct TFileVersion {
    bool Exists = false;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    uint64_t Size = 0;
    uint64_t Links = 0;
    int64_t ModifiedNs = 0;
    int64_t ChangedNs = 0;
    bool operator==(const TFileVersion&) const = default;
};
TFileVersion FileVersionOf(const QString& path);
// The same, of a file already looked up (stat or fstat).
TFileVersion FileVersionOf(const struct stat& st);

// Flushes a folder's entries to disk (after a rename or an unlink in it).
bool SyncFolderOf(const QString& path);

// Reads a whole regular file; false when it cannot be opened or read, or is larger than `limit`.
bool ReadWholeFile(const QString& path, QByteArray& out, uint64_t limit = UINT64_MAX);

// Asks for huge pages over the whole 2 MiB pages inside a buffer that was just allocated and is
// about to be filled from a file: one page fault per 2 MiB instead of one per 4 KiB, which on some
// machines costs more than the work done on the data.
void AdviseLargeBuffer(void* data, size_t size);
