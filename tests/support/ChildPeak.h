#pragma once
// Runs a piece of work in a forked child process and reports what it cost: how far the child's
// peak resident memory rose above what it had when the work began, and how long it took. The
// parent's memory is not touched, so one test can measure many calls in a row.
#include <cstdint>
#include <functional>

struct TChildCost {
    bool Finished = false; // the child ran the work to its end (no crash, no signal)
    int Result = 0;        // what the work returned
    uint64_t PeakBytes = 0;
    double Seconds = 0;
    double CpuSeconds = 0; // the processor time the work took (user and system)
    bool TimedOut = false; // the child was killed at its deadline
};

// With `deadlineMs` above 0 a child still running then is killed: a child forked from a process
// with threads can wait for ever on a lock that one of them held at the fork.
TChildCost RunInChild(const std::function<int()>& work, int deadlineMs = 0);

// The resident memory of this process now, and the most it has had since it started or since
// the peak was last set back to the present figure: a process of its own (started afresh)
// measures a piece of work by the rise of the peak over what it had when the work began.
uint64_t ResidentBytes();
uint64_t PeakResidentBytes();
// Sets the peak back to the present figure, so that the next one measures only what follows.
void ResetPeakResident();
