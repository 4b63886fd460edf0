#pragma once
// WAV fixtures in the compressed codings, written by the system's sound file library, and the
// library's own decode of a file by its path: the independent answer our decoding is held to.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// A deterministic signal of `frames` interleaved 16-bit frames: tones and a little noise, loud
// enough that a coding's errors show, different in each channel.
std::vector<int16_t> TestSignal(int frames, int channels);

// Writes `samples` as a WAV file at `path` in the library's sub-format `coding` (for example
// SF_FORMAT_IMA_ADPCM) and returns the file's bytes; empty when the library refused.
QByteArray WriteCodedWav(const QString& path, int coding, int channels, int rate,
                         const std::vector<int16_t>& samples);

// Every frame the library decodes from the file at `path`, as 16-bit little-endian samples; empty
// when it cannot open the file.
QByteArray LibraryDecode(const QString& path);
