// The full-screen view on a real X server: it covers the whole screen and shows a small picture
// in the middle on the chosen colour.
#include "app/FileListModel.h"
#include "app/Main.h"
#include "app/ShellTree.h"
#include "imagepack/ImageView.h"
#include "imaging/FullView.h"
#include "platform/General.h"
#include "tests/app/ShellTestEnv.h"
#include "tests/support/TestScopes.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

TEST(Screenshot, FullViewCoversTheScreenWithThePictureCentred) {
    TTempHome home;
    TScopedSettingsFolder settings;
    home.Mkdir("Photos");
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(QColor(220, 20, 30));
    ASSERT_TRUE(image.save(home.Path("Photos/small.png"), "PNG"));

    TMainForm form;
    form.resize(800, 600);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.WMStartUp();
    ASSERT_TRUE(form.ShellTree->SetPath(home.Path("Photos")));
    form.ShellTree->FirePendingChange();
    QApplication::processEvents();
    ASSERT_EQ(form.FileListModel->rowCount(), 1);
    form.FileListView->setCurrentIndex(form.FileListModel->index(0));
    QApplication::processEvents();
    Settings.FullScreenColor = 0x0000C000; // green, as the settings store it
    Settings.ExpandToFit = false;

    ASSERT_NE(FullViewForm, nullptr);
    FullViewForm->ShowForSlideshow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FullViewForm));
    QScreen* screen = form.screen();
    // The window manager may take a moment to apply the full-screen state.
    EXPECT_TRUE(QTest::qWaitFor([&] { return FullViewForm->geometry() == screen->geometry(); }));
    QApplication::processEvents();

    const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    const QString out = QString::fromUtf8(qgetenv("TAVENOR_SCREENSHOT_DIR"));
    if (!out.isEmpty())
        shot.save(out + "/fullview.png");
    const QRect area = screen->geometry();
    auto near = [](QRgb a, QColor b) {
        return std::abs(qRed(a) - b.red()) < 8 && std::abs(qGreen(a) - b.green()) < 8 &&
               std::abs(qBlue(a) - b.blue()) < 8;
    };
    // Corners and edges show the colour, the middle the picture at its own size.
    for (QPoint p : {QPoint(2, 2), QPoint(area.width() - 3, area.height() - 3),
                     QPoint(area.width() / 2, 10), QPoint(10, area.height() / 2)})
        EXPECT_TRUE(near(shot.pixel(p), QColor(0, 192, 0))) << p.x() << "," << p.y();
    const QPoint centre = area.center();
    EXPECT_TRUE(near(shot.pixel(centre), QColor(220, 20, 30)));
    EXPECT_TRUE(near(shot.pixel(centre + QPoint(45, 45)), QColor(220, 20, 30)));
    EXPECT_TRUE(near(shot.pixel(centre + QPoint(55, 55)), QColor(0, 192, 0)));
    FullViewForm->hide();
}
