#include "platform/WavDecoder.h"

#include "platform/ByteOrder.h"
#include "tests/support/ChildPeak.h"
#include "tests/support/SoundFileOracle.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WavBuilder.h"

#include <sndfile.h>

#include <gtest/gtest.h>

namespace {

const uint8_t* Bytes(const QByteArray& b) {
    return reinterpret_cast<const uint8_t*>(b.constData());
}

// A sound decoded whole, a piece at a time.
struct TDecoded {
    TWavAudio Format;
    QByteArray Samples;
};

std::optional<TDecoded> Decode(const QByteArray& wav, size_t pieceFrames = 1000) {
    const auto decoder = TWavDecoder::Open(Bytes(wav), size_t(wav.size()));
    if (!decoder)
        return std::nullopt;
    TDecoded decoded{decoder->Format(), {}};
    for (auto piece = decoder->Next(pieceFrames); !piece.empty();
         piece = decoder->Next(pieceFrames)) {
        // Whole frames, never more than were asked for.
        EXPECT_EQ(piece.size() % decoded.Format.BlockAlign, 0u);
        EXPECT_LE(piece.size(), pieceFrames * decoded.Format.BlockAlign);
        decoded.Samples.append(reinterpret_cast<const char*>(piece.data()),
                               qsizetype(piece.size()));
    }
    return decoded;
}

// The bytes a sound decodes to, counted as its pieces come and go.
uint64_t DecodedSize(const QByteArray& wav) {
    const auto decoder = TWavDecoder::Open(Bytes(wav), size_t(wav.size()));
    uint64_t size = 0;
    if (decoder) {
        for (auto piece = decoder->Next(4096); !piece.empty(); piece = decoder->Next(4096))
            size += piece.size();
    }
    return size;
}

// Offset of a chunk's header in a RIFF file, or -1.
qsizetype ChunkAt(const QByteArray& wav, const char* id) {
    qsizetype pos = 12;
    while (pos + 8 <= wav.size()) {
        if (wav.mid(pos, 4) == id)
            return pos;
        pos += 8 + qsizetype(LoadLe32(Bytes(wav) + pos + 4) + 1) / 2 * 2;
    }
    return -1;
}

// Puts a chunk right after the RIFF header, keeping the RIFF size true.
QByteArray WithChunkInFront(QByteArray wav, const QByteArray& id, const QByteArray& body) {
    QByteArray chunk = id;
    AppendLe(chunk, quint32(body.size()), 4);
    chunk += body;
    if (body.size() % 2)
        chunk.append('\0');
    wav.insert(12, chunk);
    StoreLe32(reinterpret_cast<uint8_t*>(wav.data()) + 4, quint32(wav.size() - 8));
    return wav;
}

struct TCodingCase {
    const char* Name;
    int Coding; // the library's sub-format
    TWavCoding Ours;
    int Channels;
    int Rate;
    int Frames;
};

class WavDecoderTable : public ::testing::TestWithParam<TCodingCase> {
protected:
    TTestDir dir;
};

TEST_P(WavDecoderTable, DecodesAsTheLibraryDoesFromAFile) {
    const TCodingCase& c = GetParam();
    const QString path = dir.Path("sound.wav");
    const QByteArray wav =
        WriteCodedWav(path, c.Coding, c.Channels, c.Rate, TestSignal(c.Frames, c.Channels));
    ASSERT_FALSE(wav.isEmpty());
    const QByteArray expected = LibraryDecode(path);
    ASSERT_FALSE(expected.isEmpty());

    const auto chunks = FindWavChunks(Bytes(wav), size_t(wav.size()));
    ASSERT_TRUE(chunks.has_value());
    EXPECT_EQ(CompressedWavCoding(*chunks), c.Ours);
    // Not a coding the sound server takes as it is: the bytes must be decoded.
    EXPECT_FALSE(ParseWav(Bytes(wav), size_t(wav.size())).has_value());
    EXPECT_TRUE(CanDecodeWav(Bytes(wav), size_t(wav.size())));

    // Pieces of any size, a frame or more than the whole sound, join into the library's decode.
    for (const size_t pieceFrames : {size_t(1), size_t(777), size_t(1) << 20}) {
        const auto decoded = Decode(wav, pieceFrames);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->Format.Format, TWavSampleFormat::S16);
        EXPECT_EQ(decoded->Format.Channels, c.Channels);
        EXPECT_EQ(decoded->Format.SampleRate, uint32_t(c.Rate));
        EXPECT_EQ(decoded->Format.BlockAlign, 2 * c.Channels);
        EXPECT_EQ(decoded->Samples, expected) << pieceFrames;
    }

    // Chunks the library is never shown, before the format and after the samples, change nothing.
    QByteArray padded = WithChunkInFront(wav, "LIST", QByteArray("INFOISFT\x05\0\0\0junk\0", 17));
    padded += QByteArray("cue \x04\0\0\0\xff\xff\xff\xff", 12);
    StoreLe32(reinterpret_cast<uint8_t*>(padded.data()) + 4, quint32(padded.size() - 8));
    const auto again = Decode(padded);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->Samples, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Codings, WavDecoderTable,
    ::testing::Values(
        TCodingCase{"ImaMono", SF_FORMAT_IMA_ADPCM, TWavCoding::ImaAdpcm, 1, 8000, 5001},
        TCodingCase{"ImaStereo", SF_FORMAT_IMA_ADPCM, TWavCoding::ImaAdpcm, 2, 22050, 7777},
        TCodingCase{"MsMono", SF_FORMAT_MS_ADPCM, TWavCoding::MsAdpcm, 1, 11025, 4099},
        TCodingCase{"MsStereo", SF_FORMAT_MS_ADPCM, TWavCoding::MsAdpcm, 2, 44100, 9000},
        TCodingCase{"GsmMono", SF_FORMAT_GSM610, TWavCoding::Gsm610, 1, 8000, 3333}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(WavDecoderTest, LeavesWhatPlaysAsItIsAndWhatIsNoSound) {
    const QByteArray pcm = BuildWav({1, 1, 8000, 16}, QByteArray(100, '\x11'));
    EXPECT_FALSE(CanDecodeWav(Bytes(pcm), size_t(pcm.size())));
    EXPECT_FALSE(Decode(pcm).has_value());
    EXPECT_FALSE(Decode(QByteArray()).has_value());
    EXPECT_FALSE(Decode(QByteArray("RIFF\x04\0\0\0WAVE", 12)).has_value());
    // An ADPCM header over samples that are no ADPCM blocks, or no samples at all.
    const QByteArray noBlocks = BuildWav({0x11, 1, 8000, 4, 256}, QByteArray());
    EXPECT_FALSE(Decode(noBlocks).has_value());
    // A coding decoded here but a channel count no server takes.
    const QByteArray channels = BuildWav({0x11, 40, 8000, 4, 256 * 40}, QByteArray(256 * 40, 0));
    EXPECT_FALSE(CanDecodeWav(Bytes(channels), size_t(channels.size())));
    EXPECT_FALSE(Decode(channels).has_value());
}

TEST(WavDecoderTest, ATruncatedFileDecodesTheBlocksItHolds) {
    TTestDir dir;
    const QByteArray wav =
        WriteCodedWav(dir.Path("a.wav"), SF_FORMAT_IMA_ADPCM, 1, 8000, TestSignal(8000, 1));
    ASSERT_FALSE(wav.isEmpty());
    const auto whole = Decode(wav);
    ASSERT_TRUE(whole.has_value());
    const qsizetype data = ChunkAt(wav, "data");
    ASSERT_GT(data, 0);
    for (const qsizetype cut : {data + 8 + 3, data + 8 + 256 + 100, wav.size() - 1}) {
        const auto part = Decode(wav.left(cut));
        if (!part)
            continue; // nothing whole left to play is fine too
        EXPECT_LT(part->Samples.size(), whole->Samples.size());
        EXPECT_EQ(part->Samples, whole->Samples.left(part->Samples.size()));
    }
}

// Headers that claim far more samples than their bytes can hold are refused, or decoded only as
// far as the file holds; a sound that decodes to far more than a piece plays whole. Each in
// memory that does not grow with the sound.
TEST(WavDecoderTest, HugeClaimsAndLongSoundsDecodeInBoundedMemory) {
    TTestDir dir;
    const QByteArray small =
        WriteCodedWav(dir.Path("a.wav"), SF_FORMAT_IMA_ADPCM, 2, 44100, TestSignal(44100, 2));
    const QByteArray smallMs =
        WriteCodedWav(dir.Path("b.wav"), SF_FORMAT_MS_ADPCM, 2, 44100, TestSignal(44100, 2));
    ASSERT_FALSE(small.isEmpty());
    ASSERT_FALSE(smallMs.isEmpty());
    const auto field = [](QByteArray wav, const char* chunk, int offset, quint32 value, int bytes) {
        const qsizetype at = ChunkAt(wav, chunk);
        EXPECT_GT(at, 0);
        auto* p = reinterpret_cast<uint8_t*>(wav.data()) + at + 8 + offset;
        bytes == 2 ? StoreLe16(p, uint16_t(value)) : StoreLe32(p, value);
        return wav;
    };
    const auto withRiffSize = [](QByteArray wav, quint32 value) {
        StoreLe32(reinterpret_cast<uint8_t*>(wav.data()) + 4, value);
        return wav;
    };
    // A real header over 17 MiB of blocks: 34 M samples, 68 MiB decoded.
    QByteArray large = small.left(ChunkAt(small, "data") + 8) + PatternBytes(17 << 20, 5);
    StoreLe32(reinterpret_cast<uint8_t*>(large.data()) + ChunkAt(large, "data") + 4,
              quint32(17 << 20));
    large = withRiffSize(large, quint32(large.size() - 8));

    enum TExpect { Refused, MayPlay, Plays };
    struct TCase {
        const char* Name;
        QByteArray Wav;
        TExpect Expect;
    };
    const TCase cases[] = {
        {"ImaSamplesPerBlock", field(small, "fmt ", 18, 0xFFFF, 2), Refused},
        {"MsSamplesPerBlock", field(smallMs, "fmt ", 18, 0xFFFF, 2), Refused},
        {"BlockAlign", field(small, "fmt ", 12, 0xFFFF, 2), Refused},
        {"DataSize", field(small, "data", -4, 0xFFFFFFF0u, 4), MayPlay},
        {"RiffAndDataSize", withRiffSize(field(small, "data", -4, 0xFFFFFFF0u, 4), 0xFFFFFFF0u),
         MayPlay},
        {"SeventeenMiBOfBlocks", large, Plays},
    };
    for (const TCase& c : cases) {
        const TChildCost cost = RunInChild([&] {
            const uint64_t decoded = DecodedSize(c.Wav);
            if (decoded == 0)
                return 0;
            // Never more than four samples for each byte the file holds.
            return decoded <= uint64_t(c.Wav.size()) * 4 * 2 ? 1 : 2;
        });
        EXPECT_TRUE(cost.Finished) << c.Name;
        if (c.Expect == MayPlay)
            EXPECT_TRUE(cost.Result == 0 || cost.Result == 1) << c.Name << " gave " << cost.Result;
        else
            EXPECT_EQ(cost.Result, c.Expect == Plays ? 1 : 0) << c.Name;
        EXPECT_LT(cost.PeakBytes, 16u << 20) << c.Name;
    }
}

} // namespace
