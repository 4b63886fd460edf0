#include "platform/SettingsStore.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <gtest/gtest.h>

TEST(SettingsStore, ParsingTable) {
    struct Case {
        const char* Text;
        int Expected;
    } cases[] = {{"", 7},
                 {"12", 12},
                 {"-5", -5},
                 {" 5", 7},
                 {"5 ", 7},
                 {"0x10", 7},
                 {"$10", 7},
                 {"2147483647", 2147483647},
                 {"2147483648", 7},
                 {"-2147483648", INT_MIN},
                 {"-2147483649", 7},
                 {"abc", 7},
                 {"+3", 3},
                 {"-", 7},
                 {"99999999999999999999", 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(ParseDecimalInt(QString::fromLatin1(c.Text), 7), c.Expected) << c.Text;
    }
}

TEST(SettingsStore, RoundTripAndMissingValues) {
    TScopedSettingsFolder dir;
    {
        TSettingsStore s;
        s.WriteString("Name", "caf\u00E9 | x");
        s.WriteInteger("Number", -42);
        s.WriteBool("Flag", true);
        s.WriteString("Two", "2");
        s.WriteString("Word", "abc");
    }
    TSettingsStore s;
    EXPECT_EQ(s.ReadString("Name", "d"), QString("caf\u00E9 | x"));
    EXPECT_EQ(s.ReadString("Missing", "d"), QString("d"));
    EXPECT_EQ(s.ReadInteger("Number", 0), -42);
    EXPECT_EQ(s.ReadInteger("Missing", 9), 9);
    EXPECT_TRUE(s.ReadBool("Flag", false));
    EXPECT_TRUE(s.ReadBool("Two", false));   // any non-zero number is true
    EXPECT_FALSE(s.ReadBool("Word", false)); // not a number: the default
    EXPECT_TRUE(s.ReadBool("Word", true));
    EXPECT_TRUE(QFile::exists(dir.Path("Orrendale/Tavenor 3.ini")) ||
                QFile::exists(dir.Path("Orrendale/Tavenor 3.conf")));
}
