/*
 * Checks conversion between Unix time and file time, and that times set on a real file read back
 * exactly.
 */
#include "platform/FileTimes.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

TEST(FileTimes, Conversions) {
    EXPECT_EQ(UnixToFileTime(0, 0), kFileTimeUnixEpoch);
    // One second adds 10000000 units and 500 ns adds 5, so a unit is 100 ns.
    EXPECT_EQ(UnixToFileTime(1, 500), kFileTimeUnixEpoch + 10000000ULL + 5);
    EXPECT_EQ(UnixToFileTime(-11644473600LL, 0), 0u);
    // The Unix second that maps to file time zero, and one before it, both give 0 rather than
    // wrapping.
    EXPECT_EQ(UnixToFileTime(-11644473601LL, 0), 0u);
    int64_t s;
    uint32_t ns;
    // 12345678901 units split into 1234 s and 5678901 units, which is 567890100 ns.
    FileTimeToUnix(kFileTimeUnixEpoch + 12345678901ULL, s, ns);
    EXPECT_EQ(s, 1234);
    EXPECT_EQ(ns, 567890100u);
}

TEST(FileTimes, SetAndReadBack) {
    TTestDir dir;
    const QString f = dir.Write("t.bin", "x");
    const uint64_t access = UnixToFileTime(1000000000, 123456700);
    const uint64_t write = UnixToFileTime(1200000000, 0);
    ASSERT_TRUE(SetFileTimes(f, access, write));
    TFileTimes t;
    ASSERT_TRUE(ReadFileTimes(f, t));
    EXPECT_EQ(t.LastAccessTime, access);
    EXPECT_EQ(t.LastWriteTime, write);
    EXPECT_NE(t.CreationTime, 0u);
    EXPECT_FALSE(ReadFileTimes(dir.Path("missing"), t));
}
