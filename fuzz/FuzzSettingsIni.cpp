// The settings file is read at every start and may hold anything: any bytes, fed in any pieces,
// must be read safely and alike, and what is read whole must be written so it reads back the same.
#include "platform/IniText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    // Limits small enough that the fuzzer reaches the skipped and held-limit paths.
    constexpr qsizetype kLine = 64;
    constexpr qsizetype kHeld = 1024;
    TIniReader whole(kLine, kHeld);
    whole.Feed(bytes, size);
    whole.Finish();
    TIniReader pieces(kLine, kHeld);
    const size_t step = size > 0 ? (static_cast<size_t>(data[0]) % 7) + 1 : 1;
    for (size_t offset = 0; offset < size; offset += step) {
        pieces.Feed(bytes + offset, size - offset < step ? size - offset : step);
    }
    pieces.Finish();
    if (pieces.Values() != whole.Values() || pieces.Damaged() != whole.Damaged() ||
        pieces.SkippedKeys() != whole.SkippedKeys() ||
        pieces.SkippedUnknown() != whole.SkippedUnknown()) {
        std::abort();
    }
    if (!whole.Damaged()) {
        bool damaged = true;
        if (ParseIni(FormatIni(whole.Values()), &damaged) != whole.Values() || damaged) {
            std::abort();
        }
    }
    return 0;
}
