#pragma once
// Sounds in the codings the sound server does not take (IMA ADPCM, Microsoft ADPCM, GSM 6.10),
// decoded to 16-bit samples in memory by the system's sound file library. The library is opened at
// run time, like the sound server's client, so neither program needs it to start; without it such
// a sound is silently not played. Nothing is written to disk: the library reads the bytes through
// its virtual I/O, and the samples go into wiped memory, since the sound may be a protected file's.
#include "platform/SecretBytes.h"
#include "platform/WavFile.h"

#include <cstddef>
#include <cstdint>
#include <optional>

struct TDecodedWav {
    TSecretBytes Samples; // 16-bit little-endian, interleaved, whole frames
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;

    // A playable view of the samples; valid while this object lives.
    TWavAudio Audio() const;
};

// Whether the bytes are a WAV file in one of the codings decoded here and the library is there to
// decode it. Reads the header only.
bool CanDecodeWav(const uint8_t* bytes, size_t size);

// Decodes a WAV file in one of those codings. Nothing for any other file, a damaged one, one that
// would decode to more than kMaxDecodedSoundBytes (refused before its samples are decoded), or when
// the library is missing. Only the format and the samples are handed to the library, in a minimal
// file rebuilt around them, so the other chunks of an outside file never reach its parser.
std::optional<TDecodedWav> DecodeWav(const uint8_t* bytes, size_t size);
