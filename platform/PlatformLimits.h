#pragma once
// The size limits of the platform layer's sound backend, in one place.
#include <cstddef>
#include <cstdint>

// Largest sound file that is played.
inline constexpr int64_t kMaxSoundFileSize = 0x7FFFFFFF;

// Most channels and the highest rate a sound server takes.
inline constexpr uint16_t kWavMaxChannels = 32;
inline constexpr uint32_t kWavMaxSampleRate = 768000;

// Samples decoded from a compressed coding (ADPCM, GSM) are held whole in memory while they play.
// A damaged header can claim many samples for few bytes, so a sound that would decode to more
// than this is refused before anything is decoded: about three minutes of CD-quality stereo, or
// over half an hour of a camera's 8 kHz voice memo.
inline constexpr size_t kMaxDecodedSoundBytes = 32u * 1024 * 1024;
