#pragma once
// Reading the sound files that sit beside images and inside slideshows. What the sound backend
// can play as it is comes out as a view of the samples; the ADPCM and GSM codings are recognised
// here and decoded elsewhere (platform/WavDecoder.h); anything else is refused and not played.
#include "platform/PlatformLimits.h"

#include <cstddef>
#include <cstdint>
#include <optional>

enum class TWavSampleFormat { U8, S16, S24, S32, Float32, ALaw, MuLaw };

// A playable view into a WAV file's bytes: the samples stay in the caller's buffer.
struct TWavAudio {
    TWavSampleFormat Format = TWavSampleFormat::S16;
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;
    uint16_t BlockAlign = 0; // bytes per frame: Channels x bytes per sample
    const uint8_t* Data = nullptr;
    size_t Size = 0; // whole frames only
};

// Parses a RIFF/WAVE file. A RIFF size or data chunk that claims more than the file holds is cut
// to what is there (recorders that were stopped early write such files); a missing or malformed
// format, a coding other than PCM, float, A-law or mu-law, or no samples at all gives nothing.
std::optional<TWavAudio> ParseWav(const uint8_t* bytes, size_t size);

// The two chunks of a RIFF/WAVE file that matter for playing it, each cut to what the file holds
// (the same leniency as ParseWav). Nothing when either is missing or there are two formats.
struct TWavChunks {
    const uint8_t* Format = nullptr;
    size_t FormatSize = 0;
    const uint8_t* Data = nullptr;
    size_t DataSize = 0;
};
std::optional<TWavChunks> FindWavChunks(const uint8_t* bytes, size_t size);

// Codings that the sound server does not take and that are decoded to 16-bit samples to be played.
enum class TWavCoding { ImaAdpcm, MsAdpcm, Gsm610 };

// The coding of a file in one of those codings, by its format chunk (the coding's tag, and a
// channel count, rate and block size that can be played) and at least one whole block of samples;
// nothing for any other file.
std::optional<TWavCoding> CompressedWavCoding(const TWavChunks& chunks);
