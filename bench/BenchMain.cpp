// Runs a group's benchmarks and prints, for every pair NAME/ours and NAME/ref, one line
//   compare: NAME ours=VALUE ref=VALUE UNIT ratio=R
// where R above 1 means ours is better: ours/ref for a throughput (counter bytes_per_second),
// ref/ours for a time or for a memory peak (counter peak_bytes, reported as NAME.memory). A pair
// NAME/ours and NAME/base holds our code against our own code and prints
//   guard: NAME ours=VALUE base=VALUE UNIT ratio=R
// Both sides must record the items they processed (RecordItems) and match the fixture's count;
// otherwise the line says why it has no ratio, and the group exits with 1.
// No benchmark waits for a person: the box-free Ui answers every box, and a benchmark that was
// shown one it did not take fails with its text.
#include "bench/BenchMain.h"

#include "bench/NoBoxUi.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

std::string CommandVersion(const char* command) {
    std::string line;
    if (FILE* p = popen((std::string(command) + " 2>&1").c_str(), "r")) {
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, p)) {
            line = buffer;
        }
        pclose(p);
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    return line.empty() ? "unknown" : line;
}

double TimeCommand(const std::vector<QByteArray>& args) {
    std::vector<char*> argv;
    for (const QByteArray& a : args) {
        argv.push_back(const_cast<char*>(a.constData()));
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return std::chrono::duration<double>(end - start).count();
}

bool RecordItems(benchmark::State& state, int64_t processed, int64_t expected) {
    state.counters["items"] = double(processed);
    state.counters["fixture_items"] = double(expected);
    if (processed != expected) {
        const std::string why = "processed " + std::to_string(processed) + " of the fixture's " +
                                std::to_string(expected) + " items";
        state.SkipWithError(why.c_str());
        return false;
    }
    return true;
}

namespace {

TNoBoxUi& BenchUi() {
    static TNoBoxUi ui;
    return ui;
}

} // namespace

QStringList TakeBoxes() {
    QStringList boxes;
    boxes.swap(BenchUi().Boxes);
    return boxes;
}

namespace {

std::vector<std::string>& ReferenceVersions() {
    static std::vector<std::string> versions;
    return versions;
}

} // namespace

void AddReferenceVersion(const std::string& nameAndVersion) {
    for (const std::string& v : ReferenceVersions()) {
        if (v == nameAndVersion) {
            return;
        }
    }
    ReferenceVersions().push_back(nameAndVersion);
}

namespace {

struct Figures {
    double Seconds = 0;
    double BytesPerSecond = 0;
    double PeakBytes = 0;
    bool Have = false;
    bool HaveItems = false;
    double Items = 0, FixtureItems = 0;
    std::string Error; // why the side did not finish its work
};

class CompareReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& shown) override {
        // A box the benchmark did not take was not expected: its run failed, and says with what.
        std::vector<Run> runs = shown;
        const QStringList boxes = TakeBoxes();
        if (!boxes.isEmpty()) {
            for (Run& r : runs) {
                r.error_occurred = true;
                r.error_message = "a box was shown: " + boxes.front().toStdString();
            }
        }
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) {
                continue;
            }
            std::string name = r.benchmark_name();
            // Strip what Google Benchmark appends (/real_time, /manual_time, /iterations:N).
            for (const char* tail : {"/real_time", "/manual_time", "/process_time"}) {
                auto pos = name.find(tail);
                if (pos != std::string::npos) {
                    name.erase(pos);
                }
            }
            auto it = name.find("/iterations:");
            if (it != std::string::npos) {
                name.erase(it);
            }
            const auto slash = name.rfind('/');
            if (slash == std::string::npos) {
                continue;
            }
            const std::string base = name.substr(0, slash);
            const std::string side = name.substr(slash + 1);
            if (side != "ours" && side != "ref" && side != "base") {
                continue;
            }
            if (side != "ours") {
                kind_[base] = side;
            }
            Figures& f = (side == "ours" ? ours_ : ref_)[base];
            if (r.error_occurred) {
                f.Have = true;
                f.Error = r.error_message.empty() ? "failed" : r.error_message;
                Remember(base);
                continue;
            }
            auto items = r.counters.find("items");
            auto fixture = r.counters.find("fixture_items");
            f.HaveItems = items != r.counters.end() && fixture != r.counters.end();
            f.Items = f.HaveItems ? double(items->second) : 0;
            f.FixtureItems = f.HaveItems ? double(fixture->second) : 0;
            f.Seconds = r.GetAdjustedRealTime() / 1e9 *
                        (r.time_unit == benchmark::kMillisecond   ? 1e6
                         : r.time_unit == benchmark::kMicrosecond ? 1e3
                         : r.time_unit == benchmark::kSecond      ? 1e9
                                                                  : 1.0);
            auto bps = r.counters.find("bytes_per_second");
            f.BytesPerSecond = bps != r.counters.end() ? double(bps->second) : 0;
            auto peak = r.counters.find("peak_bytes");
            f.PeakBytes = peak != r.counters.end() ? double(peak->second) : 0;
            f.Have = true;
            Remember(base);
        }
    }

    bool AnyRefused() const { return refused_; }

    void Finalize() override {
        ConsoleReporter::Finalize();
        if (!ReferenceVersions().empty()) {
            std::string header = "references:";
            for (const std::string& v : ReferenceVersions()) {
                header += (header.back() == ':' ? " " : "; ") + v;
            }
            std::printf("%s\n", header.c_str());
        }
        for (const std::string& base : order_) {
            const Figures& o = ours_[base];
            const Figures& r = ref_[base];
            const std::string other = kind_.count(base) ? kind_[base] : "ref";
            const char* line = other == "base" ? "guard" : "compare";
            if (!o.Have || !r.Have) {
                std::printf("%s: %s no ratio: the %s side did not run\n", line, base.c_str(),
                            o.Have ? other.c_str() : "ours");
                refused_ = true;
                continue;
            }
            const std::string why = Unchecked(o, "ours") + Unchecked(r, other);
            if (!why.empty()) {
                std::printf("%s: %s no ratio:%s\n", line, base.c_str(), why.c_str());
                refused_ = true;
                continue;
            }
            if (o.BytesPerSecond > 0 && r.BytesPerSecond > 0) {
                std::printf("%s: %s ours=%.1f %s=%.1f MB/s ratio=%.2f\n", line, base.c_str(),
                            o.BytesPerSecond / 1e6, other.c_str(), r.BytesPerSecond / 1e6,
                            o.BytesPerSecond / r.BytesPerSecond);
            } else if (o.Seconds > 0 && r.Seconds > 0) {
                std::printf("%s: %s ours=%.3f %s=%.3f ms ratio=%.2f\n", line, base.c_str(),
                            o.Seconds * 1e3, other.c_str(), r.Seconds * 1e3, r.Seconds / o.Seconds);
            }
            if (o.PeakBytes > 0 && r.PeakBytes > 0) {
                std::printf("%s: %s.memory ours=%.1f %s=%.1f MiB ratio=%.2f\n", line, base.c_str(),
                            o.PeakBytes / 1048576.0, other.c_str(), r.PeakBytes / 1048576.0,
                            r.PeakBytes / o.PeakBytes);
            }
        }
        std::fflush(stdout);
    }

private:
    void Remember(const std::string& base) {
        for (const auto& o : order_) {
            if (o == base) {
                return;
            }
        }
        order_.push_back(base);
    }

    // Why a side's figure cannot stand in a ratio, or nothing when it did the fixture's work.
    static std::string Unchecked(const Figures& f, const std::string& side) {
        if (!f.Error.empty()) {
            return " " + side + " failed (" + f.Error + ")";
        }
        if (!f.HaveItems) {
            return " " + side + " recorded no item count";
        }
        if (f.Items != f.FixtureItems) {
            char text[160];
            std::snprintf(text, sizeof text, " %s processed %.0f of %.0f items", side.c_str(),
                          f.Items, f.FixtureItems);
            return text;
        }
        return {};
    }

    std::map<std::string, Figures> ours_, ref_; // ref_ holds the base side of a guard too
    std::map<std::string, std::string> kind_;   // "ref" or "base"
    std::vector<std::string> order_;
    bool refused_ = false;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets too: some groups measure views of the main window.
    QApplication app(argc, argv);
    SetUi(&BenchUi());
    benchmark::Initialize(&argc, argv);
    CompareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    SetUi(nullptr);
    return reporter.AnyRefused() ? 1 : 0;
}
