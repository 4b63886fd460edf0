// The running copy reads hand-over messages from other processes of the same user: any bytes,
// in any pieces, must be parsed safely, and a message that parses must encode to the same bytes.
#include "platform/HandOverFrame.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    THandOverParser whole;
    whole.Feed(bytes, size);
    // The same bytes in pieces of varying size give the same answer.
    THandOverParser pieces;
    size_t offset = 0;
    size_t step = size > 0 ? (static_cast<size_t>(data[0]) % 7) + 1 : 1;
    while (offset < size && pieces.State() == THandOverParser::TState::NeedMore) {
        const size_t n = offset + step <= size ? step : size - offset;
        pieces.Feed(bytes + offset, n);
        offset += n;
    }
    if (whole.State() == THandOverParser::TState::Done) {
        if (pieces.State() != THandOverParser::TState::Done || pieces.Names() != whole.Names() ||
            EncodeHandOver(whole.Names()) != std::string(bytes, size)) {
            std::abort();
        }
    }
    return 0;
}
