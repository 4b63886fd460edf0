/*
 * Builds wave files from header fields and sample bytes with BuildWav, then checks what ParseWav
 * makes of them. A parsed file must give the sample format, the playable byte count, a pointer to
 * the samples inside the buffer, the channels and the rate. Malformed or unsupported headers must
 * be refused. A table covers PCM depths, float, A-law, mu-law, the extensible header, sizes that
 * disagree with the file, and bad fields. Further tests cut or corrupt a good file and insert an
 * odd-sized chunk before the data.
 */
#include "platform/WavFile.h"

#include "tests/support/WavBuilder.h"

#include <gtest/gtest.h>

namespace {

// The returned Data points into the bytes passed in, so the array must outlive the result.
std::optional<TWavAudio> Parse(const QByteArray& bytes) {
    return ParseWav(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

// Byte i holds i*7 truncated to a char; for example, byte 37 holds 259, stored as 3.
QByteArray Samples(int n) {
    QByteArray s(n, '\0');
    for (int i = 0; i < n; ++i)
        s[i] = char(i * 7);
    return s;
}

struct TWavCase {
    const char* Name;
    // The fields are positional: coding tag, channels, rate and bits, then block align, RIFF size
    // and data size where a case sets them, and the extensible flag.
    TWavFields Header;
    int SampleBytes;
    bool Playable;
    TWavSampleFormat Format;
    size_t Size; // playable bytes
};

class WavFileTable : public ::testing::TestWithParam<TWavCase> {};

TEST_P(WavFileTable, ParsesOrRefuses) {
    const TWavCase& c = GetParam();
    const QByteArray wav = BuildWav(c.Header, Samples(c.SampleBytes));
    const auto audio = Parse(wav);
    ASSERT_EQ(audio.has_value(), c.Playable);
    if (!c.Playable)
        return;
    EXPECT_EQ(audio->Format, c.Format);
    EXPECT_EQ(audio->Size, c.Size);
    // Samples start after the 44-byte header, or 24 bytes later when the format chunk is the
    // extensible kind.
    EXPECT_EQ(audio->Data, reinterpret_cast<const uint8_t*>(wav.constData()) + 44 +
                               (c.Header.Extensible ? 24 : 0));
    EXPECT_EQ(audio->Channels, c.Header.Channels);
    EXPECT_EQ(audio->SampleRate, c.Header.Rate);
}

using F = TWavSampleFormat;
// PartialFrame sends 402 bytes of 16-bit stereo; a frame is 4 bytes, so 100 whole frames give 400
// playable bytes. OddData uses one-byte frames, so all 101 bytes play. Oversized RIFF or data
// sizes play only what the file holds.
INSTANTIATE_TEST_SUITE_P(
    Cases, WavFileTable,
    ::testing::Values(
        TWavCase{"Pcm8", {1, 1, 8000, 8}, 100, true, F::U8, 100},
        TWavCase{"Pcm16Stereo", {1, 2, 44100, 16}, 400, true, F::S16, 400},
        TWavCase{"Pcm24", {1, 2, 48000, 24}, 60, true, F::S24, 60},
        TWavCase{"Pcm32", {1, 1, 48000, 32}, 64, true, F::S32, 64},
        TWavCase{"Float", {3, 1, 48000, 32}, 64, true, F::Float32, 64},
        TWavCase{"ALaw", {6, 1, 8000, 8}, 50, true, F::ALaw, 50},
        TWavCase{"MuLaw", {7, 1, 8000, 8}, 50, true, F::MuLaw, 50},
        TWavCase{"Extensible", {1, 2, 44100, 16, -1, -1, -1, true}, 40, true, F::S16, 40},
        // A partial last frame is not played.
        TWavCase{"PartialFrame", {1, 2, 44100, 16}, 402, true, F::S16, 400},
        // Odd-sized data is padded; the pad byte is not a sample.
        TWavCase{"OddData", {1, 1, 8000, 8}, 101, true, F::U8, 101},
        // Files cut short by a recorder play what they hold.
        TWavCase{"RiffSizeOverFile", {1, 1, 8000, 16, -1, 1 << 30}, 100, true, F::S16, 100},
        // Streaming recorders leave the RIFF size at zero.
        TWavCase{"RiffSizeZero", {1, 1, 8000, 16, -1, 0}, 100, true, F::S16, 100},
        TWavCase{"DataPastEnd", {1, 1, 8000, 16, -1, -1, 1 << 30}, 100, true, F::S16, 100},
        TWavCase{"BlockAlignZero", {1, 1, 8000, 16, 0}, 100, false, F::S16, 0},
        TWavCase{"BlockAlignWrong", {1, 2, 8000, 16, 3}, 100, false, F::S16, 0},
        TWavCase{"NoChannels", {1, 0, 8000, 16}, 100, false, F::S16, 0},
        TWavCase{"TooManyChannels", {1, 33, 8000, 8}, 99, false, F::S16, 0},
        TWavCase{"RateZero", {1, 1, 0, 16}, 100, false, F::S16, 0},
        TWavCase{"Adpcm", {2, 1, 8000, 4}, 100, false, F::S16, 0},
        TWavCase{"Pcm12", {1, 1, 8000, 12}, 100, false, F::S16, 0},
        TWavCase{"NoSamples", {1, 1, 8000, 16}, 0, false, F::S16, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(WavFileTest, RefusesWhatIsNoWaveFile) {
    // Empty braces take BuildWav's default header.
    const QByteArray good = BuildWav({}, Samples(20));
    EXPECT_TRUE(Parse(good).has_value());
    EXPECT_FALSE(Parse(QByteArray()).has_value());
    // Eleven bytes are shorter than the twelve-byte RIFF header.
    EXPECT_FALSE(Parse(good.left(11)).has_value());
    QByteArray notRiff = good;
    notRiff[0] = 'X';
    EXPECT_FALSE(Parse(notRiff).has_value());
    QByteArray notWave = good;
    // Byte 8 begins the "WAVE" form type, just as byte 0 begins the "RIFF" tag above.
    notWave[8] = 'X';
    EXPECT_FALSE(Parse(notWave).has_value());
    // A format chunk cut short, and no data chunk at all.
    EXPECT_FALSE(Parse(good.left(30)).has_value());
    // Thirty-six bytes is the twelve-byte RIFF header plus a complete format chunk, ending exactly
    // where the data chunk would begin.
    EXPECT_FALSE(Parse(good.left(36)).has_value());
}

TEST(WavFileTest, SkipsOtherChunksWithTheirPadding) {
    QByteArray wav = BuildWav({}, Samples(20));
    // A "LIST" chunk of odd size before the data, as editors write them.
    QByteArray list = "LIST";
    // The declared size of 3 excludes the pad byte, so the whole chunk is 12 bytes and the parser
    // must round the size up to skip it.
    AppendLe(list, 3, 4);
    list += QByteArray("abc") + '\0';
    // Offset 36 places the chunk right before the data chunk header.
    wav.insert(36, list);
    const quint32 riff = quint32(wav.size() - 8);
    // Writes the new RIFF size little-endian, one byte at a time.
    for (int i = 0; i < 4; ++i)
        wav[4 + i] = char((riff >> (8 * i)) & 0xFF);
    const auto audio = Parse(wav);
    ASSERT_TRUE(audio.has_value());
    EXPECT_EQ(audio->Size, 20u);
    // The samples move forward by the 12 inserted bytes, which shows that the pad byte was skipped
    // and not read as a chunk header.
    EXPECT_EQ(audio->Data, reinterpret_cast<const uint8_t*>(wav.constData()) + 44 + list.size());
}

} // namespace
