// Hiding and finding data under a password, checked against the independent Python
// implementation in both directions, and headers that a foreign or damaged picture may carry.
#include "stego/StegoAccess.h"

#include "crypto/Crc.h"
#include "stego/Stego.h"
#include "tests/stego/StegoTestImages.h"
#include "tests/support/PythonTool.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace {

const QString kOracle = QStringLiteral("stego_oracle.py");

// The password bytes of a C string, without the terminating zero.
TSecretBytes Pw(const char* s) {
    return TSecretBytes(s, std::strlen(s));
}

// The oracle works on raw RGB files, so it must be told the picture size.
QStringList SizeArgs(int w, int h) {
    return {QStringLiteral("--width"), QString::number(w), QStringLiteral("--height"),
            QString::number(h)};
}

} // namespace

TEST(StegoAccess, HideFindAndReadBack) {
    QImage img = PatternCarrier(64, 48, 2);
    const QImage start = img.copy();
    // The signature is taken before hiding and must be the same afterwards, so hiding leaves
    // whatever the signature is computed from untouched.
    const QByteArray signature = StegoSignature(img);
    TStegoHeader h;
    h.DataType = sdtDataFile;
    h.SetName(QStringLiteral("notes.bin"));
    h.LastWriteTime = 133000000000000000ULL;
    const QByteArray data = PatternBytes(StegoCapacity(img), 4); // exactly full
    StegoHide(img, Pw("Secret"), h, data);
    EXPECT_NE(img, start);
    EXPECT_EQ(StegoSignature(img), signature);

    TStegoHeader found;
    // The two passwords differ only in case, and the wrong one must not find a header.
    EXPECT_FALSE(StegoTryPassword(img, Pw("secret"), signature, found));
    ASSERT_TRUE(StegoTryPassword(img, Pw("Secret"), signature, found));
    EXPECT_TRUE(StegoHeaderUsable(found, img));
    EXPECT_EQ(found.Name(), QStringLiteral("notes.bin"));
    EXPECT_EQ(found.Size, data.size());
    // The header carries the data's size, its CRC and the write time that was given to StegoHide.
    EXPECT_EQ(found.Crc, CrcOfString(std::string_view(data.constData(), size_t(data.size()))));
    EXPECT_EQ(found.LastWriteTime, h.LastWriteTime);
    const QImage hidden = img.copy();
    EXPECT_EQ(StegoReadData(img, Pw("Secret"), signature, found), data);
    EXPECT_EQ(img, hidden); // reading leaves every pixel in place
}

TEST(StegoAccess, HostileHeadersAreRefusedBeforeUse) {
    QImage img = PatternCarrier(30, 30, 3);
    const int64_t capacity = StegoCapacity(img);
    const struct {
        int32_t Size;
        uint8_t Type;
        bool Usable;
    } cases[] = {
        {0, sdtImageFile, true},
        {int32_t(capacity), sdtTextMessage, true},
        {-1, sdtDataFile, false},
        {int32_t(capacity + 1), sdtDataFile, false},
        {INT32_MAX, sdtDataFile, false},
        {INT32_MIN, sdtImageFile, false},
        {10, 3, false},
        {10, 255, false},
    };
    // Sizes from 0 up to the capacity are usable, and anything outside that range, including both
    // int32 extremes, is not. Types 3 and 255 are refused whatever the size.
    for (const auto& c : cases) {
        TStegoHeader h;
        h.Size = c.Size;
        h.DataType = c.Type;
        EXPECT_EQ(StegoHeaderUsable(h, img), c.Usable) << c.Size << " type " << int(c.Type);
    }
}

TEST(StegoAccess, SameBytesAsTheOracleBothWays) {
    const QString why = PythonToolUnavailableReason(kOracle);
    // Unlike the slideshow check, a missing Python oracle skips this test.
    if (!why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    TTestDir dir;
    const int w = 50, h = 40;
    const QByteArray data = PatternBytes(1500, 11); // spills from plane 0 into plane 1
    const QImage start = PatternCarrier(w, h, 12);
    const QString cover = dir.Write(QStringLiteral("cover.rgb"), CarrierBytes(start));
    const QString dataPath = dir.Write(QStringLiteral("data.bin"), data);

    // The oracle's embedding equals ours.
    QString out;
    ASSERT_TRUE(RunPythonTool(
        kOracle,
        QStringList{QStringLiteral("embed"), cover, dir.Path("oracle.rgb")} + SizeArgs(w, h) +
            QStringList{QStringLiteral("--password"), QStringLiteral("pässword"),
                        QStringLiteral("--type"), QStringLiteral("1"), QStringLiteral("--data"),
                        dataPath, QStringLiteral("--name"), QStringLiteral("d.bin"),
                        QStringLiteral("--times"), QStringLiteral("1,2,3")},
        &out))
        << out.toStdString();
    // Our header matches the oracle's arguments: type 1 with sdtDataFile, the name d.bin, and
    // times 1, 2 and 3 as creation, last access and last write.
    QImage ours = start.copy();
    TStegoHeader header;
    header.DataType = sdtDataFile;
    header.SetName(QStringLiteral("d.bin"));
    header.CreationTime = 1;
    header.LastAccessTime = 2;
    header.LastWriteTime = 3;
    // Our side gets ä as the single byte 0xE4, while the oracle is given the text. Equal carriers
    // need both sides to derive the key from the same bytes.
    const QByteArray pw = QByteArray("p\xE4ssword");
    StegoHide(ours, TSecretBytes(pw.constData(), size_t(pw.size())), header, data);
    const QByteArray oracleBytes = ReadFileBytes(dir.Path("oracle.rgb"));
    EXPECT_EQ(CarrierBytes(ours), oracleBytes);

    // The oracle finds what we hid in a text message, and we find what it hid.
    QImage text = start.copy();
    TStegoHeader th;
    th.DataType = sdtTextMessage;
    // The message is 20 bytes: two lines of 8 characters, each ending in CR LF.
    const QByteArray message = "line one\r\nline two\r\n";
    StegoHide(text, Pw("pw"), th, message);
    const QString textPath = dir.Write(QStringLiteral("text.rgb"), CarrierBytes(text));
    ASSERT_TRUE(RunPythonTool(kOracle,
                              QStringList{QStringLiteral("extract"), textPath} + SizeArgs(w, h) +
                                  QStringList{QStringLiteral("--password"), QStringLiteral("pw"),
                                              QStringLiteral("--out"), dir.Path("text.out")},
                              &out))
        << out.toStdString();
    // A text message carries no name and zero times, and the oracle reports that its CRC matches.
    EXPECT_EQ(out.trimmed(), QStringLiteral("type=2 size=20 name= times=0,0,0 crc=ok"));
    EXPECT_EQ(ReadFileBytes(dir.Path("text.out")), message);

    // The picture the oracle embedded into is read back with our own code.
    QImage theirs = CarrierFromBytes(oracleBytes, w, h);
    TStegoHeader found;
    ASSERT_TRUE(StegoTryPassword(theirs, TSecretBytes(pw.constData(), size_t(pw.size())),
                                 StegoSignature(theirs), found));
    ASSERT_TRUE(StegoHeaderUsable(found, theirs));
    EXPECT_EQ(found.Name(), QStringLiteral("d.bin"));
    EXPECT_EQ(StegoReadData(theirs, TSecretBytes(pw.constData(), size_t(pw.size())),
                            StegoSignature(theirs), found),
              data);

    int code = 0;
    // The result is ignored because the run is expected to fail; only its exit code is checked.
    RunPythonTool(kOracle,
                  QStringList{QStringLiteral("extract"), textPath} + SizeArgs(w, h) +
                      QStringList{QStringLiteral("--password"), QStringLiteral("PW"),
                                  QStringLiteral("--out"), dir.Path("x")},
                  &out, &code);
    EXPECT_EQ(code, 3); // a wrong password finds nothing there either
}
