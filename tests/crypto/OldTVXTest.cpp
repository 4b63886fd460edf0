// The legacy reader: every variant reads back what its writer stored, from files written by our
// test writer and by the independent Python oracle; passwords, damaged and hostile files.
#include "crypto/OldTVX.h"
#include "crypto/PasswordSource.h"
#include "platform/CodePage.h"
#include "platform/FileTimes.h"
#include "tests/crypto/LegacyTestWriter.h"
#include "tests/crypto/Oracle.h"
#include "tests/crypto/ProtectedTestUtil.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// One legacy file variant: the header version, the cipher number and the case-sensitivity flag.
struct TVariant {
    uint8_t Version, Cipher, CaseSensitive;
};

// Ten variants: versions 20 and 21 with ciphers 1 to 4 in some pairings, and version 10 with
// ciphers 1 to 3. Both case settings appear.
const TVariant kVariants[] = {
    {20, 1, 1}, {20, 2, 0}, {20, 4, 1}, {21, 4, 0}, {20, 3, 1},
    {21, 3, 0}, {21, 1, 1}, {10, 1, 1}, {10, 2, 0}, {10, 3, 1},
};

std::string Describe(const TVariant& v) {
    return "version " + std::to_string(v.Version) + " cipher " + std::to_string(v.Cipher) +
           " case-sensitive " + std::to_string(v.CaseSensitive);
}

// The sizes are chosen on purpose. The thumbnail (613) and the sound (13) are not multiples of 8,
// so every stream ends in a partial block.
TLegacyFileRecipe RecipeFor(const TVariant& v) {
    TLegacyFileRecipe recipe;
    recipe.Version = v.Version;
    recipe.Cipher = v.Cipher;
    recipe.CaseSensitive = v.CaseSensitive;
    recipe.Password = "Open Sesame 42";
    recipe.Thumbnail = PatternBytes(613, 1);
    recipe.Image = PatternBytes(20000, 2); // more than two 8192-byte pieces, not a block multiple
    recipe.Sound = PatternBytes(13, 3);
    recipe.Name = QByteArray("Holiday \xe9t\xe9.jpg"); // Windows-1252
    recipe.Extension = "jpg";
    return recipe;
}

// A whole read with the legacy reader, checked against the same read in pieces through the
// program's reader.
TReadResult Read(const QString& path, int index, TFixedPasswordSource& pw) {
    // The lambda copies the data out of TSecretBytes into a plain QByteArray so that both reads
    // can be compared as ordinary bytes.
    return ReadBothWays(path, index, pw, [&](TFixedPasswordSource& passwords) {
        TReadResult r;
        TSecretBytes data;
        r.Ok = ReadLegacyProtectedFile(path, index, data, r.Error, passwords);
        r.Data = PlainCopy(data);
        return r;
    });
}

// Reads all four streams and compares them with what the writer stored.
void ExpectReadsBack(const QString& path, const TLegacyFileRecipe& recipe,
                     const QByteArray& typed) {
    ASSERT_TRUE(IsLegacyProtectedFile(path));
    TFixedPasswordSource pw;
    pw.Typed = {typed};
    TReadResult thumb = Read(path, psiThumbnail, pw);
    ASSERT_TRUE(thumb.Ok) << thumb.Error.toStdString();
    EXPECT_EQ(thumb.Data, recipe.Thumbnail);
    // The same source serves every read below, so only this first read may prompt; the later reads
    // must use the remembered password.
    EXPECT_EQ(pw.Remembered.size(), 1u) << "the typed password is remembered";
    // The prompt caption is the file name alone, without the directory.
    EXPECT_EQ(pw.Captions, std::vector<QString>{QFileInfo(path).fileName()});
    TReadResult image = Read(path, psiImage, pw);
    ASSERT_TRUE(image.Ok) << image.Error.toStdString();
    EXPECT_EQ(image.Data, recipe.Image);
    TReadResult sound = Read(path, psiSound, pw);
    ASSERT_TRUE(sound.Ok) << sound.Error.toStdString();
    EXPECT_EQ(sound.Data, *recipe.Sound);
    EXPECT_EQ(pw.Captions.size(), 1u) << "later streams open with the remembered password";

    TReadResult name = Read(path, psiNameBlock, pw);
    ASSERT_TRUE(name.Ok) << name.Error.toStdString();
    // The name block has a fixed size whatever the stored name's length, so it is parsed as a
    // TSourceFileInfo.
    ASSERT_EQ(name.Data.size(), qsizetype(TSourceFileInfo::kSize));
    const TSourceFileInfo info = TSourceFileInfo::FromBytes(name.Data);
    if (recipe.Version == 10) {
        // Version 10 stores no name, so the reader builds one from the file's base name and the
        // stored extension, here "jpg".
        EXPECT_EQ(StoredSourceName(info), QFileInfo(path).completeBaseName() + ".jpg");
    } else {
        EXPECT_EQ(info.NameBytes(), *recipe.Name);
        EXPECT_EQ(StoredSourceName(info), DecodeStoredText(*recipe.Name));
    }
    TFileTimes times;
    ASSERT_TRUE(ReadFileTimes(path, times));
    // The block's times come from the protected file itself on disk.
    EXPECT_EQ(info.LastWriteTime, times.LastWriteTime);
    EXPECT_EQ(info.CreationTime, times.CreationTime);
}

QByteArray TypedFor(const TVariant& v, const QByteArray& password) {
    // Lower-case typing only opens a file whose header marks it case-insensitive, so this also
    // tests that flag.
    return v.CaseSensitive ? password : password.toLower();
}

} // namespace

TEST(OldTVX, EveryVariantReadsBackWhatOurWriterStored) {
    TTestDir dir;
    for (const TVariant& v : kVariants) {
        SCOPED_TRACE(Describe(v));
        const TLegacyFileRecipe recipe = RecipeFor(v);
        // The version and cipher in the file name keep each variant in its own file.
        const QString path = dir.Write(QStringLiteral("old%1%2.tvx").arg(v.Version).arg(v.Cipher),
                                       WriteLegacyFile(recipe));
        ExpectReadsBack(path, recipe, TypedFor(v, recipe.Password));
    }
}

TEST(OldTVX, EveryVariantReadsBackFilesOfTheIndependentWriter) {
    const QString why = OracleUnavailableReason();
    if (!why.isEmpty()) {
        // Without the Python oracle the test is skipped, and the reason is shown.
        GTEST_SKIP() << why.toStdString();
    }
    TTestDir dir;
    for (const TVariant& v : kVariants) {
        SCOPED_TRACE(Describe(v));
        const TLegacyFileRecipe recipe = RecipeFor(v);
        const QString out = dir.Path(QStringLiteral("py%1%2.tvx").arg(v.Version).arg(v.Cipher));
        // The arguments mirror the recipe. The version-10 seed and multiplier constants are passed
        // along so that the oracle's version-10 Blowfish matches the reader's.
        QStringList args = {QStringLiteral("legacy-write"),
                            out,
                            QStringLiteral("--version"),
                            QString::number(v.Version),
                            QStringLiteral("--cipher"),
                            QString::number(v.Cipher),
                            QStringLiteral("--case-sensitive"),
                            QString::number(v.CaseSensitive),
                            QStringLiteral("--password"),
                            QString::fromLatin1(recipe.Password),
                            QStringLiteral("--thumb"),
                            dir.Write("t.bin", recipe.Thumbnail),
                            QStringLiteral("--image"),
                            dir.Write("i.bin", recipe.Image),
                            QStringLiteral("--sound"),
                            dir.Write("s.bin", *recipe.Sound),
                            QStringLiteral("--ext"),
                            QStringLiteral("jpg"),
                            QStringLiteral("--name"),
                            QString::fromLatin1(*recipe.Name),
                            QStringLiteral("--v10-seed"),
                            QString::number(TLegacyBlowfishV10::kSeed),
                            QStringLiteral("--v10-mult"),
                            QString::number(TLegacyBlowfishV10::kMultiplier)};
        QString output;
        ASSERT_TRUE(RunOracle(args, &output)) << output.toStdString();
        ExpectReadsBack(out, recipe, TypedFor(v, recipe.Password));
    }
}

TEST(OldTVX, PasswordsRememberedAreTriedFirstAndCaseFollowsTheHeader) {
    TTestDir dir;
    // This variant is case-insensitive; the same recipe is written again below as case-sensitive.
    TLegacyFileRecipe recipe = RecipeFor({20, 1, 0});
    recipe.Password = "MiXeD";
    const QString insensitive = dir.Write("a.tvx", WriteLegacyFile(recipe));
    recipe.CaseSensitive = 1;
    const QString sensitive = dir.Write("b.tvx", WriteLegacyFile(recipe));

    TFixedPasswordSource pw;
    // "mixed" matches the insensitive file only; "wrong" matches neither, so the known list is
    // searched past a miss.
    pw.KnownList = {"wrong", "mixed"};
    EXPECT_TRUE(LegacyPasswordKnown(insensitive, pw));
    EXPECT_FALSE(LegacyPasswordKnown(sensitive, pw));
    TReadResult r = Read(insensitive, psiImage, pw);
    EXPECT_TRUE(r.Ok);
    EXPECT_TRUE(pw.Captions.empty()) << "no prompt when a remembered password opens the file";

    // Wrong, then right: one box, then the password is remembered.
    pw.Typed = {"mixed", "MiXeD"};
    r = Read(sensitive, psiImage, pw);
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(pw.WrongBoxes, 1);
    EXPECT_EQ(pw.Remembered, std::vector<QByteArray>{"MiXeD"});
    // The remembered "MiXeD" now also makes the case-sensitive file known.
    EXPECT_TRUE(LegacyPasswordKnown(sensitive, pw));
}

TEST(OldTVX, APasswordIsRememberedOnceItsCheckValueMatches) {
    TTestDir dir;
    const TLegacyFileRecipe recipe = RecipeFor({20, 3, 1});
    const QByteArray good = WriteLegacyFile(recipe);
    // Keeps only the first 100 bytes after the image offset plus 22, so the header and check value
    // are whole but the image section is cut.
    const QString path = dir.Write("cut.tvx", good.left(LegacyLayoutOf(good).Image + 22 + 100));
    TFixedPasswordSource pw;
    pw.Typed = {recipe.Password};
    TReadResult r = Read(path, psiImage, pw);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, "Error reading " + path);
    // The check value matched before the read failed, so the password is kept anyway.
    EXPECT_EQ(pw.Remembered, std::vector<QByteArray>{recipe.Password});
    // The thumbnail lies before the cut; it opens with the remembered password, and Captions stays
    // at one.
    EXPECT_TRUE(Read(path, psiThumbnail, pw).Ok);
    EXPECT_EQ(pw.Captions.size(), 1u);

    // A file whose first stream is empty asks once, not once per stream.
    TLegacyFileRecipe empty = recipe;
    empty.Thumbnail.clear();
    const QString emptyPath = dir.Write("empty-thumb.tvx", WriteLegacyFile(empty));
    TFixedPasswordSource fresh;
    fresh.Typed = {recipe.Password};
    // The result is ignored. This read of the empty stream must still ask for the password and
    // remember it.
    Read(emptyPath, psiThumbnail, fresh);
    TReadResult image = Read(emptyPath, psiImage, fresh);
    ASSERT_TRUE(image.Ok) << image.Error.toStdString();
    EXPECT_EQ(image.Data, recipe.Image);
    // One caption over both reads shows the image read did not prompt again.
    EXPECT_EQ(fresh.Captions.size(), 1u);
    EXPECT_EQ(fresh.Remembered, std::vector<QByteArray>{recipe.Password});
}

TEST(OldTVX, CancelledPromptGivesFalseWithoutText) {
    TTestDir dir;
    const QString path = dir.Write("a.tvx", WriteLegacyFile(RecipeFor({21, 3, 1})));
    TFixedPasswordSource pw;
    pw.Typed = {"nope"};
    TReadResult r = Read(path, psiThumbnail, pw);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Error.isEmpty());
    EXPECT_EQ(pw.WrongBoxes, 1);
    // One typed answer serves the first of two prompts; the second, with nothing left to type,
    // gives a false result with empty error text.
    EXPECT_EQ(pw.Captions.size(), 2u);
    EXPECT_TRUE(pw.Remembered.empty());
}

TEST(OldTVX, HeadersOfOtherVersionsOrCiphersAreNotLegacyFiles) {
    TTestDir dir;
    const QByteArray good = WriteLegacyFile(RecipeFor({20, 1, 1}));
    struct Case {
        int Offset;
        uint8_t Value;
        bool Legacy;
    };
    // Byte 4 is the version and byte 5 the cipher. Only versions 10, 20 and 21 and ciphers 1 to 4
    // pass, and a changed first byte fails.
    const Case cases[] = {{4, 11, false}, {4, 22, false}, {4, 10, true}, {4, 21, true},
                          {5, 0, false},  {5, 5, false},  {5, 4, true},  {0, 'X', false}};
    for (const Case& c : cases) {
        QByteArray bytes = good;
        bytes[c.Offset] = char(c.Value);
        EXPECT_EQ(IsLegacyProtectedFile(dir.Write("h.tvx", bytes)), c.Legacy)
            << c.Offset << "=" << int(c.Value);
    }
    // 38 bytes is the shortest file still recognised; 37 is rejected.
    EXPECT_FALSE(IsLegacyProtectedFile(dir.Write("short.tvx", good.left(37))));
    EXPECT_TRUE(IsLegacyProtectedFile(dir.Write("exact.tvx", good.left(38))));
}

TEST(OldTVX, DamagedFilesGiveTheirMessageNotGarbage) {
    TTestDir dir;
    TLegacyFileRecipe recipe = RecipeFor({20, 1, 1});
    // Without sound the sound offset is 0, which reads as "No data found".
    recipe.Sound.reset();
    const QByteArray good = WriteLegacyFile(recipe);
    const TLegacyLayout layout = LegacyLayoutOf(good);
    // Writes v little-endian into a copy of b, so each case patches its own bytes.
    auto put32 = [](QByteArray b, int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[at + i] = char(v >> (8 * i));
        }
        return b;
    };
    struct Case {
        const char* What;
        QByteArray Bytes;
        int Index;
        const char* Error; // "" for the reading error with the path
    };
    // 300 goes in at offset 6 of the name section; the case below names it a name longer than its
    // block.
    const QByteArray nameTooLong = put32(good, layout.Name + 6, 300);
    // An absent stream, an index out of range, a negative offset and an empty stream give "No data
    // found". A cut file, an offset past the end and impossible sizes give "Error reading" with
    // the path.
    const Case cases[] = {
        {"no sound stored", good, psiSound, "No data found"},
        {"index 4", good, 4, "No data found"},
        {"index -1", good, -1, "No data found"},
        {"header only", good.left(38), psiThumbnail, ""},
        {"cut inside the image", good.left(layout.Image + 22 + 100), psiImage, ""},
        {"image offset past the end", put32(good, 22, 0x7FFFFFF0), psiImage, ""},
        {"negative offset", put32(good, 26, 0x80000000u), psiThumbnail, "No data found"},
        {"huge size", put32(good, layout.Image + 10, 0xFFFFFFFFu), psiImage, ""},
        {"name longer than its block", nameTooLong, psiNameBlock, ""},
        {"empty thumbnail", put32(good, layout.Thumbnail + 6, 0), psiThumbnail, "No data found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const QString path = dir.Write("d.tvx", c.Bytes);
        TFixedPasswordSource pw;
        pw.KnownList = {recipe.Password};
        TReadResult r = Read(path, c.Index, pw);
        EXPECT_FALSE(r.Ok);
        // A failed read must return no partial data.
        EXPECT_TRUE(r.Data.isEmpty());
        const QString expected =
            *c.Error ? QString::fromLatin1(c.Error) : QStringLiteral("Error reading ") + path;
        EXPECT_EQ(r.Error, expected);
    }
    TFixedPasswordSource pw;
    TSecretBytes data;
    QString error;
    EXPECT_FALSE(ReadLegacyProtectedFile(dir.Path("missing.tvx"), 1, data, error, pw));
    // A file that cannot be opened has its own message; no password is involved.
    EXPECT_EQ(error, QStringLiteral("Error opening ") + dir.Path("missing.tvx"));
}

TEST(OldTVX, Version10NameAlwaysFitsItsBlock) {
    TTestDir dir;
    TLegacyFileRecipe recipe = RecipeFor({10, 1, 1});
    recipe.Extension = "tif";
    // The base name is 252 'n' characters. With ".tif" that makes 256 characters, one more than
    // the name allows.
    const QString longName = QString(252, QLatin1Char('n')) + QStringLiteral(".x");
    const QString path = dir.Write(longName, WriteLegacyFile(recipe));
    TFixedPasswordSource pw;
    pw.KnownList = {recipe.Password};
    TReadResult r = Read(path, psiNameBlock, pw);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    const QString name = StoredSourceName(TSourceFileInfo::FromBytes(r.Data));
    EXPECT_EQ(name.size(), 255);
    // 255 characters ending in "n.tif": the base is cut to 251 characters and the extension kept.
    EXPECT_TRUE(name.endsWith(QStringLiteral("n.tif")));

    // A hostile extension length is held to three characters.
    QByteArray bytes = WriteLegacyFile(recipe);
    bytes[LegacyLayoutOf(bytes).Image + 6] = char(200);
    const QString p2 = dir.Write("short.tvx", bytes);
    r = Read(p2, psiNameBlock, pw);
    ASSERT_TRUE(r.Ok);
    // Any length byte over three is read as three characters, so the name ends in exactly "tif".
    EXPECT_EQ(StoredSourceName(TSourceFileInfo::FromBytes(r.Data)), QStringLiteral("short.tif"));
}

TEST(OldTVX, LongPasswordsFollowTheLegacyPaddingLikeTheIndependentWriter) {
    const QString why = OracleUnavailableReason();
    if (!why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    // Key material of 65, 135, 205 and 8192 bytes: two and three blocks, past the three-block
    // limit, and a bit count that wraps to 0.
    TTestDir dir;
    const QString thumb = dir.Write("t.bin", "thumb");
    const QString image = dir.Write("i.bin", PatternBytes(100, 5));
    // Each length plus the writer's 5-byte salt gives the sizes in the comment above. For example,
    // 8187 + 5 = 8192 bytes, which is 65536 bits.
    for (int length : {60, 130, 200, 8187}) {
        SCOPED_TRACE(length);
        QByteArray password(length, 'p');
        for (int i = 0; i < length; ++i) {
            // Cycling a to z keeps the password from being one repeated byte.
            password[i] = char('a' + i % 26);
        }
        const QString out = dir.Path(QStringLiteral("long%1.tvx").arg(length));
        QString output;
        ASSERT_TRUE(RunOracle({"legacy-write", out, "--version", "21", "--cipher", "4",
                               "--case-sensitive", "1", "--password", QString::fromLatin1(password),
                               "--thumb", thumb, "--image", image},
                              &output))
            << output.toStdString();
        TFixedPasswordSource pw;
        pw.KnownList = {password};
        TReadResult r = Read(out, psiImage, pw);
        ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        EXPECT_EQ(r.Data, PatternBytes(100, 5));
    }
}

// A section that cannot be given memory is reported as unreadable, never ends the program.
TEST(OldTVX, ASectionTooLargeForMemoryIsAReadingError) {
    // The body runs only where InSmallAllocationChild returns true; anywhere else the test passes
    // without checks.
    if (!InSmallAllocationChild()) {
        return;
    }
    TTestDir dir;
    TLegacyFileRecipe recipe = RecipeFor({20, 1, 1});
    QByteArray bytes = WriteLegacyFile(recipe);
    const TLegacyLayout layout = LegacyLayoutOf(bytes);
    // The image section claims 1 GiB that the (sparse) file really holds.
    constexpr uint32_t kClaimed = 1u << 30;
    for (int i = 0; i < 4; ++i) {
        bytes[layout.Image + 10 + i] = char(kClaimed >> (8 * i));
    }
    const QString path = dir.Write("big.tvx", bytes);
    QFile file(path);
    // The file really reaches the claimed size, so the failure must come from memory rather than a
    // short file.
    ASSERT_TRUE(file.resize(qint64(layout.Image) + 22 + kClaimed));
    TFixedPasswordSource pw;
    pw.KnownList = {recipe.Password};
    const TReadResult r = Read(path, psiImage, pw);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Data.isEmpty());
    EXPECT_EQ(r.Error, "Error reading " + path);
    // A failed allocation for one section leaves later reads of the same file working.
    EXPECT_TRUE(Read(path, psiThumbnail, pw).Ok);
}
