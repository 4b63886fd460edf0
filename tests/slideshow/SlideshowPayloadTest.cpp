// The show's records byte for byte, and what the reader refuses.
#include "slideshow/SlideshowPayload.h"

#include "platform/ByteOrder.h"
#include "tests/support/ChildPeak.h"
#include "tests/support/TestFiles.h"

#include <QColor>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(SlideshowPayloadTest, HeaderAndRecordBytes) {
    TSlideshowHeader h;
    h.SetCaption(QStringLiteral("Holiday"));
    h.Count = 3;
    h.TimePerSlide = -1000;
    h.Loop = 1;
    h.Fade = 1;
    h.Width = 1024;
    h.Height = 768;
    h.Color = 0x000000FF; // red as the colour dialog gives it
    h.Encrypted = 1;
    h.Salt = {{1, 2, 3, 4, 5, 6, 7, 8}};
    h.Check = 0xA1B2C3D4;
    // kSize is 141, which is what the expected bytes below add up to.
    uint8_t b[TSlideshowHeader::kSize];
    h.Serialize(b);
    // The layout traced: a 4-byte magic, a length byte (7) and 100 caption bytes, then one
    // reserved byte, so count sits at offset 106. After it come time, loop, fade, width, height,
    // colour, the encrypted flag, 8 salt bytes and the check, with every integer little-endian.
    QByteArray expected("TVRO\x07Holiday", 12);
    expected += QByteArray(93, '\0');              // caption padding
    expected += QByteArray("\0", 1);               // reserved
    expected += QByteArray("\x03\0\0\0", 4);       // count
    expected += QByteArray("\x18\xfc\xff\xff", 4); // -1000
    expected += QByteArray("\x01\x01", 2);
    // Width 1024 and height 768 as little-endian 32-bit words.
    expected += QByteArray("\0\x04\0\0\0\x03\0\0", 8);
    expected += QByteArray("\xff\0\0\0", 4);
    expected += QByteArray("\x01\x01\x02\x03\x04\x05\x06\x07\x08", 9);
    expected += QByteArray("\xd4\xc3\xb2\xa1", 4);
    ASSERT_EQ(expected.size(), 141);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(b), sizeof b).toHex(), expected.toHex());
    // Parsing the same bytes must give back the signed time, the colour and the check unchanged.
    const TSlideshowHeader back = TSlideshowHeader::Parse(b);
    EXPECT_EQ(back.CaptionText(), QStringLiteral("Holiday"));
    EXPECT_EQ(back.TimePerSlide, -1000);
    EXPECT_EQ(back.Color, 0xFFu);
    EXPECT_EQ(back.Check, 0xA1B2C3D4u);

    TSlideRecord r;
    r.ImageLength = 0x1234;
    r.ImageOffset = 0x10000;
    r.ImageNonce.fill(0xAA);
    r.SoundLength = 7;
    r.SoundOffset = 0x11234;
    r.SoundNonce.fill(0xBB);
    // A record is 48 bytes: image length, image offset and a 16-byte image nonce, then the same
    // three fields for the sound at offsets 24, 28 and 32.
    uint8_t rb[TSlideRecord::kSize];
    r.Serialize(rb);
    EXPECT_EQ(LoadLe32(rb), 0x1234u);
    EXPECT_EQ(LoadLe32(rb + 4), 0x10000u);
    EXPECT_EQ(rb[8], 0xAA);
    EXPECT_EQ(LoadLe32(rb + 24), 7u);
    EXPECT_EQ(LoadLe32(rb + 28), 0x11234u);
    EXPECT_EQ(rb[47], 0xBB);
    const TSlideRecord rback = TSlideRecord::Parse(rb);
    EXPECT_EQ(rback.SoundOffset, 0x11234);
    EXPECT_EQ(rback.ImageNonce, r.ImageNonce);
}

TEST(SlideshowPayloadTest, CaptionsAreCutToWholeCharactersWithinAHundredBytes) {
    const struct {
        QString Text;
        QString Stored;
    } cases[] = {
        {QString(), QString()},
        {QString(150, QLatin1Char('a')), QString(100, QLatin1Char('a'))},
        {QString(100, QChar(0xE9)), QString(100, QChar(0xE9))}, // é fits the code page
        // Characters the code page cannot hold are stored as UTF-8: three bytes each.
        {QString(50, QChar(0x3042)), QString(33, QChar(0x3042))},
        // The cut may leave a text that fits the code page after all.
        {QString(40, QChar(0x20AC)) + QString(40, QChar(0x3042)), QString(40, QChar(0x20AC))},
        // A character outside the basic plane is never split.
        {QString(95, QLatin1Char('b')) + QString::fromUcs4(U"\U0001F600\U0001F600"),
         QString(95, QLatin1Char('b')) + QString::fromUcs4(U"\U0001F600")},
    };
    // The stored text is the longest whole-character prefix that fits in 100 bytes: one byte per
    // character when the prefix fits the code page, else UTF-8. So 33 × 3 = 99 bytes of U+3042, 40
    // euro signs in 40 bytes rather than 120, and 95 + 4 = 99 bytes with one emoji.
    for (const auto& c : cases) {
        TSlideshowHeader h;
        h.SetCaption(c.Text);
        // Caption[0] holds the stored length, which is never above 100.
        EXPECT_LE(h.Caption[0], 100);
        EXPECT_EQ(h.CaptionText(), c.Stored);
    }
    // A length byte above 100 reads as 100.
    TSlideshowHeader h;
    h.Caption.fill('z');
    h.Caption[0] = 255;
    EXPECT_EQ(h.CaptionText(), QString(100, QLatin1Char('z')));
}

// A valid program in memory: a real executable, then a show of two slides whose second has a
// sound.
struct TProgram {
    // The whole program: the stub's bytes followed by the show.
    QByteArray Bytes;
    // The stub's size, which is where the show header begins.
    uint64_t Start = 0;
    // The offset of record i, right after the 141-byte header.
    qsizetype Record(int i) const { return qsizetype(Start + 141 + 48 * i); }
    // A writable pointer into Bytes, used to edit a field in place.
    uint8_t* At(qsizetype at) { return reinterpret_cast<uint8_t*>(Bytes.data()) + at; }
};

// Builds the program from /bin/true, a 141-byte header, two 48-byte records and 35 data bytes.
// Image 0 is 10 bytes at Start + 237, image 1 is 20 bytes after it, and slide 1's 5-byte sound is
// at Start + 267, ending exactly at the end of the file.
TProgram MakeProgram() {
    TProgram p;
    p.Bytes = ReadFileBytes(QStringLiteral("/bin/true"));
    p.Start = uint64_t(p.Bytes.size());
    TSlideshowHeader h;
    h.Count = 2;
    h.TimePerSlide = 3000;
    h.Color = 0xFF00FF00u; // a high byte that only damage can bring
    TSlideRecord r[2];
    const int32_t data = int32_t(p.Start + 141 + 96);
    r[0].ImageLength = 10;
    r[0].ImageOffset = data;
    r[1].ImageLength = 20;
    r[1].ImageOffset = data + 10;
    r[1].SoundLength = 5;
    r[1].SoundOffset = data + 30;
    QByteArray tail(141 + 96 + 35, '\0');
    auto* t = reinterpret_cast<uint8_t*>(tail.data());
    h.Serialize(t);
    r[0].Serialize(t + 141);
    r[1].Serialize(t + 189);
    p.Bytes += tail;
    return p;
}

// Parses bytes held in memory, the same way the builder test's ReadBack does.
bool Reads(const QByteArray& bytes, TSlideshowPayload& payload) {
    return ReadSlideshowPayload(
        TMemorySource(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())),
        payload);
}

TEST(SlideshowPayloadTest, AValidProgramReads) {
    TProgram p = MakeProgram();
    TSlideshowPayload payload;
    ASSERT_TRUE(Reads(p.Bytes, payload));
    EXPECT_EQ(payload.PayloadOffset, p.Start);
    EXPECT_EQ(payload.Header.Count, 2);
    ASSERT_EQ(payload.Slides.size(), 2u);
    EXPECT_EQ(payload.Slides[1].SoundLength, 5);
    // The reader clears the colour's high byte, so 0xFF00FF00 comes back as 0x0000FF00.
    EXPECT_EQ(payload.Header.Color, 0x0000FF00u);
}

// The data ends at Start + 272. An image-1 length of 26 from Start + 247, or a sound length of 6
// from Start + 267, runs one byte past it. A count of 7 needs 141 + 336 bytes, which the 272-byte
// show cannot hold.
TEST(SlideshowPayloadTest, RejectionTable) {
    using TEdit = std::function<void(TProgram&)>;
    // Writes v as a little-endian 32-bit field at byte offset at, in two's complement for
    // negatives.
    auto set32 = [](TProgram& p, qsizetype at, int64_t v) { StoreLe32(p.At(at), uint32_t(v)); };
    const struct {
        const char* Name;
        TEdit Edit;
    } cases[] = {
        {"bare stub", [](TProgram& p) { p.Bytes.truncate(qsizetype(p.Start)); }},
        {"header cut short", [](TProgram& p) { p.Bytes.truncate(qsizetype(p.Start) + 140); }},
        {"no ELF image", [](TProgram& p) { p.Bytes[0] = 'M'; }},
        {"wrong magic", [](TProgram& p) { p.Bytes[qsizetype(p.Start) + 3] = 'X'; }},
        {"count 0", [&](TProgram& p) { set32(p, qsizetype(p.Start) + 106, 0); }},
        {"count negative", [&](TProgram& p) { set32(p, qsizetype(p.Start) + 106, -2); }},
        {"count larger than the file holds",
         [&](TProgram& p) { set32(p, qsizetype(p.Start) + 106, 7); }},
        {"count 2^31-1", [&](TProgram& p) { set32(p, qsizetype(p.Start) + 106, 0x7FFFFFFF); }},
        {"image length 0", [&](TProgram& p) { set32(p, p.Record(0), 0); }},
        {"image length negative", [&](TProgram& p) { set32(p, p.Record(0), -10); }},
        {"image inside the records",
         [&](TProgram& p) { set32(p, p.Record(0) + 4, int64_t(p.Start) + 141); }},
        {"image before the payload", [&](TProgram& p) { set32(p, p.Record(0) + 4, 0); }},
        {"image offset negative", [&](TProgram& p) { set32(p, p.Record(0) + 4, -1); }},
        {"image past the end", [&](TProgram& p) { set32(p, p.Record(1), 26); }},
        {"image offset plus length overflows 32 bits",
         [&](TProgram& p) { set32(p, p.Record(1), 0x7FFFFFFF); }},
        {"sound length negative", [&](TProgram& p) { set32(p, p.Record(1) + 24, -5); }},
        {"sound past the end", [&](TProgram& p) { set32(p, p.Record(1) + 24, 6); }},
        {"sound inside the header",
         [&](TProgram& p) { set32(p, p.Record(1) + 28, int64_t(p.Start)); }},
        {"file cut inside the last sound", [](TProgram& p) { p.Bytes.chop(1); }},
    };
    // Each case damages a fresh valid program in one place, so any refusal comes from that edit
    // alone. A refused read must also leave no slides behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TProgram p = MakeProgram();
        c.Edit(p);
        TSlideshowPayload payload;
        EXPECT_FALSE(Reads(p.Bytes, payload));
        EXPECT_TRUE(payload.Slides.empty());
    }
}

TEST(SlideshowPayloadTest, ADamagedCountOverASparseFileIsRefusedWithoutAllocatingForIt) {
    // A 3 GiB show of holes whose count says it fills the file with records: the first record
    // is already damaged, so nothing is allocated for the others.
    TTestDir dir;
    TProgram p = MakeProgram();
    const qsizetype start = qsizetype(p.Start);
    const uint64_t fileSize = 3ull << 30;
    // The count is as many records as the rest of the file could hold, about 67 million, which
    // still fits int32.
    const uint64_t count = (fileSize - p.Start - 141) / 48;
    ASSERT_LE(count, uint64_t(INT32_MAX));
    StoreLe32(p.At(start + 106), uint32_t(count));
    QByteArray head = p.Bytes.left(start + 141);
    const QString path = dir.Write(QStringLiteral("show"), head);
    // Extending the file with truncate leaves holes, so the first record reads as all zeros and
    // its image length of 0 is already damaged.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(fileSize)), 0);
    // The read runs in a child process so its peak memory can be measured apart from the test's
    // own. The child returns 1 when the open worked and the read was refused with no slides.
    const TChildCost cost = RunInChild([&] {
        TFileSource file;
        TSlideshowPayload payload;
        return file.Open(path) && !ReadSlideshowPayload(file, payload) && payload.Slides.empty()
                   ? 1
                   : 0;
    });
    ASSERT_TRUE(cost.Finished);
    EXPECT_EQ(cost.Result, 1);
    // Records for the full count would need gigabytes even at 48 bytes each, yet the peak must
    // stay under 64 MiB.
    EXPECT_LT(cost.PeakBytes, uint64_t(64) << 20);
}

TEST(SlideshowPayloadTest, BlobsAreReadAndDecipheredUnderTheirOwnNonce) {
    const QByteArray plain = PatternBytes(100, 7);
    TAesKey key;
    for (int i = 0; i < 32; ++i) {
        key.Bytes[i] = uint8_t(i);
    }
    std::array<uint8_t, 16> nonce{};
    nonce[15] = 0xFF; // the counter carries into the next byte after the first block
    // The keystream itself is checked against an independent AES by the Python check of built
    // shows; here the reader must undo what the same cipher did.
    auto bytes = [](const TSecretBytes& b) {
        return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
    };
    TSecretBytes cipher;
    TSecretBytes out;
    const TMemorySource plainSource(reinterpret_cast<const uint8_t*>(plain.constData()),
                                    size_t(plain.size()));
    // Ciphering the plain source must change it, and ciphering the result again under the same key
    // and nonce restores it, as applying the same keystream twice does.
    ASSERT_TRUE(ReadSlideBlob(plainSource, 0, 100, &key, nonce, cipher));
    EXPECT_NE(bytes(cipher), plain);
    const TMemorySource cipherSource(cipher.data(), cipher.size());
    ASSERT_TRUE(ReadSlideBlob(cipherSource, 0, 100, &key, nonce, out));
    EXPECT_EQ(bytes(out), plain);
    // With no key the bytes come back as they are. Offset 40 with length 60 ends exactly at the
    // 100-byte end.
    ASSERT_TRUE(ReadSlideBlob(plainSource, 40, 60, nullptr, nonce, out));
    EXPECT_EQ(bytes(out), plain.mid(40));
    // 41 + 60 = 101 runs one byte past the end, so the read fails and leaves out empty. A negative
    // offset fails too.
    EXPECT_FALSE(ReadSlideBlob(plainSource, 41, 60, nullptr, nonce, out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(ReadSlideBlob(plainSource, -1, 10, nullptr, nonce, out));
}

} // namespace
