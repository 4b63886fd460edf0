/*
 * Tests the settings record TSettings and its storage as text. LoadSettingsRecord fills a record
 * from a TSettingsStore, using a default for each key that is missing or does not parse;
 * SaveSettingsRecord writes every key; SettingsRecordKeys lists the keys in the order of the
 * settings file. Each test that touches the store opens a TScopedSettingsFolder first, and with
 * nothing stored in it loading gives every default. Other tests cover the type-list helpers:
 * PassesImageFilter decides from ImageFilter and the two lists whether a path is shown,
 * IsEncryptedType matches whole entries of the encrypted list, and TypeListExtension gives the
 * upper-cased extension both compare.
 */
#include "platform/General.h"
#include "platform/SettingsStore.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QSettings>

#include <gtest/gtest.h>

TEST(Settings, FirstRunDefaults) {
    TScopedSettingsFolder folder;
    TSettings s;
    LoadSettingsRecord(TSettingsStore(), s);
    EXPECT_EQ(s.RegularTypes, DefaultRegularTypes);
    // The length and the count of '|' pin the built-in list down exactly: 48 entries, each ended
    // by '|', with '+' marking a checked entry.
    EXPECT_EQ(s.RegularTypes.size(), 291);
    EXPECT_EQ(s.RegularTypes.count(QLatin1Char('|')), 48);
    EXPECT_TRUE(s.RegularTypes.startsWith("+.BAY|+.BMP|+.CRW|"));
    EXPECT_TRUE(s.RegularTypes.endsWith("+.XIF|+.X3F|"));
    EXPECT_EQ(s.EncryptedTypes, QString("+.TVX|"));
    EXPECT_EQ(s.ThumbnailSize, 1);
    EXPECT_EQ(s.SlideShowPause, 3000);
    EXPECT_EQ(s.FullScreenResample, 2);
    EXPECT_EQ(s.SerialPrefix, QString("PIC"));
    EXPECT_EQ(s.SerialDigits, 5);
    EXPECT_EQ(s.IBGroup, 45);
    EXPECT_EQ(s.IBDir, 150);
    EXPECT_TRUE(s.ProgressBar);
    EXPECT_TRUE(s.StartLastFolder);
    EXPECT_FALSE(s.ShowHidden);
}

// Only plain decimal text that fits an int is taken; empty text, a leading space, hex and
// 2147483648, one past the int maximum of 2147483647, all fall back to the default 3000.
TEST(Settings, StoredValuesAndTheirParsing) {
    struct Case {
        const char* Stored; // nullptr: missing
        int ExpectedPause;  // SlideShowPause, default 3000
    } ints[] = {{nullptr, 3000}, {"", 3000},     {"12", 12},          {"-5", -5},
                {" 5", 3000},    {"0x10", 3000}, {"2147483648", 3000}};
    for (const Case& c : ints) {
        // Each case gets its own folder so a value written for one case cannot reach the next.
        TScopedSettingsFolder fresh;
        if (c.Stored) {
            TSettingsStore().WriteString("SlideShowPause", c.Stored);
        }
        TSettings s;
        LoadSettingsRecord(TSettingsStore(), s);
        EXPECT_EQ(s.SlideShowPause, c.ExpectedPause) << (c.Stored ? c.Stored : "(missing)");
    }

    TScopedSettingsFolder folder;
    {
        TSettingsStore st;
        st.WriteString("ShowHidden", "2");        // any non-zero number is true
        st.WriteString("ProgressBar", "abc");     // not a number: default true
        st.WriteString("ThumbnailShadow", "abc"); // default true
        st.WriteString("PlaySound", "abc");       // default false
        st.WriteString("RegularTypes", "?");      // "?" means the built-in list
        st.WriteString("EncryptedTypes", "");     // an empty list stays empty
    }
    TSettings s;
    LoadSettingsRecord(TSettingsStore(), s);
    EXPECT_TRUE(s.ShowHidden);
    EXPECT_TRUE(s.ProgressBar);
    EXPECT_TRUE(s.ThumbnailShadow);
    EXPECT_FALSE(s.PlaySound);
    EXPECT_EQ(s.RegularTypes, DefaultRegularTypes);
    EXPECT_EQ(s.EncryptedTypes, QString());
}

TEST(Settings, RoundTrip) {
    TScopedSettingsFolder folder;
    TSettings out;
    out.RegularTypes = ".JPG|+.PNG|";
    out.EncryptedTypes = "+.TVX|.ENC|";
    out.ImageFilter = 2;
    out.SlideShowLoop = true;
    out.SlideShowTransTime = 1234;
    out.FullScreenColor = 0x123456;
    // The trailing space must survive storing and loading.
    out.SerialPrefix = "Holiday ";
    out.SerialSuffix = "_x";
    out.SerialDigits = 3;
    // The default is 1, so reading back 0 shows a stored zero is not taken for a missing value.
    out.SerialStart = 0;
    out.IBCrc = 99;
    out.ModifiedWarnings = false;
    {
        // The writing store is closed at the brace before a new store reads, so the load sees only
        // what was kept.
        TSettingsStore st;
        SaveSettingsRecord(st, out);
    }
    TSettings in;
    LoadSettingsRecord(TSettingsStore(), in);
    EXPECT_EQ(in.RegularTypes, out.RegularTypes);
    EXPECT_EQ(in.EncryptedTypes, out.EncryptedTypes);
    EXPECT_EQ(in.ImageFilter, 2);
    EXPECT_TRUE(in.SlideShowLoop);
    EXPECT_EQ(in.SlideShowTransTime, 1234);
    EXPECT_EQ(in.FullScreenColor, 0x123456);
    EXPECT_EQ(in.SerialPrefix, QString("Holiday "));
    EXPECT_EQ(in.SerialSuffix, QString("_x"));
    EXPECT_EQ(in.SerialDigits, 3);
    EXPECT_EQ(in.SerialStart, 0);
    EXPECT_EQ(in.IBCrc, 99);
    EXPECT_FALSE(in.ModifiedWarnings);
    // Booleans and integers are stored as text.
    EXPECT_EQ(TSettingsStore().ReadString("SlideShowLoop", ""), QString("1"));
    EXPECT_EQ(TSettingsStore().ReadString("ModifiedWarnings", ""), QString("0"));
}

TEST(Settings, ImageFilterAndTypeLists) {
    TSettings s;
    s.RegularTypes = "+.BMP|.JPG|+.TAR.GZ|";
    s.EncryptedTypes = "+.TVX|";
    struct Case {
        int Filter;
        const char* Path;
        bool Passes;
    } cases[] = {
        {0, "/p/a.jpg", true}, {1, "/p/a.jpg", false}, // unchecked entry
        {0, "/p/a.BMP", true}, {1, "/p/a.bmp", true},  {0, "/p/a.tvx", true},
        {1, "/p/b.TVX", true}, {0, "/p/a.png", false}, {2, "/p/a.png", true},
        {7, "/p/a", true},     {0, "/p/noext", false}, {0, "/p.d/noext", false},
        {0, "/p/a.gz", true}, // an entry with two dots also matches its tail
        {0, "/p/a.jp", false},
    };
    for (const Case& c : cases) {
        s.ImageFilter = c.Filter;
        EXPECT_EQ(PassesImageFilter(c.Path, s), c.Passes) << c.Filter << " " << c.Path;
    }
    // Under filter 0 every listed entry passes whether checked or not, while filter 1 passes only
    // '+' entries; 2 and 7 pass any path, even one with no extension, and encrypted types pass
    // under 0 and 1.
    s.RegularTypes.clear(); // an empty regular list leaves only the protected types
    s.ImageFilter = 0;
    EXPECT_FALSE(PassesImageFilter("/p/a.bmp", s));
    EXPECT_TRUE(PassesImageFilter("/p/a.tvx", s));
    // TypeListExtension gives "." for a name without extension, so a bare "." entry matches such
    // files.
    s.EncryptedTypes = ".|";
    EXPECT_TRUE(PassesImageFilter("/p/noext", s));
    // Only the last path component is searched for a dot, so the dot in the directory name gives
    // no extension.
    EXPECT_EQ(TypeListExtension("/a.b/c"), QString("."));
    EXPECT_EQ(TypeListExtension("/a/c.jPeg"), QString(".JPEG"));
}

// Matching is on whole entries, so ".TV" and ".TVXX" fail, and the extension comes from the file
// name only, so a directory ending in .tvx does not count; a name that is only ".tvx" still
// matches.
TEST(Settings, IsEncryptedTypeMatchesWholeEntriesOfTheList) {
    TSettings s;
    s.EncryptedTypes = DefaultEncryptedTypes;
    struct Case {
        const char* Name;
        bool ProtectedFile;
    };
    const Case cases[] = {{"a.tvx", true},         {"/x/y/B.TVX", true}, {"a.tv", false},
                          {"a.tvxx", false},       {"noext", false},     {"dir.tvx/file", false},
                          {"archive.x.tvx", true}, {".tvx", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsEncryptedType(QString::fromLatin1(c.Name), s), c.ProtectedFile) << c.Name;
    }
    s.EncryptedTypes = QStringLiteral("+.TVX|.|");
    EXPECT_TRUE(IsEncryptedType(QStringLiteral("noext"), s));
}

TEST(Settings, EveryKeyHasItsDefaultAndIsWritten) {
    // The first-run values, as stored text, in the order of the settings file.
    const QStringList expected = {"ImageFilter=0",
                                  "RegularTypes=" + DefaultRegularTypes,
                                  "EncryptedTypes=+.TVX|",
                                  "PlaySound=0",
                                  "ProgressBar=1",
                                  "StartLastFolder=1",
                                  "ShowHidden=0",
                                  "SlideShowLoop=0",
                                  "SlideShowReverse=0",
                                  "SlideShowFullScreen=0",
                                  "SlideShowPause=3000",
                                  "SlideShowTransition=0",
                                  "SlideShowTransTime=500",
                                  "ThumbnailSize=1",
                                  "ThumbnailShadow=1",
                                  "ThumbnailName=1",
                                  "ThumbnailResample=1",
                                  "PreviewResample=1",
                                  "FullScreenResample=2",
                                  "FullScreenColor=0",
                                  "ModifiedWarnings=1",
                                  "ExpandToFit=0",
                                  "SerialPrefix=PIC",
                                  "SerialSuffix=",
                                  "SerialDigits=5",
                                  "SerialStart=1",
                                  "IBGroup=45",
                                  "IBName=150",
                                  "IBSize=60",
                                  "IBDate=125",
                                  "IBWidth=50",
                                  "IBHeight=50",
                                  "IBColors=50",
                                  "IBType=50",
                                  "IBCrc=70",
                                  "IBDir=150",
                                  "VersionHost=www.tavenor.example",
                                  "UpgradeURL=http://www.tavenor.example/upgrade.html",
                                  "WebSiteURL=http://www.tavenor.example/",
                                  "ProductURL=http://www.tavenor.example/tavro.html"};
    QStringList keys;
    for (const QString& e : expected) {
        // Each key is the text before the first '=' of its expected line.
        keys << e.section('=', 0, 0);
    }
    EXPECT_EQ(SettingsRecordKeys(), keys);

    TScopedSettingsFolder folder;
    TSettings loaded;
    // Non-default starting values show that loading from an empty store overwrites every field
    // rather than leaving it unchanged.
    loaded.SlideShowPause = -1;
    loaded.SerialPrefix = "changed";
    LoadSettingsRecord(TSettingsStore(), loaded); // nothing stored: every default
    {
        TSettingsStore st;
        SaveSettingsRecord(st, loaded);
    }
    TSettingsStore st;
    QStringList written;
    for (const QString& key : keys) {
        written << key + "=" + st.ReadString(key, "(missing)");
    }
    // Reading with "(missing)" as fallback shows each key was written, including SerialSuffix as
    // empty text.
    EXPECT_EQ(written, expected);
    // A default-constructed record holds the same defaults.
    TScopedSettingsFolder other;
    {
        TSettingsStore fresh;
        // Saving a freshly constructed record must write the same text as loading defaults did, so
        // both sets of defaults agree.
        SaveSettingsRecord(fresh, TSettings());
    }
    QStringList constructed;
    for (const QString& key : keys) {
        constructed << key + "=" + TSettingsStore().ReadString(key, "(missing)");
    }
    EXPECT_EQ(constructed, expected);
}

TEST(Settings, OnlyTheUsersOwnFileIsRead) {
    TScopedSettingsFolder folder;
    TTestDir system;
    // The system-scope path is moved into a temporary folder so the test writes no real system
    // file.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, system.Path());
    // A maker-wide file beside the user's and a system-wide file both try to change the lists.
    for (const QString& path :
         {folder.Path("Orrendale.ini"), system.Path("Orrendale/Tavenor 3.ini"),
          system.Path("Orrendale.ini")}) {
        // Each of these other files tries to empty the regular list and add .JPG as protected; the
        // load below must still give both defaults.
        QSettings other(path, QSettings::IniFormat);
        other.setValue("EncryptedTypes", "+.JPG|");
        other.setValue("RegularTypes", "");
        other.sync();
        // Without this check a file that failed to be written would let the test pass without
        // testing anything.
        ASSERT_EQ(other.status(), QSettings::NoError) << path.toStdString();
    }
    TSettings s;
    LoadSettingsRecord(TSettingsStore(), s);
    EXPECT_EQ(s.EncryptedTypes, DefaultEncryptedTypes);
    EXPECT_EQ(s.RegularTypes, DefaultRegularTypes);
}

TEST(Settings, ExtensionsAreUpperCasedByTheSingleByteRule) {
    const struct {
        const char16_t* Path;
        const char16_t* Extension;
    } cases[] = {{u"/p/a.t\u0131f", u".T\u0131F"}, // not ".TIF"
                 {u"/p/b.jp\u00E9g", u".JP\u00C9G"},
                 {u"/p/c.stra\u00DFe", u".STRA\u00DFE"}};
    for (const auto& c : cases) {
        EXPECT_EQ(TypeListExtension(QString::fromUtf16(c.Path)), QString::fromUtf16(c.Extension));
    }
    TSettings s;
    s.RegularTypes = "+.TIF|";
    // Because ı is kept, ".TıF" differs from ".TIF" and the file does not pass.
    EXPECT_FALSE(PassesImageFilter(QString::fromUtf16(u"/p/a.t\u0131f"), s));
    EXPECT_TRUE(PassesImageFilter("/p/a.tif", s));
}
