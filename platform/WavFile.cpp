/*
 * Finds the format and sample chunks of a RIFF/WAVE file in memory and judges whether the sound
 * can be played as it is or must be decoded first. FindWavChunks walks the chunk list once,
 * keeping pointers into the caller's buffer with every size clipped to the bytes present. ParseWav
 * and CompressedWavCoding both start from its result. ParseWav accepts only the uncompressed
 * codings ParseFormat knows and cuts the samples to whole frames, while CompressedWavCoding
 * recognises the ADPCM and GSM tags and checks the limits a decoder needs.
 */
#include "platform/WavFile.h"

#include "platform/ByteOrder.h"

#include <cstring>

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagMsAdpcm = 2;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagALaw = 6;
constexpr uint16_t kTagMuLaw = 7;
constexpr uint16_t kTagImaAdpcm = 0x11;
constexpr uint16_t kTagGsm610 = 0x31;
constexpr uint16_t kTagExtensible = 0xFFFE;
constexpr size_t kRiffHeaderSize = 12;
constexpr size_t kChunkHeaderSize = 8;
constexpr size_t kFormatSize = 16;
constexpr size_t kExtensibleFormatSize = 40;

// Only these tag and bit-depth pairs are playable; for example, 24-bit float or 16-bit A-law gives
// nothing.
std::optional<TWavSampleFormat> SampleFormat(uint16_t tag, uint16_t bits) {
    switch (tag) {
    case kTagPcm:
        switch (bits) {
        case 8:
            return TWavSampleFormat::U8;
        case 16:
            return TWavSampleFormat::S16;
        case 24:
            return TWavSampleFormat::S24;
        case 32:
            return TWavSampleFormat::S32;
        default:
            return std::nullopt;
        }
    case kTagFloat:
        if (bits == 32)
            return TWavSampleFormat::Float32;
        return std::nullopt;
    case kTagALaw:
        if (bits == 8)
            return TWavSampleFormat::ALaw;
        return std::nullopt;
    case kTagMuLaw:
        if (bits == 8)
            return TWavSampleFormat::MuLaw;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

struct TFormatChunk {
    TWavSampleFormat Format;
    uint16_t Channels;
    uint32_t SampleRate;
    uint16_t BlockAlign;
};

std::optional<TFormatChunk> ParseFormat(const uint8_t* p, size_t size) {
    // FormatSize is already clipped to the file, so this guarantees bytes 0 to 15 exist before
    // they are read.
    if (size < kFormatSize)
        return std::nullopt;
    uint16_t tag = LoadLe16(p);
    const uint16_t channels = LoadLe16(p + 2);
    const uint32_t rate = LoadLe32(p + 4);
    const uint16_t blockAlign = LoadLe16(p + 12);
    const uint16_t bits = LoadLe16(p + 14);
    if (tag == kTagExtensible) {
        // The real coding is the first two bytes of the sub-format GUID; the container size
        // (bits) is what the samples occupy.
        if (size < kExtensibleFormatSize)
            return std::nullopt;
        tag = LoadLe16(p + 24);
    }
    const auto format = SampleFormat(tag, bits);
    if (!format || channels == 0 || channels > kWavMaxChannels || rate == 0 ||
        rate > kWavMaxSampleRate) {
        return std::nullopt;
    }
    // A stereo 16-bit file must state 4; any other value is refused. Since channels and bits/8 are
    // at least 1 here, BlockAlign is also nonzero for the modulo in ParseWav.
    if (uint32_t(blockAlign) != uint32_t(channels) * (bits / 8u))
        return std::nullopt;
    return TFormatChunk{*format, channels, rate, blockAlign};
}

} // namespace

std::optional<TWavChunks> FindWavChunks(const uint8_t* bytes, size_t size) {
    if (bytes == nullptr || size < kRiffHeaderSize || std::memcmp(bytes, "RIFF", 4) != 0 ||
        std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    // The RIFF size may claim more than the file holds (read what is there) or, from recorders
    // that never went back to fill it in, less than its own header (read the whole file).
    const uint64_t riffEnd = uint64_t(LoadLe32(bytes + 4)) + kChunkHeaderSize;
    // For a 1000-byte file: a RIFF size of 500 gives an end of 508; a size of 0 gives 8, below the
    // header, so the whole file is read; a size of 5000 is past the file, so the end stays at
    // 1000.
    const size_t end = riffEnd >= kRiffHeaderSize && riffEnd < size ? size_t(riffEnd) : size;

    TWavChunks found;
    size_t pos = kRiffHeaderSize;
    // pos never exceeds end, because it only advances to a next that is below end, so this
    // subtraction cannot wrap.
    while (end - pos >= kChunkHeaderSize) {
        const uint8_t* chunk = bytes + pos;
        const uint64_t chunkSize = LoadLe32(chunk + 4);
        const size_t bodyStart = pos + kChunkHeaderSize;
        const size_t available = end - bodyStart;
        // A chunk that claims more than the rest of the file is cut to what remains.
        const size_t bodySize = chunkSize < available ? size_t(chunkSize) : available;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (found.Format != nullptr)
                return std::nullopt; // two formats: which one is meant?
            found.Format = bytes + bodyStart;
            found.FormatSize = bodySize;
        } else if (std::memcmp(chunk, "data", 4) == 0 && found.Data == nullptr) {
            found.Data = bytes + bodyStart;
            found.DataSize = bodySize;
        }
        // Chunks are padded to an even size.
        const uint64_t next = uint64_t(bodyStart) + chunkSize + (chunkSize & 1u);
        if (next >= end)
            break;
        pos = size_t(next);
    }
    if (found.Format == nullptr || found.Data == nullptr)
        return std::nullopt;
    return found;
}

std::optional<TWavAudio> ParseWav(const uint8_t* bytes, size_t size) {
    const auto chunks = FindWavChunks(bytes, size);
    if (!chunks)
        return std::nullopt;
    const auto format = ParseFormat(chunks->Format, chunks->FormatSize);
    if (!format)
        return std::nullopt;
    // Drops a trailing partial frame: 1001 bytes with a block size of 4 becomes 1000.
    const size_t dataSize = chunks->DataSize - chunks->DataSize % format->BlockAlign;
    if (dataSize == 0)
        return std::nullopt;
    return TWavAudio{format->Format,     format->Channels, format->SampleRate,
                     format->BlockAlign, chunks->Data,     dataSize};
}

std::optional<TWavCoding> CompressedWavCoding(const TWavChunks& chunks) {
    // Ensures bytes 0 to 13 exist before the fields are read.
    if (chunks.FormatSize < kFormatSize)
        return std::nullopt;
    const uint8_t* p = chunks.Format;
    const uint16_t channels = LoadLe16(p + 2);
    const uint32_t rate = LoadLe32(p + 4);
    const uint16_t blockAlign = LoadLe16(p + 12);
    if (channels == 0 || channels > kWavMaxChannels || rate == 0 || rate > kWavMaxSampleRate ||
        blockAlign == 0 || chunks.DataSize < blockAlign) {
        return std::nullopt;
    }
    switch (LoadLe16(p)) {
    case kTagImaAdpcm:
        return TWavCoding::ImaAdpcm;
    case kTagMsAdpcm:
        return TWavCoding::MsAdpcm;
    case kTagGsm610:
        return TWavCoding::Gsm610;
    default:
        return std::nullopt;
    }
}
