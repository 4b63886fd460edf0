// Reading the image stream of a 256 MiB protected file, against OpenSSL decrypting the same stream
// bytes with "openssl enc -d -aes-256-ctr" (the subprocess timed from start to end; its start-up is
// a few milliseconds of several hundred), given a 1 MiB buffer so that it does not pay for small
// reads. Both sides pass the plain bytes through one reused buffer: ours hands each piece to a sink
// that looks at it, OpenSSL writes to /dev/null. The plain rows do the same reads without the
// cipher ("openssl enc -d -none"), so the difference between the two lines is the cipher's and not
// the system calls'. Everything reads from the page cache: the files are written and read once
// before timing.

#include "bench/BenchMain.h"
#include "crypto/AESCTR.h"
#include "crypto/CryptoLimits.h"
#include "crypto/PasswordKey.h"
#include "crypto/PasswordSource.h"
#include "crypto/ProtectedFile.h"
#include "crypto/ProtectedWriter.h"
#include "crypto/StreamSink.h"
#include "platform/FileIo.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

constexpr qsizetype kImageSize = 256 * 1024 * 1024;
const QByteArray kOpensslBuffer = "1048576";

[[maybe_unused]] const bool kVersionNamed = [] {
    AddReferenceVersion(CommandVersion("openssl version"));
    return true;
}();
const QByteArray kPassword = "benchmark password";

struct TFixture {
    QTemporaryDir dir;
    QString protectedPath;
    QString cipherPath; // the image stream's encrypted bytes alone
    QByteArray keyHex, nonceHex;
    bool ok = false;

    TFixture() {
        const QString source = dir.filePath(QStringLiteral("big.raw"));
        {
            QByteArray chunk(1 << 20, Qt::Uninitialized);
            uint32_t x = 12345;
            QFile f(source);
            if (!f.open(QIODevice::WriteOnly)) {
                return;
            }
            for (qsizetype done = 0; done < kImageSize; done += chunk.size()) {
                for (char& c : chunk) {
                    x = x * 1103515245u + 12345u;
                    c = char(x >> 24);
                }
                f.write(chunk);
            }
        }
        protectedPath = dir.filePath(QStringLiteral("big.tvx"));
        TProtectedWriteRequest r;
        r.Source = source;
        r.Target = protectedPath;
        r.Thumbnail = QByteArray(3000, 'j');
        QString error;
        if (!WriteProtectedFile(r, TSecretBytes(kPassword.constData(), size_t(kPassword.size())),
                                error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return;
        }
        QFile::remove(source);

        // The key and the image stream's nonce, offset and length, for OpenSSL.
        QByteArray file;
        if (!ReadWholeFile(protectedPath, file)) {
            return;
        }
        const TProtectedPrefix prefix =
            TProtectedPrefix::Parse(reinterpret_cast<const uint8_t*>(file.constData()));
        TAesKey key;
        DerivePasswordKey(TSecretBytes(kPassword.constData(), size_t(kPassword.size())),
                          prefix.Salt.data(), prefix.Salt.size(), key);
        QByteArray header = file.mid(28, 118);
        AesCtrInit(key.Bytes, prefix.HeaderNonce.data());
        AesCtrXor(header.data(), size_t(header.size()));
        const TProtectedHeader h =
            TProtectedHeader::Parse(reinterpret_cast<const uint8_t*>(header.constData()));
        const TProtectedStreamEntry& e = h.Streams[psiImage];
        keyHex = QByteArray(reinterpret_cast<const char*>(key.Bytes), 32).toHex();
        nonceHex = QByteArray(reinterpret_cast<const char*>(e.Nonce.data()), 16).toHex();
        cipherPath = dir.filePath(QStringLiteral("image.enc"));
        if (!WriteFileSafely(cipherPath, file.constData() + e.Offset, e.Length)) {
            return;
        }
        ok = true;
    }
};

TFixture& Fixture() {
    static TFixture f;
    return f;
}

// Looks at every piece (one byte in each cache line), as a consumer of the stream would, and keeps
// nothing.
class TTouchingSink : public TStreamSink {
public:
    uint64_t Received = 0;
    uint8_t Sum = 0;
    bool Begin(uint64_t) override {
        Received = 0;
        return true;
    }
    bool Put(const uint8_t* data, size_t size) override {
        for (size_t i = 0; i < size; i += 64) {
            Sum = uint8_t(Sum + data[i]);
        }
        Received += size;
        return true;
    }
};

void ProtectedReadImage_ours(benchmark::State& state) {
    TFixture& f = Fixture();
    if (!f.ok) {
        state.SkipWithError("fixture could not be written");
        return;
    }
    TFixedPasswordSource passwords;
    passwords.KnownList = {kPassword};
    double peak = 0;
    TTouchingSink sink;
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeakResident();
        const double before = double(PeakResidentBytes());
        state.ResumeTiming();
        QString error;
        if (!ReadProtectedStream(f.protectedPath, psiImage, sink, error, passwords)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        benchmark::DoNotOptimize(sink.Sum);
        state.PauseTiming();
        peak = std::max(peak, double(PeakResidentBytes()) - before);
        state.ResumeTiming();
    }
    RecordItems(state, int64_t(sink.Received), kImageSize);
    state.SetBytesProcessed(int64_t(state.iterations()) * kImageSize);
    state.counters["peak_bytes"] = peak;
}

// Times an openssl command over the stream's bytes as each iteration's manual time.
void TimeOpenssl(benchmark::State& state, const std::vector<QByteArray>& cmd,
                 const QString& input) {
    auto run = [&] { return TimeCommand(cmd); };
    if (run() < 0) { // warms the page cache and checks that openssl runs
        state.SkipWithError("openssl enc failed");
        return;
    }
    for (auto _ : state) {
        const double seconds = run();
        if (seconds < 0) {
            state.SkipWithError("openssl enc failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
    // OpenSSL reports nothing into /dev/null: it reads its whole input or fails, so the input's
    // length is its count.
    RecordItems(state, QFileInfo(input).size(), kImageSize);
    state.SetBytesProcessed(int64_t(state.iterations()) * kImageSize);
}

void ProtectedReadImage_ref(benchmark::State& state) {
    TFixture& f = Fixture();
    if (!f.ok) {
        state.SkipWithError("fixture could not be written");
        return;
    }
    TimeOpenssl(state,
                {"openssl", "enc", "-d", "-aes-256-ctr", "-K", f.keyHex, "-iv", f.nonceHex,
                 "-bufsize", kOpensslBuffer, "-in", QFile::encodeName(f.cipherPath), "-out",
                 "/dev/null"},
                f.cipherPath);
}

// The same bytes read as our reader reads them, without decryption: in pieces of the reader's size
// into one reused buffer.
void ProtectedReadPlain_ours(benchmark::State& state) {
    TFixture& f = Fixture();
    if (!f.ok) {
        state.SkipWithError("fixture could not be written");
        return;
    }
    QByteArray piece(qsizetype(kProtectedReadPiece), Qt::Uninitialized);
    qsizetype read = 0;
    for (auto _ : state) {
        TInputFile file;
        if (!file.Open(f.cipherPath) || file.Size() != uint64_t(kImageSize)) {
            state.SkipWithError("plain read failed");
            return;
        }
        read = 0;
        while (read < kImageSize) {
            const size_t size = std::min<size_t>(kProtectedReadPiece, size_t(kImageSize - read));
            if (!file.ReadAt(uint64_t(read), piece.data(), size)) {
                state.SkipWithError("plain read failed");
                return;
            }
            read += qsizetype(size);
        }
        benchmark::DoNotOptimize(piece.data());
    }
    RecordItems(state, read, kImageSize);
    state.SetBytesProcessed(int64_t(state.iterations()) * kImageSize);
}

// OpenSSL's own process, buffer and output with no cipher.
void ProtectedReadPlain_ref(benchmark::State& state) {
    TFixture& f = Fixture();
    if (!f.ok) {
        state.SkipWithError("fixture could not be written");
        return;
    }
    TimeOpenssl(state,
                {"openssl", "enc", "-d", "-none", "-bufsize", kOpensslBuffer, "-in",
                 QFile::encodeName(f.cipherPath), "-out", "/dev/null"},
                f.cipherPath);
}

} // namespace

BENCHMARK(ProtectedReadImage_ours)
    ->Name("ProtectedReadImage/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(ProtectedReadImage_ref)
    ->Name("ProtectedReadImage/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(ProtectedReadPlain_ours)
    ->Name("ProtectedReadPlain/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(ProtectedReadPlain_ref)
    ->Name("ProtectedReadPlain/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
