/*
 * Checks the pure text and zoom helpers through fixed tables of inputs and expected outputs.
 * ColoursText shows 2^bits with k for 2^10 and m for 2^20 up to 30 bits, and a plain bit count
 * from 32 bits up. FileSizeText writes bytes below 10240 and whole KB from there up. ZoomStepAt
 * maps a slider position from 0 to 64 to a percent and a caption, with 32 as 1:1. CentredOffset
 * recomputes a scroll offset so that the same picture pixel stays in the middle of the view.
 */
#include "app/StatusTexts.h"
#include "app/ZoomSteps.h"

#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusTextsTest, ColoursSizesAndSelection) {
    EXPECT_EQ(ColoursText(1), "2");
    EXPECT_EQ(ColoursText(8), "256");
    EXPECT_EQ(ColoursText(10), "1k");
    EXPECT_EQ(ColoursText(16), "64k");
    EXPECT_EQ(ColoursText(24), "16m");
    EXPECT_EQ(ColoursText(30), "1024m");
    EXPECT_EQ(ColoursText(32), "32bit");
    EXPECT_EQ(ColoursText(48), "48bit");
    EXPECT_EQ(ColoursText(64), "64bit");
    EXPECT_EQ(FileSizeText(10239), "10239");
    EXPECT_EQ(FileSizeText(10240), "10 KB");
    EXPECT_EQ(FileSizeText(0), "0");
    // 5 << 32 bytes is 21474836480, and divided by 1024 this gives 20971520 KB, a size that does
    // not fit in 32 bits.
    EXPECT_EQ(FileSizeText(5ull << 32), "20971520 KB");
    EXPECT_EQ(ImageSizeText(640, 480, 24, "jpeg"), "640x480x16m jpeg");
    EXPECT_EQ(ImageSizeText(2, 2, 1, "bmp"), "2x2x2 bmp");
    EXPECT_EQ(SelectionText(2, 40), "Selected: 2 of 40");
}

TEST(ZoomStepsTest, PositionTable) {
    struct TRow {
        int Position;
        double Percent;
        const char* Caption;
    };
    // Position 31 is 2:3, which is 200/3 percent, so the check uses EXPECT_DOUBLE_EQ. Positions -1
    // and 65 lie outside the table and fall back to 1:1 at 100 %.
    const TRow rows[] = {{0, 3.125, "1:32"}, {30, 50, "1:2"},    {31, 200.0 / 3, "2:3"},
                         {32, 100, "1:1"},   {33, 150, "3:2"},   {34, 200, "2:1"},
                         {40, 800, "8:1"},   {64, 3200, "32:1"}, {-1, 100, "1:1"},
                         {65, 100, "1:1"}};
    for (const TRow& row : rows) {
        const TZoomStep step = ZoomStepAt(row.Position);
        EXPECT_DOUBLE_EQ(step.Percent, row.Percent) << row.Position;
        EXPECT_EQ(step.Caption, row.Caption) << row.Position;
    }
}

TEST(ZoomStepsTest, KeepsTheCentre) {
    // A 300-pixel view at offset 50 and 100 %: the centre is picture pixel 200; at 800 % it is
    // pixel 1600 of the zoomed picture, so the offset becomes 1600 - 150.
    EXPECT_EQ(CentredOffset(50, 300, 100, 800), 1450);
    // Halves round to even: centre 5 at 50 % is 2.5, which becomes 2.
    EXPECT_EQ(CentredOffset(0, 10, 100, 50), 2 - 5);
    EXPECT_EQ(CentredOffset(0, 14, 100, 50), 4 - 7); // 3.5 becomes 4
}

} // namespace
