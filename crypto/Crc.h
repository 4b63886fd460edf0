#pragma once
// CRC-32 (reflected, polynomial 0xEDB88320: the CRC of zlib and PNG).
#include <array>
#include <cstdint>
#include <string_view>

// Entry i: i shifted right eight times, XORed with the polynomial after each shift that drops
// a 1 bit.
constexpr std::array<uint32_t, 256> BuildCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        }
        table[i] = c;
    }
    return table;
}

// Built before any code of the program runs and only read afterwards.
inline constexpr std::array<uint32_t, 256> CrcTable = BuildCrcTable();

// The standard CRC-32 of the bytes (initial value 0xFFFFFFFF, final complement).
uint32_t CrcOfString(std::string_view bytes);
// The byte step over `count` bytes without initial value or final complement; a count below 1
// leaves the crc unchanged. Callers start with 0xFFFFFFFF and complement the result.
void CrcUpdate(uint32_t& crc, const void* buffer, int32_t count);

// Whether long buffers use the processor's carry-less multiplication; tests switch it off to
// run the library path.
bool CrcHasAccel();
void CrcSetAccel(bool on);
