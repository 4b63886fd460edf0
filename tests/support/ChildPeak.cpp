/*
 * Measures a piece of work in a forked child. Before the work, the child notes its resident size,
 * wall clock and CPU time. Afterwards it sends a fixed-size report through a pipe, which the
 * parent reads after an optional deadline before reaping the child with waitpid. Peak figures come
 * from /proc, with getrusage as the fallback.
 */
#include "tests/support/ChildPeak.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The resident size now, from the kernel's page counts.
uint64_t ResidentBytes() {
    // The second field of statm counts resident pages; a missing file or a short read gives 0
    // bytes.
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(f);
    }
    return uint64_t(resident) * uint64_t(sysconf(_SC_PAGESIZE));
}

uint64_t PeakResidentBytes() {
    // The kernel's high-water mark, which ResetPeakResident sets back (the rusage figure also
    // keeps the peaks of threads that ended before).
    FILE* f = std::fopen("/proc/self/status", "r");
    if (f) {
        char line[256];
        unsigned long long kib = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f)) {
            found = std::sscanf(line, "VmHWM: %llu kB", &kib) == 1;
        }
        std::fclose(f);
        if (found) {
            return uint64_t(kib) * 1024;
        }
    }
    // Reached when status cannot be opened or has no VmHWM line; on Linux ru_maxrss is given in
    // KiB.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return uint64_t(usage.ru_maxrss) * 1024;
}

void ResetPeakResident() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        // Writing 5 to clear_refs sets VmHWM back to the present resident size; if the file cannot
        // be opened, nothing happens.
        std::fputs("5", f);
        std::fclose(f);
    }
}

namespace {

struct TReport {
    int Result;
    uint64_t PeakBytes;
    double Seconds;
    double CpuSeconds;
};

double CpuSecondsSoFar() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

TChildCost RunInChild(const std::function<int()>& work, int deadlineMs) {
    TChildCost cost;
    int fds[2];
    if (pipe(fds) != 0) {
        return cost;
    }
    // Flushes every stdio buffer first so that text buffered before the fork is not written twice,
    // once by each process.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return cost;
    }
    if (pid == 0) {
        close(fds[0]);
        const uint64_t before = ResidentBytes();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = CpuSecondsSoFar();
        TReport report{};
        report.Result = work();
        report.CpuSeconds = CpuSecondsSoFar() - cpuStart;
        report.Seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const uint64_t peak = PeakResidentBytes();
        // Only the rise counts: a peak of 120 MB over 100 MB at the start reports 20 MB, and a
        // peak not above the start reports 0.
        report.PeakBytes = peak > before ? peak - before : 0;
        const ssize_t written = write(fds[1], &report, sizeof report);
        // _exit skips the exit handlers copied from the parent; status 1 marks a short write,
        // which the parent treats as unfinished.
        _exit(written == ssize_t(sizeof report) ? 0 : 1);
    }
    close(fds[1]);
    TReport report{};
    if (deadlineMs > 0) {
        pollfd ready{fds[0], POLLIN, 0};
        int polled = 0;
        do {
            polled = poll(&ready, 1, deadlineMs);
        } while (polled < 0 && errno == EINTR);
        if (polled == 0) {
            kill(pid, SIGKILL);
            cost.TimedOut = true;
        }
    }
    // After a kill nothing is read; otherwise read blocks until the report arrives or the child's
    // end of the pipe closes.
    const ssize_t got = cost.TimedOut ? 0 : read(fds[0], &report, sizeof report);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got == ssize_t(sizeof report) && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        cost.Finished = true;
        cost.Result = report.Result;
        cost.PeakBytes = report.PeakBytes;
        cost.Seconds = report.Seconds;
        cost.CpuSeconds = report.CpuSeconds;
    }
    return cost;
}
