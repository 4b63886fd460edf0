#include "crypto/Crc.h"

#include <zlib.h>

namespace {

// Below this size the table loop is cheaper than the library call.
constexpr int32_t LibraryThreshold = 64;

} // namespace

uint32_t CrcOfString(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const int32_t piece = int32_t(std::min<size_t>(left, 1u << 30));
        CrcUpdate(crc, p, piece);
        p += piece;
        left -= size_t(piece);
    }
    return ~crc;
}

void CrcUpdate(uint32_t& crc, const void* buffer, int32_t count) {
    if (count < 1) {
        return;
    }
    auto* p = static_cast<const uint8_t*>(buffer);
    if (count >= LibraryThreshold) {
        // zlib's crc32 complements on entry and on exit; undo both so that the running value
        // stays the bare register.
        crc = ~uint32_t(::crc32(~crc, p, uInt(count)));
        return;
    }
    uint32_t c = crc;
    for (int32_t i = 0; i < count; ++i) {
        c = CrcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    }
    crc = c;
}
