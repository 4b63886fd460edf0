#include "imagepack/ImageView.h"

// The photograph-like pictures of the image benchmarks: gradients, hard-edged blocks, fine noise.
#include "bench/PhotoLike.h"
#include "imagepack/JpegCodec.h"
#include "tests/support/TestScopes.h"

#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace {

QImage Gradient(int w, int h) {
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
    }
    return img;
}

QRgb Opaque(QRgb p) {
    return p | 0xFF000000u;
}

// A view whose viewport has exactly the given size.
struct TShownView {
    explicit TShownView(QSize viewport) {
        view.resize(viewport);
        view.show();
        view.resize(viewport + (view.size() - view.viewport()->size()));
        QCoreApplication::processEvents();
    }
    TImageView view;
};

TEST(ImageViewTest, FitShrinksLargePicturesAndStretchesOnlyWhenAsked) {
    TShownView shown(QSize(200, 150));
    TImageView& view = shown.view;
    view.SetImage(Gradient(400, 300));
    EXPECT_DOUBLE_EQ(view.Zoom(), 50);
    view.SetImage(Gradient(100, 50));
    EXPECT_DOUBLE_EQ(view.Zoom(), 100);
    view.SetAutoStretch(true);
    EXPECT_DOUBLE_EQ(view.Zoom(), 200);
    // Off both: the zoom stays where it is set.
    view.SetAutoShrink(false);
    view.SetAutoStretch(false);
    view.SetZoom(150);
    view.SetImage(Gradient(400, 300));
    EXPECT_DOUBLE_EQ(view.Zoom(), 150);
}

TEST(ImageViewTest, OffsetsAreZoomedPixelsClampedToTheScrollableRange) {
    TShownView shown(QSize(200, 150));
    TImageView& view = shown.view;
    view.SetAutoShrink(false);
    view.SetImage(Gradient(400, 300));
    view.SetZoom(200);
    view.SetViewXY(100000, -5);
    EXPECT_EQ(view.ViewX(), 800 - 200);
    EXPECT_EQ(view.ViewY(), 0);
    view.CenterImage();
    EXPECT_EQ(view.ViewX(), 300);
    EXPECT_EQ(view.ViewY(), 225);
}

TEST(ImageViewTest, ViewToImageRoundsDownAndCountsTheCentringMargin) {
    TShownView shown(QSize(200, 200));
    TImageView& view = shown.view;
    view.SetAutoShrink(false);
    view.SetImage(Gradient(100, 100));
    // Centred with a margin of 50 on each side.
    EXPECT_EQ(view.ViewToImage(QPoint(50, 50)), QPoint(0, 0));
    EXPECT_EQ(view.ViewToImage(QPoint(49, 50)), QPoint(-1, 0));
    EXPECT_EQ(view.ViewToImage(QPoint(149, 149)), QPoint(99, 99));
    EXPECT_EQ(view.ViewToImage(QPoint(150, 100)), QPoint(100, 50));
    view.SetZoom(400);
    view.SetViewXY(10, 20);
    EXPECT_EQ(view.ViewToImage(QPoint(0, 0)), QPoint(2, 5));
    EXPECT_EQ(view.ViewToImage(QPoint(1, 3)), QPoint(2, 5));
    EXPECT_EQ(view.ViewToImage(QPoint(2, 4)), QPoint(3, 6));
}

TEST(ImageViewTest, DrawsTheVisiblePartAtHighZoom) {
    TShownView shown(QSize(256, 256));
    TImageView& view = shown.view;
    view.SetAutoShrink(false);
    view.SetZoomFilter(rfNone);
    const QImage image = Gradient(400, 300);
    view.SetImage(image);
    view.SetZoom(3200);
    view.SetViewXY(32 * 150, 32 * 100);
    const QImage drawn = view.viewport()->grab().toImage();
    // Every 32 x 32 block of the view is one source pixel.
    EXPECT_EQ(drawn.pixel(0, 0), image.pixel(150, 100));
    EXPECT_EQ(drawn.pixel(31, 31), image.pixel(150, 100));
    EXPECT_EQ(drawn.pixel(32, 0), image.pixel(151, 100));
    EXPECT_EQ(drawn.pixel(255, 255), image.pixel(157, 107));
    // And at 1:1 the picture itself.
    view.SetZoom(100);
    view.SetViewXY(10, 20);
    const QImage plain = view.viewport()->grab().toImage();
    EXPECT_EQ(plain.pixel(0, 0), image.pixel(10, 20));
    EXPECT_EQ(plain.pixel(100, 50), image.pixel(110, 70));
}

// The zoomed view shows exactly what the region resampler makes of the visible area, for the
// filters it offers, whether or not the picture has alpha.
TEST(ImageViewTest, ZoomedViewShowsTheRegionResamplersPixels) {
    TShownView shown(QSize(256, 192));
    TImageView& view = shown.view;
    view.SetAutoShrink(false);
    view.SetBackground(Qt::black);
    for (const bool alpha : {false, true}) {
        QImage image = Gradient(400, 300);
        if (alpha) {
            image = image.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    row[x] = (row[x] & 0xFFFFFF) | 0xFF000000u; // opaque, so no blending
            }
        }
        view.SetImage(image);
        for (const TResampleFilter filter : {rfNone, rfFastLinear, rfLanczos3}) {
            SCOPED_TRACE(testing::Message() << "filter " << filter << " alpha " << alpha);
            view.SetZoomFilter(filter);
            view.SetZoom(3200);
            view.SetViewXY(32 * 150 + 5, 32 * 100 + 3);
            const QImage drawn = view.viewport()->grab().toImage();
            const QImage expected = ResampleRegion(
                image, QRectF(150 + 5 / 32.0, 100 + 3 / 32.0, 256 / 32.0, 192 / 32.0),
                QSize(256, 192), filter);
            ASSERT_EQ(drawn.size(), expected.size());
            int differing = 0;
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x)
                    differing += Opaque(drawn.pixel(x, y)) != Opaque(expected.pixel(x, y)) ? 1 : 0;
            }
            EXPECT_EQ(differing, 0);
            // Scrolling draws again into the same buffer, with the new part.
            view.SetViewXY(32 * 151, 32 * 101);
            const QImage moved = view.viewport()->grab().toImage();
            EXPECT_EQ(Opaque(moved.pixel(16, 16)),
                      Opaque(expected.pixel(16 + 32 - 5, 16 + 32 - 3)));
        }
    }
}

// Loading reports the decode's progress through the view's signal, then the end of the work.
TEST(ImageViewTest, LoadingReportsProgressThenFinishes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tall.png"));
    ASSERT_TRUE(Gradient(30, 400).save(path, "PNG"));
    TImageView view;
    std::vector<int> reported;
    bool finishedAfter = false;
    QObject::connect(&view, &TImageView::Progress, [&](int percent) {
        reported.push_back(percent);
        finishedAfter = false;
    });
    QObject::connect(&view, &TImageView::FinishWork, [&] { finishedAfter = !reported.empty(); });
    TImageError error;
    ASSERT_TRUE(view.LoadFile(path, 0, error));
    ASSERT_GE(reported.size(), 3u);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_EQ(reported.back(), 100);
    EXPECT_TRUE(finishedAfter);
}

TEST(ImageViewTest, SelectsARectangleInImagePixelsWithInclusiveBounds) {
    TShownView shown(QSize(200, 200));
    TImageView& view = shown.view;
    view.SetAutoShrink(false);
    view.SetImage(Gradient(100, 100));
    view.SetMouseInteraction(TMouseInteraction::Select);
    int changes = 0;
    QObject::connect(&view, &TImageView::SelectionChanging, [&] { ++changes; });
    QWidget* port = view.viewport();
    // A click without a drag leaves no selection.
    QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_FALSE(view.HasSelection());
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(60, 70));
    QTest::mouseMove(port, QPoint(79, 99));
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(79, 99));
    EXPECT_EQ(view.Selection(), QRect(QPoint(10, 20), QPoint(29, 49)));
    EXPECT_EQ(view.Selection().width(), 20);
    EXPECT_GT(changes, 0);
    // Dragging past the picture clamps to its edge.
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(port, QPoint(199, 10));
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(199, 10));
    EXPECT_EQ(view.Selection(), QRect(QPoint(50, 0), QPoint(99, 50)));
    view.ClearSelection();
    EXPECT_FALSE(view.HasSelection());
}

TEST(ImageViewTest, SharedPictureAndOneStepOfUndo) {
    TImageView preview, full;
    full.ShareBitmap(preview.Bitmap());
    preview.SetImage(Gradient(10, 10));
    EXPECT_EQ(full.Image().size(), QSize(10, 10));
    EXPECT_FALSE(full.IsEmpty());
    preview.SaveUndo();
    preview.SetImage(Gradient(20, 20));
    EXPECT_TRUE(preview.CanUndo());
    // The undo step belongs to the view that edited; the other view shows its result.
    EXPECT_FALSE(full.Undo());
    EXPECT_TRUE(preview.Undo());
    EXPECT_FALSE(preview.CanUndo());
    EXPECT_EQ(full.Image().size(), QSize(10, 10));
    preview.Blank();
    EXPECT_TRUE(full.IsEmpty());
    preview.SetImage(QImage(1, 1, QImage::Format_RGB888));
    EXPECT_TRUE(preview.IsEmpty());
}

QImage Solid(int w, int h, QRgb colour) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// The pictures zeroed while the hook is installed: their size in bytes and whether they were all
// zeros when handed back.
std::vector<std::pair<qsizetype, bool>> gWipes;

void RecordWipe(const uchar* bits, qsizetype size) {
    gWipes.emplace_back(size, std::all_of(bits, bits + size, [](uchar b) { return b == 0; }));
}

TEST(ImageViewTest, ASecretPictureAndItsUndoStepAreZeroedAsTheyGo) {
    gWipes.clear();
    SetImageWipeHook(RecordWipe);
    {
        TImageView view;
        view.SetImage(Solid(8, 8, qRgb(1, 2, 3)));
        view.SetImage(Solid(9, 9, qRgb(4, 5, 6)));
        EXPECT_TRUE(gWipes.empty()) << "a plain picture goes as it is";
        view.Bitmap()->SetSecret(true);
        view.SaveUndo();
        view.SetImage(Solid(10, 10, qRgb(7, 8, 9)));
        EXPECT_TRUE(gWipes.empty()) << "the replaced picture lives on as the undo step";
        // A copy held elsewhere (the clipboard's) keeps its pixels.
        const QImage held = view.Image();
        view.ClearUndo();
        ASSERT_EQ(gWipes.size(), 1u);
        EXPECT_EQ(gWipes[0], std::make_pair(qsizetype(9 * 9 * 4), true));
        view.Blank();
        EXPECT_EQ(gWipes.size(), 1u);
        EXPECT_EQ(held.pixel(9, 9), qRgb(7, 8, 9));
        view.SetImage(Solid(11, 11, qRgb(1, 1, 1)));
        view.SaveUndo();
        view.SetImage(Solid(12, 12, qRgb(2, 2, 2)));
        // Undo puts the step back and zeroes the edit it replaces.
        EXPECT_TRUE(view.Undo());
        ASSERT_EQ(gWipes.size(), 2u);
        EXPECT_EQ(gWipes[1], std::make_pair(qsizetype(12 * 12 * 4), true));
    }
    // The view went, and with it its secret picture.
    SetImageWipeHook(nullptr);
    ASSERT_EQ(gWipes.size(), 3u);
    EXPECT_EQ(gWipes[2], std::make_pair(qsizetype(11 * 11 * 4), true));
}

// What the viewport shows now.
QImage Shown(TImageView& view) {
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int RedPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) == qRgb(255, 0, 0);
    }
    return n;
}

TEST(ImageViewTest, ATransitionRunsOnTheClockFromTheKeptPictureToTheNewOne) {
    TScopedClock clock;
    TShownView shown(QSize(80, 60));
    TImageView& view = shown.view;
    view.SetBackground(Qt::black);
    view.SetImage(Solid(80, 60, qRgb(0, 0, 255)));
    view.PrepareTransition();
    EXPECT_TRUE(view.TransitionPrepared());
    // A blank and a load in between never reach the screen: the kept picture shows.
    view.Blank();
    EXPECT_EQ(Shown(view).pixel(40, 30), qRgb(0, 0, 255));
    view.SetImage(Solid(80, 60, qRgb(255, 0, 0)));
    EXPECT_EQ(Shown(view).pixel(40, 30), qRgb(0, 0, 255));

    view.RunTransition(5, 1000); // wipe from left to right
    EXPECT_TRUE(view.TransitionRunning());
    EXPECT_EQ(RedPixels(Shown(view)), 0);
    clock.Manual().Advance(500);
    const int half = RedPixels(Shown(view));
    EXPECT_GT(half, 80 * 60 / 4);
    EXPECT_LT(half, 80 * 60 * 3 / 4);
    EXPECT_EQ(Shown(view).pixel(5, 30), qRgb(255, 0, 0));
    EXPECT_EQ(Shown(view).pixel(75, 30), qRgb(0, 0, 255));
    clock.Manual().Advance(499);
    EXPECT_TRUE(view.TransitionRunning());
    clock.Manual().Advance(1);
    EXPECT_FALSE(view.TransitionRunning());
    EXPECT_EQ(RedPixels(Shown(view)), 80 * 60);
}

TEST(ImageViewTest, AnAbortedTransitionShowsTheNewPicture) {
    TScopedClock clock;
    TShownView shown(QSize(80, 60));
    TImageView& view = shown.view;
    view.SetImage(Solid(80, 60, qRgb(0, 0, 255)));
    view.SetTransitionSeed(3);
    for (int effect : {1, 25, 117, 186}) {
        view.SetImage(Solid(80, 60, qRgb(0, 0, 255)));
        view.PrepareTransition();
        view.SetImage(Solid(80, 60, qRgb(255, 0, 0)));
        view.RunTransition(effect, 2000);
        clock.Manual().Advance(700);
        EXPECT_LT(RedPixels(Shown(view)), 80 * 60) << effect;
        view.AbortTransition();
        EXPECT_FALSE(view.TransitionRunning());
        EXPECT_EQ(RedPixels(Shown(view)), 80 * 60) << effect;
    }
}

TEST(ImageViewTest, NoEffectOrNoTimeShowsTheNewPictureAtOnce) {
    TScopedClock clock;
    TShownView shown(QSize(40, 30));
    TImageView& view = shown.view;
    for (auto [effect, ms] : {std::pair{0, 500}, {189, 500}, {-4, 500}, {5, 0}, {5, -5}}) {
        view.SetImage(Solid(40, 30, qRgb(0, 0, 255)));
        view.PrepareTransition();
        view.SetImage(Solid(40, 30, qRgb(255, 0, 0)));
        view.RunTransition(effect, ms);
        EXPECT_FALSE(view.TransitionRunning()) << effect << " " << ms;
        EXPECT_EQ(RedPixels(Shown(view)), 40 * 30) << effect << " " << ms;
    }
    // Without a kept picture there is nothing to run from.
    view.RunTransition(5, 500);
    EXPECT_FALSE(view.TransitionRunning());
}

} // namespace

// --- Large JPEGs shown fitted are decoded reduced; their full pixels come when asked for ---

QImage FullDecode(const QByteArray& jpeg) {
    QImage image;
    TImageInfo info;
    TImageError error;
    EXPECT_TRUE(ReadImageData(reinterpret_cast<const uint8_t*>(jpeg.constData()),
                              size_t(jpeg.size()), TReadOptions(), image, info, error));
    return image;
}

double Psnr(const QImage& a, const QImage& b) {
    EXPECT_EQ(a.size(), b.size());
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int r = 0; r < x.height(); ++r) {
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)})
                sum += double(d) * d;
        }
    }
    const double mse = sum / (3.0 * x.width() * x.height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

QString WriteJpeg(QTemporaryDir& dir, const QString& name, const QByteArray& jpeg) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
    return path;
}

// The fitted picture drawn from the reduced decode against the one drawn from the full decode by
// the same filter, as the view showed it before: photographs whose fit is an exact DCT scale (a
// 24-megapixel photo in a 1600 x 1000 panel is one) and ones that the filter finishes, with the
// fast filter and the sharp one.
TEST(ImageViewTest, AFittedJpegIsDecodedReducedAndLooksAsTheFullDecodeDoes) {
    QTemporaryDir dir;
    const auto gradient = [](int w, int h, uint32_t) { return Gradient(w, h); };
    struct TCase {
        QSize picture;
        QSize viewport;
        QImage (*make)(int, int, uint32_t);
        TResampleFilter filter;
    } cases[] = {
        {{1600, 1200}, {400, 300}, PhotoLike, rfFastLinear},
        {{1600, 1200}, {400, 300}, PhotoLike, rfLanczos3},
        {{1000, 750}, {400, 300}, PhotoLike, rfFastLinear},
        {{1000, 750}, {400, 300}, PhotoLike, rfLanczos3},
        {{1200, 1600}, {500, 300}, PhotoLike, rfLanczos3},
        {{1200, 1600}, {400, 800}, PhotoLike, rfLanczos3},
        {{1600, 1200}, {400, 300}, gradient, rfFastLinear},
        {{1600, 1200}, {400, 300}, gradient, rfLanczos3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.picture.width() << "x" << c.picture.height() << " in "
                     << c.viewport.width() << "x" << c.viewport.height() << " filter " << c.filter);
        const QByteArray jpeg = EncodeJpeg(c.make(c.picture.width(), c.picture.height(), 5), 90);
        const QString path = WriteJpeg(dir, QStringLiteral("p.jpg"), jpeg);
        TShownView fitted(c.viewport);
        fitted.view.SetZoomFilter(c.filter);
        TImageError error;
        ASSERT_TRUE(fitted.view.LoadFile(path, 0, error));
        EXPECT_TRUE(fitted.view.Bitmap()->IsReduced());
        // Everything that describes the picture tells its real size.
        EXPECT_EQ(fitted.view.ImageSize(), c.picture);
        EXPECT_EQ(fitted.view.Info().Width, c.picture.width());
        EXPECT_EQ(fitted.view.Info().Height, c.picture.height());
        const QImage shown = Shown(fitted.view);
        EXPECT_TRUE(fitted.view.Bitmap()->IsReduced());

        // The full decode at the same zoom.
        TShownView whole(c.viewport);
        whole.view.SetZoomFilter(c.filter);
        whole.view.SetAutoShrink(false);
        whole.view.SetImage(FullDecode(jpeg));
        whole.view.SetZoom(fitted.view.Zoom());
        EXPECT_GE(Psnr(shown, Shown(whole.view)), 40.0);
    }
}

TEST(ImageViewTest, ZoomingInOnAReducedPictureShowsItsFullPixels) {
    QTemporaryDir dir;
    const QByteArray jpeg = EncodeJpeg(PhotoLike(1600, 1200, 9), 90);
    const QString path = WriteJpeg(dir, QStringLiteral("z.jpg"), jpeg);
    const QImage full = FullDecode(jpeg);
    TShownView shown(QSize(400, 300));
    TImageView& view = shown.view;
    TImageError error;
    ASSERT_TRUE(view.LoadFile(path, 0, error));
    ASSERT_TRUE(view.Bitmap()->IsReduced());
    int finished = 0;
    QObject::connect(&view, &TImageView::FinishWork, [&] { ++finished; });
    view.SetAutoShrink(false);
    view.SetZoom(100);
    view.SetViewXY(700, 500);
    const QImage drawn = Shown(view);
    EXPECT_FALSE(view.Bitmap()->IsReduced());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(drawn, full.copy(700, 500, 400, 300).convertToFormat(QImage::Format_RGB32));
    // Back to the fit: the reduced copy serves again, and the full picture stays.
    view.SetAutoShrink(true);
    EXPECT_EQ(view.Image(), full);
}

// Whatever works on the pixels gets the full picture, the same as a plain read's, and a picture
// replaced by an edit is no longer reduced.
TEST(ImageViewTest, ThePixelsOfAReducedPictureAreTheFullDecodes) {
    QTemporaryDir dir;
    const QByteArray jpeg = EncodeJpeg(PhotoLike(1200, 900, 3), 85);
    const QImage full = FullDecode(jpeg);
    TShownView shown(QSize(300, 200));
    TImageView& view = shown.view;
    // Bytes in memory (a decrypted picture): the caller's buffer is reused once the load returns.
    QByteArray buffer = jpeg;
    TImageError error;
    ASSERT_TRUE(view.LoadData(buffer, 0, error, QStringLiteral("m.jpg")));
    buffer.fill('\0');
    ASSERT_TRUE(view.Bitmap()->IsReduced());
    view.SetSelection(QRect(100, 100, 500, 400));
    EXPECT_EQ(view.Selection(), QRect(100, 100, 500, 400));
    EXPECT_EQ(view.Image(), full);
    EXPECT_FALSE(view.Bitmap()->IsReduced());
    view.SaveUndo();
    view.SetImage(Gradient(40, 30));
    EXPECT_EQ(view.ImageSize(), QSize(40, 30));
    ASSERT_TRUE(view.Undo());
    EXPECT_EQ(view.Image(), full);
}

// Pictures that are not read reduced: one that fits already, a zoomed view's, another format's.
TEST(ImageViewTest, OnlyAJpegLargerThanTheFittingViewIsDecodedReduced) {
    QTemporaryDir dir;
    const QImage picture = PhotoLike(800, 600, 1);
    const QString small = WriteJpeg(dir, QStringLiteral("s.jpg"), EncodeJpeg(picture, 90));
    const QString large =
        WriteJpeg(dir, QStringLiteral("l.jpg"), EncodeJpeg(PhotoLike(1600, 1200, 1), 90));
    const QString png = dir.filePath(QStringLiteral("l.png"));
    ASSERT_TRUE(PhotoLike(1600, 1200, 1).save(png, "PNG"));
    TShownView shown(QSize(800, 600));
    TImageView& view = shown.view;
    TImageError error;
    ASSERT_TRUE(view.LoadFile(small, 0, error));
    EXPECT_FALSE(view.Bitmap()->IsReduced());
    ASSERT_TRUE(view.LoadFile(png, 0, error));
    EXPECT_FALSE(view.Bitmap()->IsReduced());
    view.SetAutoShrink(false);
    ASSERT_TRUE(view.LoadFile(large, 0, error));
    EXPECT_FALSE(view.Bitmap()->IsReduced());
    EXPECT_EQ(view.Image().size(), QSize(1600, 1200));
}

// A larger view that shows the same picture (full screen) is served by the reduced copy too.
TEST(ImageViewTest, AReducedLoadCoversThePartnerViewsFit) {
    QTemporaryDir dir;
    const QString path =
        WriteJpeg(dir, QStringLiteral("f.jpg"), EncodeJpeg(PhotoLike(3200, 2400, 2), 90));
    TShownView preview(QSize(200, 150));
    TShownView full(QSize(800, 600));
    full.view.ShareBitmap(preview.view.Bitmap());
    preview.view.SetPartnerView(&full.view);
    TImageError error;
    ASSERT_TRUE(preview.view.LoadFile(path, 0, error));
    ASSERT_TRUE(full.view.Bitmap()->IsReduced());
    EXPECT_DOUBLE_EQ(full.view.Zoom(), 25);
    Shown(full.view);
    Shown(preview.view);
    EXPECT_TRUE(full.view.Bitmap()->IsReduced());
}
