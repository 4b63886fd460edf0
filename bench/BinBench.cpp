// The Image Bin at 100,000 entries, side by side with the tools that do the same work: sorting
// names beside `sort -f`, scanning a tree beside `find -printf` (both stat every file), CRC-32
// beside `rhash --crc32`, and loading a list file beside `xmllint --stream`.
#include "app/BinFill.h"
#include "app/BinListFile.h"
#include "app/BinSort.h"
#include "platform/General.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

constexpr int kEntries = 100000;

bool RunTool(const QString& program, const QStringList& args, const QString& input = {}) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    if (!input.isEmpty()) {
        p.setStandardInputFile(input);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Names like a camera and a person would give, with repeats and mixed case.
QStringList MakeNames() {
    std::mt19937 rng(42);
    const char* words[] = {"IMG", "holiday", "Beach", "dsc", "Family", "scan", "Party", "img"};
    const char* exts[] = {".jpg", ".JPG", ".png", ".tif", ".gif"};
    QStringList names;
    for (int i = 0; i < kEntries; ++i) {
        names << QStringLiteral("%1_%2%3")
                     .arg(QLatin1String(words[rng() % 8]))
                     .arg(rng() % 50000, 5, 10, QLatin1Char('0'))
                     .arg(QLatin1String(exts[rng() % 5]));
    }
    return names;
}

struct TNames {
    QTemporaryDir dir;
    QString file;
    TFileRecordList records;
    TNames() {
        const QStringList names = MakeNames();
        file = dir.filePath(QStringLiteral("names.txt"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < names.size(); ++i) {
            auto r = std::make_unique<TFileRecord>();
            r->Folder = QStringLiteral("/home/user/Pictures/%1/").arg(i % 300);
            r->Name = names[i];
            r->Date = QStringLiteral("2024-05-06  07:08:10");
            r->Size = 100000 + i;
            records.push_back(std::move(r));
            f.write(names[i].toUtf8() + '\n');
        }
    }
};

TNames& Names() {
    static TNames n;
    return n;
}

void SortNamesOurs(benchmark::State& state) {
    TNames& n = Names();
    for (auto _ : state) {
        state.PauseTiming();
        TFileRecordList copy;
        copy.reserve(n.records.size());
        for (const auto& r : n.records) {
            copy.push_back(std::make_unique<TFileRecord>(*r));
        }
        state.ResumeTiming();
        SortBinRecords(copy, kBinSortName, false);
        benchmark::DoNotOptimize(copy.front().get());
    }
}

void SortNamesRef(benchmark::State& state) {
    TNames& n = Names();
    for (auto _ : state) {
        if (!RunTool(QStringLiteral("sort"), {QStringLiteral("-f"), n.file})) {
            state.SkipWithError("sort failed");
            return;
        }
    }
}

struct TTree {
    QTemporaryDir dir;
    TTree() {
        for (int d = 0; d < 100; ++d) {
            const QString folder = dir.filePath(QStringLiteral("f%1/sub").arg(d));
            QDir().mkpath(folder);
            for (int i = 0; i < kEntries / 100; ++i) {
                const QByteArray p =
                    QFile::encodeName(folder + QStringLiteral("/IMG_%1.jpg").arg(i));
                const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (fd >= 0) {
                    ::write(fd, "x", size_t(i % 2));
                    ::close(fd);
                }
            }
        }
    }
};

TTree& Tree() {
    static TTree t;
    return t;
}

void AddTreeOurs(benchmark::State& state) {
    TTree& t = Tree();
    Settings.RegularTypes = DefaultRegularTypes;
    Settings.ImageFilter = 0;
    for (auto _ : state) {
        TFileRecordList added;
        TFolderScanHooks hooks;
        hooks.File = [&](const QString& dir, const QString& name, const struct stat& st) {
            if (PassesImageFilter(dir + name)) {
                added.push_back(NewFileRecord(dir, name, &st));
            }
        };
        ScanFolderTree(t.dir.path(), false, hooks);
        if (added.size() != size_t(kEntries)) {
            state.SkipWithError("wrong count");
            return;
        }
    }
}

void AddTreeRef(benchmark::State& state) {
    TTree& t = Tree();
    for (auto _ : state) {
        if (!RunTool(QStringLiteral("find"),
                     {t.dir.path(), QStringLiteral("-type"), QStringLiteral("f"),
                      QStringLiteral("-printf"), QStringLiteral("%s %T@\\n")})) {
            state.SkipWithError("find failed");
            return;
        }
    }
}

struct TCrcFiles {
    QTemporaryDir dir;
    QString big;
    QStringList small;
    TCrcFiles() {
        std::vector<char> block(1 << 20);
        uint32_t x = 1;
        for (char& c : block) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 24);
        }
        big = dir.filePath(QStringLiteral("big.jpg"));
        QFile f(big);
        f.open(QIODevice::WriteOnly);
        for (int i = 0; i < 1024; ++i) {
            f.write(block.data(), qint64(block.size()));
        }
        f.close();
        for (int i = 0; i < 10000; ++i) {
            const QString p = dir.filePath(QStringLiteral("s%1.jpg").arg(i));
            QFile s(p);
            s.open(QIODevice::WriteOnly);
            s.write(block.data() + i, 4096 + (i % 64) * 256);
            small << p;
        }
    }
};

TCrcFiles& CrcFiles() {
    static TCrcFiles c;
    return c;
}

void Crc1GiBOurs(benchmark::State& state) {
    TCrcFiles& c = CrcFiles();
    for (auto _ : state) {
        auto r = NewFileRecord(c.big);
        CalcRecordCRC(*r);
        benchmark::DoNotOptimize(r->CRC);
    }
}

void Crc1GiBRef(benchmark::State& state) {
    TCrcFiles& c = CrcFiles();
    for (auto _ : state) {
        if (!RunTool(QStringLiteral("rhash"), {QStringLiteral("--crc32"), c.big})) {
            state.SkipWithError("rhash failed (is it installed?)");
            return;
        }
    }
}

void Crc10kOurs(benchmark::State& state) {
    TCrcFiles& c = CrcFiles();
    TFileRecordList records;
    for (const QString& p : c.small) {
        records.push_back(NewFileRecord(p));
    }
    for (auto _ : state) {
        for (auto& r : records) {
            CalcRecordCRC(*r);
        }
        benchmark::DoNotOptimize(records.front()->CRC);
    }
}

void Crc10kRef(benchmark::State& state) {
    TCrcFiles& c = CrcFiles();
    for (auto _ : state) {
        if (!RunTool(QStringLiteral("rhash"), QStringList{QStringLiteral("--crc32")} + c.small)) {
            state.SkipWithError("rhash failed (is it installed?)");
            return;
        }
    }
}

struct TListFile {
    QTemporaryDir dir;
    QString path;
    TListFile() {
        TNames& n = Names();
        for (size_t i = 0; i < n.records.size(); i += 2) {
            TFileRecord& r = *n.records[i];
            r.DetailsPending = false;
            r.Width = 4000;
            r.Height = 3000;
            r.Colors = 24;
            r.Type = QStringLiteral("jpeg");
            r.CRCPending = false;
            r.CRC = uint32_t(i * 2654435761u);
        }
        const QByteArray bytes = BinListFileBytes(n.records);
        path = dir.filePath(QStringLiteral("bin.ibin"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
};

TListFile& ListFile() {
    static TListFile l;
    return l;
}

void LoadListOurs(benchmark::State& state) {
    TListFile& l = ListFile();
    for (auto _ : state) {
        TBinListContent c = ReadBinListFile(l.path);
        if (c.Records.size() != size_t(kEntries)) {
            state.SkipWithError("wrong count");
            return;
        }
    }
}

void LoadListRef(benchmark::State& state) {
    TListFile& l = ListFile();
    for (auto _ : state) {
        if (!RunTool(QStringLiteral("xmllint"),
                     {QStringLiteral("--noout"), QStringLiteral("--stream"), l.path})) {
            state.SkipWithError("xmllint failed");
            return;
        }
    }
}

} // namespace

#define BIN_PAIR(name, ours, ref, n)                                                               \
    BENCHMARK(ours)                                                                                \
        ->Name(name "/ours")                                                                       \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()                                                                            \
        ->Iterations(n);                                                                           \
    BENCHMARK(ref)->Name(name "/ref")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(n)

BIN_PAIR("SortNames100k", SortNamesOurs, SortNamesRef, 5);
BIN_PAIR("AddTree100k", AddTreeOurs, AddTreeRef, 3);
BIN_PAIR("Crc1GiB", Crc1GiBOurs, Crc1GiBRef, 3);
BIN_PAIR("Crc10kFiles", Crc10kOurs, Crc10kRef, 3);
BIN_PAIR("LoadList100k", LoadListOurs, LoadListRef, 5);
