#pragma once
// Reading the sound files that sit beside images and inside slideshows. Only what the sound
// backend can play as it is gets through; anything else is refused and simply not played.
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

// Most channels and the highest rate a sound server takes.
inline constexpr uint16_t kWavMaxChannels = 32;
inline constexpr uint32_t kWavMaxSampleRate = 768000;

// Parses a RIFF/WAVE file. A RIFF size or data chunk that claims more than the file holds is cut
// to what is there (recorders that were stopped early write such files); a missing or malformed
// format, a coding other than PCM, float, A-law or mu-law, or no samples at all gives nothing.
std::optional<TWavAudio> ParseWav(const uint8_t* bytes, size_t size);
