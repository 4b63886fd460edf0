/*
 * Tests the full-screen view against a fake main window, supplied as TFullViewHost callbacks that
 * record their calls. The tests cover where and how large the picture appears, how the resample
 * setting maps to a filter, and that the view shares the preview's bitmap. They also cover keys:
 * Esc, Return or Enter stop a running show and then close, other keys step through the list, and
 * Ctrl+S plays. Global Settings are saved and restored around each test.
 */
#include "imaging/FullView.h"

#include "imagepack/ImageView.h"
#include "imagepack/SharedBitmap.h"
#include "platform/General.h"
#include "tests/support/ScriptedUi.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// The main window's side, as plain flags and counters.
struct TFakeWindow {
    TImageView preview;
    bool playing = false;
    bool zoomMode = false;
    double previewZoom = 100;
    QStringList calls;
    // Each callback reads or records into the fake. stop also clears playing, so the next key sees
    // no running show.
    TFullViewHost Host() {
        TFullViewHost host;
        host.SlideshowPlaying = [this] { return playing; };
        host.StopSlideshow = [this] {
            playing = false;
            calls << "stop";
        };
        host.ZoomMode = [this] { return zoomMode; };
        host.PreviewZoom = [this] { return previewZoom; };
        host.ShowFirstImage = [this] { calls << "first"; };
        host.ShowPreviousImage = [this] { calls << "previous"; };
        host.ShowNextImage = [this] { calls << "next"; };
        host.ShowLastImage = [this] { calls << "last"; };
        host.PlaySlideshow = [this] { calls << "play"; };
        host.UpdatePreview = [this] { calls << "update"; };
        return host;
    }
};

struct TSettingsScope {
    // Restores the global Settings that these tests change (colour, expand and resample).
    TSettings saved = Settings;
    ~TSettingsScope() { Settings = saved; }
};

QImage Red(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    return img;
}

// The bounding box of the red pixels the view shows.
QRect RedBox(TFullViewForm& form) {
    const QImage shown =
        form.FullView->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QRect box;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) == qRgb(255, 0, 0))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

class FullViewTest : public ::testing::Test {
protected:
    TSettingsScope settings;
    TFakeWindow window;
    // Members are destroyed in reverse order, so the form goes before the window its callbacks
    // point into, and Settings are restored last. The form is given the preview's bitmap, so both
    // show one picture.
    TFullViewForm form{window.Host(), window.preview.Bitmap()};
};

TEST_F(FullViewTest, ASmallPictureShowsCentredAtFullSizeOrExpandedWhenAsked) {
    Settings.FullScreenColor = 0x00FF0000; // blue as the settings store it
    Settings.ExpandToFit = false;
    window.preview.SetImage(Red(100, 100));
    form.ShowForSlideshow();
    QCoreApplication::processEvents();
    ASSERT_TRUE(form.isVisible());
    const QSize port = form.FullView->viewport()->size();
    // The view is wider than the 100-pixel picture, so the picture is not shrunk.
    ASSERT_GT(port.width(), 200);
    EXPECT_DOUBLE_EQ(form.FullView->Zoom(), 100);
    const QRect box = RedBox(form);
    EXPECT_EQ(box.size(), QSize(100, 100));
    EXPECT_NEAR(box.center().x(), port.width() / 2, 1);
    EXPECT_NEAR(box.center().y(), port.height() / 2, 1);
    const QImage shown = form.FullView->viewport()->grab().toImage();
    // Pixel (2, 2) lies outside the centred picture, so it shows the background colour.
    EXPECT_EQ(QColor(shown.pixel(2, 2)), QColor(Qt::blue));
    EXPECT_EQ(form.FullView->viewport()->cursor().shape(), Qt::BlankCursor);
    form.hide();

    Settings.ExpandToFit = true;
    form.ShowForSlideshow();
    QCoreApplication::processEvents();
    const QRect grown = RedBox(form);
    // A square on a wide screen fills its height.
    EXPECT_EQ(grown.height(), port.height());
    EXPECT_NEAR(grown.width(), port.height(), 1);
    form.hide();
}

TEST_F(FullViewTest, ZoomModeTakesThePreviewsZoomAndShowsTheCursor) {
    window.preview.SetImage(Red(100, 100));
    window.zoomMode = true;
    window.previewZoom = 250;
    form.ShowForSlideshow();
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(form.FullView->Zoom(), 250);
    EXPECT_FALSE(form.FullView->AutoShrink());
    EXPECT_EQ(form.FullView->viewport()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(RedBox(form).size(), QSize(250, 250));
    form.hide();
}

TEST_F(FullViewTest, AResampleSettingOutsideTheRangeKeepsTheFilter) {
    window.preview.SetImage(Red(10, 10));
    // The same form is reused, so the order matters: each out-of-range value (7, -1, 3) must give
    // the filter of the showing before it, and 7, coming first, gives Lanczos3.
    for (auto [setting, expected] : {std::pair{7, rfLanczos3},
                                     {0, rfNone},
                                     {-1, rfNone},
                                     {1, rfFastLinear},
                                     {3, rfFastLinear},
                                     {2, rfLanczos3}}) {
        Settings.FullScreenResample = setting;
        form.ShowForSlideshow();
        EXPECT_EQ(form.FullView->ZoomFilter(), expected) << setting;
        form.hide();
    }
}

TEST_F(FullViewTest, TheViewSharesThePreviewsPicture) {
    window.preview.SetImage(Red(30, 20));
    // It is one bitmap object, so setting the view's image changes the preview's too.
    EXPECT_EQ(form.FullView->Bitmap(), window.preview.Bitmap());
    form.FullView->SetImage(Red(40, 10));
    EXPECT_EQ(window.preview.Image().size(), QSize(40, 10));
}

TEST_F(FullViewTest, EscDuringAShowStopsItAndASecondEscCloses) {
    window.preview.SetImage(Red(10, 10));
    // The first key only stops the show and leaves the view visible; the second closes it, which
    // stops again and then asks for a preview update.
    for (int key : {int(Qt::Key_Escape), int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        window.calls.clear();
        window.playing = true;
        form.ShowForSlideshow();
        EXPECT_TRUE(form.FullViewOpen());
        QTest::keyClick(&form, Qt::Key(key));
        EXPECT_FALSE(window.playing);
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(form.FullViewOpen());
        EXPECT_EQ(window.calls, QStringList{"stop"});
        QTest::keyClick(&form, Qt::Key(key));
        EXPECT_FALSE(form.isVisible());
        // Closing stops the show and repaints the preview.
        EXPECT_EQ(window.calls, (QStringList{"stop", "stop", "update"}));
    }
}

TEST_F(FullViewTest, ShownModallyEscClosesIt) {
    TScriptedUi ui;
    window.preview.SetImage(Red(10, 10));
    bool wasVisible = false;
    // The dialog is visible while the script runs, so ShowModalView goes through the scripted Ui's
    // modal run.
    ui.Forms.push_back([&](QDialog& dialog) {
        wasVisible = dialog.isVisible();
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    form.ShowModalView();
    EXPECT_TRUE(wasVisible);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(window.calls.contains("update"));
}

TEST_F(FullViewTest, KeysStepThroughTheListAndCtrlSPlays) {
    window.preview.SetImage(Red(10, 10));
    form.ShowForSlideshow();
    const std::pair<Qt::Key, const char*> keys[] = {
        {Qt::Key_Backspace, "previous"}, {Qt::Key_PageUp, "previous"}, {Qt::Key_Left, "previous"},
        {Qt::Key_Up, "previous"},        {Qt::Key_Space, "next"},      {Qt::Key_PageDown, "next"},
        {Qt::Key_Right, "next"},         {Qt::Key_Down, "next"},       {Qt::Key_Home, "first"},
        {Qt::Key_End, "last"},
    };
    for (auto [key, call] : keys) {
        window.calls.clear();
        QTest::keyClick(&form, key);
        EXPECT_EQ(window.calls, QStringList{call}) << call;
    }
    // Keys that reach the picture's view go the same way.
    window.calls.clear();
    QTest::keyClick(form.FullView->viewport(), Qt::Key_Right);
    EXPECT_EQ(window.calls, QStringList{"next"});
    window.calls.clear();
    QTest::keyClick(&form, Qt::Key_S);
    // Plain S and Ctrl+A do nothing; only Ctrl+S plays, and the view stays open.
    QTest::keyClick(&form, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(window.calls.isEmpty());
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(window.calls, QStringList{"play"});
    EXPECT_TRUE(form.isVisible());
    form.hide();
}

} // namespace
