// The walk over an AVI file's chunks before FFmpeg sees it, on small files built here chunk by
// chunk: what it lets through, what it refuses, and the index entries it counts.
#include "imagepack/AviChunkWalk.h"

#include "imagepack/ImageLimits.h"
#include "tests/imagepack/AviFixtures.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

// A chunk with its pad byte; `claim` in place of the data's size when given.
QByteArray Chunk(const char* tag, const QByteArray& data, int64_t claim = -1) {
    // The size field holds `claim` when one is given, but the pad byte still follows the real
    // data. For example, a 7-byte item claiming 100 is 8 + 7 + 1 = 16 bytes long, so a walk that
    // trusts the field runs past whatever follows.
    QByteArray chunk = QByteArray(tag, 4) + Le32(uint32_t(claim >= 0 ? claim : data.size())) + data;
    if (data.size() & 1) {
        chunk += '\0';
    }
    return chunk;
}

QByteArray List(const char* type, const QByteArray& chunks) {
    return Chunk("LIST", QByteArray(type, 4) + chunks);
}

// What goes into the file around the frames.
struct TParts {
    QByteArray InStreamList; // after the stream format
    QByteArray BeforeFrames;
    QByteArray AfterFrames;
    // One 16-byte legacy entry for the single frame. Its offset of 4 counts from the frames list's
    // type to where that 8-byte "00dc" chunk begins, and its size is 8; the walk counts it as one
    // index entry.
    QByteArray Index = Chunk("idx1", "00dc" + Le32(0x10) + Le32(4) + Le32(8));
    // A 56-byte main header; cases replace it to show that an odd size (57) and one too short for
    // its fields (36) are both refused.
    QByteArray MainHeader = Chunk("avih", QByteArray(56, '\0'));
};

// The parts go in this order: headers, BeforeFrames, one 8-byte frame in its list, AfterFrames and
// the index. So each part lands where its name says. The stream format is 40 bytes, whose first
// three fields are 40, 16 and 16.
QByteArray Avi(const TParts& parts) {
    const QByteArray streamList =
        List("strl", Chunk("strh", "vids" + QByteArray(52, '\0')) +
                         Chunk("strf", Le32(40) + Le32(16) + Le32(16) + QByteArray(28, '\0')) +
                         parts.InStreamList);
    const QByteArray body = List("hdrl", parts.MainHeader + streamList) + parts.BeforeFrames +
                            List("movi", Chunk("00dc", QByteArray(8, 'f'))) + parts.AfterFrames +
                            parts.Index;
    // The RIFF size counts the 4-byte form type and the body, so a walk that is taken ends exactly
    // at avi.size().
    return "RIFF" + Le32(uint32_t(4 + body.size())) + "AVI " + body;
}

// An OpenDML index of indexes pointing at `targets`, and an index of `entries` chunks.
QByteArray IndexOfIndexes(const std::vector<uint64_t>& targets) {
    // A 24-byte header holds a 16-bit 4, two zero bytes, the entry count, the stream's chunk tag
    // and 12 zero bytes. Then come 16 bytes per target, its 64-bit file offset first.
    QByteArray data = Le16(4) + QByteArray(1, '\0') + QByteArray(1, '\0') +
                      Le32(uint32_t(targets.size())) + "00dc" + QByteArray(12, '\0');
    for (const uint64_t target : targets) {
        data += Le64(target) + Le32(32) + Le32(1);
    }
    return Chunk("indx", data);
}

// `entries` is the count the header claims and `written` is how many 8-byte entries follow it.
// IndexOfChunks(8 * 1024 * 1024, 16) claims 8,388,608 entries over 128 bytes.
QByteArray IndexOfChunks(uint32_t entries, uint32_t written) {
    QByteArray data = Le16(2) + QByteArray(1, '\0') + QByteArray(1, '\1') + Le32(entries) + "00dc" +
                      Le64(0) + Le32(0);
    data += QByteArray(qsizetype(written) * 8, '\1');
    return Chunk("ix00", data);
}

// The default deadline leaves ten seconds; a deadline already past makes the walk refuse any file.
bool Walk(const QByteArray& avi, TAviChunkWalk& walk,
          std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() +
                                                           std::chrono::seconds(10)) {
    const TMemorySource source(reinterpret_cast<const uint8_t*>(avi.constData()),
                               size_t(avi.size()));
    return WalkAviChunks(source, deadline, walk);
}

// Each of these helpers fills one slot of TParts, so the default main header and legacy index stay
// in place unless replaced.
TParts InStream(const QByteArray& chunks) {
    TParts parts;
    parts.InStreamList = chunks;
    return parts;
}

TParts Before(const QByteArray& chunks) {
    TParts parts;
    parts.BeforeFrames = chunks;
    return parts;
}

// An empty `index` keeps the default legacy index rather than removing it.
TParts After(const QByteArray& chunks, const QByteArray& index = QByteArray()) {
    TParts parts;
    parts.AfterFrames = chunks;
    if (!index.isEmpty()) {
        parts.Index = index;
    }
    return parts;
}

TParts WithIndex(const QByteArray& index) {
    return After(QByteArray(), index);
}

TParts WithMainHeader(const QByteArray& header) {
    TParts parts;
    parts.MainHeader = header;
    return parts;
}

// The number of legacy entries the memory limit allows. An idx1 of kIndexCap * 16 bytes is taken,
// while one of (kIndexCap + 1) * 16 bytes is refused.
constexpr uint32_t kIndexCap = uint32_t(kMaxAviIndexMemory / kAviIndexEntryCost);

} // namespace

TEST(AviChunkWalk, RefusesWhatTheDemuxerWouldAllocateBeyondTheLimits) {
    // Exactly kMaxAviInfoBytes of text. The over-limit cases append one byte, so the limit itself
    // is accepted and one byte more is not.
    const QByteArray item(int(kMaxAviInfoBytes), 't');
    const struct {
        const char* Name;
        TParts Parts;
        bool Taken;
    } cases[] = {
        {"plain", {}, true},
        {"text at the limit", Before(List("INFO", Chunk("ISFT", item))), true},
        {"text over the limit", Before(List("INFO", Chunk("ISFT", item + 'x'))), false},
        {"text over the limit in the stream list",
         InStream(List("INFO", Chunk("ISFT", item + 'x'))), false},
        {"text over the limit after the frames", After(List("INFO", Chunk("ISFT", item + 'x'))),
         false},
        {"text item running past its list", Before(List("INFO", Chunk("ISFT", "tavenor", 100))),
         false},
        {"text list running past the end",
         Before(Chunk("LIST", "INFO" + Chunk("ISFT", "tavenor"), 0x7FFFFF00)), false},
        {"header chunk past the end", InStream(Chunk("strn", "name", 1 << 20)), false},
        {"header chunk over the limit",
         InStream(Chunk("strn", QByteArray(int(kMaxAviHeaderChunkBytes) + 2, 'n'))), false},
        {"large padding in the headers", Before(Chunk("JUNK", QByteArray(2 << 20, '\0'))), true},
        {"picture format of an odd size (its pad byte read)",
         InStream(Chunk("strf", QByteArray(41, '\0'))), true},
        {"main header of an odd size", WithMainHeader(Chunk("avih", QByteArray(57, '\0'))), false},
        {"main header shorter than its fields", WithMainHeader(Chunk("avih", QByteArray(36, '\0'))),
         false},
        {"legacy index at the cap",
         WithIndex(Chunk("idx1", QByteArray(qsizetype(kIndexCap) * 16, '\1'))), true},
        {"legacy index over the cap",
         WithIndex(Chunk("idx1", QByteArray(qsizetype(kIndexCap + 1) * 16, '\1'))), false},
        {"legacy index past the end", WithIndex(Chunk("idx1", QByteArray(160, '\1'), 160000000)),
         false},
        {"legacy index behind 4,100 empty chunks, over the cap",
         After(QByteArray(4100, 'x').replace("x", Chunk("JUNK", {})),
               Chunk("idx1", QByteArray(qsizetype(kIndexCap + 1) * 16, '\1'))),
         false},
    };
    // Each case builds its own file and a fresh walk. When the file is taken, End must reach its
    // last byte, since nothing follows the RIFF chunk.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray avi = Avi(c.Parts);
        TAviChunkWalk walk;
        EXPECT_EQ(Walk(avi, walk), c.Taken);
        if (c.Taken) {
            EXPECT_EQ(walk.End, uint64_t(avi.size()));
        }
    }
}

TEST(AviChunkWalk, CountsOpenDmlIndexesAndFollowsThemOneLevel) {
    // The indexes of chunks go after the frames, where the first one begins at `at`.
    const auto withIndexes = [](const std::vector<QByteArray>& indexes, bool nested = false) {
        TParts parts;
        // A placeholder index of indexes, with one zero entry per index, lets `at` be measured
        // before the real offsets are known. `at` is where AfterFrames begins: the file size less
        // its trailing legacy index.
        parts.InStreamList = IndexOfIndexes(std::vector<uint64_t>(indexes.size(), 0));
        const qsizetype at = Avi(parts).size() - parts.Index.size();
        std::vector<uint64_t> targets;
        qsizetype offset = at;
        for (const QByteArray& index : indexes) {
            targets.push_back(uint64_t(offset));
            // Each target is the offset of one ix00 chunk's tag, and the next chunk starts where
            // the previous one ends.
            offset += index.size();
            parts.AfterFrames += index;
        }
        // A second index of indexes becomes one of the targets, pointing back at the first index
        // of chunks. That places an index of indexes below the first one, which the walk refuses.
        if (nested) {
            parts.AfterFrames += IndexOfIndexes({uint64_t(at)});
            targets.push_back(uint64_t(offset));
        }
        parts.InStreamList = IndexOfIndexes(targets);
        return Avi(parts);
    };
    TAviChunkWalk walk;
    EXPECT_TRUE(Walk(withIndexes({IndexOfChunks(1000, 1000), IndexOfChunks(24, 24)}), walk));
    EXPECT_EQ(walk.IndexEntries, 1000u + 24u + 1u); // and the legacy index's one
    // The legacy index adds its one entry, so kIndexCap - 1 + 1 = kIndexCap entries in all are
    // taken, while kIndexCap + 1 are refused.
    EXPECT_TRUE(Walk(withIndexes({IndexOfChunks(kIndexCap - 1, kIndexCap - 1)}), walk));
    EXPECT_FALSE(Walk(withIndexes({IndexOfChunks(kIndexCap, kIndexCap)}), walk));
    // Entries claimed beyond their chunk, an index of indexes below the first, an index pointing
    // past the end of the file.
    EXPECT_FALSE(Walk(withIndexes({IndexOfChunks(8 * 1024 * 1024, 16)}), walk));
    EXPECT_FALSE(Walk(withIndexes({IndexOfChunks(16, 16)}, true), walk));
    TParts pastEnd;
    // 1 << 30 is an offset of 1,073,741,824 bytes, far beyond this file of a few hundred bytes.
    pastEnd.InStreamList = IndexOfIndexes({1u << 30});
    EXPECT_FALSE(Walk(Avi(pastEnd), walk));
}

TEST(AviChunkWalk, EndsAtTheRiffChunksAndInTime) {
    QByteArray avi = Avi({});
    const qsizetype riffEnd = avi.size();
    // Bytes after the RIFF chunk: the walk still succeeds, and End stops where the RIFF size says.
    avi += QByteArray(1000, 'z');
    TAviChunkWalk walk;
    ASSERT_TRUE(Walk(avi, walk));
    EXPECT_EQ(walk.End, uint64_t(riffEnd));
    // Out of time: refused, whatever the file.
    EXPECT_FALSE(Walk(avi, walk, std::chrono::steady_clock::now() - std::chrono::seconds(1)));
}
