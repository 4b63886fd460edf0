// The real main window on a real X server (Xvfb): a temporary home with a folder of images, the
// folder selected with the mouse in the tree, and the file list on screen in name order.
#include "app/FileListModel.h"
#include "app/Main.h"
#include "app/ShellTree.h"
#include "platform/General.h"
#include "platform/SettingsStore.h"
#include "tests/app/ShellTestEnv.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

TEST(Screenshot, FolderListOnScreen) {
    TTempHome home;
    TTestDir settings;
    // Settings are read from and written to a new empty folder, so no stored settings from earlier
    // runs apply.
    TSettingsStore::SetFolder(settings.Path());
    home.Mkdir("Pictures");
    const QStringList files = {"b.png", "A.jpg", "c.JPG", "a2.jpg"};
    for (const QString& name : files) {
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(home.Path("Pictures/" + name),
                               name.endsWith("png", Qt::CaseInsensitive) ? "PNG" : "JPG"));
    }
    // A fixed locale for the tab caption checked below; set back to the C locale at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    TMainForm form;
    form.resize(900, 640);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.WMStartUp();
    // Open Home in the tree and click its "Pictures".
    ASSERT_TRUE(form.ShellTree->SetPath(home.Home()));
    TShellNode* homeNode = form.ShellTree->SelectedNode();
    homeNode->setExpanded(true);
    QTreeWidgetItem* pictures = nullptr;
    for (int i = 0; i < homeNode->childCount(); ++i) {
        if (homeNode->child(i)->text(0) == "Pictures") {
            pictures = homeNode->child(i);
        }
    }
    ASSERT_NE(pictures, nullptr);
    form.ShellTree->scrollToItem(pictures);
    const QRect rect = form.ShellTree->visualItemRect(pictures);
    // A real mouse click on the item's centre, selecting the folder the way a user would.
    QTest::mouseClick(form.ShellTree->viewport(), Qt::LeftButton, {}, rect.center());
    form.ShellTree->FirePendingChange();
    QApplication::processEvents();
    EXPECT_EQ(form.ShellTree->Path(), home.Path("Pictures"));

    // The files were written in another order; the list shows them sorted by name.
    const QStringList expected = {"A.jpg", "a2.jpg", "b.png", "c.JPG"};
    ASSERT_EQ(form.FileListModel->rowCount(), expected.size());
    // Each row must sit lower on screen than the one before it, so the view's order matches the
    // model's.
    int lastTop = -1;
    for (int row = 0; row < expected.size(); ++row) {
        const QModelIndex index = form.FileListModel->index(row);
        EXPECT_EQ(index.data().toString(), expected[row]);
        const QRect r = form.FileListView->visualRect(index);
        EXPECT_GT(r.top(), lastTop) << "rows on screen follow the name order";
        lastTop = r.top();
    }
    EXPECT_EQ(form.PageControl1->tabText(0), "File Manager: 4");

    // What the X server shows: the list area holds drawn text, not an empty field.
    QApplication::processEvents();
    // The window's pixels as the X server holds them; saved as mainwindow.png when
    // TAVENOR_SCREENSHOT_DIR names a folder.
    const QImage shot = form.screen()->grabWindow(form.winId()).toImage();
    const QString out = QString::fromUtf8(qgetenv("TAVENOR_SCREENSHOT_DIR"));
    if (!out.isEmpty()) {
        shot.save(out + "/mainwindow.png");
    }
    QWidget* viewport = form.FileListView->viewport();
    const QRect lastRow =
        form.FileListView->visualRect(form.FileListModel->index(expected.size() - 1));
    // Runs from the viewport's top-left to the last row's bottom-right, in form coordinates, which
    // match the grabbed image since it is the form's own window.
    const QRect list(viewport->mapTo(&form, QPoint(0, 0)),
                     viewport->mapTo(&form, lastRow.bottomRight()));
    const QImage area = shot.copy(list);
    ASSERT_FALSE(area.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            colours.insert(area.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 2) << "the list rows are drawn";
    QLocale::setDefault(QLocale::c());
}
