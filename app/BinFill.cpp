#include "app/BinFill.h"

#include "app/ImageBin.h"
#include "crypto/Crc.h"
#include "imagepack/ImageRead.h"
#include "platform/FileIo.h"
#include "platform/General.h"
#include "platform/Progress.h"
#include "platform/RawNames.h"
#include "platform/Ui.h"

#include <QFile>
#include <QLabel>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct TDirCloser {
    DIR* d;
    ~TDirCloser() {
        if (d) {
            closedir(d);
        }
    }
};

constexpr size_t kCrcChunk = 1u << 20;
constexpr uint64_t kCrcPulseBytes = 64ull << 20;

} // namespace

bool ScanFolderTree(const QString& folder, bool showHidden, const TFolderScanHooks& hooks) {
    std::set<std::pair<dev_t, ino_t>> visited;
    std::vector<QString> pending;
    QString root = folder;
    if (!root.endsWith(QLatin1Char('/'))) {
        root += QLatin1Char('/');
    }
    pending.push_back(root);
    std::vector<QString> subfolders;
    while (!pending.empty()) {
        const QString dir = std::move(pending.back());
        pending.pop_back();
        if (hooks.EnterFolder && !hooks.EnterFolder(dir)) {
            return false;
        }
        const int fd = ::open(QFile::encodeName(dir).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            continue; // a folder that cannot be read adds nothing
        }
        struct stat self {};
        if (fstat(fd, &self) != 0 || !visited.insert({self.st_dev, self.st_ino}).second) {
            ::close(fd);
            continue;
        }
        DIR* d = fdopendir(fd);
        if (!d) {
            ::close(fd);
            continue;
        }
        TDirCloser closer{d};
        subfolders.clear();
        int sincePulse = 0;
        while (dirent* e = readdir(d)) {
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) {
                continue;
            }
            if (++sincePulse >= kScanPulseFiles) {
                sincePulse = 0;
                if (hooks.Pulse && !hooks.Pulse()) {
                    return false;
                }
            }
            if (n[0] == '.' && !showHidden) {
                continue;
            }
            const size_t length = strlen(n);
            if (!NameSurvivesDecoding(n, length)) {
                continue;
            }
            const QString name = QString::fromUtf8(n, qsizetype(length));
            struct stat st {};
            // Links are followed: a link to a file lists the file, a link to a folder is
            // scanned (once, by the visited set).
            if (fstatat(dirfd(d), n, &st, 0) != 0) {
                continue;
            }
            if (S_ISREG(st.st_mode)) {
                if (hooks.File) {
                    hooks.File(dir, name, st);
                }
            } else if (S_ISDIR(st.st_mode)) {
                subfolders.push_back(dir + name + QLatin1Char('/'));
            }
        }
        // Last pushed is read first: push in reverse to read subfolders in the order found.
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) {
            pending.push_back(std::move(*it));
        }
    }
    return true;
}

void CalcRecordCRC(TFileRecord& record, const std::function<void()>& pulse) {
    record.CRC = 0;
    record.CRCPending = false;
    record.CRCUnreadable = true;
    TInputFile f;
    // Only regular files open, so a FIFO or a device under an image's name never blocks.
    if (!f.Open(record.Path())) {
        return;
    }
    uint64_t remaining = f.Size();
    if (remaining > kCrcChunk) {
        posix_fadvise(f.Fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    // Most images are far smaller than a chunk: the buffer is the file's size, and the bytes are
    // read into it, so it is not cleared first.
    const size_t bufferSize =
        size_t(std::min<uint64_t>(std::max<uint64_t>(remaining, 1), kCrcChunk));
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(bufferSize);
    uint32_t crc = 0xFFFFFFFFu;
    uint64_t sincePulse = 0;
    while (remaining > 0) {
        const size_t n = size_t(std::min<uint64_t>(remaining, kCrcChunk));
        if (!f.Read(buffer.get(), n)) {
            return;
        }
        CrcUpdate(crc, buffer.get(), int32_t(n));
        remaining -= n;
        sincePulse += n;
        if (pulse && sincePulse >= kCrcPulseBytes) {
            sincePulse = 0;
            pulse();
        }
    }
    record.CRC = crc ^ 0xFFFFFFFFu;
    record.CRCUnreadable = false;
}

void LoadRecordDetails(TFileRecord& record) {
    TImageInfo info;
    TImageError error = TImageError::None;
    QString type = QStringLiteral("?");
    if (ProbeImageFile(record.Path(), info, error)) {
        type = ImageFormatText(info.Type);
    }
    if (type != QLatin1String("?")) {
        record.Width = info.Width;
        record.Height = info.Height;
        const int64_t bits = int64_t(info.BitsPerSample) * int64_t(info.SamplesPerPixel);
        record.Colors = bits >= 0 && bits <= INT32_MAX ? int32_t(bits) : 0;
    } else {
        record.Width = 0;
        record.Height = 0;
        record.Colors = 0;
    }
    record.Type = type.left(4);
    record.DetailsPending = false;
}

namespace {

// Copies of the records' places, made on the pass's thread for the pool to work on.
std::vector<TFileRecord> PlacesOf(const std::vector<TFileRecord*>& records) {
    std::vector<TFileRecord> places(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        places[i].Folder = records[i]->Folder;
        places[i].Name = records[i]->Name;
    }
    return places;
}

} // namespace

TRecordReadAhead::TRecordReadAhead(const std::vector<TFileRecord*>& records, bool details, bool crc)
    : details_(details), crc_(crc),
      work_(int(records.size()), [details, crc, places = PlacesOf(records)](int index) {
          TFileRecord read = places[size_t(index)];
          if (details) {
              LoadRecordDetails(read);
          }
          // A file small enough to be read between two pulses; a larger one stays pending for
          // the pass, which keeps the window painting while it reads.
          if (crc && GetFileSize64(read.Path()) <= int64_t(kCrcPulseBytes)) {
              CalcRecordCRC(read);
          }
          return read;
      }) {}

void TRecordReadAhead::Apply(TFileRecord& record) {
    const std::optional<TFileRecord> read = work_.Next();
    if (details_) {
        if (read) {
            record.Width = read->Width;
            record.Height = read->Height;
            record.Colors = read->Colors;
            record.Type = read->Type;
            record.DetailsPending = false;
        } else {
            LoadRecordDetails(record);
        }
    }
    if (crc_) {
        if (read && !read->CRCPending) {
            record.CRC = read->CRC;
            record.CRCUnreadable = read->CRCUnreadable;
            record.CRCPending = false;
        } else {
            // Inside one large file the window keeps painting; Cancel is honoured between files.
            CalcRecordCRC(record, [] { Ui().ProcessMessages(); });
        }
    }
}

namespace {

bool RunPass(TImageBin& bin, QWidget* mainWindow, const QString& title, bool crc) {
    bool result = true;
    int count = 0;
    TBatch batch(mainWindow, title);
    // An error inside the loop ends the pass without a message: the records read keep their
    // values, the others stay pending, and the window closes as after the last file.
    batch.Work([&] {
        std::vector<TFileRecord*> pending;
        for (auto& r : bin.Records) {
            if (crc ? r->CRCPending : r->DetailsPending) {
                pending.push_back(r.get());
            }
        }
        TRecordReadAhead reader(pending, !crc, crc);
        for (TFileRecord* r : pending) {
            if (!batch.Next(r->Path())) {
                result = false;
                break;
            }
            reader.Apply(*r);
            ++count;
        }
        return true;
    });
    if (batch.EndedByException()) {
        batch.FinishQuietly();
    } else {
        batch.Finish(QStringLiteral("Files Updated: ") + QString::number(count));
    }
    return result;
}

} // namespace

bool CalcBinCRCs(TImageBin& bin, QWidget* mainWindow) {
    return RunPass(bin, mainWindow, QStringLiteral("Calculating CRC Values"), true);
}

bool LoadBinDetails(TImageBin& bin, QWidget* mainWindow) {
    return RunPass(bin, mainWindow, QStringLiteral("Loading Image Details"), false);
}

void AddFolderToBin(const QString& folder, const TImageBin& bin, TFileRecordList& added) {
    TProgressForm& progress = Progress();
    TFolderScanHooks hooks;
    hooks.EnterFolder = [&](const QString& dir) {
        progress.setWindowTitle(QStringLiteral("Images found: ") + QString::number(added.size()));
        progress.SetMessage(dir);
        Ui().ProcessMessages();
        return !ProgressCancelled;
    };
    hooks.Pulse = [&] {
        Ui().ProcessMessages();
        return !ProgressCancelled;
    };
    hooks.File = [&](const QString& dir, const QString& name, const struct stat& st) {
        if (!PassesImageFilter(dir + name)) {
            return;
        }
        auto r = NewFileRecord(dir, name, &st);
        if (bin.ImageDetails) {
            LoadRecordDetails(*r);
        }
        if (bin.ShowCRC) {
            CalcRecordCRC(*r, [] { Ui().ProcessMessages(); });
        }
        added.push_back(std::move(r));
    };
    ScanFolderTree(folder, Settings.ShowHidden, hooks);
    progress.setWindowTitle(QStringLiteral("Images found: ") + QString::number(added.size()));
}
