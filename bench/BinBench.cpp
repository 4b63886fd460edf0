// The Image Bin at 100,000 entries, side by side with what does the same work: sorting the records
// by name beside a plain in-process sort of the same names by the same collation (Qt's collator of
// the user's locale, case ignored, with one sort key per name), scanning a tree beside
// `find -printf` (both stat every file), CRC-32 beside `rhash --crc32`, and loading a list file
// beside `xmllint --stream`. Each side counts what it processed: the tools' output lines, and for
// xmllint, which prints nothing while it streams, the entries it counts in the same file.
#include "app/BinFill.h"
#include "app/BinListFile.h"
#include "app/BinSort.h"
#include "bench/BenchMain.h"
#include "platform/General.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace {

// The entry count each fixture is built to and each count is checked against; TTree spreads it as
// 100 folders of kEntries / 100 = 1,000 files each.
constexpr int kEntries = 100000;

// Runs a tool; the number of lines it printed, or -1 when it failed.
int RunTool(const QString& program, const QStringList& args) {
    // The child runs under the C.UTF-8 locale whatever the user's environment says, so each run of
    // a tool sees the same locale.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    // A tool that runs past 600,000 ms (ten minutes), crashes or exits non-zero counts as failed,
    // and its output is not read.
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        return -1;
    }
    // One line per item; rhash's checksum-file format adds comment lines, which start with ';'.
    int lines = 0;
    // Splitting on '\n' leaves an empty piece after the final newline, which the isEmpty test
    // drops, so "a\nb\n" counts 2.
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        lines += !line.isEmpty() && !line.startsWith(';') ? 1 : 0;
    }
    return lines;
}

// Names like a camera and a person would give, with repeats and mixed case.
QStringList MakeNames() {
    // A fixed seed gives the same 100,000 names on every run, so both sort benchmarks see
    // identical input. Each name is a word, a number below 50,000 zero-padded to five digits and
    // an extension, e.g. "Beach_00417.JPG".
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

// Fixture shared by the sort benchmarks and TListFile: one record per generated name, spread over
// 300 folders by i % 300, with sizes 100000 + i so no two sizes are equal.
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

// Built on first use and kept until exit, when QTemporaryDir deletes its folder; TListFile later
// changes these same records in place.
TNames& Names() {
    static TNames n;
    return n;
}

// Each iteration deep-copies the 100,000 records with the clock paused, because the sort reorders
// the list it is given; only SortBinRecords is timed.
void SortNamesOurs(benchmark::State& state) {
    TNames& n = Names();
    size_t sorted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TFileRecordList copy;
        copy.reserve(n.records.size());
        for (const auto& r : n.records) {
            copy.push_back(std::make_unique<TFileRecord>(*r));
        }
        state.ResumeTiming();
        SortBinRecords(copy, kBinSortName, false);
        // Keeps the sorted result observable so the sort cannot be dropped as unused.
        benchmark::DoNotOptimize(copy.front().get());
        sorted = copy.size();
    }
    RecordItems(state, int64_t(sorted), kEntries);
}

// The same names in a list of the same length, sorted by the same collation with one key each.
void SortNamesRef(benchmark::State& state) {
    TNames& n = Names();
    // The default QLocale, with case ignored, so the reference collates the same way the header
    // describes for ours.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    size_t sorted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<const QString*> names;
        names.reserve(n.records.size());
        for (const auto& r : n.records) {
            names.push_back(&r->Name);
        }
        state.ResumeTiming();
        // Building the keys is inside the timed region, so the reference pays for one sortKey per
        // name before comparing keys.
        std::vector<std::pair<QCollatorSortKey, const QString*>> keyed;
        keyed.reserve(names.size());
        for (const QString* name : names) {
            keyed.emplace_back(collator.sortKey(*name), name);
        }
        std::sort(keyed.begin(), keyed.end(),
                  [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
        benchmark::DoNotOptimize(keyed.front().second);
        sorted = keyed.size();
    }
    RecordItems(state, int64_t(sorted), kEntries);
}

// 100 folders f0/sub to f99/sub, each holding 1,000 files; odd-numbered files get one byte and
// even-numbered ones stay empty, since i % 2 is the length written.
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
    // The global Settings are set before scanning; every file is named IMG_n.jpg, so the expected
    // count assumes each one passes the filter.
    Settings.RegularTypes = DefaultRegularTypes;
    Settings.ImageFilter = 0;
    size_t found = 0;
    for (auto _ : state) {
        TFileRecordList added;
        TFolderScanHooks hooks;
        // The hook gets the stat the scan already took, so NewFileRecord builds each record
        // without stating the file again.
        hooks.File = [&](const QString& dir, const QString& name, const struct stat& st) {
            if (PassesImageFilter(dir + name)) {
                added.push_back(NewFileRecord(dir, name, &st));
            }
        };
        ScanFolderTree(t.dir.path(), false, hooks);
        found = added.size();
    }
    RecordItems(state, int64_t(found), kEntries);
}

// find prints one line per file with its size and mtime, which makes it stat every file as ours
// does; the doubled backslash passes a literal \n that find's -printf turns into a newline.
void AddTreeRef(benchmark::State& state) {
    TTree& t = Tree();
    int found = 0;
    for (auto _ : state) {
        found = RunTool(QStringLiteral("find"),
                        {t.dir.path(), QStringLiteral("-type"), QStringLiteral("f"),
                         QStringLiteral("-printf"), QStringLiteral("%s %T@\\n")});
        // On failure the run stops before RecordItems, so no item count is recorded for it.
        if (found < 0) {
            state.SkipWithError("find failed");
            return;
        }
    }
    RecordItems(state, found, kEntries);
}

// A 1 MiB block of generator bytes is written 1,024 times into big.jpg (1 GiB). Small file i takes
// 4096 + (i % 64) * 256 bytes starting at offset i, from 4,096 up to 20,224 bytes, always inside
// the block.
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

// A fresh record each iteration; the item counts as computed only when CalcRecordCRC cleared
// CRCPending.
void Crc1GiBOurs(benchmark::State& state) {
    TCrcFiles& c = CrcFiles();
    int computed = 0;
    for (auto _ : state) {
        auto r = NewFileRecord(c.big);
        CalcRecordCRC(*r);
        benchmark::DoNotOptimize(r->CRC);
        computed = r->CRCPending ? 0 : 1;
    }
    RecordItems(state, computed, 1);
}

void Crc1GiBRef(benchmark::State& state) {
    TCrcFiles& c = CrcFiles();
    int computed = 0;
    for (auto _ : state) {
        // rhash prints one line for the file plus ';' comment lines that RunTool drops, so success
        // counts 1.
        computed = RunTool(QStringLiteral("rhash"), {QStringLiteral("--crc32"), c.big});
        if (computed < 0) {
            state.SkipWithError("rhash failed (is it installed?)");
            return;
        }
    }
    RecordItems(state, computed, 1);
}

// The 10,000 records are created once, outside the timed loop, and each iteration runs
// CalcRecordCRC over the same records.
void Crc10kOurs(benchmark::State& state) {
    TCrcFiles& c = CrcFiles();
    TFileRecordList records;
    for (const QString& p : c.small) {
        records.push_back(NewFileRecord(p));
    }
    int computed = 0;
    for (auto _ : state) {
        // Reset per iteration, so the recorded count is the last iteration's.
        computed = 0;
        for (auto& r : records) {
            CalcRecordCRC(*r);
            computed += r->CRCPending ? 0 : 1;
        }
        benchmark::DoNotOptimize(records.front()->CRC);
    }
    RecordItems(state, computed, c.small.size());
}

void Crc10kRef(benchmark::State& state) {
    TCrcFiles& c = CrcFiles();
    int computed = 0;
    for (auto _ : state) {
        // All 10,000 paths go to a single rhash process, so process start-up is paid once per
        // iteration.
        computed =
            RunTool(QStringLiteral("rhash"), QStringList{QStringLiteral("--crc32")} + c.small);
        if (computed < 0) {
            state.SkipWithError("rhash failed (is it installed?)");
            return;
        }
    }
    RecordItems(state, computed, c.small.size());
}

// Gives every even-indexed record (50,000 of them) details and a CRC derived from its index, while
// the odd half stays pending, so the file holds both kinds of entry.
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
        // The whole list is serialised in memory first, then written in one call.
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
    size_t loaded = 0;
    for (auto _ : state) {
        TBinListContent c = ReadBinListFile(l.path);
        loaded = c.Records.size();
    }
    RecordItems(state, int64_t(loaded), kEntries);
}

// With --noout xmllint prints nothing, so success returns 0 lines rather than -1 and cannot serve
// as the count.
void LoadListRef(benchmark::State& state) {
    TListFile& l = ListFile();
    for (auto _ : state) {
        if (RunTool(QStringLiteral("xmllint"),
                    {QStringLiteral("--noout"), QStringLiteral("--stream"), l.path}) < 0) {
            state.SkipWithError("xmllint failed");
            return;
        }
    }
    // The streaming parse read the whole file (it fails otherwise); the entries it holds, counted
    // by xmllint itself outside the timing.
    QProcess count;
    count.start(
        QStringLiteral("xmllint"),
        {QStringLiteral("--xpath"), QStringLiteral("count(/Tavenor_Image_Bin/File)"), l.path});
    count.waitForFinished(600000);
    // Empty or non-numeric output converts to 0, which differs from kEntries, so the run is marked
    // failed.
    RecordItems(state, count.readAllStandardOutput().trimmed().toLongLong(), kEntries);
}

} // namespace

// Registers name/ours and name/ref with the same fixed iteration count. Both use real time, since
// a ref's work happens in a child process whose CPU time is not this process's.
#define BIN_PAIR(name, ours, ref, n)                                                               \
    BENCHMARK(ours)                                                                                \
        ->Name(name "/ours")                                                                       \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->UseRealTime()                                                                            \
        ->Iterations(n);                                                                           \
    BENCHMARK(ref)->Name(name "/ref")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(n)

// The macro's last statement has no semicolon; the one after each use ends it.
BIN_PAIR("SortNames100k", SortNamesOurs, SortNamesRef, 5);
BIN_PAIR("AddTree100k", AddTreeOurs, AddTreeRef, 3);
BIN_PAIR("Crc1GiB", Crc1GiBOurs, Crc1GiBRef, 3);
BIN_PAIR("Crc10kFiles", Crc10kOurs, Crc10kRef, 3);
BIN_PAIR("LoadList100k", LoadListOurs, LoadListRef, 5);
