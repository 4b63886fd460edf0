#include "crypto/Delete.h"

#include "crypto/PRNG.h"
#include "platform/FileIo.h"
#include "platform/FileTimes.h"
#include "platform/Trash.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

const char* const kDeleteMethodNames[6] = {"Normal",      "Recycle Bin", "1-Pass Wipe",
                                           "3-Pass Wipe", "7-Pass Wipe", "35-Pass Wipe"};

namespace {

// Writes go out in chunks of whole blocks; the bytes are exactly those of block-by-block writing.
constexpr size_t kChunkBlocks = 256;

// The fixed passes of the 35-pass sequence, 5 to 31: one or three pattern bytes each.
struct TFixedPass {
    uint8_t Bytes[3];
    int Count;
};
constexpr TFixedPass kGutmannFixed[27] = {
    {{0x55}, 1},
    {{0xAA}, 1},
    {{0x92, 0x49, 0x24}, 3},
    {{0x49, 0x24, 0x92}, 3},
    {{0x24, 0x92, 0x49}, 3},
    {{0x00}, 1},
    {{0x11}, 1},
    {{0x22}, 1},
    {{0x33}, 1},
    {{0x44}, 1},
    {{0x55}, 1},
    {{0x66}, 1},
    {{0x77}, 1},
    {{0x88}, 1},
    {{0x99}, 1},
    {{0xAA}, 1},
    {{0xBB}, 1},
    {{0xCC}, 1},
    {{0xDD}, 1},
    {{0xEE}, 1},
    {{0xFF}, 1},
    {{0x92, 0x49, 0x24}, 3},
    {{0x49, 0x24, 0x92}, 3},
    {{0x24, 0x92, 0x49}, 3},
    {{0x6D, 0xB6, 0xDB}, 3},
    {{0xB6, 0xDB, 0x6D}, 3},
    {{0xDB, 0x6D, 0xB6}, 3},
};

void FillPattern(uint8_t* buffer, size_t length, const uint8_t* bytes, int count) {
    for (size_t i = 0; i < length; ++i) {
        buffer[i] = bytes[i % size_t(count)];
    }
}

// Writes or reads all of `size` bytes at `offset`; false on an error or a short transfer.
bool TransferAll(int fd, uint8_t* data, size_t size, uint64_t offset, bool write) {
    while (size > 0) {
        const ssize_t n =
            write ? pwrite(fd, data, size, off_t(offset)) : pread(fd, data, size, off_t(offset));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

// One chunk transfer at a time on a second thread, so that the next chunk's bytes are made while
// the last chunk goes to the file or comes back from it. A written chunk is handed to the device
// at once instead of waiting in the cache for the pass's flush. The thread only moves bytes; the
// generator is drawn on the caller's thread, in order.
class TBackgroundTransfer {
public:
    TBackgroundTransfer() : thread_([this] { Loop(); }) {}
    ~TBackgroundTransfer() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    TBackgroundTransfer(const TBackgroundTransfer&) = delete;
    TBackgroundTransfer& operator=(const TBackgroundTransfer&) = delete;

    // Starts a transfer; the previous one must have been waited for.
    void Start(int fd, uint8_t* data, size_t size, uint64_t offset, bool write) {
        {
            std::lock_guard lock(mutex_);
            job_ = {fd, data, size, offset, write};
            busy_ = true;
        }
        wake_.notify_all();
    }

    // Waits for the transfer started last; true when it moved all its bytes (or none was started).
    bool Wait() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return !busy_; });
        const bool ok = ok_;
        ok_ = true;
        return ok;
    }

private:
    struct TJob {
        int Fd = -1;
        uint8_t* Data = nullptr;
        size_t Size = 0;
        uint64_t Offset = 0;
        bool Write = false;
    };

    void Loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return busy_ || quit_; });
            if (!busy_) {
                return;
            }
            const TJob job = job_;
            lock.unlock();
            bool ok = TransferAll(job.Fd, job.Data, job.Size, job.Offset, job.Write);
            if (ok && job.Write) {
                // Only a start: the pass still ends with a flush that waits for every block.
                sync_file_range(job.Fd, off_t(job.Offset), off_t(job.Size), SYNC_FILE_RANGE_WRITE);
            }
            lock.lock();
            ok_ = ok_ && ok;
            busy_ = false;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    TJob job_;
    bool busy_ = false;
    bool quit_ = false;
    bool ok_ = true;
    std::thread thread_; // last: starts once the members above exist
};

// One pass's bytes, a chunk at a time. A pass that is fresh per block draws a new block of random
// bytes after every block, the last one too, so the generator moves blocks + 1 fills per pass
// whether the bytes are written or regenerated for the comparison.
class TPassStream {
public:
    TPassStream(int level, int pass) : level_(level), pass_(pass) {
        fresh_ = WipePattern(level_, pass_, kWipeBlock, next_);
    }

    bool Fresh() const { return fresh_; }

    // Fills `chunk` with the bytes of the next `blocks` blocks.
    void NextChunk(uint8_t* chunk, size_t blocks) {
        if (!fresh_) {
            for (size_t b = 0; b < blocks; ++b) {
                std::memcpy(chunk + b * kWipeBlock, next_, kWipeBlock);
            }
            return;
        }
        std::memcpy(chunk, next_, kWipeBlock);
        if (blocks > 1) {
            PrngRandomBytes(chunk + kWipeBlock, (blocks - 1) * kWipeBlock);
        }
        WipePattern(level_, pass_, kWipeBlock, next_);
    }

private:
    int level_;
    int pass_;
    bool fresh_ = false;
    uint8_t next_[kWipeBlock] = {};
};

// An open file being wiped; closes it on every path.
class TWipeJob {
public:
    ~TWipeJob() {
        io_.reset();
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    bool Run(const QString& fileName, int level, TWipeObserver* observer);

private:
    // False when the file was refused; `refusal_` says why, when there is a reason to give.
    bool Refuse(TWipeRefusal refusal) {
        refusal_ = refusal;
        return false;
    }
    bool Open(const QByteArray& path);
    bool Overwrite(int level, TWipeObserver* observer);
    bool Verify(int level);
    void RestoreTimes() { SetFileTimes(fd_, times_.LastAccessTime, times_.LastWriteTime); }

    // The blocks of the chunk that starts at block `done`.
    size_t ChunkBlocksAt(uint64_t done) const {
        return size_t(std::min<uint64_t>(kChunkBlocks, blocks_ - done));
    }

    int fd_ = -1;
    TWipeRefusal refusal_ = TWipeRefusal::None;
    uint64_t size_ = 0;
    uint64_t blocks_ = 0;
    TFileTimes times_;
    std::vector<uint8_t> chunks_[2];
    std::vector<uint8_t> readBack_[2];
    // Declared after the buffers it uses, so that it ends before them.
    std::unique_ptr<TBackgroundTransfer> io_;
};

bool TWipeJob::Open(const QByteArray& path) {
    // No symbolic link is followed: the wipe would hit the link's target and delete only the link.
    fd_ = open(path.constData(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        struct stat named {};
        if (errno == ELOOP && lstat(path.constData(), &named) == 0 && S_ISLNK(named.st_mode)) {
            return Refuse(TWipeRefusal::SymbolicLink);
        }
        return Refuse(errno == EISDIR ? TWipeRefusal::NotRegular : TWipeRefusal::None);
    }
    struct stat st {};
    if (fstat(fd_, &st) != 0) {
        return false;
    }
    // A FIFO or a device is no file to wipe; a file with other names would lose its data under
    // those names too, while they stay.
    if (!S_ISREG(st.st_mode)) {
        return Refuse(TWipeRefusal::NotRegular);
    }
    if (st.st_nlink != 1) {
        return Refuse(TWipeRefusal::HardLinks);
    }
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    // A write lease is granted only while no one else has the file open; it is given back at once,
    // since a lease kept would let the next opener's break signal end the program. Where leases
    // are not to be had (another owner, a network file system) the check is skipped.
    if (fcntl(fd_, F_SETLEASE, F_WRLCK) == 0) {
        fcntl(fd_, F_SETLEASE, F_UNLCK);
    } else if (errno == EAGAIN || errno == EBUSY) {
        return Refuse(TWipeRefusal::HeldOpen);
    }
    // Another Tavro wiping the same file holds this lock.
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        return Refuse(errno == EWOULDBLOCK ? TWipeRefusal::HeldOpen : TWipeRefusal::None);
    }
    size_ = uint64_t(st.st_size);
    blocks_ = size_ / kWipeBlock + (size_ % kWipeBlock != 0 ? 1 : 0);
    return true;
}

bool TWipeJob::Overwrite(int level, TWipeObserver* observer) {
    const int passes = WipePasses(level);
    for (int p = 1; p <= passes; ++p) {
        if (level > 0 && p == passes) {
            PrngSaveState();
        }
        TPassStream stream(level, p);
        // A pass that is not fresh per block gives every chunk the same bytes, made once; a fresh
        // one makes each chunk in one buffer while the other goes to the file.
        bool filled = false;
        int current = 0;
        bool ok = true;
        for (uint64_t done = 0; ok && done < blocks_;) {
            const size_t n = ChunkBlocksAt(done);
            uint8_t* chunk = chunks_[current].data();
            if (stream.Fresh()) {
                stream.NextChunk(chunk, n);
                current ^= 1;
            } else if (!filled) {
                stream.NextChunk(chunk, ChunkBlocksAt(0));
                filled = true;
            }
            ok = io_->Wait();
            if (ok) {
                io_->Start(fd_, chunk, n * kWipeBlock, done * kWipeBlock, true);
            }
            done += n;
        }
        // Each pass reaches the disk before the next one overwrites it.
        if (!io_->Wait() || !ok || fdatasync(fd_) != 0) {
            return false;
        }
        if (observer && observer->AfterPass) {
            observer->AfterPass(p, fd_);
        }
    }
    return true;
}

bool TWipeJob::Verify(int level) {
    // The written pages are clean after the flush; dropping them makes the read-back come from the
    // device instead of comparing memory with memory.
    posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
    PrngRestoreState();
    TPassStream stream(level, WipePasses(level));
    // The next chunk is read while this one's bytes are made again and compared.
    int current = 0;
    io_->Start(fd_, readBack_[0].data(), ChunkBlocksAt(0) * kWipeBlock, 0, false);
    bool ok = true;
    for (uint64_t done = 0; ok && done < blocks_;) {
        const size_t n = ChunkBlocksAt(done);
        uint8_t* expected = chunks_[0].data();
        stream.NextChunk(expected, n);
        if (!io_->Wait()) {
            return false;
        }
        const uint64_t next = done + n;
        if (next < blocks_) {
            io_->Start(fd_, readBack_[current ^ 1].data(), ChunkBlocksAt(next) * kWipeBlock,
                       next * kWipeBlock, false);
        }
        ok = std::memcmp(readBack_[current].data(), expected, n * kWipeBlock) == 0;
        current ^= 1;
        done = next;
    }
    return io_->Wait() && ok;
}

bool TWipeJob::Run(const QString& fileName, int level, TWipeObserver* observer) {
    const QByteArray path = QFile::encodeName(fileName);
    if (WipePasses(level) == 0) {
        return false;
    }
    if (!Open(path)) {
        if (observer) {
            observer->Refusal = refusal_;
        }
        return false;
    }
    if (!ReadFileTimes(fd_, times_)) {
        return false;
    }
    if (observer) {
        observer->Storage = ClassifyStorage(fd_);
        observer->StorageKnown = true;
    }
    if (size_ > 0) {
        for (std::vector<uint8_t>* buffer :
             {&chunks_[0], &chunks_[1], &readBack_[0], &readBack_[1]}) {
            buffer->resize(ChunkBlocksAt(0) * kWipeBlock);
        }
        io_ = std::make_unique<TBackgroundTransfer>();
        if (!Overwrite(level, observer) || (level > 0 && !Verify(level))) {
            // The overwrite may have lengthened the file to whole blocks; its size stays honest.
            if (ftruncate(fd_, off_t(size_)) == 0) {
                fdatasync(fd_);
            }
            return false;
        }
        if (ftruncate(fd_, off_t(size_)) != 0) {
            return false;
        }
    }
    RestoreTimes();
    // Another file may have been renamed onto the name while the wipe ran: only the file that was
    // wiped loses its name. The wiped file stays open until then, so its inode cannot be reused.
    struct stat wiped {};
    struct stat named {};
    if (fstat(fd_, &wiped) != 0 || lstat(path.constData(), &named) != 0 ||
        wiped.st_dev != named.st_dev || wiped.st_ino != named.st_ino) {
        return false;
    }
    if (unlink(path.constData()) != 0) {
        return false;
    }
    close(fd_);
    fd_ = -1;
    SyncFolderOf(fileName);
    return true;
}

} // namespace

QString WipeRefusalLine(TWipeRefusal refusal) {
    switch (refusal) {
    case TWipeRefusal::SymbolicLink:
        return QStringLiteral("\rIt is a symbolic link: wipe the file it points to by its own "
                              "name.");
    case TWipeRefusal::HardLinks:
        return QStringLiteral("\rThe file has other names (hard links), which would lose their "
                              "data too.");
    case TWipeRefusal::HeldOpen:
        return QStringLiteral("\rAnother program has the file open.");
    case TWipeRefusal::NotRegular:
        return QStringLiteral("\rIt is not a regular file.");
    case TWipeRefusal::None:
        break;
    }
    return QString();
}

int WipePasses(int level) {
    switch (level) {
    case 0:
        return 1;
    case 1:
        return 3;
    case 2:
        return 7;
    case 3:
        return 35;
    default:
        return 0;
    }
}

bool WipePattern(int level, int pass, size_t length, uint8_t* buffer) {
    if (pass < 1 || pass > WipePasses(level)) {
        return false;
    }
    auto fixed = [&](uint8_t value) {
        std::memset(buffer, value, length);
        return false;
    };
    auto random = [&] {
        PrngRandomBytes(buffer, length);
        return true;
    };
    switch (level) {
    case 0:
        PrngRandomBytes(buffer, length);
        return false;
    case 1:
        return pass == 1 ? fixed(0x55) : pass == 2 ? fixed(0xAA) : random();
    case 2:
        return pass == 7 ? random() : fixed(pass % 2 == 1 ? 0x00 : 0xFF);
    default:
        if (pass <= 4 || pass >= 32) {
            return random();
        }
        const TFixedPass& f = kGutmannFixed[pass - 5];
        FillPattern(buffer, length, f.Bytes, f.Count);
        return false;
    }
}

bool WipeFile(const QString& fileName, int level, TWipeObserver* observer) {
    TWipeJob job;
    return job.Run(fileName, level, observer);
}

bool RecycleFile(const QString& fileName) {
    return MoveToTrash(fileName);
}

bool DeleteFileByMethod(const QString& fileName, int32_t method, TWipeObserver* observer) {
    switch (method) {
    case kDeleteNormal: {
        if (unlink(QFile::encodeName(fileName).constData()) != 0) {
            return false;
        }
        SyncFolderOf(fileName);
        return true;
    }
    case kDeleteRecycle:
        return RecycleFile(fileName);
    case 2:
    case 3:
    case 4:
    case 5:
        return WipeFile(fileName, method - 2, observer);
    default:
        return false;
    }
}
