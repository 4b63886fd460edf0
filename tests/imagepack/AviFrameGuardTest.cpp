// The guard over the bytes of an AVI file's frames that reach the demuxer, on chunk sequences
// built here: it follows the chain of chunks and cuts a read short before a frame chunk larger
// than the stream's frames (of stream 0, at most 100 bytes here), searching byte by byte where the
// demuxer would.
#include "imagepack/AviFrameGuard.h"

#include "imagepack/ImageLimits.h"
#include "tests/imagepack/AviFixtures.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

constexpr uint64_t kMaxFrame = 100;
// The file as the demuxer sees it goes on far beyond the bytes built here (a sparse gigabyte).
constexpr uint64_t kEnd = 2 * kGiB;

QByteArray Chunk(const char* tag, uint32_t claim, int written) {
    QByteArray chunk = QByteArray(tag, 4) + Le32(claim) + QByteArray(written, 'd');
    if (written & 1) {
        chunk += '\0';
    }
    return chunk;
}

struct TGuarded {
    QByteArray Bytes;
    TMemorySource Source{nullptr, 0};
    TAviFrameGuard Guard;

    explicit TGuarded(const QByteArray& bytes)
        : Bytes(bytes),
          Source(reinterpret_cast<const uint8_t*>(Bytes.constData()), size_t(Bytes.size())) {
        Guard.Start(Source, 0, kEnd, 0, 2, kMaxFrame);
    }
    size_t Allowed(qsizetype from, qsizetype size) {
        return Guard.Allowed(uint64_t(from),
                             reinterpret_cast<const uint8_t*>(Bytes.constData()) + from,
                             size_t(size));
    }
};

} // namespace

TEST(AviFrameGuard, CutsReadsBeforeAFrameChunkTooLarge) {
    const QByteArray small = Chunk("00dc", 100, 100);
    const QByteArray large = Chunk("00dc", 1u << 30, 16);
    const struct {
        const char* Name;
        QByteArray Before; // chunks the chain follows to the large one
    } cases[] = {
        {"frames", small + Chunk("00db", 7, 7)},
        {"a sound chunk larger than a frame", Chunk("01wb", 5000, 5000)},
        {"record lists and padding", "LIST" + Le32(120) + "rec " + small + Chunk("JUNK", 30, 30)},
        {"an extension", "RIFF" + Le32(1000) + "AVIX" + "LIST" + Le32(990) + "movi" + small},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TGuarded guarded(c.Before + large + small);
        // One read over all: cut at the large chunk; one that begins there: refused.
        EXPECT_EQ(guarded.Allowed(0, guarded.Bytes.size()), size_t(c.Before.size()));
        EXPECT_EQ(guarded.Allowed(c.Before.size(), guarded.Bytes.size() - c.Before.size()), 0u);
        // Reads in small pieces reach the same place.
        TGuarded pieces(c.Before + large + small);
        qsizetype at = 0;
        while (size_t got = pieces.Allowed(at, std::min<qsizetype>(13, pieces.Bytes.size() - at))) {
            at += qsizetype(got);
        }
        EXPECT_EQ(at, c.Before.size());
    }
}

TEST(AviFrameGuard, SearchesWhereTheChainIsLostAndFollowsSeeks) {
    const QByteArray large = Chunk("00dc", 1u << 30, 16);
    // A header that claims more than the file holds is no header: the demuxer searches byte by
    // byte, and so does the guard, also across the end of a read.
    const QByteArray lost = QByteArray("01wb") + Le32(0xFFFFFFF0u) + "xyz";
    TGuarded guarded(lost + large);
    EXPECT_EQ(guarded.Allowed(0, 5), 5u);
    EXPECT_EQ(guarded.Allowed(5, guarded.Bytes.size() - 5), size_t(lost.size() - 5));
    EXPECT_EQ(guarded.Allowed(lost.size(), 8), 0u);
    // A seek to a chunk's data (a read by its index entry) follows the chain after that chunk; a
    // seek to a large chunk refuses it; a seek into nowhere leaves only the read limit.
    const QByteArray small = Chunk("00dc", 20, 20);
    TGuarded seeks(small + large + Chunk("00dc", 1u << 30, 0));
    seeks.Guard.Seek(8);
    EXPECT_EQ(seeks.Allowed(8, seeks.Bytes.size() - 8), size_t(small.size() - 8));
    seeks.Guard.Seek(uint64_t(small.size()));
    EXPECT_EQ(seeks.Allowed(small.size(), 8), 0u);
    seeks.Guard.Seek(3);
    EXPECT_EQ(seeks.Allowed(3, seeks.Bytes.size() - 3), size_t(seeks.Bytes.size() - 3));
}
