#include "platform/RuntimeRandom.h"

#include <ctime>

namespace {

TRuntimeRandom processRandom;

// Seeds the generator when the program starts, before any user can draw from it.
[[maybe_unused]] const bool seededAtStart = [] {
    RuntimeRandomize();
    return true;
}();

} // namespace

uint32_t RuntimeClockSeed() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec));
}

TRuntimeRandom& RuntimeRandom() {
    return processRandom;
}

void RuntimeRandomize() {
    processRandom.State = RuntimeClockSeed();
}

uint32_t RuntimeRandomBelow(uint32_t n) {
    return processRandom.Below(n);
}
