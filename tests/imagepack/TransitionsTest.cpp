#include "imagepack/Transitions.h"

#include <cstdlib>
#include <set>
#include <string>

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

} // namespace
