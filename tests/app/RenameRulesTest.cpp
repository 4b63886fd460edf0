/*
 * Checks the rename rules' name builders as pure functions: case change, serial names and their
 * range text, extension change, and the plain-name test. It then checks RenameEntry and the
 * case-only check on real files in a temporary folder. Most cases are tables or lists of inputs,
 * each with the exact result expected.
 */
#include "app/RenameRules.h"

#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <gtest/gtest.h>
#include <unistd.h>

// The extension is what follows the last dot: "Mixed.Name.JpG" lowercases to "mixed.name.JpG",
// "dot." has an empty extension, and ".hidden" counts as all extension, so capitalising it gives
// ".Hidden".
TEST(RenameRules, CaseChange) {
    const struct {
        QString Name;
        int NameMode, ExtMode;
        QString After;
    } rows[] = {
        {"hOLIDAY.JPEG", kCaseCapitalize, kCaseCapitalize, "Holiday.Jpeg"},
        {"a.b", kCaseCapitalize, kCaseCapitalize, "A.B"},
        {"noext", kCaseUpper, kCaseLower, "NOEXT"},
        {"Mixed.Name.JpG", kCaseLower, kCaseNoChange, "mixed.name.JpG"},
        {"Mixed.Name.JpG", kCaseNoChange, kCaseUpper, "Mixed.Name.JPG"},
        {"dot.", kCaseUpper, kCaseCapitalize, "DOT."},
        {".hidden", kCaseUpper, kCaseCapitalize, ".Hidden"},
        {"PHOTO.JPG", kCaseUpper, kCaseUpper, "PHOTO.JPG"},
        // One code point at a time with the simple mappings: the length stays.
        {QString::fromUtf8("straße ǆ ﬁ 𐐨x.jpg"), kCaseUpper, kCaseUpper,
         QString::fromUtf8("STRAßE Ǆ ﬁ 𐐀X.JPG")},
        {QString::fromUtf8("ÉCOLE.PNG"), kCaseCapitalize, kCaseLower,
         QString::fromUtf8("École.png")},
    };
    for (const auto& row : rows) {
        const QString after = CaseChangedName(row.Name, row.NameMode, row.ExtMode);
        EXPECT_EQ(after, row.After) << row.Name.toStdString();
        // Every row keeps its length, so ß and the ligature stay single characters instead of
        // expanding.
        EXPECT_EQ(after.size(), row.Name.size());
    }
}

TEST(RenameRules, SerialNamesAndRange) {
    // The arguments are used as prefix, number, digit width, suffix and old name. The number is
    // zero-padded to the width but never cut, and only the old name's last extension is kept, or
    // none when it has no dot.
    EXPECT_EQ(SerialName("PIC", 1, 5, "", "a.jpg"), "PIC00001.jpg");
    EXPECT_EQ(SerialName("PIC", 2, 5, "", "b.png"), "PIC00002.png");
    EXPECT_EQ(SerialName("PIC", 100, 2, "", "c.jpg"), "PIC100.jpg");
    EXPECT_EQ(SerialName("x", 7, 1, "-s", "noext"), "x7-s");
    EXPECT_EQ(SerialName("", 1000000000 + 4, 10, "", "a.b.c"), "1000000004.c");
    EXPECT_EQ(SerialRangeText("PIC", "", 5, 1, 3), "PIC00001.*  to  PIC00003.*");
    EXPECT_EQ(SerialRangeText("PIC", "", 5, 1, 1), "PIC00001.*");
    // The last number is start plus count minus one: 99 and 2 give 100, which simply grows past
    // the width of 2.
    EXPECT_EQ(SerialRangeText("a", "z", 2, 99, 2), "a99z.*  to  a100z.*");
    // The last number of a long series is not cut to 32 bits.
    EXPECT_EQ(SerialRangeText("", "", 1, 1000000000, 2000000000), "1000000000.*  to  2999999999.*");
}

TEST(RenameRules, ExtensionChange) {
    // A leading dot in the new extension is dropped, an empty extension leaves a trailing dot, and
    // only the last extension is replaced.
    EXPECT_EQ(ExtensionChangedName("a.jpeg", "jpg"), "a.jpg");
    EXPECT_EQ(ExtensionChangedName("a.jpeg", ".jpg"), "a.jpg");
    EXPECT_EQ(ExtensionChangedName("a.jpeg", ""), "a.");
    EXPECT_EQ(ExtensionChangedName("noext", "png"), "noext.png");
    EXPECT_EQ(ExtensionChangedName("x.tar.gz", "zip"), "x.tar.zip");
}

TEST(RenameRules, TypedNamesStayInTheirFolder) {
    // A backslash, leading dots and blanks still count as one plain name; an empty name, ".",
    // "..", any slash and an embedded NUL do not.
    for (const QString& name :
         {QString("a.jpg"), QString("a\\b.jpg"), QString("..a"), QString(" "), QString("...")}) {
        EXPECT_TRUE(IsPlainName(name)) << name.toStdString();
    }
    for (const QString& name : {QString(), QString("."), QString(".."), QString("../x.jpg"),
                                QString("sub/x.jpg"), QString("/"), QString("a") + QChar(0)}) {
        EXPECT_FALSE(IsPlainName(name)) << name.toStdString();
    }
}

TEST(RenameRules, RenameEntryNeverReplacesAndAcceptsItsOwnName) {
    TTestDir dir;
    const QString a = dir.Write("a.jpg", "a");
    const QString b = dir.Write("b.jpg", "b");
    errno = 0;
    // Renaming a file to its own name succeeds; renaming onto an existing file fails with EEXIST,
    // and both files keep their bytes.
    EXPECT_TRUE(RenameEntry(a, a));
    EXPECT_FALSE(RenameEntry(a, b));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFileBytes(a), "a");
    EXPECT_EQ(ReadFileBytes(b), "b");
    // A case-only rename works directly on a case-sensitive file system.
    EXPECT_TRUE(RenameEntry(a, dir.Path("A.JPG")));
    EXPECT_EQ(ReadFileBytes(dir.Path("A.JPG")), "a");
    // A file system that ignores case reports a case-only change as taken by the file itself;
    // here two names of one file stand in for it.
    ASSERT_EQ(
        ::link(QFile::encodeName(b).constData(), QFile::encodeName(dir.Path("B.JPG")).constData()),
        0);
    // The check is true only for EEXIST on a target that differs just in case and is the same
    // file; a different file or the same path gives false.
    EXPECT_TRUE(IsCaseOnlyRenameOfItself(b, dir.Path("B.JPG"), EEXIST));
    EXPECT_FALSE(IsCaseOnlyRenameOfItself(b, dir.Path("B.JPG"), ENOENT));
    EXPECT_FALSE(IsCaseOnlyRenameOfItself(b, dir.Path("A.JPG"), EEXIST));
    EXPECT_FALSE(IsCaseOnlyRenameOfItself(b, b, EEXIST));
}
