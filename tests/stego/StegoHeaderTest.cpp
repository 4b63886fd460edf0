// The hidden header's byte layout and the stored name's 255-byte limit.
#include "stego/StegoHeader.h"

#include "platform/CodePage.h"

#include <gtest/gtest.h>

// The buffer is prefilled with 0xEE so any byte Serialize leaves unwritten shows in the
// comparison.
TEST(StegoHeader, FieldsAtTheirOffsets) {
    TStegoHeader h;
    h.Check = 0x11223344;
    h.SetName(QStringLiteral("ab"));
    h.DataType = sdtDataFile;
    h.Size = -2;
    h.CreationTime = 0x0102030405060708ULL;
    h.LastAccessTime = 0x1112131415161718ULL;
    h.LastWriteTime = 0x2122232425262728ULL;
    h.Crc = 0xA1B2C3D4;
    uint8_t b[TStegoHeader::kSize];
    std::fill(std::begin(b), std::end(b), 0xEE);
    h.Serialize(b);
    const QByteArray bytes(reinterpret_cast<const char*>(b), sizeof b);
    // Little-endian fields: 4-byte Check, a length byte (2), then "ab" padded with zeros to 255
    // bytes, 1-byte type, 4-byte Size (-2 = fe ff ff ff), three 8-byte times, and a 4-byte CRC.
    // That is 293 bytes, the whole of kSize.
    QByteArray expected = QByteArray::fromHex("44332211") +
                          QByteArray("\x02"
                                     "ab",
                                     3) +
                          QByteArray(253, '\0') +
                          QByteArray::fromHex("01"
                                              "feffffff") +
                          QByteArray::fromHex("0807060504030201"
                                              "1817161514131211"
                                              "2827262524232221"
                                              "d4c3b2a1");
    EXPECT_EQ(bytes.toHex(), expected.toHex());
    // Parse reads the same layout back, including the negative Size.
    const TStegoHeader back = TStegoHeader::Parse(b);
    EXPECT_EQ(back.Check, h.Check);
    EXPECT_EQ(back.Name(), QStringLiteral("ab"));
    EXPECT_EQ(back.DataType, h.DataType);
    EXPECT_EQ(back.Size, -2);
    EXPECT_EQ(back.CreationTime, h.CreationTime);
    EXPECT_EQ(back.LastAccessTime, h.LastAccessTime);
    EXPECT_EQ(back.LastWriteTime, h.LastWriteTime);
    EXPECT_EQ(back.Crc, h.Crc);
}

// Each character is kept whole: 85 three-byte characters use exactly 255 bytes. With "a" in front,
// 84 fit (253 bytes). For four-byte characters, 63 fit (252 bytes), and 63 still fit after "ab"
// (254 bytes), because a 64th would need 258.
TEST(StegoHeader, NamesCutToWholeCharactersWithin255Bytes) {
    const QString han = QStringLiteral("\u4E2D");          // 3 bytes in UTF-8
    const QString clef = QString::fromUcs4(U"\U0001D11E"); // 4 bytes, a surrogate pair in Qt
    const struct {
        QString Name;
        QString Stored;
    } cases[] = {
        {QString(255, QLatin1Char('a')), QString(255, QLatin1Char('a'))},
        {QString(300, QLatin1Char('a')), QString(255, QLatin1Char('a'))},
        {QString(300, QChar(0xE9)), QString(255, QChar(0xE9))}, // one byte each in Windows-1252
        {han.repeated(100), han.repeated(85)},
        {QStringLiteral("a") + han.repeated(100), QStringLiteral("a") + han.repeated(84)},
        {clef.repeated(70), clef.repeated(63)},
        {QStringLiteral("ab") + clef.repeated(70), QStringLiteral("ab") + clef.repeated(63)},
    };
    for (const auto& c : cases) {
        // Both the stored bytes and the name set through SetName must give the cut name.
        const QByteArray bytes = StegoStoredName(c.Name);
        EXPECT_LE(bytes.size(), 255);
        EXPECT_EQ(DecodeStoredText(bytes), c.Stored) << c.Name.size();
        TStegoHeader h;
        h.SetName(c.Name);
        EXPECT_EQ(h.Name(), c.Stored);
    }
}
