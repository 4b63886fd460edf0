// The bulk paths must give exactly what the byte-at-a-time paths give, whatever the pieces:
// the input supplies a key, a nonce (often near a counter carry) and the sizes of the pieces.
// The cipher runs on the table path and on every path the processor offers; the hash and the
// checksum are fed in the same pieces and compared with one-shot results.
#include "crypto/AESCTR.h"
#include "crypto/Crc.h"
#include "crypto/SHA256.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

std::vector<uint8_t> BytePath(const uint8_t* key, const uint8_t* nonce, const uint8_t* data,
                              size_t size) {
    AesCtrInit(key, nonce);
    std::vector<uint8_t> out(data, data + size);
    for (auto& b : out) {
        b ^= AesCtrNextByte();
    }
    return out;
}

std::vector<uint8_t> BulkPath(const uint8_t* key, const uint8_t* nonce, const uint8_t* data,
                              size_t size, const uint8_t* sizes, size_t sizeCount) {
    AesCtrInit(key, nonce);
    std::vector<uint8_t> out(data, data + size);
    size_t at = 0;
    for (size_t i = 0; at < size; ++i) {
        // Pieces from 0 to about 4 KiB, skewed towards small ones; a full round of empty
        // pieces is followed by one byte so that the loop always ends.
        const uint8_t s = sizeCount > 0 ? sizes[i % sizeCount] : 255;
        size_t piece = s < 128 ? s : size_t(s - 127) * 32;
        if (piece == 0 && i % (sizeCount + 1) == sizeCount) {
            piece = 1;
        }
        piece = std::min(piece, size - at);
        AesCtrXor(out.data() + at, piece);
        at += piece;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 49) {
        return 0;
    }
    const uint8_t* key = data;
    uint8_t nonce[16];
    std::memcpy(nonce, data + 32, 16);
    if (data[48] & 1) {
        // Put the low counter word just short of a carry.
        std::memset(nonce + 8, 0xFF, 7);
    }
    const uint8_t* sizes = data + 49;
    const size_t sizeCount = std::min<size_t>(size - 49, 16);
    // The data to encrypt: the input repeated to a length the input chooses.
    const size_t length = (size_t(data[48]) << 5) + (size - 49);
    std::vector<uint8_t> plain(length);
    for (size_t i = 0; i < length; ++i) {
        plain[i] = data[i % size];
    }

    const TAesEngine best = AesBestEngine();
    AesSetEngine(TAesEngine::Table);
    const auto reference = BytePath(key, nonce, plain.data(), length);
    for (TAesEngine engine :
         {TAesEngine::Table, TAesEngine::AesNi, TAesEngine::Vaes256, TAesEngine::Vaes512}) {
        if (AesSetEngine(engine)) {
            Check(BulkPath(key, nonce, plain.data(), length, sizes, sizeCount) == reference);
        }
    }
    AesSetEngine(best);
    Check(BytePath(key, nonce, plain.data(), length) == reference);

    // SHA-256 and CRC-32 in the same pieces.
    TSha256Context pieces;
    Sha256Init(pieces);
    uint32_t crc = 0xFFFFFFFFu;
    size_t at = 0;
    for (size_t i = 0; at < length; ++i) {
        const size_t piece =
            std::min<size_t>(sizeCount > 0 ? sizes[i % sizeCount] * 3u : length, length - at);
        Sha256Update(pieces, plain.data() + at, int32_t(piece));
        CrcUpdate(crc, plain.data() + at, int32_t(piece));
        at += piece;
        if (piece == 0 && sizeCount > 0 && i > 4 * sizeCount) {
            break; // only empty pieces: the rest in one go below
        }
    }
    Sha256Update(pieces, plain.data() + at, int32_t(length - at));
    CrcUpdate(crc, plain.data() + at, int32_t(length - at));
    Sha256Final(pieces);
    const auto whole = Sha256Of(plain.data(), length);
    Check(std::memcmp(pieces.Digest, whole.data(), 32) == 0);
    uint32_t byByte = 0xFFFFFFFFu;
    for (uint8_t b : plain) {
        byByte = CrcTable[(byByte ^ b) & 0xFF] ^ (byByte >> 8);
    }
    Check(crc == byByte);
    return 0;
}
