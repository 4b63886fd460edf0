// The bin's list file: the exact layout, names that must survive, hostile fields, and the
// literal reader's own rules.
#include "app/BinListFile.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QXmlStreamReader>
#include <climits>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Builds a heap-allocated record with only folder, name and a fixed date text set. Every other
// field keeps TFileRecord's defaults, which is why entry b in the first test writes no detail or
// CRC lines.
std::unique_ptr<TFileRecord> Rec(const QString& folder, const QString& name) {
    auto r = std::make_unique<TFileRecord>();
    r->Folder = folder;
    r->Name = name;
    r->Date = QStringLiteral("2009-03-02  15:04:04");
    return r;
}

// Wraps entry XML in the header, root element and Version line that the writer produces, each line
// ending in CRLF. The version parameter lets a test hand the reader a list it must reject.
QByteArray ListOf(const QByteArray& entries, const QByteArray& version = "3.00") {
    return "<?xml version=\"1.0\"?>\r\n<Tavenor_Image_Bin>\r\n  <Version>" + version +
           "</Version>\r\n" + entries + "</Tavenor_Image_Bin>\r\n";
}

// Builds one File element with Name first, Folder last and any extra field lines between them, the
// order the writer uses. Name and folder go in as raw bytes, so callers can pass escaped text,
// invalid UTF-8 or embedded NULs unchanged.
QByteArray Entry(const QByteArray& name, const QByteArray& folder, const QByteArray& extra = {}) {
    return "  <File>\r\n    <Name>" + name + "</Name>\r\n" + extra + "    <Folder>" + folder +
           "</Folder>\r\n  </File>\r\n";
}

// The line count is 3 header lines, 11 for the entry with details and CRC, 6 for the entry without
// them and 1 closing line: 21 in all.
TEST(BinListFileTest, TwoEntriesGiveTheTwentyOneLinesByteForByte) {
    TFileRecordList list;
    auto a = Rec("/pics/", "a&b.jpg");
    a->Size = 1234;
    a->Width = 640;
    a->Height = 480;
    a->Colors = 24;
    a->Type = "jpeg";
    a->CRC = 0xABCD;
    a->DetailsPending = false;
    a->CRCPending = false;
    auto b = Rec("/pics/", "b.png");
    b->Date = "?";
    list.push_back(std::move(a));
    list.push_back(std::move(b));
    // The expected text shows the writer's layout. & becomes &amp;, and Size and Date are written
    // for both entries. Width through Type, and CRC, appear only for the entry whose pending flags
    // were cleared. The CRC 0xABCD is written as eight uppercase hex digits.
    const QByteArray expected = "<?xml version=\"1.0\"?>\r\n"
                                "<Tavenor_Image_Bin>\r\n"
                                "  <Version>3.00</Version>\r\n"
                                "  <File>\r\n"
                                "    <Name>a&amp;b.jpg</Name>\r\n"
                                "    <Size>1234</Size>\r\n"
                                "    <Date>2009-03-02  15:04:04</Date>\r\n"
                                "    <Width>640</Width>\r\n"
                                "    <Height>480</Height>\r\n"
                                "    <Colors>24</Colors>\r\n"
                                "    <Type>jpeg</Type>\r\n"
                                "    <CRC>0000ABCD</CRC>\r\n"
                                "    <Folder>/pics/</Folder>\r\n"
                                "  </File>\r\n"
                                "  <File>\r\n"
                                "    <Name>b.png</Name>\r\n"
                                "    <Size>0</Size>\r\n"
                                "    <Date>?</Date>\r\n"
                                "    <Folder>/pics/</Folder>\r\n"
                                "  </File>\r\n"
                                "</Tavenor_Image_Bin>\r\n";
    const QByteArray bytes = BinListFileBytes(list);
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.count("\r\n"), 21);

    // The folders are absolute, so the base folder "/lists" is not used. Reading back checks that
    // escaped text is decoded and that the record, whose list carries no group, comes back with
    // kNoGroup.
    const TBinListContent back = ParseBinList(bytes, "/lists");
    ASSERT_EQ(back.Status, TBinListStatus::Ok);
    ASSERT_EQ(back.Records.size(), 2u);
    const TFileRecord& r = *back.Records[0];
    EXPECT_EQ(r.Name, "a&b.jpg");
    EXPECT_EQ(r.Folder, "/pics/");
    EXPECT_EQ(r.Size, 1234);
    EXPECT_EQ(r.Width, 640);
    EXPECT_EQ(r.Type, "jpeg");
    EXPECT_EQ(r.CRC, 0xABCDu);
    EXPECT_FALSE(r.DetailsPending);
    EXPECT_FALSE(r.CRCPending);
    EXPECT_EQ(r.Group, kNoGroup);
    // The missing detail and CRC lines read back as both pending flags set, and the "?" date is
    // kept as plain text.
    EXPECT_TRUE(back.Records[1]->DetailsPending);
    EXPECT_TRUE(back.Records[1]->CRCPending);
    EXPECT_EQ(back.Records[1]->Date, "?");
}

// Each name holds something the writer must escape or keep exactly: markup characters, text that
// already looks like an entity (escaped again so it is not decoded twice), blanks at both ends,
// line breaks including CRLF, a tab, quotes, non-ASCII text, a character outside the BMP, a CDATA
// end marker and a control character.
TEST(BinListFileTest, AwkwardNamesRoundTrip) {
    const QStringList names = {"a&b.jpg",       "<>.png",         "&lt;.jpg",     "&amp;lt;x",
                               "  blanks  ",    "line\nfeed.jpg", "cr\r\nlf.jpg", "tab\there.jpg",
                               "\"quotes'.jpg", "Äpfel.jpg",      "😀.png",        "]]>.jpg",
                               "a=b.jpg",       "\x01ctl.jpg",    "&LT;upper"};
    TFileRecordList list;
    for (const QString& n : names) {
        // Every record shares one folder holding <, & and >, so folder escaping is checked
        // alongside each name.
        list.push_back(Rec("/odd <&> folder/", n));
    }
    const TBinListContent back = ParseBinList(BinListFileBytes(list), "/lists");
    ASSERT_EQ(back.Status, TBinListStatus::Ok);
    ASSERT_EQ(back.Records.size(), size_t(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(back.Records[size_t(i)]->Name, names[i]);
        EXPECT_EQ(back.Records[size_t(i)]->Folder, "/odd <&> folder/");
    }
}

// A standard XML parser must read the writer's output without error and find the same names. This
// checks escaping against XML rules and not only against the program's own reader. Only printable
// names are used here.
TEST(BinListFileTest, OrdinaryListIsWellFormedForOtherTools) {
    const QStringList names = {"a&b.jpg", "<x>.png", "\"q'.jpg", "Äpfel.jpg", "&lt;.gif"};
    TFileRecordList list;
    for (const QString& n : names) {
        list.push_back(Rec("/pics/", n));
    }
    QXmlStreamReader xml(BinListFileBytes(list));
    QStringList read;
    while (!xml.atEnd()) {
        // readElementText decodes entities, so an equal list shows that "&lt;.gif" was escaped to
        // survive exactly one decoding.
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Name") {
            read << xml.readElementText();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(read, names);
}

// Date and Type arrive holding escaped markup, which the reader decodes. Saving must escape them
// again, or the second parse would find a closing File tag and a new entry inside the date.
TEST(BinListFileTest, LoadedDateAndTypeCannotInjectStructure) {
    const QByteArray hostile =
        ListOf(Entry("x.jpg", "/p/",
                     "    <Size>1</Size>\r\n"
                     "    <Date>&lt;/File&gt;&lt;File&gt;&lt;Name&gt;evil</Date>\r\n"
                     "    <Width>1</Width>\r\n    <Height>1</Height>\r\n"
                     "    <Colors>8</Colors>\r\n    <Type>&lt;a&gt;</Type>\r\n"));
    const TBinListContent first = ParseBinList(hostile, "/lists");
    ASSERT_EQ(first.Records.size(), 1u);
    EXPECT_EQ(first.Records[0]->Date, "</File><File><Name>e"); // cut to 20 characters
    EXPECT_EQ(first.Records[0]->Type, "<a>");
    // The records just loaded are written back, so the decoded < and > in Date and Type go through
    // the writer's escaping.
    const QByteArray saved = BinListFileBytes(first.Records);
    const TBinListContent second = ParseBinList(saved, "/lists");
    ASSERT_EQ(second.Records.size(), 1u);
    EXPECT_EQ(second.Records[0]->Name, "x.jpg");
    EXPECT_EQ(second.Records[0]->Folder, "/p/");
    EXPECT_EQ(second.Records[0]->Date, first.Records[0]->Date);
    EXPECT_EQ(second.Records[0]->Type, "<a>");
    // A second save yields the first save's bytes, so load-then-save is stable after one pass.
    EXPECT_EQ(BinListFileBytes(second.Records), saved);
}

TEST(BinListFileTest, FieldsFromHandEditedOrHostileLists) {
    struct TCase {
        const char* What;
        QByteArray Extra;
        std::function<void(const TFileRecord&)> Check;
    };
    // Each case adds field lines between Name and Folder of one entry. Numbers count only when the
    // whole value is numeric, and a value that does not fit the field's type reads as 0. Text
    // fields are cut to length, and the CRC is read as hex after blanks are trimmed.
    const std::vector<TCase> cases = {
        {"3 GiB size", "    <Size>3221225472</Size>\r\n",
         [](const TFileRecord& r) { EXPECT_EQ(r.Size, 3221225472LL); }},
        {"size not a number", "    <Size>12abc</Size>\r\n",
         [](const TFileRecord& r) { EXPECT_EQ(r.Size, 0); }},
        {"extreme widths", "    <Width>-2147483648</Width>\r\n    <Height>2147483648</Height>\r\n",
         [](const TFileRecord& r) {
             // -2147483648 is INT_MIN and fits in an int, so it is kept.
             EXPECT_EQ(r.Width, INT_MIN);
             // 2147483648 is one past INT_MAX, so the height reads as 0 rather than wrapping.
             EXPECT_EQ(r.Height, 0);
             // A numeric Width is enough to clear DetailsPending even though Height was rejected.
             EXPECT_FALSE(r.DetailsPending);
         }},
        {"blank width leaves details pending", "    <Width>  </Width>\r\n",
         [](const TFileRecord& r) { EXPECT_TRUE(r.DetailsPending); }},
        {"long type cut to four", "    <Width>1</Width>\r\n    <Type>jpeg2000</Type>\r\n",
         [](const TFileRecord& r) { EXPECT_EQ(r.Type, "jpeg"); }},
        {"CRC trimmed", "    <CRC> abcdef12 </CRC>\r\n",
         [](const TFileRecord& r) { EXPECT_EQ(r.CRC, 0xABCDEF12u); }},
        {"CRC too long", "    <CRC>123456789</CRC>\r\n",
         [](const TFileRecord& r) {
             // Nine hex digits cannot fit in 32 bits, so the CRC is 0. The CRC line still counts
             // as present and clears CRCPending.
             EXPECT_EQ(r.CRC, 0u);
             EXPECT_FALSE(r.CRCPending);
         }},
        {"zero CRC of a file with bytes joins no group",
         "    <Size>10</Size>\r\n    <CRC>00000000</CRC>\r\n",
         [](const TFileRecord& r) { EXPECT_TRUE(r.CRCUnreadable); }},
        {"zero CRC of an empty file is a real CRC", "    <Size>0</Size>\r\n    <CRC>0</CRC>\r\n",
         [](const TFileRecord& r) { EXPECT_FALSE(r.CRCUnreadable); }},
        {"tag case is ignored in lookups", "    <SIZE>5</SIZE>\r\n",
         [](const TFileRecord& r) { EXPECT_EQ(r.Size, 5); }},
        {"the first of two values wins", "    <Size>5</Size>\r\n    <Size>6</Size>\r\n",
         [](const TFileRecord& r) { EXPECT_EQ(r.Size, 5); }},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh one-entry list with base folder "/l"; the entry's folder "/p/" is
        // absolute.
        const TBinListContent got = ParseBinList(ListOf(Entry("x.jpg", "/p/", c.Extra)), "/l");
        ASSERT_EQ(got.Records.size(), 1u) << c.What;
        // SCOPED_TRACE comes after the ASSERT, which streams the case name itself, so the name is
        // attached to every failure inside Check.
        SCOPED_TRACE(c.What);
        c.Check(*got.Records[0]);
    }
}

TEST(BinListFileTest, NamesAndFoldersThatWouldPointElsewhere) {
    // Of the nine entries, five are skipped: names that contain a slash, that are "." or "..",
    // that are empty, or that hold a NUL byte. Folders are resolved here, never a reason to skip.
    const QByteArray entries =
        Entry("ok.jpg", "/p") + Entry("rel.jpg", "sub/") + Entry("empty.jpg", "") +
        Entry("a/b.jpg", "/p/") + Entry("..", "/p/") + Entry(".", "/p/") + Entry("", "/p/") +
        Entry(QByteArray("nul\0x.jpg", 9), "/p/") + Entry("Windows.jpg", "C:\\Pics\\");
    // Base "/lists/" resolves the folders that do not start with "/". "sub/" and the empty folder
    // land under it, and so does the backslash folder, which is not taken as absolute.
    const TBinListContent got = ParseBinList(ListOf(entries), "/lists/");
    ASSERT_EQ(got.Status, TBinListStatus::Ok);
    EXPECT_EQ(got.Skipped, 5);
    ASSERT_EQ(got.Records.size(), 4u);
    // A folder without a trailing slash still gives a path with one separator between folder and
    // name.
    EXPECT_EQ(got.Records[0]->Path(), "/p/ok.jpg");
    EXPECT_EQ(got.Records[1]->Path(), "/lists/sub/rel.jpg");
    EXPECT_EQ(got.Records[2]->Path(), "/lists/empty.jpg");
    // A folder ending in a backslash still gets "/" added before the name.
    EXPECT_EQ(got.Records[3]->Path(), "/lists/C:\\Pics\\/Windows.jpg");
}

TEST(BinListFileTest, VersionSelfClosingEntriesAndEncodings) {
    // The version must match "3.00" exactly. An older version, a version with a trailing blank,
    // and text with no list in it are all NotRecognized.
    EXPECT_EQ(ParseBinList(ListOf(Entry("a", "/p/"), "2.00"), "/l").Status,
              TBinListStatus::NotRecognized);
    EXPECT_EQ(ParseBinList(ListOf(Entry("a", "/p/"), "3.00 "), "/l").Status,
              TBinListStatus::NotRecognized);
    EXPECT_EQ(ParseBinList("just text", "/l").Status, TBinListStatus::NotRecognized);
    // A self-closing File yields no record and does not swallow the entry after it.
    EXPECT_EQ(ParseBinList(ListOf("  <File/>\r\n"), "/l").Records.size(), 0u);
    EXPECT_EQ(ParseBinList(ListOf("  <File/>\r\n" + Entry("a", "/p/")), "/l").Records.size(), 1u);
    // A list from a system that wrote Windows-1252.
    const TBinListContent latin = ParseBinList(ListOf(Entry("caf\xe9.jpg", "/p/")), "/l");
    ASSERT_EQ(latin.Records.size(), 1u);
    EXPECT_EQ(latin.Records[0]->Name, QString::fromUtf8("café.jpg"));
    const TBinListContent utf8 = ParseBinList(ListOf(Entry("caf\xc3\xa9.jpg", "/p/")), "/l");
    EXPECT_EQ(utf8.Records[0]->Name, QString::fromUtf8("café.jpg"));
}

TEST(BinListFileTest, ReaderFollowsItsOwnRules) {
    struct TCase {
        QString Text;
        QStringList Lines;
    };
    // Each expected line is the element's tag path, "=", then its value. The value is the text
    // from the start tag to the next tag of any kind. So a parent reports an empty value before
    // its children, a self-closing element reports an empty value, and text that no tag follows is
    // never reported.
    const std::vector<TCase> cases = {
        {"<a><b>x</b><c/></a>", {"<a>=", "<a><b>=x", "<a><c>="}},
        {"<a>xyz", {}}, // a value that runs to the end is not an element
        {"<?xml version=\"1.0\"?><r> <v>&LT;&amp;lt;&gt;</v></r>", {"<r>= ", "<r><v>=<&lt;>"}},
        {"< padded\t>v</ padded>!", {"<padded>=v"}},
        {"</x></x><y>1</y>.", {"<y>=1"}},
    };
    for (const auto& c : cases) {
        QStringList lines;
        // Path() and Value() are read inside the callback; the element itself is not kept.
        ScanXmlNameValues(c.Text.toUtf8(),
                          [&](const TXmlElement& e) { lines << e.Path() + "=" + e.Value(); });
        EXPECT_EQ(lines, c.Lines) << c.Text.toStdString();
    }
    // Nesting deeper than ten levels keeps the path at ten tags.
    QString deep;
    // Builds twelve nested tags, t0 to t11, with the text v and one closing tag; only the path of
    // the last element reported is kept.
    for (int i = 0; i < 12; ++i) {
        deep += QStringLiteral("<t%1>").arg(i);
    }
    deep += "v</t11>.";
    QStringList last;
    ScanXmlNameValues(deep.toUtf8(), [&](const TXmlElement& e) { last = {e.Path()}; });
    EXPECT_EQ(last.front().count('<'), 11);
}

TEST(BinListFileTest, FilesThatCannotBeReadOrAreTooLarge) {
    TTestDir dir;
    // A missing file and a file one byte over kMaxBinListFileSize both give ReadError. truncate
    // grows the big file without the test writing its bytes.
    EXPECT_EQ(ReadBinListFile(dir.Path("missing.ibin")).Status, TBinListStatus::ReadError);
    const QString huge = dir.Write("huge.ibin", {});
    ASSERT_EQ(truncate(QFile::encodeName(huge).constData(), off_t(kMaxBinListFileSize) + 1), 0);
    EXPECT_EQ(ReadBinListFile(huge).Status, TBinListStatus::ReadError);
    // A relative folder in a list file is resolved against the folder holding the file, here
    // dir/sub, not the current directory.
    const QString good = dir.Write("sub/good.ibin", ListOf(Entry("a.jpg", "rel/")));
    const TBinListContent got = ReadBinListFile(good);
    ASSERT_EQ(got.Records.size(), 1u);
    EXPECT_EQ(got.Records[0]->Folder, dir.Path("sub/rel/"));
}

} // namespace

namespace {

// A list larger than the reader's buffer: every chunk boundary falls somewhere inside entries,
// and the file must read exactly as the same bytes in memory.
TEST(BinListFileTest, ListLargerThanTheReadBufferReadsAsInMemory) {
    // Folder and name hold non-ASCII characters and text that is escaped on writing, so chunk
    // boundaries can fall inside a multibyte character or an entity. Every third record has
    // DetailsPending set and so writes no detail lines, which varies the entry lengths.
    TTestDir dir;
    TFileRecordList list;
    for (int i = 0; i < 12000; ++i) {
        auto r = Rec(QStringLiteral("/p/%1 &<>/").arg(i % 7),
                     QStringLiteral("Äpfel %1 &lt;.jpg").arg(i));
        r->DetailsPending = i % 3 == 0;
        r->Width = i;
        r->Type = "png";
        list.push_back(std::move(r));
    }
    const QByteArray bytes = BinListFileBytes(list);
    // 2 << 20 is 2 MiB.
    ASSERT_GT(bytes.size(), 2 << 20);
    const TBinListContent fromFile = ReadBinListFile(dir.Write("big.ibin", bytes));
    // The same bytes parsed in memory, with the list's own folder as base, serve as the reference.
    // Writing both record sets again compares every field the writer emits.
    const TBinListContent inMemory = ParseBinList(bytes, dir.Path());
    ASSERT_EQ(fromFile.Records.size(), 12000u);
    ASSERT_EQ(inMemory.Records.size(), 12000u);
    EXPECT_EQ(BinListFileBytes(fromFile.Records), bytes);
    EXPECT_EQ(BinListFileBytes(inMemory.Records), bytes);
}

} // namespace

namespace {

// The encoding is decided for the whole file: one stray byte anywhere, also after the first
// buffer or as the very last byte, makes it Windows-1252.
TEST(BinListFileTest, EncodingIsDecidedOverTheWholeFile) {
    TTestDir dir;
    QByteArray entries;
    // Each name starts with the two UTF-8 bytes of Ä, and 15000 entries make the list larger than
    // 1 << 20 bytes (1 MiB).
    for (int i = 0; i < 15000; ++i) {
        entries += Entry("\xc3\x84pfel" + QByteArray::number(i) + ".jpg", "/p/");
    }
    const QByteArray utf8 = ListOf(entries);
    ASSERT_GT(utf8.size(), 1 << 20);
    // The second case adds a lone lead byte after the closing root line. The third puts 0xE9 into
    // the last entry, 40 bytes before the end. Both must switch the whole file to Windows-1252, so
    // even the first name reads Ä as two characters.
    const struct {
        QByteArray Bytes;
        QString FirstName;
    } cases[] = {
        {utf8, QString::fromUtf8("Äpfel0.jpg")},
        {utf8 + "\xc3", QString::fromUtf8("Ã„pfel0.jpg")},
        {utf8.left(utf8.size() - 40) + "\xe9" + utf8.right(40), QString::fromUtf8("Ã„pfel0.jpg")},
    };
    for (const auto& c : cases) {
        const TBinListContent got = ReadBinListFile(dir.Write("enc.ibin", c.Bytes));
        // All 15000 entries still load in every case, so the stray byte changes only how text is
        // decoded.
        ASSERT_EQ(got.Records.size(), 15000u);
        EXPECT_EQ(got.Records[0]->Name, c.FirstName);
    }
}

} // namespace

TEST(BinListFileTest, NamesAndFoldersLongerThanAFileSystemAllowsAreLeftOut) {
    // 255 characters is the longest name kept; one more and the entry is skipped.
    const QByteArray longest(255, 'n');
    // Four of the six entries are skipped: the 256-character name, the folder with a 256-character
    // component, the 4400-byte folder ("/abc" times 1100) and the 16 MiB name.
    const QByteArray entries = Entry(longest, "/p/") + Entry(longest + "x", "/p/") +
                               Entry("a.jpg", "/" + QByteArray(256, 'd') + "/") +
                               Entry("b.jpg", QByteArray("/abc").repeated(1100)) +
                               // 16 MiB of name: refused on its length, never decoded
                               Entry(QByteArray(16 << 20, 'z'), "/p/") +
                               // entities decode to one character each
                               Entry(QByteArray("&amp;").repeated(255), "/p/");
    const TBinListContent got = ParseBinList(ListOf(entries), "/lists/");
    ASSERT_EQ(got.Status, TBinListStatus::Ok);
    EXPECT_EQ(got.Skipped, 4);
    ASSERT_EQ(got.Records.size(), 2u);
    EXPECT_EQ(got.Records[0]->Name, QString(longest));
    // 255 "&amp;" entities take 1275 bytes but decode to 255 characters, so the name limit counts
    // decoded characters and this entry is kept.
    EXPECT_EQ(got.Records[1]->Name, QString(255, QLatin1Char('&')));
}

TEST(BinListFileTest, TheEntryCapHoldsBothWays) {
    // The reader loads the first entries up to the cap and counts the rest (a small cap here, the
    // same code as the real one).
    constexpr size_t kCap = 1000;
    // 1003 entries at cap 1000 fill the list with the first 1000 and count 3 in OverCap; the
    // status stays Ok.
    const qsizetype extra = 3;
    const QByteArray entries =
        QByteArray("<File><Name>a</Name><Folder>/</Folder></File>").repeated(kCap + extra);
    TBinListContent got = ParseBinList(ListOf(entries), "/lists/", kCap);
    ASSERT_EQ(got.Status, TBinListStatus::Ok);
    EXPECT_EQ(got.Records.size(), kCap);
    EXPECT_EQ(got.OverCap, extra);

    // The writer refuses what the reader would not load whole, and saves the rest.
    EXPECT_TRUE(BinListSaveRefusal(got.Records, kCap).isEmpty());
    got.Records.push_back(Rec("/p/", "one.jpg"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(BinListSaveRefusal(got.Records, kCap),
              "Image Bin holds 1,001 entries: a list file holds at most 1,000, so it cannot be "
              "saved.");
    // The same for the bytes: the length the writer measures is the length it writes, and a
    // list longer than a list file may be is refused, whatever its count.
    got.Records.pop_back();
    // BinListFileSize must equal the real length of BinListFileBytes. A byte limit equal to that
    // size is accepted and one byte less is refused, so the limit is inclusive.
    const uint64_t size = BinListFileSize(got.Records);
    EXPECT_EQ(size, uint64_t(BinListFileBytes(got.Records).size()));
    EXPECT_TRUE(BinListSaveRefusal(got.Records, kCap, size).isEmpty());
    EXPECT_EQ(
        BinListSaveRefusal(got.Records, kCap, size - 1),
        QString("The Image Bin's list would take %1 bytes: a list file holds at most %2 "
                "bytes, so it cannot be saved.")
            .arg(QLocale().toString(qulonglong(size)), QLocale().toString(qulonglong(size - 1))));
    // The default locale is restored before the checks that use the real caps.
    QLocale::setDefault(QLocale::system());
    // Without a cap argument the refusal uses kMaxBinListEntries. A 256-character name is refused,
    // matching the reader's skip, and 255 characters are accepted.
    EXPECT_EQ(kMaxBinListEntries, 1000000u);
    TFileRecordList bad;
    bad.push_back(Rec("/p/", QString(256, QLatin1Char('n'))));
    EXPECT_FALSE(BinListSaveRefusal(bad).isEmpty());
    bad.front()->Name = QString(255, QLatin1Char('n'));
    EXPECT_TRUE(BinListSaveRefusal(bad).isEmpty());
}

// The largest bin the writer accepts by its count, with entries of the usual length (details
// and CRC known, about 300 bytes each), is saved and loads again whole: the two limits agree.
TEST(BinListFileTest, AMillionEntriesSavedLoadAgain) {
    TTestDir dir;
    const QString list = dir.Path("million.ibin");
    {
        // The list lives in its own block so it is freed before the file is read back. Folder,
        // date and type are built once and assigned to every record.
        TFileRecordList bin;
        bin.reserve(kMaxBinListEntries);
        const QString folder = QStringLiteral("/home/someone/Pictures/2024 Holiday/Camera/");
        const QString date = QStringLiteral("2024-07-14  10:22:36");
        const QString type = QStringLiteral("jpeg");
        for (size_t i = 0; i < kMaxBinListEntries; ++i) {
            auto r = std::make_unique<TFileRecord>();
            r->Folder = folder;
            // Names are zero-padded to seven digits, wide enough for the largest index, 999999.
            r->Name = QStringLiteral("IMG_20240714_%1.jpg").arg(i, 7, 10, QLatin1Char('0'));
            r->Size = 3000000 + int64_t(i);
            r->Date = date;
            r->Width = 4032;
            r->Height = 3024;
            r->Colors = 24;
            r->Type = type;
            // i is size_t, so the product is computed in 64 bits and cut to 32. The check below
            // multiplies in unsigned int, which wraps to the same low 32 bits.
            r->CRC = uint32_t(i * 2654435761u);
            r->DetailsPending = false;
            r->CRCPending = false;
            bin.push_back(std::move(r));
        }
        ASSERT_EQ(BinListSaveRefusal(bin), QString());
        ASSERT_TRUE(WriteBinListFile(list, bin));
    }
    const qint64 size = QFileInfo(list).size();
    // The file is more than 256 MiB yet within kMaxBinListFileSize, so a full count of entries of
    // this length fits the byte limit.
    EXPECT_GT(size, qint64(256) << 20);
    EXPECT_LE(uint64_t(size), kMaxBinListFileSize);
    const TBinListContent got = ReadBinListFile(list);
    ASSERT_EQ(got.Status, TBinListStatus::Ok);
    EXPECT_EQ(got.OverCap, 0);
    EXPECT_EQ(got.Skipped, 0);
    ASSERT_EQ(got.Records.size(), kMaxBinListEntries);
    const TFileRecord& last = *got.Records.back();
    EXPECT_EQ(last.Path(), "/home/someone/Pictures/2024 Holiday/Camera/IMG_20240714_0999999.jpg");
    // The last size is 3000000 + 999999.
    EXPECT_EQ(last.Size, 3999999);
    EXPECT_EQ(last.CRC, uint32_t(999999u * 2654435761u));
    EXPECT_FALSE(last.DetailsPending);
}

// A save that fails part way (a full disk, after the first pieces went out) leaves the old list
// as it was and no other file; one that succeeds writes exactly the list's bytes.
TEST(BinListFileTest, WritingIsAllOrNothing) {
    TTestDir dir;
    TFileRecordList bin;
    // 30000 short records make a list of more than 3 << 20 bytes (3 MiB), which goes out in more
    // than one piece.
    for (int i = 0; i < 30000; ++i) {
        bin.push_back(Rec("/p/", QStringLiteral("photo %1.jpg").arg(i)));
    }
    const QByteArray bytes = BinListFileBytes(bin);
    ASSERT_GT(bytes.size(), 3 << 20); // more than one piece
    // The old file holds text that is not a list; only its bytes are compared afterwards.
    const QString list = dir.Write("old.ibin", "the user's old list");
    {
        // The 2 << 20-byte limit is below the list's size, so the write fails part way. The limit
        // holds only while this block's object lives.
        const TFileSizeLimit limit(2 << 20);
        ASSERT_TRUE(limit.Active);
        EXPECT_FALSE(WriteBinListFile(list, bin));
    }
    EXPECT_EQ(ReadFileBytes(list), QByteArray("the user's old list"));
    // Hidden files are counted too, so a leftover temporary file beside the list would make this
    // 2.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // With the limit gone, the same call replaces the old file with exactly the list's bytes.
    ASSERT_TRUE(WriteBinListFile(list, bin));
    EXPECT_EQ(ReadFileBytes(list), bytes);
}
