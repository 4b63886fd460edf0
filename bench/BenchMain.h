#pragma once
// Shared pieces of the benchmark groups.
#include <cstdint>

// Peak resident memory of this process so far, in bytes (VmHWM).
uint64_t PeakResidentBytes();
// Resets the peak so that the next figure measures only what follows (Linux clear_refs).
void ResetPeakResident();
