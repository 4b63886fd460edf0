// The per-file work of the Encrypt and Decrypt commands and the wipe, side by side with command
// line tools doing the nearest thing:
// - encrypting one 256 MiB file (written beside the target, flushed with its folder and renamed)
//   against "openssl enc -aes-256-ctr" writing the same bytes (no flush);
// - encrypting 200 photos of about 1 MiB with their thumbnails against "vipsthumbnail" plus
//   "openssl enc" for each file;
// - decrypting 256 MiB to a flushed file against "openssl enc -d";
// - wiping 256 MiB with one and three passes against "shred -n 1 -u" and "shred -n 3 -u". Ours
//   flushes every pass and reads the three-pass wipe's last pass back from the device; shred
//   flushes but never reads back.
// Every file lives in a folder on disk (not in memory), under /var/tmp.
#include "bench/BenchMain.h"
#include "crypto/Delete.h"
#include "crypto/PasswordSource.h"
#include "crypto/ProtectedFile.h"
#include "crypto/ProtectedWriter.h"
#include "imagepack/JpegCodec.h"
#include "imagepack/Thumbnail.h"
#include "platform/FileIo.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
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
    QFile::remove(target);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBigSize);
}

// Times a reference command that writes `output` (removed at the end) over the big file.
void BigFileRef(benchmark::State& state, const std::vector<QByteArray>& cmd,
                const QString& output) {
    for (auto _ : state) {
        const double seconds = TimeCommand(cmd);
        if (seconds < 0) {
            state.SkipWithError("the reference command failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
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

void EncryptPhotos_ours(benchmark::State& state) {
    if (!Ready(state)) {
        return;
    }
    TFixture& f = Fixture();
    const QString out = f.dir.filePath(QStringLiteral("out-ours"));
    QDir().mkpath(out);
    for (auto _ : state) {
        for (const QString& photo : f.photos) {
            QImage thumb;
            TImageInfo info;
            TImageError error;
            if (!MakeThumbnail(photo, QSize(120, 90), rfLanczos3, thumb, info, error)) {
                state.SkipWithError("thumbnail failed");
                return;
            }
            TProtectedWriteRequest r;
            r.Source = photo;
            r.Target = out + QLatin1Char('/') + QFileInfo(photo).completeBaseName() + ".tvx";
            r.Thumbnail = EncodeJpeg(thumb);
            QString text;
            if (!WriteProtectedFile(r, Password(), text)) {
                state.SkipWithError(qPrintable(text));
                return;
            }
        }
    }
    QDir(out).removeRecursively();
}

void EncryptPhotos_ref(benchmark::State& state) {
    if (!Ready(state)) {
        return;
    }
    TFixture& f = Fixture();
    const QString out = f.dir.filePath(QStringLiteral("out-ref"));
    QDir().mkpath(out);
    for (auto _ : state) {
        double seconds = 0;
        for (const QString& photo : f.photos) {
            const QString base = out + QLatin1Char('/') + QFileInfo(photo).completeBaseName();
            const double thumb = TimeCommand(
                {"vipsthumbnail", Enc(photo), "-s", "120x90", "-o", Enc(base + ".jpg")});
            const double enc = TimeCommand({"openssl", "enc", "-aes-256-ctr", "-K", kKeyHex, "-iv",
                                            kIvHex, "-in", Enc(photo), "-out", Enc(base + ".bin")});
            if (thumb < 0 || enc < 0) {
                state.SkipWithError("vipsthumbnail or openssl failed");
                return;
            }
            seconds += thumb + enc;
        }
        state.SetIterationTime(seconds);
    }
    QDir(out).removeRecursively();
}

void DecryptLarge_ours(benchmark::State& state) {
    if (!Ready(state)) {
        return;
    }
    TFixture& f = Fixture();
    const QString output = f.dir.filePath(QStringLiteral("dec-ours.raw"));
    TFixedPasswordSource passwords;
    passwords.KnownList = {kPassword};
    for (auto _ : state) {
        QByteArray stream;
        QString error;
        if (!ReadProtectedStream(f.bigProtected, psiImage, stream, error, passwords) ||
            !WriteFileSafely(output, stream.constData(), size_t(stream.size()))) {
            state.SkipWithError("decrypting failed");
            return;
        }
    }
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
    for (auto _ : state) {
        state.PauseTiming();
        const QString victim = FreshVictim(QStringLiteral("victim-ours.raw"));
        state.ResumeTiming();
        if (!WipeFile(victim, level)) {
            state.SkipWithError("wipe failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBigSize);
}

void ShredRef(benchmark::State& state, const char* passes) {
    if (!Ready(state)) {
        return;
    }
    for (auto _ : state) {
        const QString victim = FreshVictim(QStringLiteral("victim-ref.raw"));
        const double seconds = TimeCommand({"shred", "-n", passes, "-u", Enc(victim)});
        if (seconds < 0) {
            state.SkipWithError("shred failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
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

TAVENOR_PAIR(EncryptLarge, 3);
TAVENOR_PAIR(EncryptPhotos, 1);
TAVENOR_PAIR(DecryptLarge, 3);
TAVENOR_PAIR(Wipe1, 3);
// Ours reads the last pass back from the device and compares it; shred never reads back.
TAVENOR_PAIR_LABELLED(Wipe3, "Wipe3-ours-verifies-from-device-shred-does-not", 3);
