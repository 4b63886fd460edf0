/*
 * Checks conversion between text and Windows-1252 bytes, the stored-text encoding built on it, and
 * the code page's upper-casing. FromCp1252 and ToCp1252 must map each of the 256 bytes to one
 * character and back, and ToCp1252 refuses text holding any character outside the page.
 * EncodeStoredText and DecodeStoredText must round-trip any string, and UpperCaseCp1252 is
 * compared with an oracle built from Qt's own upper-casing.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

TEST(CodePage, HighRangeBothWays) {
    // The 0x80 to 0x9F range is where Windows-1252 differs from Latin-1.
    const struct {
        unsigned char Byte;
        char16_t Ch;
    } cases[] = {{0x80, 0x20AC}, {0x82, 0x201A}, {0x85, 0x2026}, {0x8A, 0x0160}, {0x8C, 0x0152},
                 {0x91, 0x2018}, {0x93, 0x201C}, {0x96, 0x2013}, {0x97, 0x2014}, {0x99, 0x2122},
                 {0x9C, 0x0153}, {0x9F, 0x0178}, {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F},
                 {0x90, 0x0090}, {0x9D, 0x009D}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
                 {0x41, 0x0041}, {0x00, 0x0000}};
    // The bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no other character here and map to the same
    // code points, which is what lets all 256 bytes survive the round trip.
    for (const auto& c : cases) {
        const QString s = FromCp1252(QByteArray(1, static_cast<char>(c.Byte)));
        ASSERT_EQ(s.size(), 1);
        EXPECT_EQ(s[0].unicode(), c.Ch) << std::hex << int(c.Byte);
        QByteArray back;
        ASSERT_TRUE(ToCp1252(QString(QChar(c.Ch)), back));
        EXPECT_EQ(back, QByteArray(1, static_cast<char>(c.Byte)));
    }
    // Every byte survives the round trip.
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
        all.append(static_cast<char>(b));
    }
    QByteArray back;
    ASSERT_TRUE(ToCp1252(FromCp1252(all), back));
    EXPECT_EQ(back, all);
}

TEST(CodePage, RefusesCharactersOutsideTheCodePage) {
    QByteArray out;
    QChar bad;
    // Δ is outside the page, so the conversion fails, reports that character through bad, and
    // leaves out empty rather than holding the ab before it.
    EXPECT_FALSE(ToCp1252(QStringLiteral("ab\u0394c"), out, &bad));
    EXPECT_EQ(bad.unicode(), 0x0394);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_FALSE(FitsCp1252(QStringLiteral("\u00E9\u4E2D")));
    EXPECT_TRUE(FitsCp1252(QStringLiteral("\u20AC\u00E9")));
}

TEST(CodePage, StoredTextRoundTrips) {
    // The Ã© name matters because its Windows-1252 bytes C3 A9 are also valid UTF-8 for é, as the
    // last check shows, so its round trip proves that such text does not come back as é. The empty
    // string must round-trip too.
    const QString names[] = {QStringLiteral("plain.jpg"),        QStringLiteral("caf\u00E9.jpg"),
                             QStringLiteral("\u4E2D\u6587.png"), QStringLiteral("\u00C3\u00A9"),
                             QStringLiteral("\u20AC 5.tif"),     QString()};
    for (const QString& n : names) {
        EXPECT_EQ(DecodeStoredText(EncodeStoredText(n)), n) << n.toStdString();
    }
    // Text that fits the page is stored as single bytes, so é becomes E9, while text that does not
    // fit is stored as UTF-8.
    EXPECT_EQ(EncodeStoredText(QStringLiteral("caf\u00E9")), QByteArray("caf\xE9"));
    EXPECT_EQ(EncodeStoredText(QStringLiteral("\u4E2D")), QByteArray("\xE4\xB8\xAD"));
    // Bytes that are not UTF-8 read as Windows-1252.
    EXPECT_EQ(DecodeStoredText(QByteArray("\xC3(")), QStringLiteral("\u00C3("));
    EXPECT_EQ(DecodeStoredText(QByteArray("\xC3\xA9")), QStringLiteral("\u00E9"));
}

TEST(CodePage, UpperCaseFollowsTheSingleByteRule) {
    // Oracle: a character of the code page takes Unicode's single capital when that capital is in
    // the code page too; nothing else changes.
    for (int b = 0; b < 256; ++b) {
        const QString c = FromCp1252(QByteArray(1, char(b)));
        const QString capital = c.toUpper();
        const QString expected = capital.size() == 1 && FitsCp1252(capital) ? capital : c;
        EXPECT_EQ(UpperCaseCp1252(c), expected) << "byte " << b;
    }
    const struct {
        const char16_t* Text;
        const char16_t* Upper;
    } cases[] = {{u".t\u0131f", u".T\u0131F"}, // dotless i is not in the code page
                 {u".\u00E9\u00FF\u0161", u".\u00C9\u0178\u0160"},
                 {u".\u00DF\u00B5", u".\u00DF\u00B5"}, // no single-byte capitals
                 {u".\u0436pg", u".\u0436PG"}};
    // ÿ takes Ÿ because Ÿ is in the page, and ж stays while the Latin letters after it are raised;
    // ß upper-cases to two letters and µ to a Greek capital outside the page, so both stay.
    for (const auto& c : cases) {
        EXPECT_EQ(UpperCaseCp1252(QString::fromUtf16(c.Text)), QString::fromUtf16(c.Upper));
    }
}
