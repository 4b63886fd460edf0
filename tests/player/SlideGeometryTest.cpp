// The player's sizes: rounding, the display size of a slide and the placement of the window.
#include "player/SlideGeometry.h"

#include <gtest/gtest.h>

namespace {

// Worked cases: 5/2 = 2.5 rounds to the even 2, 7/2 = 3.5 to 4, and 166.5 to 166. 2^40 / 3 =
// 366503875925.33 checks a quotient beyond 32 bits.
TEST(SlideGeometryTest, RoundHalfEven) {
    const struct {
        int64_t N, D, Expected;
    } cases[] = {
        {5, 2, 2},           {7, 2, 4},           {1, 3, 0}, {2, 3, 1},
        {167500, 1000, 168}, {166500, 1000, 166}, {0, 7, 0}, {int64_t(1) << 40, 3, 366503875925}};
    for (const auto& c : cases) {
        EXPECT_EQ(RoundHalfEven(c.N, c.D), c.Expected) << c.N << "/" << c.D;
    }
}

// The slide is scaled by the smaller of the width and height ratios and never enlarged. For
// example, 600x800 in 800x600 gives a factor of 0.75 and so 450x600; 65535x65535 in 1920x1080 is
// limited by the height to 1080x1080.
TEST(SlideGeometryTest, DisplaySize) {
    const struct {
        QSize Slide, Client, Expected;
    } cases[] = {
        {{320, 240}, {800, 600}, {320, 240}}, // never enlarged
        {{800, 600}, {800, 600}, {800, 600}},  {{1600, 1200}, {800, 600}, {800, 600}},
        {{1000, 335}, {500, 500}, {500, 168}}, // 167.5 rounds to the even 168
        {{600, 800}, {800, 600}, {450, 600}},  {{801, 600}, {800, 600}, {800, 599}}, // 599.25
        {{10000, 1}, {100, 100}, {100, 1}}, // never below one pixel
        {{1, 100000}, {100, 100}, {1, 100}},   {{65535, 65535}, {1920, 1080}, {1080, 1080}},
        {{0, 0}, {100, 100}, {1, 1}}, // a hostile size cannot divide by zero
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SlideDisplaySize(c.Slide, c.Client), c.Expected)
            << c.Slide.width() << "x" << c.Slide.height();
    }
}

// Each wanted size plus frame is fitted into the area with its ratio kept, then centred. For
// example, 1600x1200 with an 8x30 frame in 1024x768 gives a height of 768 − 30 = 738, a width of
// 738 × 4 / 3 = 984, and a left edge of (1024 − 992) / 2 = 16. For 1000x300 in an area starting at
// y = 24, the top is 24 + (1000 − 150) / 2 = 449. A zero or negative size gives full screen.
TEST(SlideGeometryTest, WindowPlacement) {
    const struct {
        QSize Wanted;
        QRect Area;
        QSize Frame;
        bool FullScreen;
        QSize Client;
        QPoint TopLeft;
    } cases[] = {
        {{1600, 1200}, {0, 0, 1200, 900}, {0, 0}, false, {1200, 900}, {0, 0}},
        {{800, 600}, {0, 0, 1024, 768}, {0, 0}, false, {800, 600}, {112, 84}},
        {{1600, 1200}, {0, 0, 1024, 768}, {8, 30}, false, {984, 738}, {16, 0}},
        {{400, 300}, {0, 0, 300, 225}, {0, 0}, false, {300, 225}, {0, 0}}, // equal ratios
        {{300, 1000}, {0, 0, 1000, 500}, {0, 0}, false, {150, 500}, {425, 0}},
        {{1000, 300}, {0, 24, 500, 1000}, {0, 0}, false, {500, 150}, {0, 449}},
        {{0, 600}, {0, 0, 800, 600}, {0, 0}, true, {}, {}},
        {{800, -1}, {0, 0, 800, 600}, {0, 0}, true, {}, {}},
        {{0x7FFFFFFF, 0x7FFFFFFF}, {0, 0, 800, 600}, {0, 0}, false, {600, 600}, {100, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Wanted.width() << "x" << c.Wanted.height());
        const TWindowPlacement p = PlaceShowWindow(c.Wanted, c.Area, c.Frame);
        EXPECT_EQ(p.FullScreen, c.FullScreen);
        // For full-screen results only the flag is checked.
        if (!c.FullScreen) {
            EXPECT_EQ(p.Client, c.Client);
            EXPECT_EQ(p.TopLeft, c.TopLeft);
        }
    }
}

} // namespace
