// Copying and moving files with the file commands' transfer routine, side by side with
// "cp --preserve=mode,timestamps" and "mv" doing the same work in one process each:
// - 2,000 photo-sized files copied and moved within one file system (under /var/tmp);
// - one 2 GiB file copied within the file system, and moved to /dev/shm (another file system:
//   a copy, a flush, then the source removed);
// - a folder of 2,000 photo-sized files copied and moved to /dev/shm.
// Sources are warm in the page cache and rebuilt untimed between repetitions. Both sides end
// with one flush of the target file system inside the timed step (ours as the routine does it,
// the reference with "sync -f"); neither flushes per file. Ours is timed from its planning of the
// targets on. The two sides' repetitions alternate, as the flush also waits for whatever else is
// pending on a disk that other programs share.
#include "bench/BenchMain.h"
#include "platform/FileTransfer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPhotos = 2000;
constexpr qsizetype kPhotoSize = 96 * 1024;
constexpr qsizetype kBigSize = qsizetype(2) * 1024 * 1024 * 1024;

[[maybe_unused]] const bool kVersionsNamed = [] {
    AddReferenceVersion(CommandVersion("cp --version"));
    return true;
}();

// Hooks of a batch nobody watches: nothing is ever asked, nothing cancelled.
struct TQuietHooks : TTransferHooks {
    TReplaceAnswer AskReplace(const QString&) override { return TReplaceAnswer::Replace; }
};

QTemporaryDir& Disk() {
    static QTemporaryDir dir(QStringLiteral("/var/tmp/tavenor-bench-transfer-XXXXXX"));
    return dir;
}

QTemporaryDir& Memory() {
    static QTemporaryDir dir(QStringLiteral("/dev/shm/tavenor-bench-transfer-XXXXXX"));
    return dir;
}

bool RoomFor(const QString& folder, qsizetype bytes) {
    struct statvfs st {};
    return ::statvfs(QFile::encodeName(folder).constData(), &st) == 0 &&
           qsizetype(st.f_bavail) * qsizetype(st.f_frsize) > bytes + bytes / 4;
}

// Pseudo-random bytes that no compression or deduplication shortens.
bool WriteNoise(const QString& path, qsizetype size, uint32_t seed) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray chunk(qsizetype(std::min<qsizetype>(size, 1 << 20)), Qt::Uninitialized);
    for (qsizetype done = 0; done < size; done += chunk.size()) {
        for (char& c : chunk) {
            seed = seed * 1103515245u + 12345u;
            c = char(seed >> 24);
        }
        if (f.write(chunk.constData(), std::min(chunk.size(), size - done)) < 0) {
            return false;
        }
    }
    return true;
}

// A folder of photo-sized files (sizes vary a little), written once and read back so it is warm.
QStringList Photos(const QString& folder) {
    QStringList paths;
    QDir().mkpath(folder);
    for (int i = 0; i < kPhotos; ++i) {
        const QString path = folder + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(path)) {
            WriteNoise(path, kPhotoSize + (i % 7) * 4096, uint32_t(i + 1));
        }
        paths << path;
    }
    return paths;
}

QString BigFile(const QString& path) {
    if (QFileInfo(path).size() != kBigSize) {
        WriteNoise(path, kBigSize, 7);
    }
    return path;
}

// Reads files so the source side is in the page cache for both sides alike.
void Warm(const QStringList& paths) {
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (const QString& path : paths) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        while (fd >= 0 && ::read(fd, buffer.data(), size_t(buffer.size())) > 0) {
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void Clear(const QString& folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

int CountFiles(const QString& folder) {
    int n = 0;
    for (const QFileInfo& info :
         QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        n += info.isDir() ? CountFiles(info.filePath()) : 1;
    }
    return n;
}

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ours: the items planned and run through the routine, then its one flush.
double TransferOurs(TTransferMode mode, const QStringList& sources, const QString& target) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<TTransferItem> items = TransferItems(sources, target);
    PlanTransfer(items, mode);
    TQuietHooks hooks;
    TFileTransfer transfer(mode, hooks);
    transfer.CopyAhead(items);
    for (const TTransferItem& item : items) {
        if (transfer.Run(item) != TTransferOutcome::Done) {
            return -1;
        }
    }
    transfer.Flush();
    return Seconds(start);
}

// The reference: one process for the work, one for the flush.
double TransferRef(const std::vector<QByteArray>& command, const QString& target) {
    const auto start = std::chrono::steady_clock::now();
    if (TimeCommand(command) < 0 || TimeCommand({"sync", "-f", QFile::encodeName(target)}) < 0) {
        return -1;
    }
    return Seconds(start);
}

std::vector<QByteArray> CopyCommand(const QStringList& sources, const QString& target,
                                    bool recursive) {
    std::vector<QByteArray> args = {"cp", "--preserve=mode,timestamps"};
    if (recursive) {
        args.push_back("-R");
    }
    args.push_back("-t");
    args.push_back(QFile::encodeName(target));
    for (const QString& s : sources) {
        args.push_back(QFile::encodeName(s));
    }
    return args;
}

std::vector<QByteArray> MoveCommand(const QStringList& sources, const QString& target) {
    std::vector<QByteArray> args = {"mv", "-t", QFile::encodeName(target)};
    for (const QString& s : sources) {
        args.push_back(QFile::encodeName(s));
    }
    return args;
}

// Writes back what is pending on the file system holding `folder`.
void SyncFileSystem(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

// The times of one row's repetitions, both sides.
struct TRowTimes {
    std::vector<double> Ours, Ref;
    bool Failed = false;
};

// Runs a row's repetitions for both sides, alternating (ours first in one, the reference first in
// the next), so that both meet the same conditions on a machine whose disk others share: the
// flush waits for whatever else is pending on the file system. Each repetition is prepared
// untimed, and what the preparation left to write back (new sources, removed copies) is written
// back before the clock starts. One untimed run of each side comes first, so the side that runs
// first does not pay alone for pushing other programs' pages out of memory.
template <typename Prepare, typename Check>
TRowTimes MeasureRow(int repetitions, Prepare prepare, const std::function<double()>& ours,
                     const std::function<double()>& ref, Check check) {
    TRowTimes times;
    auto once = [&](const std::function<double()>& work) {
        prepare();
        SyncFileSystem(Disk().path());
        SyncFileSystem(Memory().path());
        const double seconds = work();
        if (seconds < 0 || !check()) {
            times.Failed = true;
        }
        return seconds;
    };
    once(ours);
    once(ref);
    for (int i = 0; i < repetitions && !times.Failed; ++i) {
        if (i % 2 == 0) {
            times.Ours.push_back(once(ours));
            times.Ref.push_back(once(ref));
        } else {
            times.Ref.push_back(once(ref));
            times.Ours.push_back(once(ours));
        }
    }
    return times;
}

// One side of a row: the row is measured when its first side runs, and each side reports its
// own repetitions.
template <typename Prepare, typename WorkOurs, typename WorkRef, typename Check>
void Measure(benchmark::State& state, const std::string& row, bool ours, int64_t items,
             Prepare prepare, WorkOurs workOurs, WorkRef workRef, Check check) {
    static std::map<std::string, TRowTimes> rows;
    if (!rows.count(row)) {
        rows[row] = MeasureRow(int(state.max_iterations), prepare, workOurs, workRef, check);
    }
    const TRowTimes& times = rows[row];
    if (times.Failed) {
        state.SkipWithError("the transfer did not complete");
        return;
    }
    const std::vector<double>& mine = ours ? times.Ours : times.Ref;
    size_t i = 0;
    for (auto _ : state) {
        state.SetIterationTime(mine[i++ % mine.size()]);
    }
    RecordItems(state, items, items);
}

void CopyPhotos(benchmark::State& state, bool ours) {
    const QStringList photos = Photos(Disk().filePath("photos"));
    const QString target = Disk().filePath("copy_target");
    Measure(
        state, "copy_photos", ours, kPhotos,
        [&] {
            Clear(target);
            Warm(photos);
        },
        [&] { return TransferOurs(TTransferMode::Copy, photos, target); },
        [&] { return TransferRef(CopyCommand(photos, target, false), target); },
        [&] { return CountFiles(target) == kPhotos; });
}

void Copy2GiB(benchmark::State& state, bool ours) {
    if (!RoomFor(Disk().path(), 2 * kBigSize)) {
        state.SkipWithError("not enough room under /var/tmp");
        return;
    }
    const QStringList big = {BigFile(Disk().filePath("big.bin"))};
    const QString target = Disk().filePath("copy_big");
    Measure(
        state, "copy_2gib", ours, 1,
        [&] {
            Clear(target);
            Warm(big);
        },
        [&] { return TransferOurs(TTransferMode::Copy, big, target); },
        [&] { return TransferRef(CopyCommand(big, target, false), target); },
        [&] { return QFileInfo(target + "/big.bin").size() == kBigSize; });
}

void CopyFolderToMemory(benchmark::State& state, bool ours) {
    const QString album = Disk().filePath("album");
    const QStringList sources = {album};
    Photos(album);
    const QString target = Memory().filePath("copy_album");
    Measure(
        state, "copy_folder_tmpfs", ours, kPhotos,
        [&] {
            Clear(target);
            Warm(Photos(album));
        },
        [&] { return TransferOurs(TTransferMode::Copy, sources, target); },
        [&] { return TransferRef(CopyCommand(sources, target, true), target); },
        [&] { return CountFiles(target + "/album") == kPhotos; });
}

void MovePhotos(benchmark::State& state, bool ours) {
    const QString from = Disk().filePath("move_source");
    const QString target = Disk().filePath("move_target");
    QStringList photos;
    Measure(
        state, "move_photos", ours, kPhotos,
        [&] {
            // What the last repetition moved goes back by rename: the same files, still warm.
            QDir(from).removeRecursively();
            QDir().rename(target, from);
            photos = Photos(from);
            Clear(target);
            Warm(photos);
        },
        [&] { return TransferOurs(TTransferMode::Move, photos, target); },
        [&] { return TransferRef(MoveCommand(photos, target), target); },
        [&] { return CountFiles(target) == kPhotos && CountFiles(from) == 0; });
}

void MoveBigToMemory(benchmark::State& state, bool ours) {
    if (!RoomFor(Disk().path(), 2 * kBigSize) || !RoomFor(Memory().path(), kBigSize)) {
        state.SkipWithError("not enough room under /var/tmp or /dev/shm");
        return;
    }
    const QString source = Disk().filePath("move_big.bin");
    const QString target = Memory().filePath("move_big");
    Measure(
        state, "move_2gib_tmpfs", ours, 1,
        [&] {
            Clear(target);
            BigFile(source);
            Warm({source});
        },
        [&] { return TransferOurs(TTransferMode::MoveOrCopy, {source}, target); },
        [&] { return TransferRef(MoveCommand({source}, target), target); },
        [&] {
            return QFileInfo(target + "/move_big.bin").size() == kBigSize &&
                   !QFileInfo::exists(source);
        });
    Clear(target);
}

void MoveFolderToMemory(benchmark::State& state, bool ours) {
    const QString album = Disk().filePath("move_album");
    const QString target = Memory().filePath("move_album_target");
    Measure(
        state, "move_folder_tmpfs", ours, kPhotos,
        [&] {
            Clear(target);
            Warm(Photos(album));
        },
        [&] { return TransferOurs(TTransferMode::MoveOrCopy, {album}, target); },
        [&] { return TransferRef(MoveCommand({album}, target), target); },
        [&] { return CountFiles(target + "/move_album") == kPhotos && !QFileInfo::exists(album); });
    Clear(target);
}

const bool kRegistered = [] {
    const struct {
        const char* Name;
        void (*Run)(benchmark::State&, bool);
        int Repetitions;
    } rows[] = {
        {"copy_photos", CopyPhotos, 5},
        {"copy_2gib", Copy2GiB, 4},
        {"copy_folder_tmpfs", CopyFolderToMemory, 5},
        {"move_photos", MovePhotos, 5},
        {"move_2gib_tmpfs", MoveBigToMemory, 4},
        {"move_folder_tmpfs", MoveFolderToMemory, 5},
    };
    for (const auto& row : rows) {
        for (const bool ours : {true, false}) {
            const std::string name = std::string(row.Name) + (ours ? "/ours" : "/ref");
            auto run = row.Run;
            benchmark::RegisterBenchmark(name.c_str(),
                                         [run, ours](benchmark::State& s) { run(s, ours); })
                ->UseManualTime()
                ->Iterations(row.Repetitions)
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

} // namespace
