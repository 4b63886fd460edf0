#include "imagepack/Transitions.h"

#include <QRectF>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Two pictures that differ in every pixel and in every channel.
QImage OldPicture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(200 + x % 50, 10 + y % 40, 20));
    }
    return img;
}

QImage NewPicture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(10, 120 + y % 60, 180 + x % 70));
    }
    return img;
}

bool SamePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return false;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            if ((x.pixel(col, row) & 0xFFFFFF) != (y.pixel(col, row) & 0xFFFFFF))
                return false;
        }
    }
    return true;
}

double ShareEqual(const QImage& frame, const QImage& picture) {
    int same = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x)
            same += (frame.pixel(x, y) & 0xFFFFFF) == (picture.pixel(x, y) & 0xFFFFFF);
    }
    return double(same) / (frame.width() * frame.height());
}

// Mean distance of every channel of the frame to a picture's.
double Distance(const QImage& frame, const QImage& picture) {
    double sum = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb a = frame.pixel(x, y), b = picture.pixel(x, y);
            sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                   std::abs(qBlue(a) - qBlue(b));
        }
    }
    return sum / (frame.width() * frame.height());
}

constexpr int kW = 64, kH = 48;

TEST(TransitionsTest, TheTableNamesEveryEffectOnce) {
    ASSERT_EQ(kTransitionNames.size(), 189u);
    EXPECT_EQ(TransitionName(0), "None");
    EXPECT_EQ(TransitionName(1), "Cross Fade");
    EXPECT_EQ(TransitionName(74), "Quarters Wipe in to Center");
    EXPECT_EQ(TransitionName(143), "Rotational Rectangle - Clockwise");
    EXPECT_EQ(TransitionName(188), "PanZoom");
    EXPECT_EQ(TransitionName(-1), QString());
    EXPECT_EQ(TransitionName(189), QString());
    // The two starbursts share their text; every other name is unique.
    EXPECT_EQ(TransitionName(141), TransitionName(142));
    std::set<std::string> names;
    for (const char* name : kTransitionNames) {
        ASSERT_NE(std::string(name), "");
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 188u);
}

TEST(TransitionsTest, EveryEffectHasAnEngineAndNoneHasNone) {
    EXPECT_EQ(TransitionEngine(0), TTransitionEngine::None);
    EXPECT_EQ(TransitionEngine(-3), TTransitionEngine::None);
    EXPECT_EQ(TransitionEngine(189), TTransitionEngine::None);
    for (int effect = 1; effect < kTransitionCount; ++effect)
        EXPECT_NE(TransitionEngine(effect), TTransitionEngine::None) << effect;
    EXPECT_EQ(TransitionEngine(1), TTransitionEngine::Blend);
    EXPECT_EQ(TransitionEngine(117), TTransitionEngine::Mask);
    EXPECT_EQ(TransitionEngine(185), TTransitionEngine::Cells);
    EXPECT_EQ(TransitionEngine(186), TTransitionEngine::Geometry);
}

TEST(TransitionsTest, EveryEffectStartsAtTheOldPictureAndEndsAtTheNewOne) {
    const QImage from = OldPicture(kW, kH), to = NewPicture(kW, kH);
    for (int effect = 1; effect < kTransitionCount; ++effect) {
        TTransitionRenderer renderer;
        ASSERT_TRUE(renderer.Start(effect, from, to, Qt::black, 7)) << effect;
        EXPECT_TRUE(SamePixels(renderer.Render(0), from)) << effect;
        EXPECT_TRUE(SamePixels(renderer.Render(1), to)) << effect;
        // Outside the range counts as its end.
        EXPECT_TRUE(SamePixels(renderer.Render(-0.5), from)) << effect;
        EXPECT_TRUE(SamePixels(renderer.Render(7), to)) << effect;
        // Every frame in between has the pictures' size.
        EXPECT_EQ(renderer.Render(0.5).size(), from.size()) << effect;
    }
}

// The new picture's share only grows: catches a map that is reversed or inverted.
TEST(TransitionsTest, MaskAndCellEffectsNeverTakeANewPixelBack) {
    const QImage from = OldPicture(kW, kH), to = NewPicture(kW, kH);
    for (int effect = 1; effect < kTransitionCount; ++effect) {
        const TTransitionEngine engine = TransitionEngine(effect);
        if (engine != TTransitionEngine::Mask && engine != TTransitionEngine::Cells)
            continue;
        TTransitionRenderer renderer;
        ASSERT_TRUE(renderer.Start(effect, from, to, Qt::black, 11));
        QImage previous = renderer.Render(0);
        double share = 0;
        for (int step = 1; step <= 10; ++step) {
            const QImage frame = renderer.Render(step / 10.0);
            // A pixel that shows the new picture keeps showing it.
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW; ++x) {
                    if (previous.pixel(x, y) == to.pixel(x, y)) {
                        ASSERT_EQ(frame.pixel(x, y), to.pixel(x, y))
                            << effect << " step " << step << " at " << x << "," << y;
                    }
                }
            }
            const double now = ShareEqual(frame, to);
            EXPECT_GE(now, share) << effect << " step " << step;
            share = now;
            previous = frame;
        }
        TTransitionRenderer again;
        again.Start(effect, from, to, Qt::black, 11);
        const double half = ShareEqual(again.Render(0.5), to);
        EXPECT_GT(half, 0.0) << effect;
        EXPECT_LT(half, 1.0) << effect;
    }
}

// Early frames look like the old picture and late ones like the new one, whichever way an
// effect moves: a picture drawn the wrong way round fails here.
TEST(TransitionsTest, EarlyFramesLookOldAndLateFramesLookNew) {
    const QImage from = OldPicture(kW, kH), to = NewPicture(kW, kH);
    for (int effect = 1; effect < kTransitionCount; ++effect) {
        // The fades pass through the background, so they look like neither picture for a while.
        if (TransitionEngine(effect) == TTransitionEngine::Blend)
            continue;
        TTransitionRenderer renderer;
        ASSERT_TRUE(renderer.Start(effect, from, to, Qt::black, 3));
        const QImage early = renderer.Render(0.03), late = renderer.Render(0.97);
        EXPECT_LT(Distance(early, from), Distance(early, to)) << effect;
        EXPECT_LT(Distance(late, to), Distance(late, from)) << effect;
    }
}

TEST(TransitionsTest, FadesPassThroughTheBackground) {
    const QImage from = OldPicture(kW, kH), to = NewPicture(kW, kH);
    QImage white(kW, kH, QImage::Format_RGB32);
    white.fill(Qt::white);
    TTransitionRenderer renderer;
    renderer.Start(4, from, to, Qt::white, 1); // out, then in
    EXPECT_TRUE(SamePixels(renderer.Render(0.5), white));
    renderer.Start(2, from, to, Qt::white, 1);
    EXPECT_LT(Distance(renderer.Render(0.9), white), Distance(renderer.Render(0.1), white));
    renderer.Start(1, from, to, Qt::white, 1);
    const QImage half = renderer.Render(0.5);
    EXPECT_NEAR(qRed(half.pixel(0, 0)), (qRed(from.pixel(0, 0)) + qRed(to.pixel(0, 0))) / 2, 2);
}

TEST(TransitionsTest, RandomEffectsFollowTheirSeed) {
    const QImage from = OldPicture(kW, kH), to = NewPicture(kW, kH);
    for (int effect : {25, 26, 95, 147, 161, 185}) {
        TTransitionRenderer a, b, c;
        a.Start(effect, from, to, Qt::black, 5);
        b.Start(effect, from, to, Qt::black, 5);
        c.Start(effect, from, to, Qt::black, 6);
        EXPECT_TRUE(SamePixels(a.Render(0.4), b.Render(0.4))) << effect;
        EXPECT_FALSE(SamePixels(a.Render(0.4), c.Render(0.4))) << effect;
    }
}

TEST(TransitionsTest, NoneAndEmptyPicturesGiveTheNewPicture) {
    const QImage from = OldPicture(kW, kH), to = NewPicture(kW, kH);
    TTransitionRenderer renderer;
    EXPECT_FALSE(renderer.Start(0, from, to, Qt::black, 1));
    EXPECT_TRUE(SamePixels(renderer.Render(0.3), to));
    EXPECT_FALSE(renderer.Start(189, from, to, Qt::black, 1));
    EXPECT_FALSE(renderer.Start(5, QImage(), to, Qt::black, 1));
    EXPECT_FALSE(renderer.Active());
    // A new picture of another size is fitted to the old one's.
    ASSERT_TRUE(renderer.Start(5, from, NewPicture(32, 24), Qt::black, 1));
    EXPECT_EQ(renderer.Render(0.5).size(), from.size());
    EXPECT_EQ(renderer.Render(1).size(), from.size());
}

TEST(TransitionsTest, OneByOnePicturesRenderEveryEffect) {
    const QImage from = OldPicture(1, 1), to = NewPicture(1, 1);
    for (int effect = 1; effect < kTransitionCount; ++effect) {
        TTransitionRenderer renderer;
        ASSERT_TRUE(renderer.Start(effect, from, to, Qt::black, 2));
        EXPECT_EQ(renderer.Render(0.5).size(), QSize(1, 1)) << effect;
        EXPECT_TRUE(SamePixels(renderer.Render(1), to)) << effect;
    }
}

// A picture with a gradient and a checkerboard, warm or cool: the two kinds differ in every
// pixel, and a picture moved, scaled or folded by a few pixels differs from itself too.
QImage Textured(int w, int h, bool warm) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int check = ((warm ? x / 6 + y / 6 : x / 5 + y / 5) % 2) * 70;
            img.setPixel(x, y,
                         warm ? qRgb(150 + 100 * x / w, 20 + 80 * y / h + check, 30)
                              : qRgb(20 + check, 60 + 100 * y / h, 150 + 100 * x / w));
        }
    }
    return img;
}

// Two frames look different at a pixel when their colours lie this far apart, channels summed.
constexpr int kVisibleDifference = 48;

bool VisiblyDifferent(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
               std::abs(qBlue(a) - qBlue(b)) >
           kVisibleDifference;
}

// Every pair of effects is told apart by its frames in the middle of the transition: two effects
// whose frames differ in under 3 % of their pixels at each of these points draw the same motion.
TEST(TransitionsTest, NoTwoEffectsDrawAlike) {
    constexpr int w = 80, h = 60;
    constexpr double kProgress[] = {0.35, 0.5, 0.65};
    constexpr int kAlikeBelow = w * h * 3 / 100;
    const QImage from = Textured(w, h, true), to = Textured(w, h, false);
    // frames[effect][probe] as plain pixels.
    std::vector<std::vector<std::vector<QRgb>>> frames(kTransitionCount);
    for (int effect = 1; effect < kTransitionCount; ++effect) {
        TTransitionRenderer renderer;
        ASSERT_TRUE(renderer.Start(effect, from, to, Qt::black, 9)) << effect;
        for (double progress : kProgress) {
            const QImage frame = renderer.Render(progress).convertToFormat(QImage::Format_RGB32);
            std::vector<QRgb> pixels(size_t(w) * h);
            for (int y = 0; y < h; ++y)
                std::memcpy(pixels.data() + size_t(y) * w, frame.constScanLine(y),
                            w * sizeof(QRgb));
            frames[size_t(effect)].push_back(std::move(pixels));
        }
    }
    for (int a = 1; a < kTransitionCount; ++a) {
        for (int b = a + 1; b < kTransitionCount; ++b) {
            bool told = false;
            int most = 0;
            for (size_t probe = 0; probe < std::size(kProgress) && !told; ++probe) {
                const std::vector<QRgb>& fa = frames[size_t(a)][probe];
                const std::vector<QRgb>& fb = frames[size_t(b)][probe];
                int differ = 0;
                for (size_t i = 0; i < fa.size() && differ < kAlikeBelow; ++i)
                    differ += VisiblyDifferent(fa[i], fb[i]);
                told = differ >= kAlikeBelow;
                most = std::max(most, differ);
            }
            EXPECT_TRUE(told) << a << " \"" << kTransitionNames[size_t(a)] << "\" and " << b
                              << " \"" << kTransitionNames[size_t(b)] << "\" differ in at most "
                              << most << " of " << w * h << " pixels";
        }
    }
}

// The share of a frame's pixels inside a region (in fractions of the size) that show the new
// picture.
double NewShare(const QImage& frame, const QImage& to, const QRectF& region) {
    const int x0 = int(region.left() * frame.width()), x1 = int(region.right() * frame.width());
    const int y0 = int(region.top() * frame.height()), y1 = int(region.bottom() * frame.height());
    int fresh = 0, all = 0;
    for (int y = y0; y < std::min(y1, frame.height()); ++y) {
        for (int x = x0; x < std::min(x1, frame.width()); ++x) {
            fresh += frame.pixel(x, y) == to.pixel(x, y);
            ++all;
        }
    }
    return all > 0 ? double(fresh) / all : 0;
}

// Runs of new and old pixels along one row (or column) at a fraction of the height (or width):
// 1 for a line wholly old or new, many where bars cross it.
int RunsAlong(const QImage& frame, const QImage& to, bool column, double at) {
    const int length = column ? frame.height() : frame.width();
    const int fixed = int(at * ((column ? frame.width() : frame.height()) - 1));
    int runs = 0;
    bool last = false;
    for (int i = 0; i < length; ++i) {
        const int x = column ? fixed : i, y = column ? i : fixed;
        const bool fresh = frame.pixel(x, y) == to.pixel(x, y);
        runs += i == 0 || fresh != last;
        last = fresh;
    }
    return runs;
}

struct TRegionCase {
    int Effect;
    double Progress;
    QRectF Region; // fractions of the width and height
    double MinNew, MaxNew;
    const char* What;
};

// Where the new picture shows part-way through the effects whose shapes set them apart from the
// plain wipes.
const TRegionCase kRegionCases[] = {
    {28, 0.25, {0, 0, 1, 0.05}, 1, 1, "the rectangle closes in from every edge at once"},
    {28, 0.25, {0.3, 0.3, 0.4, 0.4}, 0, 0, "the middle is old"},
    // Crisscross: bars from the named sides form a lattice; the far side is still old.
    {119, 0.2, {0, 0, 0.25, 0.25}, 0.6, 0.9, "a lattice at the top left"},
    {119, 0.2, {0.5, 0.5, 0.5, 0.5}, 0, 0, "nothing at the bottom right"},
    {120, 0.2, {0.75, 0, 0.25, 0.25}, 0.6, 0.9, "a lattice at the top right"},
    {120, 0.2, {0, 0.5, 0.5, 0.5}, 0, 0, "nothing at the bottom left"},
    {121, 0.2, {0, 0.75, 0.25, 0.25}, 0.6, 0.9, "a lattice at the bottom left"},
    {121, 0.2, {0.5, 0, 0.5, 0.5}, 0, 0, "nothing at the top right"},
    {122, 0.2, {0.75, 0.75, 0.25, 0.25}, 0.6, 0.9, "a lattice at the bottom right"},
    {122, 0.2, {0, 0, 0.5, 0.5}, 0, 0, "nothing at the top left"},
    // Without the bounce the lattice's gaps close from the same corner...
    {119, 0.75, {0, 0, 0.5, 0.5}, 1, 1, "the top left is complete"},
    {119, 0.75, {0.5, 0.5, 0.5, 0.5}, 0.6, 0.9, "gaps left at the bottom right"},
    // ... with it the bars come back from the opposite corner.
    {123, 0.2, {0, 0, 0.25, 0.25}, 0.6, 0.9, "a lattice at the top left"},
    {123, 0.2, {0.5, 0.5, 0.5, 0.5}, 0, 0, "nothing at the bottom right"},
    {123, 0.75, {0.5, 0.5, 0.5, 0.5}, 1, 1, "the bars came back from the bottom right"},
    {123, 0.75, {0, 0, 0.5, 0.5}, 0.6, 0.9, "gaps left at the top left"},
    {124, 0.75, {0, 0.5, 0.5, 0.5}, 1, 1, "the bars came back from the bottom left"},
    {124, 0.75, {0.5, 0, 0.5, 0.5}, 0.6, 0.9, "gaps left at the top right"},
    {125, 0.75, {0.5, 0, 0.5, 0.5}, 1, 1, "the bars came back from the top right"},
    {125, 0.75, {0, 0.5, 0.5, 0.5}, 0.6, 0.9, "gaps left at the bottom left"},
    {126, 0.75, {0, 0, 0.5, 0.5}, 1, 1, "the bars came back from the top left"},
    {126, 0.75, {0.5, 0.5, 0.5, 0.5}, 0.6, 0.9, "gaps left at the bottom right"},
    {127, 0.25, {0.4, 0, 0.2, 0.2}, 0.3, 0.7, "bars down from the top"},
    {127, 0.25, {0.4, 0.75, 0.2, 0.25}, 0, 0, "nothing at the bottom"},
    {128, 0.25, {0.4, 0.8, 0.2, 0.2}, 0.3, 0.7, "bars up from the bottom"},
    {128, 0.25, {0.4, 0, 0.2, 0.25}, 0, 0, "nothing at the top"},
    {129, 0.25, {0.75, 0.4, 0.25, 0.2}, 0, 0, "nothing at the right"},
    {131, 0.25, {0, 0.4, 0.25, 0.2}, 0, 0, "nothing at the left"},
    {130, 0.25, {0.4, 0.4, 0.2, 0.2}, 0, 0, "the middle is old"},
    {132, 0.25, {0, 0.75, 0.25, 0.25}, 0.6, 0.9, "a lattice at the bottom left"},
    {132, 0.25, {0.75, 0, 0.25, 0.25}, 0.6, 0.9, "a lattice at the top right"},
    {132, 0.25, {0, 0, 0.25, 0.25}, 0, 0, "nothing at the top left"},
    {132, 0.25, {0.75, 0.75, 0.25, 0.25}, 0, 0, "nothing at the bottom right"},
    // Build up: several lines of blocks grow at once, each from its foot, behind a stepped front.
    {57, 0.5, {0, 0, 0.375, 1}, 1, 1, "the left is built"},
    {57, 0.5, {0.65, 0, 0.35, 1}, 0, 0, "the right is old"},
    {57, 0.5, {0.375, 0.5, 0.25, 0.5}, 0.6, 1, "the front stands high at the bottom"},
    {57, 0.5, {0.375, 0, 0.25, 0.5}, 0, 0.35, "and low at the top"},
    {58, 0.5, {0.625, 0, 0.375, 1}, 1, 1, "the right is built"},
    {58, 0.5, {0, 0, 0.35, 1}, 0, 0, "the left is old"},
    {58, 0.5, {0.375, 0.5, 0.25, 0.5}, 0.6, 1, "the front stands high at the bottom"},
    {58, 0.5, {0.375, 0, 0.25, 0.5}, 0, 0.35, "and low at the top"},
    {59, 0.5, {0, 0, 1, 0.333}, 1, 1, "the top is built"},
    {59, 0.5, {0, 0.7, 1, 0.3}, 0, 0, "the bottom is old"},
    {59, 0.5, {0, 0.333, 0.5, 0.333}, 0.6, 1, "each row grows from the left"},
    {59, 0.5, {0.5, 0.333, 0.5, 0.333}, 0, 0.35, "and reaches the right last"},
    {60, 0.5, {0, 0.667, 1, 0.333}, 1, 1, "the bottom is built"},
    {60, 0.5, {0, 0, 1, 0.3}, 0, 0, "the top is old"},
    {60, 0.5, {0, 0.333, 0.5, 0.333}, 0.6, 1, "each row grows from the left"},
    {60, 0.5, {0.5, 0.333, 0.5, 0.333}, 0, 0.35, "and reaches the right last"},
    // Rectangles: a ragged band of rectangles between the new part and the old one.
    {165, 0.5, {0, 0, 0.4, 1}, 1, 1, "the left is new"},
    {165, 0.5, {0.6, 0, 0.4, 1}, 0, 0, "the right is old"},
    {166, 0.5, {0.6, 0, 0.4, 1}, 1, 1, "the right is new"},
    {166, 0.5, {0, 0, 0.4, 1}, 0, 0, "the left is old"},
    {167, 0.5, {0, 0, 1, 0.3}, 1, 1, "the top is new"},
    {167, 0.5, {0, 0.7, 1, 0.3}, 0, 0, "the bottom is old"},
    {168, 0.5, {0, 0.7, 1, 0.3}, 1, 1, "the bottom is new"},
    {168, 0.5, {0, 0, 1, 0.3}, 0, 0, "the top is old"},
    // Zigzag: the opening's edge has teeth, wide where the zigzag dips and narrow at its peaks.
    {180, 0.5, {0.45, 0, 0.1, 1}, 1, 1, "open at the vertical centre"},
    {180, 0.5, {0, 0, 0.1, 1}, 0, 0, "closed at the sides"},
    {180, 0.5, {0, 0.09, 1, 0.02}, 0.55, 0.75, "wide where the zigzag dips"},
    {180, 0.5, {0, 0.19, 1, 0.02}, 0.25, 0.45, "narrow at its peak"},
    {179, 0.5, {0, 0.45, 1, 0.1}, 1, 1, "open at the horizon"},
    {179, 0.5, {0, 0, 1, 0.1}, 0, 0, "closed at the top and bottom"},
    {179, 0.5, {0.09, 0, 0.02, 1}, 0.55, 0.75, "wide where the zigzag dips"},
    {179, 0.5, {0.19, 0, 0.02, 1}, 0.25, 0.45, "narrow at its peak"},
};

// A frame of an effect between the textured pictures of the shape checks.
constexpr int kShapeW = 160, kShapeH = 120;
QImage ShapeFrame(int effect, double progress) {
    TTransitionRenderer renderer;
    EXPECT_TRUE(renderer.Start(effect, Textured(kShapeW, kShapeH, true),
                               Textured(kShapeW, kShapeH, false), Qt::black, 4));
    return renderer.Render(progress);
}

TEST(TransitionsTest, ShapedEffectsShowTheNewPictureWhereTheirNamesSay) {
    const QImage to = Textured(kShapeW, kShapeH, false);
    for (const TRegionCase& c : kRegionCases) {
        const double share = NewShare(ShapeFrame(c.Effect, c.Progress), to, c.Region);
        EXPECT_TRUE(share >= c.MinNew && share <= c.MaxNew)
            << c.Effect << " at " << c.Progress << ": " << c.What << ", new share " << share;
    }
}

struct TRunsCase {
    int Effect;
    double Progress;
    bool Column; // along a column at a fraction of the width, else along a row
    double At;
    int MinRuns, MaxRuns;
};

// Along a line across the frame: crisscross bars cross the picture's edges as stripes, where a
// rectangle closing in turns each edge at once; rectangles leave a ragged front, not a straight
// one.
const TRunsCase kRunsCases[] = {
    {28, 0.25, false, 0, 1, 1},    {28, 0.25, true, 0, 1, 1},      {130, 0.25, false, 0, 6, 999},
    {130, 0.25, false, 1, 6, 999}, {130, 0.25, true, 0, 6, 999},   {130, 0.25, true, 1, 6, 999},
    {119, 0.2, true, 0, 6, 999},   {119, 0.2, false, 0, 6, 999},   {127, 0.25, true, 0, 6, 999},
    {127, 0.25, true, 1, 6, 999},  {129, 0.25, false, 0, 6, 999},  {129, 0.25, false, 1, 6, 999},
    {165, 0.5, true, 0.5, 2, 999}, {167, 0.5, false, 0.5, 2, 999},
};

TEST(TransitionsTest, BarsShowAsStripesAndRectanglesAsARaggedFront) {
    const QImage to = Textured(kShapeW, kShapeH, false);
    for (const TRunsCase& c : kRunsCases) {
        const int runs = RunsAlong(ShapeFrame(c.Effect, c.Progress), to, c.Column, c.At);
        EXPECT_TRUE(runs >= c.MinRuns && runs <= c.MaxRuns)
            << c.Effect << " at " << c.Progress << (c.Column ? ", column " : ", row ") << c.At
            << ": " << runs << " runs";
    }
}

} // namespace
