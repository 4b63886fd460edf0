/*
 * Checks the file clipboard in the formats other programs use: a URI list, a GNOME list that
 * begins with a cut or copy verb, and a KDE flag marking a cut. WriteFileClipboard fills all three
 * plus plain text, and ReadFileClipboard and ParseFileClipboard turn them back into local paths
 * and a cut flag. GNOME data is read first, the KDE flag and URI list otherwise. Entries that
 * cannot be local paths are dropped, and reading stops at an entry count and a byte limit.
 */
#include "platform/FileClipboard.h"

#include "tests/support/TestFiles.h"

#include <QMimeData>
#include <gtest/gtest.h>

TEST(FileClipboard, FormatsOfAFolderWithAwkwardCharacters) {
    // Space, #, %, a line break, ? and non-ASCII letters all need percent-encoding, é as its UTF-8
    // bytes C3 A9.
    const QString folder = QStringLiteral("/photos/a b#%\n");
    const QString other = QString::fromUtf8("/photos/été?");
    QMimeData data;
    WriteFileClipboard(data, {folder, other}, true);
    // The URI list ends every line with CR LF, while the GNOME list puts LF between its verb and
    // entries and none at the end.
    EXPECT_EQ(data.data(kUriListFormat),
              QByteArray("file:///photos/a%20b%23%25%0A\r\nfile:///photos/%C3%A9t%C3%A9%3F\r\n"));
    EXPECT_EQ(data.data(kGnomeCopiedFormat),
              QByteArray("cut\nfile:///photos/a%20b%23%25%0A\nfile:///photos/%C3%A9t%C3%A9%3F"));
    // The KDE flag is written only for a cut, as the copy below shows.
    EXPECT_EQ(data.data(kKdeCutFormat), QByteArray("1"));
    // Plain text carries the raw paths, embedded line break included.
    EXPECT_EQ(data.text(), folder + QLatin1Char('\n') + other);
    TFileClipboard read;
    ASSERT_TRUE(ReadFileClipboard(data, read));
    EXPECT_EQ(read.Paths, (QStringList{folder, other}));
    EXPECT_TRUE(read.Cut);

    QMimeData copy;
    WriteFileClipboard(copy, {folder}, false);
    EXPECT_EQ(copy.data(kGnomeCopiedFormat), QByteArray("copy\nfile:///photos/a%20b%23%25%0A"));
    EXPECT_FALSE(copy.hasFormat(kKdeCutFormat));
    ASSERT_TRUE(ReadFileClipboard(copy, read));
    EXPECT_FALSE(read.Cut);
}

// When GNOME data holds files it decides both the cut flag and the paths; an unknown verb fails
// the read, but a GNOME list without files falls back to the URI list. file: URIs are accepted
// with no host or localhost and with one or three slashes. Another host, another scheme, a
// relative path, a query, a fragment, an encoded NUL or invalid UTF-8 leaves that entry out, and a
// read with no entry left returns false.
TEST(FileClipboard, WhatOtherProgramsPutThere) {
    const struct {
        const char* Label;
        QByteArray Gnome, Kde, Uris;
        bool Ok, Cut;
        QStringList Paths;
    } rows[] = {
        {"gnome cut", "cut\nfile:///a\nfile:///b", "", "", true, true, {"/a", "/b"}},
        {"gnome copy", "copy\nfile:///a\n", "", "file:///z\r\n", true, false, {"/a"}},
        {"gnome copy wins over a kde cut",
         "copy\nfile:///a",
         "1",
         "file:///a",
         true,
         false,
         {"/a"}},
        {"uri list alone is a copy",
         "",
         "",
         "file:///a\r\nfile:///b\r\n",
         true,
         false,
         {"/a", "/b"}},
        {"kde cut", "", "1", "file:///a\r\n", true, true, {"/a"}},
        {"kde copy", "", "0", "file:///a\r\n", true, false, {"/a"}},
        {"comments, localhost, LF lines",
         "",
         "",
         "# x\nfile://localhost/a\n\nfile:/b\n",
         true,
         false,
         {"/a", "/b"}},
        {"foreign host and schemes",
         "",
         "",
         "file://host/a\r\nhttp://x/b\r\nsmb://s/c\r\n",
         false,
         false,
         {}},
        {"relative, query and fragment",
         "",
         "",
         "file:a\r\nfile:///a?x\r\nfile:///b#c\r\n",
         false,
         false,
         {}},
        {"encoded NUL and broken UTF-8",
         "",
         "",
         "file:///a%00b\r\nfile:///%FF\r\nfile:///ok\r\n",
         true,
         false,
         {"/ok"}},
        {"a name with a line break", "", "", "file:///n%0Al\r\n", true, false, {"/n\nl"}},
        {"gnome with another verb", "move\nfile:///a", "", "", false, false, {}},
        {"gnome without files falls back", "cut\n", "", "file:///u\r\n", true, false, {"/u"}},
        {"empty", "", "", "", false, false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Label);
        TFileClipboard read;
        EXPECT_EQ(ParseFileClipboard(row.Gnome, row.Kde, row.Uris, read), row.Ok);
        EXPECT_EQ(read.Cut, row.Cut);
        EXPECT_EQ(read.Paths, row.Paths);
    }
}

// A list with 50 more entries than kClipboardMaxEntries is cut to exactly that many paths, not
// refused. The second list puts a kClipboardMaxBytes-long comment between two entries, so the
// first is read and the one after the limit is not.
TEST(FileClipboard, ReadingIsBounded) {
    QByteArray many;
    for (int i = 0; i < kClipboardMaxEntries + 50; ++i) {
        many += "file:///" + QByteArray::number(i) + "\n";
    }
    TFileClipboard read;
    ASSERT_TRUE(ParseFileClipboard(QByteArray(), QByteArray(), many, read));
    EXPECT_EQ(read.Paths.size(), kClipboardMaxEntries);
    // Past the byte limit nothing more is read.
    QByteArray huge = "file:///first\n" + QByteArray(kClipboardMaxBytes, '#') + "\nfile:///late\n";
    ASSERT_TRUE(ParseFileClipboard(QByteArray(), QByteArray(), huge, read));
    EXPECT_EQ(read.Paths, QStringList{"/first"});
}
