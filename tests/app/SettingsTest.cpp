/*
 * Checks how the settings record is loaded from and saved to the settings store, each test first
 * pointing the store at a new empty folder. An empty store yields the defaults, and stored text is
 * parsed with fallbacks to those defaults. A saved record reads back equal. PassesImageFilter
 * decides by a file's extension, against the two type lists and the filter level.
 */
#include "app/General.h"
#include "platform/SettingsStore.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace {
// Each instance sends later TSettingsStore objects to a new empty folder; a new one per case keeps
// earlier writes from leaking in.
struct SettingsFolder {
    TTestDir dir;
    SettingsFolder() { TSettingsStore::SetFolder(dir.Path()); }
};
} // namespace

TEST(Settings, FirstRunDefaults) {
    SettingsFolder folder;
    TSettings s;
    LoadSettingsRecord(TSettingsStore(), s);
    EXPECT_EQ(s.RegularTypes, DefaultRegularTypes);
    EXPECT_EQ(s.RegularTypes.size(), 291);
    // Every entry ends in '|', so 48 separators mean 48 extensions.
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

TEST(Settings, StoredValuesAndTheirParsing) {
    struct Case {
        const char* stored; // nullptr: missing
        int expectedPause;  // SlideShowPause, default 3000
    } ints[] = {{nullptr, 3000}, {"", 3000},     {"12", 12},          {"-5", -5},
                {" 5", 3000},    {"0x10", 3000}, {"2147483648", 3000}};
    for (const Case& c : ints) {
        SettingsFolder fresh;
        if (c.stored) {
            TSettingsStore().WriteString("SlideShowPause", c.stored);
        }
        TSettings s;
        LoadSettingsRecord(TSettingsStore(), s);
        EXPECT_EQ(s.SlideShowPause, c.expectedPause) << (c.stored ? c.stored : "(missing)");
    }

    SettingsFolder folder;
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
    SettingsFolder folder;
    TSettings out;
    // Entries with and without the leading '+' must come back unchanged.
    out.RegularTypes = ".JPG|+.PNG|";
    out.EncryptedTypes = "+.TVX|.ENC|";
    out.ImageFilter = 2;
    out.SlideShowLoop = true;
    out.SlideShowTransTime = 1234;
    out.FullScreenColor = 0x123456;
    // A trailing space in the prefix and a start of 0 must come back exactly as written.
    out.SerialPrefix = "Holiday ";
    out.SerialSuffix = "_x";
    out.SerialDigits = 3;
    out.SerialStart = 0;
    out.IBCrc = 99;
    out.ModifiedWarnings = false;
    {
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
        int filter;
        const char* path;
        bool passes;
    } cases[] = {
        {0, "/p/a.jpg", true}, {1, "/p/a.jpg", false}, // unchecked entry
        {0, "/p/a.BMP", true}, {1, "/p/a.bmp", true},  {0, "/p/a.tvx", true},
        {1, "/p/b.TVX", true}, {0, "/p/a.png", false}, {2, "/p/a.png", true},
        {7, "/p/a", true},     {0, "/p/noext", false}, {0, "/p.d/noext", false},
        {0, "/p/a.gz", true}, // an entry with two dots also matches its tail
        {0, "/p/a.jp", false},
    };
    for (const Case& c : cases) {
        s.ImageFilter = c.filter;
        EXPECT_EQ(PassesImageFilter(c.path, s), c.passes) << c.filter << " " << c.path;
    }
    s.RegularTypes.clear(); // an empty regular list leaves only the protected types
    s.ImageFilter = 0;
    EXPECT_FALSE(PassesImageFilter("/p/a.bmp", s));
    EXPECT_TRUE(PassesImageFilter("/p/a.tvx", s));
    // With no extension, TypeListExtension gives "." (checked below), so a "." entry matches such
    // files.
    s.EncryptedTypes = ".|";
    EXPECT_TRUE(PassesImageFilter("/p/noext", s));
    EXPECT_EQ(TypeListExtension("/a.b/c"), QString("."));
    // Extensions come back upper-cased, with their dot.
    EXPECT_EQ(TypeListExtension("/a/c.jPeg"), QString(".JPEG"));
}
