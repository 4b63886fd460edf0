/*
 * Produces WAV fixtures and reference decodings with libsndfile. TestSignal makes interleaved
 * samples, and WriteCodedWav encodes them in a chosen WAV sub-format and returns the written
 * bytes. LibraryDecode reads any file back as 16-bit little-endian PCM to compare against.
 */
#include "tests/support/SoundFileOracle.h"

#include "tests/support/TestFiles.h"

#include <sndfile.h>

#include <QtEndian>

#include <cmath>

std::vector<int16_t> TestSignal(int frames, int channels) {
    std::vector<int16_t> out(size_t(frames) * size_t(channels));
    const QByteArray noise = PatternBytes(qsizetype(out.size()), 7);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // Time assumes 8000 frames per second, whatever rate the file is later written at.
            const double t = double(i) / 8000.0;
            // Each channel's tone is 110 Hz higher (440, 550, ...), and the peak stays well inside
            // int16: 9000 + 4000 + 128 × 8 = 14024.
            const double v = 9000.0 * std::sin(2 * M_PI * (440.0 + 110.0 * c) * t) +
                             4000.0 * std::sin(2 * M_PI * 97.0 * t) +
                             double(int8_t(noise[qsizetype(i) * channels + c])) * 8.0;
            out[size_t(i) * size_t(channels) + size_t(c)] = int16_t(std::lround(v));
        }
    }
    return out;
}

QByteArray WriteCodedWav(const QString& path, int coding, int channels, int rate,
                         const std::vector<int16_t>& samples) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | coding;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (file == nullptr)
        return {};
    // Channels must be positive; a trailing partial frame is dropped, so 5 samples in 2 channels
    // give 2 frames.
    const sf_count_t frames = sf_count_t(samples.size()) / channels;
    const bool written = sf_writef_short(file, samples.data(), frames) == frames;
    // The file is closed before it is read so the bytes include what the library writes at close;
    // a short write returns empty.
    sf_close(file);
    return written ? ReadFileBytes(path) : QByteArray();
}

QByteArray LibraryDecode(const QString& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &info);
    if (file == nullptr)
        return {};
    QByteArray out;
    std::vector<short> block(size_t(4096) * size_t(info.channels));
    sf_count_t got;
    while ((got = sf_readf_short(file, block.data(), 4096)) > 0) {
        // Each read of got frames adds got × channels × 2 bytes, so 100 stereo frames add 400
        // bytes.
        const qsizetype samples = qsizetype(got) * info.channels;
        const qsizetype at = out.size();
        out.resize(at + samples * 2);
        qToLittleEndian<int16_t>(block.data(), samples, out.data() + at);
    }
    sf_close(file);
    return out;
}
