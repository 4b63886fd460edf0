// Runs a group's benchmarks and prints, for every pair NAME/ours and NAME/ref, one line
//   compare: NAME ours=VALUE ref=VALUE UNIT ratio=R
// where R above 1 means ours is better: ours/ref for a throughput (counter bytes_per_second),
// ref/ours for a time or for a memory peak (counter peak_bytes, reported as NAME.memory).
#include "bench/BenchMain.h"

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

uint64_t PeakResidentBytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stoull(line.substr(6)) * 1024;
        }
    }
    return 0;
}

void ResetPeakResident() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
}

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
};

class CompareReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) {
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
            if (side != "ours" && side != "ref") {
                continue;
            }
            Figures& f = (side == "ours" ? ours_ : ref_)[base];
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
            if (order_.empty() || order_.back() != base) {
                bool seen = false;
                for (const auto& o : order_) {
                    seen = seen || o == base;
                }
                if (!seen) {
                    order_.push_back(base);
                }
            }
        }
    }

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
            if (!o.Have || !r.Have) {
                continue;
            }
            if (o.BytesPerSecond > 0 && r.BytesPerSecond > 0) {
                std::printf("compare: %s ours=%.1f ref=%.1f MB/s ratio=%.2f\n", base.c_str(),
                            o.BytesPerSecond / 1e6, r.BytesPerSecond / 1e6,
                            o.BytesPerSecond / r.BytesPerSecond);
            } else if (o.Seconds > 0 && r.Seconds > 0) {
                std::printf("compare: %s ours=%.3f ref=%.3f ms ratio=%.2f\n", base.c_str(),
                            o.Seconds * 1e3, r.Seconds * 1e3, r.Seconds / o.Seconds);
            }
            if (o.PeakBytes > 0 && r.PeakBytes > 0) {
                std::printf("compare: %s.memory ours=%.1f ref=%.1f MiB ratio=%.2f\n", base.c_str(),
                            o.PeakBytes / 1048576.0, r.PeakBytes / 1048576.0,
                            r.PeakBytes / o.PeakBytes);
            }
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, Figures> ours_, ref_;
    std::vector<std::string> order_;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets too: some groups measure views of the main window.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    CompareReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
