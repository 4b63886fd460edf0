/*
 * Tests for building a file record from a path and for the date texts shown with it. NewFileRecord
 * splits the path at its last slash and reads the size and modification time from disk. It leaves
 * the image details and the CRC pending. The date tests pin the process time zone with PinnedZone
 * so the expected local texts hold on any machine, and the sort test pins the default locale for
 * the same reason.
 */
#include "app/FileRecord.h"
#include "platform/FileTimes.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QLocale>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

// Pins the time zone of one test (a POSIX rule, so no zone database is needed): UTC+2, no DST.
class PinnedZone {
public:
    // Remembers whether TZ was set at all, not just its text, so the destructor can unset it
    // rather than leave an empty value behind.
    PinnedZone() {
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        if (hadOld_) {
            old_ = old;
        }
        ::setenv("TZ", "XST-2", 1);
        ::tzset();
    }
    // Restores the caller's zone and calls tzset again so the C library rereads TZ before later
    // tests convert times.
    ~PinnedZone() {
        if (hadOld_) {
            ::setenv("TZ", old_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // Tells an unset TZ apart from a set one; old_ is meaningful only when this is true.
    bool hadOld_ = false;
    std::string old_;
};

// 2009-03-02 15:04:05 in the pinned zone.
constexpr int64_t kMarch2009 = 1236006245 - 2 * 3600;

} // namespace

TEST(FileRecord, NewRecordOfAPath) {
    TTestDir dir;
    const QString path = dir.Write("x.jpg", "12345");
    // A fresh record has no group, no mark, zero width, height, colors and CRC, no type, and both
    // the details and the CRC still pending.
    const auto r = NewFileRecord(path);
    EXPECT_EQ(r->Group, kNoGroup);
    EXPECT_EQ(r->Folder, dir.Path() + "/");
    EXPECT_EQ(r->Name, "x.jpg");
    EXPECT_EQ(r->Path(), path);
    EXPECT_EQ(r->Size, 5);
    EXPECT_EQ(r->Date, GetFileDateText(path));
    // "?" is the missing-file text, so this checks that a real modification time was read.
    EXPECT_NE(r->Date, "?");
    EXPECT_TRUE(r->DetailsPending);
    EXPECT_TRUE(r->CRCPending);
    EXPECT_EQ(r->Mark, 0);
    EXPECT_EQ(r->Width, 0);
    EXPECT_EQ(r->Height, 0);
    EXPECT_EQ(r->Colors, 0);
    EXPECT_EQ(r->CRC, 0u);
    EXPECT_TRUE(r->Type.isEmpty());
}

TEST(FileRecord, SplitsOnSlashOnlyAndKeepsLongNames) {
    const QString longName = QString(300, QLatin1Char('n')) + ".jpg";
    struct Case {
        QString Path;
        QString Folder;
        QString Name;
    };
    const Case cases[] = {
        {"/p/c:d.jpg", "/p/", "c:d.jpg"},
        {"/p/a\\b.jpg", "/p/", "a\\b.jpg"},
        {"rel.jpg", "", "rel.jpg"},
        {"/" + QString(300, QLatin1Char('d')) + "/" + longName,
         "/" + QString(300, QLatin1Char('d')) + "/", longName},
    };
    // Each path is split at its last '/' only: colons and backslashes stay in the name, a path
    // without a slash gives an empty folder, and 300-character parts are kept whole.
    for (const Case& c : cases) {
        const auto r = NewFileRecord(c.Path);
        EXPECT_EQ(r->Folder, c.Folder);
        EXPECT_EQ(r->Name, c.Name);
        // Missing files still make records.
        EXPECT_EQ(r->Size, 0);
        EXPECT_EQ(r->Date, "?");
    }
}

TEST(FileRecord, DateTexts) {
    PinnedZone zone;
    TTestDir dir;
    const QString path = dir.Write("odd.jpg", "x");
    // Both file times are set to the same moment, so the text read back does not depend on which
    // one GetFileDateText reads.
    ASSERT_TRUE(SetFileTimes(path, UnixToFileTime(kMarch2009, 0), UnixToFileTime(kMarch2009, 0)));
    EXPECT_EQ(GetFileDateText(path), "2009-03-02  15:04:04");
    EXPECT_EQ(NewFileRecord(path)->Date, "2009-03-02  15:04:04");
    // A missing file yields "?" rather than a time.
    EXPECT_EQ(GetFileDateText(dir.Path("missing.jpg")), "?");

    struct Case {
        int64_t Seconds;
        const char* Text;
    };
    // The last two rows lie one step outside the years the text can show, above 9999 and below
    // 1601, and print "?" instead of a wrapped date.
    const Case cases[] = {
        {kMarch2009 + 1, "2009-03-02  15:04:06"},
        {-1, "1970-01-01  01:59:58"},
        {32503680000 - 2 * 3600, "3000-01-01  00:00:00"},
        {253402300800LL - 2 * 3600, "?"},     // year 10000
        {-11644473600LL - 2 * 3600 - 1, "?"}, // before 1601
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileDateText(c.Seconds), c.Text) << c.Seconds;
    }
}

TEST(FileRecord, FileTimeTexts) {
    PinnedZone zone;
    // Local midnight of the same day: kMarch2009 is 15:04:05 local, so subtracting 15*3600+4*60+5
    // = 54245 seconds lands on 00:00:00.
    const int64_t midnight = kMarch2009 - (15 * 3600 + 4 * 60 + 5);
    struct Case {
        uint64_t FileTime;
        const char* Text;
    };
    // The 12-hour clock maps hour 0 to "12 ... am" and hour 12 to "12 ... pm", while 0 and the
    // all-ones value both give the zero date text rather than a time.
    const Case cases[] = {
        {0, "0000-00-00  00:00:00"},
        {UnixToFileTime(kMarch2009, 0), "2009-03-02  03:04:05 pm"},
        {UnixToFileTime(midnight + 30 * 60, 0), "2009-03-02  12:30:00 am"},
        {UnixToFileTime(midnight + 12 * 3600 + 30 * 60, 0), "2009-03-02  12:30:00 pm"},
        {UnixToFileTime(midnight + 11 * 3600 + 59 * 60 + 59, 0), "2009-03-02  11:59:59 am"},
        {~uint64_t{0}, "0000-00-00  00:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileTimeToText(c.FileTime), c.Text) << c.FileTime;
    }
}

TEST(FileRecord, SortByName) {
    QLocale saved;
    // Name ordering depends on the locale, so the default is pinned here and restored at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TFileRecordList list;
    for (const char* name : {"C.png", "b.txt", "a.JPG", "B.txt"}) {
        list.push_back(NewFileRecord(QString("/p/") + name));
    }
    SortRecordsByName(list);
    QStringList names;
    for (const auto& r : list) {
        names << r->Name;
    }
    // The expected order ignores case between different letters, and puts "B.txt" ahead of "b.txt"
    // for the same letters.
    EXPECT_EQ(names, QStringList({"a.JPG", "B.txt", "b.txt", "C.png"}));
    // CompareRecordNames returns exactly -1, 0 or 1, not just a signed difference.
    EXPECT_EQ(CompareRecordNames(*list[0], *list[1]), -1);
    EXPECT_EQ(CompareRecordNames(*list[2], *list[1]), 1);
    EXPECT_EQ(CompareRecordNames(*list[0], *list[0]), 0);
    QLocale::setDefault(saved);
}
