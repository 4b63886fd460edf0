// Where the player's ELF image ends, on real executables and on damaged ones.
#include "slideshow/ElfImageEnd.h"

#include "platform/ByteOrder.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Wraps the bytes as a memory source without copying them.
uint64_t EndOf(const QByteArray& bytes) {
    return ElfImageEnd(
        TMemorySource(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
}

// The end comes from the headers, not the file length: bytes appended after the image leave it
// unchanged.
TEST(ElfImageEndTest, SystemExecutablesEndAtTheirSizeAndIgnoreWhatFollows) {
    for (const char* path : {"/bin/true", "/usr/bin/ls"}) {
        SCOPED_TRACE(path);
        QByteArray bytes = ReadFileBytes(QString::fromLatin1(path));
        ASSERT_GT(bytes.size(), 1000);
        const uint64_t size = uint64_t(bytes.size());
        EXPECT_EQ(EndOf(bytes), size);
        bytes += QByteArray("TVRO") + QByteArray(200, '0');
        EXPECT_EQ(EndOf(bytes), size);
    }
}

// Offsets of the 64-bit file header fields.
constexpr int kPhOff = 32, kShOff = 40, kPhEntSize = 54, kPhNum = 56, kShEntSize = 58, kShNum = 60;

// Every kind of damage below must give 0 instead of an end.
TEST(ElfImageEndTest, DamagedImagesGiveZero) {
    const QByteArray good = ReadFileBytes(QStringLiteral("/bin/true"));
    auto* h = reinterpret_cast<const uint8_t*>(good.constData());
    // Byte 4 of the ELF identification is the class, where 2 means 64-bit; the field offsets used
    // below assume that layout.
    ASSERT_EQ(h[4], 2) << "a 64-bit executable is expected here";
    const uint64_t shOff = LoadLe64(h + kShOff);
    const uint64_t phOff = LoadLe64(h + kPhOff);
    using TEdit = std::function<void(QByteArray&)>;
    // Writes a 16-bit little-endian field, matching the byte order of the executable read above.
    auto put16 = [](QByteArray& b, int at, uint16_t v) {
        b[at] = char(v & 0xFF);
        b[at + 1] = char(v >> 8);
    };
    auto put64 = [](QByteArray& b, qsizetype at, uint64_t v) {
        StoreLe64(reinterpret_cast<uint8_t*>(b.data()) + at, v);
    };
    const struct {
        const char* Name;
        TEdit Edit;
    } cases[] = {
        {"empty", [](QByteArray& b) { b.clear(); }},
        {"not ELF", [](QByteArray& b) { b[1] = 'X'; }},
        {"big-endian", [](QByteArray& b) { b[5] = 2; }},
        {"unknown class", [](QByteArray& b) { b[4] = 3; }},
        {"cut inside the header", [](QByteArray& b) { b.truncate(40); }},
        {"cut by one byte", [](QByteArray& b) { b.chop(1); }},
        {"section table past the end",
         [&](QByteArray& b) { put64(b, kShOff, uint64_t(b.size()) - 8); }},
        {"section table offset wraps", [&](QByteArray& b) { put64(b, kShOff, ~uint64_t(0) - 16); }},
        {"program table offset wraps", [&](QByteArray& b) { put64(b, kPhOff, ~uint64_t(0)); }},
        {"program header entries too small", [&](QByteArray& b) { put16(b, kPhEntSize, 8); }},
        {"section header entries too small", [&](QByteArray& b) { put16(b, kShEntSize, 8); }},
        {"huge program count", [&](QByteArray& b) { put16(b, kPhNum, 0xFFFE); }},
        {"extended section count past the end",
         [&](QByteArray& b) {
             // A section count of 0 sends the reader to the first section header's size field, 32
             // bytes into it, where this huge count puts the table past the end.
             put16(b, kShNum, 0);
             put64(b, qsizetype(shOff) + 32, 0x7FFFFFFFFFFFull);
         }},
        {"segment past the end",
         [&](QByteArray& b) { put64(b, qsizetype(phOff) + 32, uint64_t(b.size())); }},
        {"segment size wraps",
         [&](QByteArray& b) {
             // Sets the first program header's file offset to 16 and its file size to ~0 − 8, so
             // their sum wraps around 64 bits.
             put64(b, qsizetype(phOff) + 8, 16);
             put64(b, qsizetype(phOff) + 32, ~uint64_t(0) - 8);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray bytes = good;
        c.Edit(bytes);
        EXPECT_EQ(EndOf(bytes), 0u);
    }
}

TEST(ElfImageEndTest, ExtendedCountsAndSectionsWithoutFileBytes) {
    QByteArray bytes = ReadFileBytes(QStringLiteral("/bin/true"));
    auto* h = reinterpret_cast<uint8_t*>(bytes.data());
    const uint64_t shOff = LoadLe64(h + kShOff);
    // The count is read in little-endian order, the same order in which it is written back below.
    const uint16_t shNum = uint16_t(h[kShNum] | h[kShNum + 1] << 8);
    // The section count moved into the first section header, as very large files have it.
    h[kShNum] = h[kShNum + 1] = 0;
    // The count goes into the size field of the first section header, with the header's own count
    // set to 0.
    StoreLe64(h + shOff + 32, shNum);
    EXPECT_EQ(EndOf(bytes), uint64_t(bytes.size()));
    // A section without file bytes may claim any size.
    StoreLe32(h + shOff + 64 + 4, 8); // section 1 becomes SHT_NOBITS
    StoreLe64(h + shOff + 64 + 32, 1ull << 40);
    EXPECT_EQ(EndOf(bytes), uint64_t(bytes.size()));
}

// Counts the reads made of a source.
class TCountingSource final : public TByteSource {
public:
    // Only a reference to `inner` is kept, so the wrapped source must outlive this one.
    explicit TCountingSource(const TByteSource& inner) : inner_(inner) {}
    uint64_t Size() const override { return inner_.Size(); }
    bool ReadAt(uint64_t offset, void* buffer, size_t size) const override {
        ++Reads;
        Largest = std::max(Largest, size);
        return inner_.ReadAt(offset, buffer, size);
    }
    // Mutable because ReadAt is const in the source interface.
    mutable int Reads = 0;
    mutable size_t Largest = 0;

private:
    const TByteSource& inner_;
};

TEST(ElfImageEndTest, EachHeaderTableIsReadInOneBoundedPiece) {
    TTestDir dir;
    QByteArray bytes = ReadFileBytes(QStringLiteral("/bin/true"));
    {
        const TMemorySource memory(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                   size_t(bytes.size()));
        const TCountingSource counted(memory);
        EXPECT_EQ(ElfImageEnd(counted), uint64_t(bytes.size()));
        // Four or five reads cover a valid file: the header, the first section header and the two
        // tables.
        EXPECT_LE(counted.Reads, 5) << "header, first section header and the two tables";
    }
    // A section count that puts the table over a 2 GiB sparse tail: refused at once, not
    // read one header at a time.
    auto* h = reinterpret_cast<uint8_t*>(bytes.data());
    const uint64_t shOff = LoadLe64(h + kShOff);
    h[kShNum] = h[kShNum + 1] = 0;
    // Chosen so that the section table ends exactly at 2 GiB: shOff + count × 64 ≤ 2^31.
    const uint64_t count = ((2ull << 30) - shOff) / 64;
    StoreLe64(h + shOff + 32, count);
    const QString path = dir.Write(QStringLiteral("sparse"), bytes);
    // Extending the file by truncation leaves a sparse zero tail, so the huge table does lie
    // inside the file, yet it must be refused.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(shOff + count * 64)), 0);
    TFileSource file;
    ASSERT_TRUE(file.Open(path));
    const TCountingSource counted(file);
    EXPECT_EQ(ElfImageEnd(counted), 0u);
    EXPECT_LE(counted.Reads, 5);
    // No single read may exceed 1 MiB, which shows the table was never loaded whole.
    EXPECT_LE(counted.Largest, size_t(1) << 20);
}

} // namespace
