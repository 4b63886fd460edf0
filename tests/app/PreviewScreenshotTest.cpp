// The real main window on a real X server: selecting a file shows its pixels in the preview, and
// the strip under it fills with thumbnails.
#include "app/Display.h"
#include "app/FileListModel.h"
#include "app/Main.h"
#include "app/ShellTree.h"
#include "imagepack/ImageView.h"
#include "imagepack/ThumbView.h"
#include "platform/General.h"
#include "tests/app/ShellTestEnv.h"
#include "tests/support/TestScopes.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Most pixels of an area have this colour (within a little, for the scaler's edges).
bool MostlyColour(const QImage& area, QColor colour) {
    int close = 0;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            const QColor c = area.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 8 && std::abs(c.green() - colour.green()) < 8 &&
                std::abs(c.blue() - colour.blue()) < 8) {
                ++close;
            }
        }
    }
    return close * 10 >= area.width() * area.height() * 9;
}

} // namespace

TEST(Screenshot, SelectedFileInThePreviewAndThumbnailsInTheStrip) {
    TTempHome home;
    TScopedSettingsFolder settings;
    home.Mkdir("Photos");
    const QList<QColor> colours = {QColor(200, 30, 40), QColor(20, 160, 60), QColor(30, 60, 210)};
    for (int i = 0; i < colours.size(); ++i) {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(colours[i]);
        ASSERT_TRUE(image.save(home.Path(QStringLiteral("Photos/p%1.png").arg(i)), "PNG"));
    }

    TMainForm form;
    form.resize(1000, 700);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.WMStartUp();
    ASSERT_TRUE(form.ShellTree->SetPath(home.Path("Photos")));
    form.ShellTree->FirePendingChange();
    QApplication::processEvents();
    ASSERT_EQ(form.FileListModel->rowCount(), 3);

    // Select the second photo as a person would, with a click in the list.
    const QRect row = form.FileListView->visualRect(form.FileListModel->index(1));
    QTest::mouseClick(form.FileListView->viewport(), Qt::LeftButton, {}, row.center());
    QApplication::processEvents();
    TDisplay* display = form.Display;
    ASSERT_FALSE(display->ImagePreview->IsEmpty());
    display->ThumbView->WaitForReads();
    QApplication::processEvents();

    const QImage shot = form.screen()->grabWindow(form.winId()).toImage();
    const QString out = QString::fromUtf8(qgetenv("TAVENOR_SCREENSHOT_DIR"));
    if (!out.isEmpty())
        shot.save(out + "/preview.png");

    // The middle of the preview shows the photo's colour.
    TImageView* view = display->ImagePreview;
    const QPoint centre = view->viewport()->mapTo(&form, view->viewport()->rect().center());
    EXPECT_TRUE(MostlyColour(shot.copy(QRect(centre - QPoint(20, 20), QSize(40, 40))), colours[1]));
    // Each cell of the strip shows its photo.
    for (int i = 0; i < 3; ++i) {
        const QRect cell = display->ThumbView->visualRect(form.FileListModel->index(i));
        const QPoint middle = display->ThumbView->viewport()->mapTo(&form, cell.center());
        EXPECT_TRUE(
            MostlyColour(shot.copy(QRect(middle - QPoint(8, 8), QSize(16, 16))), colours[i]))
            << "cell " << i;
    }
    EXPECT_EQ(display->Panels[1]->text(), "400x300x16m png");
}
