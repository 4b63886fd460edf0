/*
 * Checks UsableFileName against a table of raw byte names. Valid UTF-8 passes. Invalid or cut
 * UTF-8, an embedded NUL, an empty name, a part over 255 bytes or a whole path over 4095 bytes is
 * refused.
 */
#include "platform/RawNames.h"

#include <gtest/gtest.h>

TEST(RawNames, UsableFileNameTable) {
    const struct {
        const char* What;
        // A QByteArray rather than a C string, so the NUL row, built with an explicit length of
        // 15, keeps the bytes after its NUL.
        QByteArray Name;
        bool Usable;
    } cases[] = {
        {"plain", "/home/u/a.jpg", true},
        {"UTF-8", "/home/u/\xc3\xa9t\xc3\xa9.jpg", true},
        {"an invalid UTF-8 byte", "/home/u/\xff.jpg", false},
        {"a cut UTF-8 sequence", "/home/u/\xc3.jpg", false},
        {"a NUL", QByteArray("/home/u/x\0y.jpg", 15), false},
        {"empty", "", false},
        {"a part of 255 bytes", "/home/" + QByteArray(255, 'a'), true},
        {"a part of 256 bytes", "/home/" + QByteArray(256, 'a'), false},
        {"a folder part of 256 bytes", "/" + QByteArray(256, 'd') + "/a.jpg", false},
        {"a path of 4095 bytes", QByteArray("/abc").repeated(1023) + "/ab", true},
        {"a path of 4096 bytes", QByteArray("/abc").repeated(1024), false},
    };
    for (const auto& c : cases) {
        // Each failure is tagged with its What text, so the failing row can be found.
        EXPECT_EQ(UsableFileName(c.Name), c.Usable) << c.What;
    }
}
