// The per-file work of the Encrypt and Decrypt commands and the wipe, side by side with the tools
// doing the same work:
// - encrypting one 256 MiB file (written beside the target, flushed with its folder and renamed)
//   against "openssl enc -aes-256-ctr" writing the same bytes followed by "sync -f", both durable;
// - the Encrypt command over 200 photos of about 1 MiB (thumbnails made on the pool, each file
//   encrypted and flushed in the list's order) against a reference in this process
//   that makes the same thumbnail and encrypts the same bytes with libjpeg-turbo and OpenSSL,
//   flushing each file as ours does (a tool process per photo would be mostly start-up);
// - decrypting 256 MiB to a flushed file (our reader streaming into the safe writer) against
//   "openssl enc -d" and "sync -f";
// - wiping 256 MiB with one and three passes against "shred -n 1 -u" and "shred -n 3 -u". Our one
//   pass repeats one random 4 KiB block over the file, as the method says, where shred draws fresh
//   random bytes for all of it; the line's name says so. Ours flushes every pass and reads the
//   three-pass wipe's last pass back from the device; shred flushes but never reads back.
// Every file lives in a folder on disk (not in memory), under /var/tmp.
#include "app/Encrypt.h"
#include "bench/BenchMain.h"
#include "bench/PhotoEncryptReference.h"
#include "crypto/Delete.h"
#include "crypto/PasswordSource.h"
#include "crypto/ProtectedFile.h"
#include "crypto/ProtectedWriter.h"
#include "crypto/StreamSink.h"
#include "imagepack/JpegCodec.h"
#include "platform/Clock.h"
#include "platform/FileIo.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qsizetype kBigSize = 256 * 1024 * 1024;
constexpr int kPhotos = 200;
const QByteArray kPassword = "benchmark password";
const QByteArray kKeyHex = QByteArray(64, 'a');
const QByteArray kIvHex = QByteArray(32, 'b');

[[maybe_unused]] const bool kVersionsNamed = [] {
    AddReferenceVersion(CommandVersion("openssl version"));
    AddReferenceVersion(CommandVersion("vipsthumbnail --vips-version"));
    AddReferenceVersion(CommandVersion("shred --version"));
    return true;
}();

TSecretBytes Password() {
    return TSecretBytes(kPassword.constData(), size_t(kPassword.size()));
}

// Pseudo-random bytes that no compression or deduplication shortens.
void WriteNoise(const QString& path, qsizetype size, uint32_t seed) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        return;
    }
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qsizetype done = 0; done < size; done += chunk.size()) {
        for (char& c : chunk) {
            seed = seed * 1103515245u + 12345u;
            c = char(seed >> 24);
        }
        f.write(chunk.constData(), std::min<qsizetype>(chunk.size(), size - done));
    }
    f.flush();
    fsync(f.handle());
}

struct TFixture {
    QTemporaryDir dir{QStringLiteral("/var/tmp/tavenor-bench-XXXXXX")};
    QString big, bigProtected;
    QStringList photos;
    bool ok = false;

    TFixture() {
        big = dir.filePath(QStringLiteral("big.raw"));
        WriteNoise(big, kBigSize, 99);
        bigProtected = dir.filePath(QStringLiteral("big.tvx"));
        TProtectedWriteRequest r;
        r.Source = big;
        r.Target = bigProtected;
        r.Thumbnail = QByteArray(3000, 'j');
        QString error;
        if (!WriteProtectedFile(r, Password(), error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return;
        }
        // Photos of about 1 MiB: noisy pictures as a camera makes them, at high quality.
        QDir().mkpath(dir.filePath(QStringLiteral("photos")));
        QImage image(1200, 900, QImage::Format_RGB32);
        uint32_t x = 7;
        for (int i = 0; i < kPhotos; ++i) {
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int px = 0; px < image.width(); ++px) {
                    x = x * 1103515245u + 12345u;
                    line[px] = qRgb((px + i) & 255, (y * 2) & 255, int(x >> 24) & 255);
                }
            }
            const QString p =
                dir.filePath(QStringLiteral("photos/p%1.jpg").arg(i, 3, 10, QChar('0')));
            const QByteArray jpeg = EncodeJpeg(image, 97);
            if (!WriteFileSafely(p, jpeg.constData(), size_t(jpeg.size()))) {
                return;
            }
            photos << p;
        }
        ok = true;
    }
};

TFixture& Fixture() {
    static TFixture f;
    return f;
}

QByteArray Enc(const QString& path) {
    return QFile::encodeName(path);
}

bool Ready(benchmark::State& state) {
    if (!Fixture().ok) {
        state.SkipWithError("fixture could not be written");
        return false;
    }
    return true;
}

// The one-file encryption of the command: a thumbnail is not part of it here, since the big
// file is no image; the stream work and the flush are.
void EncryptLarge_ours(benchmark::State& state) {
    if (!Ready(state)) {
        return;
    }
    TFixture& f = Fixture();
    const QString target = f.dir.filePath(QStringLiteral("enc-ours.tvx"));
    for (auto _ : state) {
        TProtectedWriteRequest r;
        r.Source = f.big;
        r.Target = target;
        r.Thumbnail = QByteArray(3000, 'j');
        QString error;
        if (!WriteProtectedFile(r, Password(), error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    // The stream itself is the file's bulk: a target shorter than the source lost data.
    RecordItems(state, QFileInfo(target).size() >= kBigSize ? 1 : 0, 1);
    QFile::remove(target);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBigSize);
}

// Times a reference command that writes `output` (removed at the end) over the big file, with
// "sync -f" on the output inside the timed region, so it is as durable as ours.
void BigFileRef(benchmark::State& state, const std::vector<QByteArray>& cmd,
                const QString& output) {
    for (auto _ : state) {
        const double seconds = TimeCommand(cmd);
        const double sync = seconds < 0 ? -1 : TimeCommand({"sync", "-f", Enc(output)});
        if (seconds < 0 || sync < 0) {
            state.SkipWithError("the reference command failed");
            return;
        }
        state.SetIterationTime(seconds + sync);
    }
    RecordItems(state, QFileInfo(output).size() >= kBigSize ? 1 : 0, 1);
    QFile::remove(output);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBigSize);
}

void EncryptLarge_ref(benchmark::State& state) {
    if (!Ready(state)) {
        return;
    }
    TFixture& f = Fixture();
    const QString target = f.dir.filePath(QStringLiteral("enc-ref.bin"));
    BigFileRef(state,
               {"openssl", "enc", "-aes-256-ctr", "-K", kKeyHex, "-iv", kIvHex, "-in", Enc(f.big),
                "-out", Enc(target)},
               target);
}

// The Encrypt command's batch over the photos: thumbnails made on the pool, each file encrypted,
// written and flushed in the list's order.
void EncryptPhotos_ours(benchmark::State& state) {
    if (!Ready(state)) {
        return;
    }
    TFixture& f = Fixture();
    const QString out = f.dir.filePath(QStringLiteral("out-ours"));
    QDir().mkpath(out);
    TCommandContext context;
    for (const QString& photo : f.photos) {
        const QFileInfo info(photo);
        context.Selection.push_back({info.absolutePath() + QLatin1Char('/'), info.fileName(),
                                     int(context.Selection.size())});
    }
    context.IsFileManagerActive = [] { return false; };
    context.RefreshFileList = [] {};
    TEncryptOptions options;
    options.Extension = QStringLiteral(".tvx");
    options.TargetDir = out + QLatin1Char('/');
    // The half second the progress window stays up after the batch is not work.
    TManualClock clock;
    SetClock(&clock);
    const QString summary = QStringLiteral("Files encrypted: %1").arg(kPhotos);
    for (auto _ : state) {
        // Every iteration writes new names: none measures the overwrite question.
        state.PauseTiming();
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        state.ResumeTiming();
        TSecretBytes password = Password();
        RunEncryptBatch(context, options, password);
        state.PauseTiming();
        const QStringList boxes = TakeBoxes();
        if (boxes != QStringList{summary}) {
            // Anything but the summary alone: the first other box says what went wrong.
            QString why = QStringLiteral("no summary");
            for (const QString& box : boxes) {
                if (box != summary) {
                    why = box;
                    break;
                }
            }
            state.SkipWithError(qPrintable(why));
            SetClock(nullptr);
            return;
        }
        state.ResumeTiming();
    }
    SetClock(nullptr);
    RecordItems(state, QDir(out).entryList(QDir::Files).size(), kPhotos);
    QDir(out).removeRecursively();
}

void EncryptPhotos_ref(benchmark::State& state) {
    if (!Ready(state)) {
        return;
    }
    TFixture& f = Fixture();
    const QString out = f.dir.filePath(QStringLiteral("out-ref"));
    QDir().mkpath(out);
    int written = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        written = EncryptPhotosReference(f.photos, out, 120, 90);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    RecordItems(state, written, kPhotos);
    QDir(out).removeRecursively();
}

// Writes each piece into the safe writer, as the Decrypt command restores a stream.
class TWritingSink : public TStreamSink {
public:
    explicit TWritingSink(TSafeFileWriter& writer) : writer_(writer) {}
    bool Begin(uint64_t) override { return writer_.Open(); }
    bool Put(const uint8_t* data, size_t size) override { return writer_.Write(data, size); }

private:
    TSafeFileWriter& writer_;
};

void DecryptLarge_ours(benchmark::State& state) {
    if (!Ready(state)) {
        return;
    }
    TFixture& f = Fixture();
    const QString output = f.dir.filePath(QStringLiteral("dec-ours.raw"));
    TFixedPasswordSource passwords;
    passwords.KnownList = {kPassword};
    for (auto _ : state) {
        TSafeFileWriter writer(output);
        TWritingSink sink(writer);
        QString error;
        if (!ReadProtectedStream(f.bigProtected, psiImage, sink, error, passwords) ||
            !writer.Commit(true)) {
            state.SkipWithError("decrypting failed");
            return;
        }
    }
    RecordItems(state, QFileInfo(output).size() >= kBigSize ? 1 : 0, 1);
    QFile::remove(output);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBigSize);
}

void DecryptLarge_ref(benchmark::State& state) {
    if (!Ready(state)) {
        return;
    }
    TFixture& f = Fixture();
    const QString output = f.dir.filePath(QStringLiteral("dec-ref.raw"));
    BigFileRef(state,
               {"openssl", "enc", "-d", "-aes-256-ctr", "-K", kKeyHex, "-iv", kIvHex, "-in",
                Enc(f.big), "-out", Enc(output)},
               output);
}

// A fresh flushed copy of the big file for one wipe.
QString FreshVictim(const QString& name) {
    TFixture& f = Fixture();
    const QString victim = f.dir.filePath(name);
    QFile::remove(victim);
    QFile::copy(f.big, victim);
    const int fd = open(Enc(victim).constData(), O_RDONLY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return victim;
}

void Wipe(benchmark::State& state, int level) {
    if (!Ready(state)) {
        return;
    }
    int gone = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString victim = FreshVictim(QStringLiteral("victim-ours.raw"));
        state.ResumeTiming();
        if (!WipeFile(victim, level)) {
            state.SkipWithError("wipe failed");
            return;
        }
        gone = QFileInfo::exists(victim) ? 0 : 1;
    }
    RecordItems(state, gone, 1);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBigSize);
}

void ShredRef(benchmark::State& state, const char* passes) {
    if (!Ready(state)) {
        return;
    }
    int gone = 0;
    for (auto _ : state) {
        const QString victim = FreshVictim(QStringLiteral("victim-ref.raw"));
        const double seconds = TimeCommand({"shred", "-n", passes, "-u", Enc(victim)});
        if (seconds < 0) {
            state.SkipWithError("shred failed");
            return;
        }
        state.SetIterationTime(seconds);
        gone = QFileInfo::exists(victim) ? 0 : 1;
    }
    RecordItems(state, gone, 1);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBigSize);
}

void Wipe1_ours(benchmark::State& state) {
    Wipe(state, 0);
}
void Wipe1_ref(benchmark::State& state) {
    ShredRef(state, "1");
}
void Wipe3_ours(benchmark::State& state) {
    Wipe(state, 1);
}
void Wipe3_ref(benchmark::State& state) {
    ShredRef(state, "3");
}

} // namespace

// LABEL is the name in the compare line.
#define TAVENOR_PAIR_LABELLED(NAME, LABEL, ITERATIONS)                                             \
    BENCHMARK(NAME##_ours)                                                                         \
        ->Name(LABEL "/ours")                                                                      \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()                                                                            \
        ->Iterations(ITERATIONS);                                                                  \
    BENCHMARK(NAME##_ref)                                                                          \
        ->Name(LABEL "/ref")                                                                       \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseManualTime()                                                                          \
        ->Iterations(ITERATIONS)

#define TAVENOR_PAIR(NAME, ITERATIONS) TAVENOR_PAIR_LABELLED(NAME, #NAME, ITERATIONS)

TAVENOR_PAIR_LABELLED(EncryptLarge, "EncryptLargeDurable", 3);
TAVENOR_PAIR(EncryptPhotos, 1);
TAVENOR_PAIR_LABELLED(DecryptLarge, "DecryptLargeDurable", 3);
TAVENOR_PAIR_LABELLED(Wipe1, "Wipe1-ours-repeats-one-random-block-shred-draws-fresh-random", 3);
// Ours reads the last pass back from the device and compares it; shred never reads back.
TAVENOR_PAIR_LABELLED(Wipe3, "Wipe3-ours-verifies-from-device-shred-does-not", 3);
