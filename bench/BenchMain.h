#pragma once
// Shared pieces of the benchmark groups.
#include <cstdint>
#include <string>

// Peak resident memory of this process so far, in bytes (VmHWM).
uint64_t PeakResidentBytes();
// Resets the peak so that the next figure measures only what follows (Linux clear_refs).
void ResetPeakResident();
// The first line a command prints (its version), for the group's header; "unknown" when it
// cannot run.
std::string CommandVersion(const char* command);
