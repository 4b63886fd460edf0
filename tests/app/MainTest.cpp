/*
 * Tests the main window, TMainForm, through its public state and its action table: settings read
 * when the window is built and written when it closes, the items, tool buttons and shortcuts made
 * from MainActionTable, the folder list and the Image Bin, hand-overs of file names, and several
 * picture commands. Most tests follow one path: a scoped settings folder and temporary home, a
 * TScriptedUi that answers dialogs and records messages, then a form that is started with
 * WMStartUp, pointed at a folder with ShellTree->SetPath and listed with RefreshFileList before
 * its items are triggered. The global Settings object is shared by all tests, so many of them
 * reset it to a default TSettings, by hand or through TFormEnv.
 */
#include "app/Main.h"
#include "app/DeleteForm.h"
#include "app/Display.h"
#include "app/FileListModel.h"
#include "app/FolderCommands.h"
#include "app/MainActions.h"
#include "app/ShellTree.h"
#include "crypto/Delete.h"
#include "crypto/KnownPasswords.h"
#include "imagepack/ImageView.h"
#include "imagepack/JpegTransform.h"
#include "imagepack/ThumbView.h"
#include "imaging/Info.h"
#include "imaging/JpegTrans.h"
#include "platform/General.h"
#include "platform/PlatformLimits.h"
#include "platform/RadioGroup.h"
#include "platform/SettingsStore.h"
#include "tests/app/MainWindowTestSupport.h"
#include "tests/app/ShellTestEnv.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/HookClock.h"
#include "tests/support/RecordingShellOpen.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The primary screen's usable size, the bound that stored window sizes are compared against in the
// tests below.
QSize Available() {
    return QGuiApplication::primaryScreen()->availableGeometry().size();
}

// Every key the main window writes at exit, the record's included.
QStringList KeysWrittenAtExit() {
    // The ini file is checked for each of these keys after a close, so a key left out of this list
    // goes unchecked, and a key listed here but not written fails the first-run test.
    return QStringList{"ProgramPath", "MainWidth", "MainHeight",  "ListWidth",
                       "MainMax",     "LastDir",   "LastCopyDir", "FavoriteDirs"} +
           SettingsRecordKeys() + QStringList{"ShowImages", "ShowThumbs"};
}

} // namespace

// Oversized values read at start are cut or dropped: the favourites are capped at
// kSettingsMaxFolders lines, and a copy folder that is too long or a last folder holding a line
// break is read as empty.
TEST(MainForm, FavouritesAndFoldersAreReadWithinLimits) {
    TScopedSettingsFolder folder;
    QStringList many;
    // 200000 lines are far beyond kSettingsMaxFolders, so the read has to stop at the limit
    // instead of taking all of them.
    for (int i = 0; i < 200000; ++i) {
        many << "/f/" + QString::number(i);
    }
    // Favourites are stored as lines joined and ended with CR LF, the same form the first-run test
    // reads back unchanged.
    TSettingsStore().WriteString("FavoriteDirs", many.join("\r\n") + "\r\n");
    // A path of one slash and 5000 characters must be rejected as a whole and not cut short.
    TSettingsStore().WriteString("LastCopyDir", "/" + QString(5000, QLatin1Char('x')));
    TSettingsStore().WriteString("LastDir", "/a\n/b");
    TMainForm form;
    const QStringList favourites = FavoriteLines(form.FavoriteDirs);
    ASSERT_EQ(favourites.size(), kSettingsMaxFolders);
    // The last line kept has the index kSettingsMaxFolders - 1, so the kept lines are the first
    // ones of the file, in file order.
    EXPECT_EQ(favourites.back(), "/f/" + QString::number(kSettingsMaxFolders - 1));
    // LastCopyDir and LastDir are globals that the form's constructor fills from the store.
    EXPECT_EQ(LastCopyDir, QString());
    EXPECT_EQ(LastDir, QString());
}

// Settings must survive a close in which no temporary file can be made: the values written before
// the window opened are still there afterwards.
TEST(MainForm, SettingsAreReadAndKeptWhenNoTemporaryFileCanBeMade) {
    TScopedSettingsFolder folder;
    QStringList favourites;
    // 900 long album names make the stored favourites large; the size check below confirms that
    // the ini file holds more than 30000 bytes before the window opens.
    for (int i = 0; i < 900; ++i) {
        favourites << "/home/user/Pictures/an album " + QString::number(i);
    }
    {
        TSettingsStore s;
        s.WriteString("MainWidth", "777");
        s.WriteString("FavoriteDirs", favourites.join("\r\n") + "\r\n");
    }
    ASSERT_GT(QFileInfo(folder.Path("Orrendale/Tavenor 3.ini")).size(), 30000);
    // The temporary folder is a file: nothing can be made in it.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    // TMPDIR now names the ini file itself, a regular file, so creating anything under it fails.
    qputenv("TMPDIR", QFile::encodeName(folder.Path("Orrendale/Tavenor 3.ini")));
    {
        TMainForm form;
        // The stored width is clamped to the screen: 777 on a screen at least that wide, the
        // available width otherwise.
        EXPECT_EQ(form.width(), std::min(777, Available().width()));
        EXPECT_EQ(FavoriteLines(form.FavoriteDirs), favourites);
        form.show();
        // Closing runs the exit write while TMPDIR still points at the file.
        form.close();
    }
    // An unset TMPDIR is removed again, because qputenv with a null array would leave it set to an
    // empty value.
    qputenv("TMPDIR", oldTmp);
    if (oldTmp.isNull()) {
        qunsetenv("TMPDIR");
    }
    TSettingsStore s;
    // The value read back equals the clamped width and the favourites equal the 900 lines, so the
    // content of the store was not lost.
    EXPECT_EQ(s.ReadInteger("MainWidth", 0), std::min(777, Available().width()));
    EXPECT_EQ(FavoriteLines(s.ReadString("FavoriteDirs", "")), favourites);
    Settings = TSettings();
}

// With only favourites stored, the window starts from its defaults (800 by 570, not maximised,
// images shown) and on close writes every key of KeysWrittenAtExit.
TEST(MainForm, FirstRunAndSettingsSavedAtClose) {
    TScopedSettingsFolder folder;
    TSettingsStore().WriteString("FavoriteDirs", "/a\r\n/b\r\n");
    {
        TMainForm form;
        // The title, size and state below are the defaults, since the store held nothing but
        // FavoriteDirs.
        EXPECT_EQ(form.windowTitle(), QString("Tavenor 3.10"));
        EXPECT_EQ(form.width(), 800);
        EXPECT_EQ(form.height(), 570);
        EXPECT_FALSE(form.windowState() & Qt::WindowMaximized);
        EXPECT_EQ(Settings.RegularTypes, DefaultRegularTypes);
        EXPECT_TRUE(form.Viewimages1->isChecked());
        EXPECT_EQ(form.PageControl1->tabText(0), QString("File Manager"));
        EXPECT_EQ(form.PageControl1->tabText(1), QString("Image Bin"));
        // Tab captions gain their entry counts only once UpdatePageCaptions runs; before that they
        // are bare.
        form.UpdatePageCaptions();
        EXPECT_EQ(form.PageControl1->tabText(1), QString("Image Bin: 0"));
        form.show();
        form.resize(700, 500);
        // With StartLastFolder off, LastDir is not written, so the store reads it as empty even
        // though "/tmp" is set here to make a kept value visible.
        Settings.StartLastFolder = false;
        LastDir = "/tmp";
        // A view switch changed at run time is saved: ShowThumbs is written as "0".
        form.Viewthumbnails1->setChecked(false);
        form.close();
    }
    // The raw QSettings object tells whether a key exists at all, which TSettingsStore hides by
    // returning defaults.
    QSettings file(folder.Path("Orrendale/Tavenor 3.ini"), QSettings::IniFormat);
    QStringList missing;
    for (const QString& key : KeysWrittenAtExit()) {
        if (!file.contains(key)) {
            missing << key;
        }
    }
    EXPECT_EQ(missing, QStringList()) << "every value is written at exit";

    TSettingsStore s;
    EXPECT_EQ(s.ReadInteger("MainWidth", 0), 700);
    EXPECT_EQ(s.ReadInteger("MainHeight", 0), 500);
    EXPECT_EQ(s.ReadString("MainMax", "?"), QString("0"));
    EXPECT_EQ(s.ReadString("LastDir", "?"), QString()); // not kept when StartLastFolder is off
    EXPECT_EQ(s.ReadString("ShowThumbs", "?"), QString("0"));
    // Favourites are written back exactly as read, trailing CR LF included.
    EXPECT_EQ(s.ReadString("FavoriteDirs", "?"), QString("/a\r\n/b\r\n")); // kept as read
    EXPECT_FALSE(s.ReadString("ProgramPath", "").isEmpty());

    s.WriteString("MainMax", "2"); // any non-zero value maximises
    // Flushed so that the next form's constructor reads "2".
    s.Flush();
    TMainForm again;
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
    // The stored normal width, 700, is applied even though the window starts maximised and is not
    // shown.
    EXPECT_EQ(again.width(), 700);
    EXPECT_FALSE(again.Viewthumbnails1->isChecked());
    Settings = TSettings();
}

TEST(MainForm, TerminateDismissesAnOpenBoxAndSavesTheSettings) {
    TScopedSettingsFolder folder;
    {
        TMainForm form;
        form.show();
        form.resize(640, 480);
        bool asked = false;
        // AskSaveModified is replaced by a recorder; the test requires that Terminate never calls
        // it.
        form.AskSaveModified = [&] {
            asked = true;
            return false;
        };
        // Queued with a zero delay, Terminate runs inside the event loop of box.exec(), that is,
        // while a modal box is open over the form.
        QTimer::singleShot(0, &form, [&] { form.Terminate(); });
        QMessageBox box(QMessageBox::Question, "Tavro", "Replace it?",
                        QMessageBox::Yes | QMessageBox::No, &form);
        box.exec(); // returns only because the request dismissed it
        // qWaitFor keeps processing events for up to 10 seconds until the form has hidden.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 10000));
        EXPECT_FALSE(asked) << "nobody is asked anything on the way out";
    }
    TSettingsStore s;
    // 640 in the store shows that the way out through Terminate saved the settings.
    EXPECT_EQ(s.ReadInteger("MainWidth", 0), 640);
    Settings = TSettings();
}

// MainMax records a maximised window only while it is not minimised: "0" for maximised and then
// minimised, "1" for maximised alone.
TEST(MainForm, AWindowMinimisedFromMaximisedIsSavedAsNotMaximised) {
    TScopedSettingsFolder folder;
    {
        TMainForm form;
        form.show();
        form.setWindowState(Qt::WindowMaximized);
        // The minimised flag is added on top of the maximised one, so both bits are set when the
        // form closes.
        form.setWindowState(form.windowState() | Qt::WindowMinimized);
        form.close();
    }
    EXPECT_EQ(TSettingsStore().ReadString("MainMax", "?"), QString("0"));
    {
        TMainForm form;
        form.show();
        form.setWindowState(Qt::WindowMaximized);
        form.close();
    }
    EXPECT_EQ(TSettingsStore().ReadString("MainMax", "?"), QString("1"));
    Settings = TSettings();
}

TEST(MainForm, StoredWindowSizesAreClampedToTheScreen) {
    TScopedSettingsFolder folder;
    {
        TSettingsStore s;
        // Sizes of INT_MAX must be clamped to the screen when read and when saved again, not taken
        // as they are.
        s.WriteString("MainWidth", "2147483647");
        s.WriteString("MainHeight", "2147483647");
    }
    {
        TMainForm form;
        EXPECT_LE(form.width(), Available().width());
        EXPECT_LE(form.height(), Available().height());
        form.close();
    }
    TSettingsStore s;
    EXPECT_LE(s.ReadInteger("MainWidth", 0), Available().width());
    EXPECT_LE(s.ReadInteger("MainHeight", 0), Available().height());
    // The clamp keeps the width positive; a width of zero would also pass the upper bounds above.
    EXPECT_GT(s.ReadInteger("MainWidth", 0), 0);
    Settings = TSettings();
}

namespace {

// A form on a temporary settings folder and home.
struct TFormEnv {
    // The members are built in declaration order, settings folder first; Settings is reset both
    // when the environment is made and when it ends, so each test starts and leaves from defaults.
    TScopedSettingsFolder SettingsFolder;
    TTempHome Home;
    TFormEnv() { Settings = TSettings(); }
    ~TFormEnv() { Settings = TSettings(); }
};

// The names as the list model displays them, row by row, read with the default display role.
QStringList ListedNames(const TMainForm& form) {
    QStringList names;
    for (int i = 0; i < form.FileListModel->rowCount(); ++i) {
        names << form.FileListModel->data(form.FileListModel->index(i)).toString();
    }
    return names;
}

} // namespace

namespace {

// The top menu or popup that holds an item (its submenus' included): the one the user opens.
QString TopMenuOf(const TActionRow& row) {
    // Climbs from the item's parent up through the table; it stops at the first row whose parent
    // is missing or is MainMenu1. An item in a submenu Sub under a top menu Top, itself under
    // MainMenu1, gives Top; an item directly in Top gives Top.
    QString parent = row.Parent != nullptr ? QString::fromLatin1(row.Parent) : QString();
    // A parent name not found in the table ends the climb with that name.
    while (const TActionRow* up = FindActionRow(parent.toLatin1().constData())) {
        if (up->Parent == nullptr || QLatin1String(up->Parent) == QLatin1String("MainMenu1")) {
            break;
        }
        parent = QString::fromLatin1(up->Parent);
    }
    return parent;
}

// The window's state as far as an item can change it: the boxes and dialogs it showed, its lists
// and selection, the preview, the view switches, the bin's order and columns, the settings the
// items write, the windows on screen, the clipboard and the addresses opened.
struct TItemWatch {
    // The scripted Ui and the shell-open recorder are held by reference; both must outlive the
    // watch.
    TScriptedUi& Ui;
    TRecordingShellOpen& Opened;
    // These counters are raised by the test's own signal handlers: clipboard changes and drop-down
    // showings.
    int ClipboardChanges = 0;
    int MenusShown = 0;

    // Each entry is a "name=value" string in a fixed order, so two snapshots are equal only if
    // every watched value is equal; a test compares one taken before an item runs with one taken
    // after.
    QStringList State(TMainForm& form) const {
        // Casts every count or flag to qlonglong, so bools print as 0 or 1 and sizes of any type
        // print alike.
        auto number = [](auto n) { return QString::number(qlonglong(n)); };
        QStringList s;
        // The "left" entries count the scripted answers not yet used, so a dialog that was
        // answered with Cancel still shows up as a change.
        s << "boxes=" + number(Ui.Boxes.size()) << "file dialogs=" + number(Ui.FileRequests.size())
          << "printer dialogs=" + number(Ui.PrinterDialogs)
          << "forms left=" + number(Ui.Forms.size()) << "inputs left=" + number(Ui.Inputs.size())
          << "opens left=" + number(Ui.OpenFiles.size())
          << "saves left=" + number(Ui.SaveFiles.size())
          << "folders left=" + number(Ui.Folders.size())
          << "colours left=" + number(Ui.Colors.size()) << "opened=" + Opened.Opened.join(',')
          << "clipboard=" + number(ClipboardChanges) << "menus shown=" + number(MenusShown);
        s << "window shown=" + number(form.isVisible())
          << "page=" + number(form.PageControl1->currentIndex());
        QStringList files, bin;
        for (const auto& r : form.FileList) {
            files << r->Name;
        }
        for (const auto& r : form.BinList) {
            bin << r->Name;
        }
        s << "files=" + files.join(',') << "bin=" + bin.join(',');
        QStringList selected;
        for (int row : form.SelectedIndices()) {
            selected << number(row);
        }
        s << "selected=" + selected.join(',');
        const TDisplay& d = *form.Display;
        const TImageView& v = *d.ImagePreview;
        // The bitmap's Generation changes on edits in place, which leave the file name and the
        // empty flag as they were.
        s << "picture=" + v.FileName() << "empty=" + number(v.IsEmpty())
          << "picture changes=" + number(v.Bitmap()->Generation()) << "undo=" + number(v.CanUndo())
          << "area=" + number(v.HasSelection()) << "images=" + number(d.ShowImages)
          << "thumbnails=" + number(d.ShowThumbs) << "select mode=" + number(d.SelectMode())
          << "zoom=" + number(d.ZoomBar->isEnabled()) << "sort=" + number(form.IBSortMode)
          << "favourites=" + form.FavoriteDirs << "tree=" + form.ShellTree->Path()
          << "passwords=" + number(KnownPasswords.Count());
        // Column visibility as one character per header section, for example "++-+" when the third
        // of four columns is hidden.
        if (auto* binView = form.ImageBinPage->findChild<QTreeView*>("IBListView")) {
            QString columns;
            for (int i = 0; i < binView->header()->count(); ++i) {
                columns += binView->header()->isSectionHidden(i) ? '-' : '+';
            }
            s << "bin columns=" + columns;
        }
        QStringList windows;
        // Other visible top-level windows, as class/objectName, sorted so that the order of
        // enumeration cannot make two snapshots differ.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w != &form) {
                windows << w->metaObject()->className() + QString('/') + w->objectName();
            }
        }
        windows.sort();
        s << "windows=" + windows.join(',');
        return s;
    }
};

// A window over a folder of three pictures on the chosen page, the middle entry selected and
// shown; the bin holds the three, in the order c, b, a and unsorted.
std::unique_ptr<TMainForm> ItemWindow(const TTempHome& home, bool binPage) {
    // The form is started through StartMainWindow, lists the home folder, and then gets the three
    // pictures handed over in the order c, b, a.
    auto form = StartMainWindow();
    EXPECT_TRUE(form->ShellTree->SetPath(home.Home()));
    form->RefreshFileList(false);
    // After the hand-over the bin page is current, which is why only the File Manager case
    // switches pages below.
    HandOverFiles(*form, {home.Path("c.png"), home.Path("b.png"), home.Path("a.png")});
    if (!binPage) {
        form->PageControl1->setCurrentWidget(form->FileMgrPage);
    }
    // Row 1 of the current list becomes the current index, giving the selection {1} that the
    // caller asserts.
    form->CurrentListView->setCurrentIndex(form->CurrentListView->model()->index(1, 0));
    // Checks made after the window read its settings: no network, no real waits.
    Settings.VersionHost = QStringLiteral("127.0.0.1:1");
    return form;
}

// Whether the user can open the menu or popup `top` on the page on show: the folder tree's popup
// needs the tree, a drop-down menu its enabled button.
bool CanOpen(TMainForm& form, const QString& top) {
    // The tree popup is reachable only while the tree is visible; a menu named as some row's
    // DropDown only while that row's button is enabled; every other menu counts as openable.
    if (top == "TreePopup") {
        return form.ShellTree->isVisible();
    }
    // The first row whose DropDown names the menu decides.
    for (const TActionRow& row : MainActionTable()) {
        if (row.DropDown != nullptr && top == QLatin1String(row.DropDown)) {
            return form.action(QString::fromLatin1(row.Name))->isEnabled();
        }
    }
    return true;
}

// What an item needs before it has something to act on: an undo step, a selected area, a
// picture on the clipboard, a sorted bin.
void PrepareFor(TMainForm& form, const QString& item) {
    // Each case gives its item something to act on: an undo step from a negative conversion, a 4
    // by 4 area, a picture on the clipboard, or a bin sorted by name, so that switching to another
    // order changes IBSortMode; a bin left unsorted would make IBUnsorted a no-op.
    if (item == "Undolastchange1" || item == "IUndo") {
        TMainForm::ClickItem(form.action("Converttonegative1"));
    } else if (item == "Crop1" || item == "ICrop") {
        // The area from (1,1) to (4,4) lies inside every picture these tests write, the smallest
        // being 24 by 16.
        form.Display->ImagePreview->SetSelection(QRect(1, 1, 4, 4));
    } else if (item == "Pastefromclipboard1" || item == "IPaste") {
        // A 5 by 5 yellow image goes on the clipboard, which is process-wide, so the caller clears
        // it before each item.
        QImage clip(5, 5, QImage::Format_RGB32);
        clip.fill(Qt::yellow);
        QGuiApplication::clipboard()->setImage(clip);
    } else if (item == "IBUnsorted" || item == "IBDescending" || item == "IBShuffle" ||
               item == "IBGroupSorted") {
        // ClickItem runs the sort item only if it is enabled, the same as a user click would.
        TMainForm::ClickItem(form.action("IBSortName"));
    }
}

} // namespace

// Every table row has its object: menus are found by name and shown unless they are popups, and
// each item carries its name, caption and help context and is visible.
TEST(MainForm, EveryItemIsShownWithItsCommand) {
    TFormEnv env;
    TMainForm form;
    // An item shows only once a command has attached to it (or to the item it clicks), so a
    // window where every item shows has a command behind each of them.
    for (const TActionRow& row : MainActionTable()) {
        // Rows whose name starts with '-' have no action or menu to check.
        if (row.Name[0] == '-') {
            continue;
        }
        // Menu rows are looked up with menu() rather than action(); those without a Parent are
        // popups and are left out of the visibility check.
        if ((row.Flags & kActionMenu) != 0) {
            ASSERT_NE(form.menu(row.Name), nullptr) << row.Name;
            // Popup menus have no place in the menu bar; the others show.
            if (row.Parent != nullptr) {
                EXPECT_TRUE(form.menu(row.Name)->menuAction()->isVisible()) << row.Name;
            }
            continue;
        }
        QAction* a = form.action(row.Name);
        ASSERT_NE(a, nullptr) << row.Name;
        EXPECT_EQ(a->objectName(), row.Name);
        EXPECT_EQ(a->text(), row.Caption);
        // The help context lives on each action as the dynamic property "HelpContext".
        EXPECT_EQ(a->property("HelpContext").toInt(), row.HelpContext);
        EXPECT_TRUE(a->isVisible()) << row.Name;
    }
}

// With no icon theme to draw from, each button item's icon must be its own 32 by 32 resource
// picture; each picture must have a 64 by 64 version too, and no two buttons may look alike.
TEST(MainForm, WithoutAnIconThemeEveryToolButtonShowsItsOwnPicture) {
    TFormEnv env;
    TTestDir noThemes;
    const QStringList paths = QIcon::themeSearchPaths();
    const QStringList fallbackPaths = QIcon::fallbackSearchPaths();
    const QString theme = QIcon::themeName();
    const QString fallbackTheme = QIcon::fallbackThemeName();
    // Search paths point at an empty folder and the theme names at one that does not exist, so no
    // theme lookup can supply a picture.
    QIcon::setThemeSearchPaths({noThemes.Path()});
    QIcon::setFallbackSearchPaths({});
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    QIcon::setFallbackThemeName(QStringLiteral("no-such-theme"));
    std::vector<QImage> shown;
    {
        TMainForm form;
        for (const TActionRow& row : MainActionTable()) {
            if ((row.Flags & kActionButton) == 0) {
                continue;
            }
            SCOPED_TRACE(row.Name);
            QAction* a = form.action(row.Name);
            ASSERT_NE(a, nullptr);
            // Compared premultiplied, as a pixmap holds its pixels.
            const QImage own =
                QImage(QStringLiteral(":/toolbar/%1.png").arg(QLatin1String(row.Name)))
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // Each toolbar resource is 32 by 32, and its @2x version, checked below, is 64 by 64.
            ASSERT_EQ(own.size(), QSize(32, 32));
            const QImage image = a->icon()
                                     .pixmap(QSize(32, 32))
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            EXPECT_EQ(image, own);
            // Something is drawn: some pixels are opaque, some are not.
            int opaque = 0;
            // Counts the fully opaque pixels out of 32 * 32 = 1024.
            for (int y = 0; y < 32; ++y) {
                for (int x = 0; x < 32; ++x) {
                    opaque += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
                }
            }
            // More than 100 and fewer than 1024 opaque pixels: the picture is neither blank nor a
            // filled square.
            EXPECT_GT(opaque, 100);
            EXPECT_LT(opaque, 32 * 32);
            // A picture for twice the density too.
            EXPECT_EQ(
                QImage(QStringLiteral(":/toolbar/%1@2x.png").arg(QLatin1String(row.Name))).size(),
                QSize(64, 64));
            shown.push_back(image);
        }
    }
    // The icon settings are restored once the form is gone, so later tests see the original theme.
    QIcon::setThemeSearchPaths(paths);
    QIcon::setFallbackSearchPaths(fallbackPaths);
    QIcon::setThemeName(theme);
    QIcon::setFallbackThemeName(fallbackTheme);
    // Eleven rows carry kActionButton; comparing every pair means no two of them share a picture.
    ASSERT_EQ(shown.size(), 11u);
    for (size_t i = 0; i < shown.size(); ++i) {
        for (size_t j = i + 1; j < shown.size(); ++j) {
            EXPECT_NE(shown[i], shown[j]) << i << " and " << j << " look alike";
        }
    }
}

// Each item that a user can reach and that is enabled must change something visible on a fresh
// window, first on the File Manager page and then on the Image Bin page; dialogs are answered with
// Cancel, drop-downs are opened by their buttons, and a watchdog closes any dialog that does not
// go through the Ui seam.
TEST(MainForm, EveryEnabledItemChangesSomethingOnBothPages) {
    TFormEnv env;
    TTestDir sane; // no scanner backends: the scan command answers at once
    qputenv("SANE_CONFIG_DIR", sane.Path().toLocal8Bit());
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        // The widths 24, 25 and 26 and the hues 0, 90 and 180 for a, b and c keep the three
        // pictures apart in both size and colour.
        QImage picture(24 + name[0] - 'a', 16, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv((name[0] - 'a') * 90, 200, 200));
        ASSERT_TRUE(picture.save(env.Home.Path(name), "PNG"));
    }
    TScriptedUi ui;
    TRecordingShellOpen opened;
    TScopedHookClock clock; // a slideshow plays through without waiting
    TItemWatch watch{ui, opened};
    // The clipboard handler is tied to this context object, so it is disconnected when the object
    // goes and cannot reach the watch afterwards.
    QObject listening;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &listening,
                     [&watch] { ++watch.ClipboardChanges; });
    // A dialog that does not go through the Ui seam would wait for a user: it is closed and
    // reported.
    QStringList unexpected;
    // Every 500 ms the watchdog closes whatever modal widget is active and records its class; the
    // list must stay empty.
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&unexpected] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            unexpected << modal->metaObject()->className();
            modal->close();
        }
    });
    watchdog.start(500);
    QStringList chosen;
    // A fresh window per item and page keeps one item's effects from hiding or causing another's
    // change.
    for (const bool binPage : {false, true}) {
        for (const TActionRow& row : MainActionTable()) {
            if (row.Name[0] == '-' || (row.Flags & kActionMenu) != 0) {
                continue;
            }
            const QString name = QString::fromLatin1(row.Name);
            SCOPED_TRACE(name.toStdString() +
                         (binPage ? " on the Image Bin page" : " on the File Manager page"));
            // The clipboard and KnownPasswords are process-wide and part of the snapshot, so both
            // start empty for each item.
            QGuiApplication::clipboard()->clear();
            KnownPasswords.Clear();
            std::unique_ptr<TMainForm> window = ItemWindow(env.Home, binPage);
            ASSERT_EQ(window->IsFileManagerActive(), !binPage);
            ASSERT_EQ(window->SelectedIndices(), std::vector<int>{1});
            PrepareFor(*window, name);
            // Cancels and Noes for whatever the item asks.
            ui.Answers.assign(50, TModalResult::mrCancel);
            // 50 answers of each kind are more than any item asks for; an answer used up shows as
            // a changed count in the snapshot.
            ui.Inputs.assign(50, std::nullopt);
            ui.OpenFiles.assign(50, std::nullopt);
            ui.SaveFiles.assign(50, std::nullopt);
            ui.Folders.assign(50, std::nullopt);
            ui.Colors.assign(50, std::nullopt);
            ui.Forms.clear();
            for (int i = 0; i < 50; ++i) {
                ui.Forms.push_back([](QDialog& form) { form.reject(); });
            }
            // The user opens the item's menu first, which sets its items.
            const QString top = TopMenuOf(row);
            // The image popup is opened by a right click on the preview's viewport; for other
            // menus, emitting aboutToShow runs the handlers that set their items' enabled state.
            if (top == "ImagePopup") {
                RightClickShowings(window->Display->ImagePreview->viewport(), window->menu(top));
            } else if (QMenu* menu = window->menu(top)) {
                emit menu->aboutToShow();
            }
            QAction* item = window->action(name);
            ASSERT_NE(item, nullptr);
            // An item that is disabled, hidden, or in a menu the user cannot open is skipped,
            // since no user could choose it.
            if (!item->isEnabled() || !item->isVisible() || !CanOpen(*window, top)) {
                continue;
            }
            const QStringList before = watch.State(*window);
            if (row.DropDown != nullptr && row.Target == nullptr) {
                // A button that only drops its menu down: the menu opens.
                QMenu* dropDown = window->menu(QString::fromLatin1(row.DropDown));
                // The handler counts the showing and closes the menu on the next turn of the loop,
                // so the button's popup returns; the window is the context, so the connection ends
                // with that window.
                QObject::connect(dropDown, &QMenu::aboutToShow, window.get(), [&watch, dropDown] {
                    ++watch.MenusShown;
                    QTimer::singleShot(0, dropDown, [dropDown] { dropDown->close(); });
                });
                auto* button = window->ToolBar1->findChild<QToolButton*>(name);
                ASSERT_NE(button, nullptr);
                QTest::mouseClick(button, Qt::LeftButton);
            } else {
                // ClickItem runs the item the way a user click would, and only if it is enabled.
                TMainForm::ClickItem(item);
            }
            QCoreApplication::processEvents();
            const QStringList after = watch.State(*window);
            // Any difference anywhere in the snapshot passes; an item that changes nothing at all
            // fails.
            EXPECT_NE(before, after) << "nothing changed";
            // Records the item and page of each item that was run, for the check at the end.
            chosen << name + (binPage ? "/bin" : "/files");
            // Help and other windows the item opened go with the window.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                // Parentless windows are closed here; windows owned by the form go when the form
                // is destroyed.
                if (w->isVisible() && w != window.get() && w->parentWidget() == nullptr) {
                    w->close();
                }
            }
        }
    }
    EXPECT_EQ(unexpected, QStringList());
    // Items of every kind were chosen on both pages.
    for (const char* item : {"Cleardisplay1/files", "Cleardisplay1/bin", "DirCreate/files",
                             "IBMoveUp/bin", "IClear/files", "FClear/bin", "Exit1/bin"}) {
        // A sample of items of the main menu, the folder commands, the bin, the image popup, the
        // file popup and the File menu, each required to have been run on the page named.
        EXPECT_TRUE(chosen.contains(item)) << item;
    }
}

// PrintBtn and FPrint forward to Print1: while it is disabled none of the three runs it; once it
// is enabled each runs it once, giving 3.
TEST(MainForm, ForwardersRunTheirTargetOnlyWhileItIsEnabled) {
    TFormEnv env;
    TScriptedUi ui; // the print command itself runs too, and finds nothing selected
    TMainForm form;
    int prints = 0;
    // AttachHandler returns the action it attached to, so the test can enable and disable it
    // directly.
    QAction* print = form.AttachHandler("Print1", [&] { ++prints; });
    print->setEnabled(false);
    form.action("PrintBtn")->trigger();
    form.action("FPrint")->trigger();
    // ClickItem returns false for a disabled item and true once the item has run.
    EXPECT_FALSE(TMainForm::ClickItem(print));
    EXPECT_EQ(prints, 0);
    print->setEnabled(true);
    form.action("PrintBtn")->trigger();
    form.action("FPrint")->trigger();
    EXPECT_TRUE(TMainForm::ClickItem(print));
    EXPECT_EQ(prints, 3);
}

// Opening the file popup sets its items from the page: add and refresh only on the File Manager
// page, clear-selected only on the bin page, clear-all and delete on both.
TEST(MainForm, FilePopupFollowsThePage) {
    TFormEnv env;
    TMainForm form;
    for (const char* target :
         {"Addtobin1", "DirAddAll", "IBClearSelected", "IBClearAll", "Delete1", "DirRefresh"}) {
        // Empty handlers are attached so that the popup's items have targets; the enabled state is
        // then decided by the page alone.
        form.AttachHandler(target, [] {});
    }
    struct Case {
        QWidget* Page;
        bool Manager;
    };
    for (const Case& c : {Case{form.ImageBinPage, false}, Case{form.FileMgrPage, true}}) {
        form.PageControl1->setCurrentWidget(c.Page);
        emit form.FilePopup->aboutToShow();
        EXPECT_EQ(form.action("FAdd")->isEnabled(), c.Manager);
        EXPECT_EQ(form.action("FAddAll")->isEnabled(), c.Manager);
        EXPECT_EQ(form.action("FRefresh")->isEnabled(), c.Manager);
        EXPECT_EQ(form.action("FClear")->isEnabled(), !c.Manager);
        EXPECT_TRUE(form.action("FClearAll")->isEnabled());
        EXPECT_TRUE(form.action("FDelete")->isEnabled());
    }
}

TEST(MainForm, EscStopsTheSlideshowOrTheSound) {
    TFormEnv env;
    TMainForm form;
    int stops = 0;
    int sounds = 0;
    form.AttachHandler("SSStop", [&] { ++stops; });
    // SSStop is enabled by hand; a disabled item would not run even while a slideshow plays.
    form.action("SSStop")->setEnabled(true);
    form.StopSound = [&] { ++sounds; };
    // Esc with no slideshow stops the sound only; while SlideshowPlaying is set, Esc runs SSStop
    // and leaves the sound alone, and any other key does neither.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(&form, &esc);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(stops, 0);
    form.SlideshowPlaying = true;
    QApplication::sendEvent(&form, &esc);
    QApplication::sendEvent(&form, &other);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(sounds, 1);
}

// ---- The folder list ----

TEST(MainForm, FolderListTable) {
    // Listing rules: only pictures unless the filter widens it, hidden names only on request, only
    // regular files or links to them, names sorted by the locale without regard to case, and the
    // File Manager tab counting the entries.
    TFormEnv env;
    // A fixed locale makes the collation check reproducible; the default is set back to C at the
    // end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString plain = env.Home.Path("plain");
    const QString odd = env.Home.Path("odd");
    env.Home.Mkdir("plain");
    // A folder with a picture's name must not be listed.
    env.Home.Mkdir("odd/dir.jpg");
    auto write = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write("data");
    };
    for (const char* name : {"a.JPG", "b.txt", "C.png", ".h.jpg"}) {
        write(plain + "/" + name);
    }
    // Two names made from UTF-8 bytes; both are expected in the listing.
    const QString umlaut = QString::fromUtf8("\xC3\x84.jpg");
    const QString replacement = QString::fromUtf8("a\xEF\xBF\xBD.jpg");
    for (const QString& name : {QString("x|y.jpg"), QString("n\nl.jpg"), QString("c:d.jpg"), umlaut,
                                replacement, QString("b.jpg")}) {
        write(odd + "/" + name);
    }
    const QByteArray raw = QFile::encodeName(odd);
    // A FIFO named f.jpg is not a regular file and is not in the expected list.
    ASSERT_EQ(::mkfifo((raw + "/f.jpg").constData(), 0600), 0);
    // A dangling link and a link to a folder are not listed; a link to the regular b.jpg is.
    ASSERT_EQ(::symlink("/nonexistent", (raw + "/l.jpg").constData()), 0);
    ASSERT_EQ(::symlink((raw + "/dir.jpg").constData(), (raw + "/ld.jpg").constData()), 0);
    ASSERT_EQ(::symlink((raw + "/b.jpg").constData(), (raw + "/link.jpg").constData()), 0);
    // Decodes to the same text as the file with U+FFFD: never listed, so no command can take
    // one for the other.
    const int fd = ::open((raw + "/a\xff.jpg").constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);

    struct Case {
        QString Folder;
        int Filter;
        bool Hidden;
        QStringList Expected; // in this order where the order is plain; else any order
        bool Ordered;
    };
    // With filter 0, only a.JPG and C.png are listed, so the extension is matched regardless of
    // case and b.txt is left out; filter 2 adds b.txt, and the hidden switch puts .h.jpg first.
    // The expected orders a, b, C show a sort that ignores case.
    const Case cases[] = {
        {plain, 0, false, {"a.JPG", "C.png"}, true},
        {plain, 2, false, {"a.JPG", "b.txt", "C.png"}, true},
        {plain, 0, true, {".h.jpg", "a.JPG", "C.png"}, true},
        {odd,
         0,
         false,
         {"b.jpg", "c:d.jpg", "link.jpg", "n\nl.jpg", "x|y.jpg", umlaut, replacement},
         false},
    };
    TMainForm form;
    form.WMStartUp();
    for (const Case& c : cases) {
        ASSERT_TRUE(form.ShellTree->SetPath(c.Folder));
        Settings.ImageFilter = c.Filter;
        Settings.ShowHidden = c.Hidden;
        form.RefreshFileList(false);
        QStringList names = ListedNames(form);
        // The tab caption carries the number of names listed, for example "File Manager: 2" in the
        // first case.
        EXPECT_EQ(form.PageControl1->tabText(0),
                  QString("File Manager: %1").arg(c.Expected.size()));
        if (!c.Ordered) {
            // Sorted by the locale ignoring case: each neighbour pair is in order for an
            // independent collator.
            QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
            collator.setCaseSensitivity(Qt::CaseInsensitive);
            // Each neighbouring pair must be in collator order; the sorted lists are then compared
            // to check that the same names are present.
            for (int i = 1; i < names.size(); ++i) {
                EXPECT_LE(collator.compare(names[i - 1], names[i]), 0)
                    << names.join("|").toStdString();
            }
            names.sort();
            QStringList expected = c.Expected;
            expected.sort();
            EXPECT_EQ(names, expected);
        } else {
            EXPECT_EQ(names, c.Expected) << c.Filter << c.Hidden;
        }
    }
    // A link is listed with the size of the file it points to.
    for (const auto& r : form.FileList) {
        // The odd folder is the last one listed; each file in it holds the 4 bytes "data", and
        // link.jpg reports the 4 bytes of b.jpg; details and checksums are still pending right
        // after listing.
        EXPECT_EQ(r->Folder, odd + "/");
        EXPECT_TRUE(r->DetailsPending && r->CRCPending);
        EXPECT_EQ(r->Size, 4) << r->Name.toStdString();
    }
    // A virtual node lists nothing.
    form.ShellTree->setCurrentItem(form.ShellTree->RootNode());
    // Listing the tree's root node leaves FileList empty.
    form.RefreshFileList(false);
    EXPECT_TRUE(form.FileList.empty());
    QLocale::setDefault(QLocale::c());
}

TEST(MainForm, RefreshKeepsTheSelectionExactly) {
    TFormEnv env;
    // On a case-sensitive file system a.jpg and A.jpg are two files, so the selection must be
    // matched by the exact name.
    for (const char* name : {"a.jpg", "A.jpg", "b.jpg", "c.jpg"}) {
        QFile f(env.Home.Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TMainForm form;
    form.WMStartUp();
    ASSERT_TRUE(form.ShellTree->SetPath(env.Home.Home()));
    form.RefreshFileList(false);
    // Selects the model rows whose FileList names are in the given list, after clearing the old
    // selection.
    auto select = [&](const QStringList& names) {
        form.FileListView->clearSelection();
        for (int i = 0; i < static_cast<int>(form.FileList.size()); ++i) {
            if (names.contains(form.FileList[i]->Name)) {
                form.FileListView->selectionModel()->select(form.FileListModel->index(i),
                                                            QItemSelectionModel::Select);
            }
        }
    };
    auto selected = [&] {
        QStringList names;
        for (const TFileRecord* r : form.SelectedRecords()) {
            names << r->Name;
        }
        return names;
    };
    select({"a.jpg"});
    // RefreshFileList(true) carries the selection over by name; a refresh with false, further
    // down, drops it.
    form.RefreshFileList(true);
    EXPECT_EQ(selected(), QStringList({"a.jpg"})) << "A.jpg is another file";
    select({"a.jpg", "b.jpg", "c.jpg"});
    // Renaming b.jpg takes its entry out, so only a.jpg and c.jpg stay selected.
    ASSERT_EQ(std::rename(QFile::encodeName(env.Home.Path("b.jpg")).constData(),
                          QFile::encodeName(env.Home.Path("z.jpg")).constData()),
              0);
    form.RefreshFileList(true);
    EXPECT_EQ(selected(), QStringList({"a.jpg", "c.jpg"}));
    // The preview's index is reset by the refresh, as the entries may have moved.
    EXPECT_EQ(form.ShownIndex, -1);
    form.RefreshFileList(false);
    EXPECT_TRUE(selected().isEmpty());

    // A refresh asked for while one runs does nothing.
    int inner = 0;
    // The hook calls for a refresh from inside one; the inner call must return at once, so the
    // hook runs once rather than recursing.
    form.LoadThumbnails = [&] {
        ++inner;
        form.RefreshFileList(false);
    };
    form.RefreshFileList(false);
    EXPECT_EQ(inner, 1);
}

TEST(MainForm, DeleteTakesTheEntriesOutAndSelectsTheNextOne) {
    TFormEnv env;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        QFile f(env.Home.Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("picture");
    }
    TScopedClock clock;
    TScriptedUi ui;
    TMainForm form;
    form.WMStartUp();
    ASSERT_TRUE(form.ShellTree->SetPath(env.Home.Home()));
    form.RefreshFileList(false);
    // Rows 1 and 2, b.jpg and c.jpg, are selected; after deletion a.jpg and d.jpg remain, and
    // d.jpg, the entry that followed the removed ones, becomes the selection.
    for (int row : {1, 2}) {
        form.FileListView->selectionModel()->select(form.FileListModel->index(row),
                                                    QItemSelectionModel::Select);
    }
    QString question;
    // The delete dialog's header is read, the normal method chosen and OK clicked.
    ui.Forms.push_back([&](QDialog& d) {
        auto& f = static_cast<TDeleteForm&>(d);
        question = f.Header->text();
        f.DeleteMethod->SetItemIndex(kDeleteNormal);
        f.OKBtn->click();
    });
    form.action("FDelete")->trigger();
    EXPECT_EQ(question, QStringLiteral("Delete 2 selected files?"));
    // No message box was shown for the deletion.
    EXPECT_EQ(ui.Texts(), QStringList{});
    EXPECT_EQ(ListedNames(form), (QStringList{"a.jpg", "d.jpg"}));
    EXPECT_FALSE(QFile::exists(env.Home.Path("b.jpg")));
    std::vector<std::string> selected;
    for (const TFileRecord* r : form.SelectedRecords()) {
        selected.push_back(r->Name.toStdString());
    }
    EXPECT_EQ(selected, std::vector<std::string>{"d.jpg"});
}

TEST(MainForm, StartUpListsTheLastFolderOrTheCommandLine) {
    TFormEnv env;
    env.Home.Mkdir("last");
    QFile(env.Home.Path("last/p.jpg")).open(QIODevice::WriteOnly);
    TScriptedUi ui;
    // SetUi installs the scripted Ui for code that looks it up globally; it is cleared at the end.
    SetUi(&ui);
    {
        TSettingsStore s;
        // Flushed before each form is built, so the constructor reads this LastDir.
        s.WriteString("LastDir", env.Home.Path("last"));
        s.Flush();
        TMainForm form;
        form.show();
        form.WMStartUp();
        EXPECT_EQ(form.ShellTree->Path(), env.Home.Path("last"));
        EXPECT_EQ(ListedNames(form), QStringList({"p.jpg"}));
        EXPECT_EQ(form.PageControl1->tabText(0), "File Manager: 1");
        EXPECT_EQ(form.PageControl1->tabText(1), "Image Bin: 0");
    }
    {
        TSettingsStore s;
        // A folder that no longer exists leaves the list empty and produces no message.
        s.WriteString("LastDir", env.Home.Path("removed"));
        s.Flush();
        TMainForm form;
        form.show();
        form.WMStartUp();
        EXPECT_TRUE(form.FileList.empty());
    }
    {
        TSettingsStore s;
        s.WriteString("LastDir", env.Home.Path("last"));
        s.Flush();
        TMainForm form;
        // Names on the command line take over: the tree leaves the last folder and the two names
        // go to the bin in the given order, b.jpg first, with the date "?" since neither file
        // exists.
        form.CommandLine = {QFile::encodeName(env.Home.Path("b.jpg")),
                            QFile::encodeName(env.Home.Path("a.jpg"))};
        form.show();
        form.WMStartUp();
        EXPECT_NE(form.ShellTree->Path(), env.Home.Path("last"));
        ASSERT_EQ(form.BinList.size(), 2u);
        EXPECT_EQ(form.BinList[0]->Name, "b.jpg"); // unsorted until the bin sorts
        EXPECT_EQ(form.BinList[0]->Date, "?");
        EXPECT_FALSE(form.IsFileManagerActive());
        EXPECT_EQ(form.PageControl1->tabText(1), "Image Bin: 2");
        // The first entry is selected and shown: its file is missing.
        EXPECT_EQ(form.SelectedIndices(), std::vector<int>{0});
    }
    // The only message in the whole test is for b.jpg, the bin entry shown first.
    EXPECT_EQ(ui.Texts(), QStringList{env.Home.Path("b.jpg") +
                                      " not found. You may need to refresh the file list."});
    SetUi(nullptr);
}

TEST(MainForm, NamesThatCannotStandForOneFileAreLeftOutAndCounted) {
    TFormEnv env;
    TScriptedUi ui;
    SetUi(&ui);
    TTestDir dir;
    const QByteArray folder = QFile::encodeName(dir.Path());
    // The files the bad names would have been taken for.
    dir.Write("\xef\xbf\xbd.jpg", "replacement character");
    dir.Write("x", "cut at the NUL");
    const QByteArray good = QFile::encodeName(dir.Write("good.jpg", "g"));
    // Five names: one that does not decode cleanly, one of 7 bytes holding a NUL, one with a
    // 260-byte last part, good.jpg, and one with a 255-byte last part; the first three are
    // rejected.
    const std::vector<QByteArray> names = {
        folder + "/\xff.jpg",
        folder + QByteArray("/x\0y.jpg", 7),
        folder + "/" + QByteArray(256, 'n') + ".jpg",
        good,
        folder + "/" + QByteArray(251, 'k') + ".jpg", // 255 bytes: a name that can exist
    };
    // The same names go in at start through CommandLine, and after start through QueueHandOver and
    // ApplyHandOvers; both routes must filter them alike and report the count once.
    for (const bool handedOver : {false, true}) {
        SCOPED_TRACE(handedOver);
        ui.Boxes.clear();
        TMainForm form;
        if (handedOver) {
            form.WMStartUp();
            form.QueueHandOver(names);
            form.ApplyHandOvers();
        } else {
            form.CommandLine = names;
            form.WMStartUp();
        }
        QStringList paths;
        for (const auto& r : form.BinList) {
            paths << r->Path();
        }
        // The two names kept keep their order: good.jpg, then the 255-byte name.
        EXPECT_EQ(paths,
                  QStringList({QFile::decodeName(good), dir.Path(QString(251, 'k') + ".jpg")}));
        EXPECT_EQ(ui.Texts(), QStringList{"3 of the names given were left out: they do not name a "
                                          "file on this system."});
    }
    SetUi(nullptr);
}

TEST(MainForm, HandOverWaitsWhileTheWindowIsBusy) {
    TFormEnv env;
    TScriptedUi ui; // the first name is shown, and its file is missing
    TMainForm form;
    form.WMStartUp();
    form.setEnabled(false); // as during a batch
    // While the form is disabled ApplyHandOvers leaves the queue waiting; once the form is enabled
    // again, both names go into the bin.
    form.QueueHandOver({"/p/x.jpg", "/p/y.jpg"});
    form.ApplyHandOvers();
    EXPECT_TRUE(form.BinList.empty());
    form.setEnabled(true);
    form.ApplyHandOvers();
    ASSERT_EQ(form.BinList.size(), 2u);
    EXPECT_EQ(form.BinList[1]->Path(), "/p/y.jpg");
    // Names that only restore the window leave the bin as it is.
    form.QueueHandOver({});
    // An empty hand-over adds nothing.
    form.ApplyHandOvers();
    EXPECT_EQ(form.BinList.size(), 2u);
    // A list file goes to the bin's loader, and the other names are ignored.
    QString loaded;
    form.LoadImageBinFile = [&](const QString& f) { loaded = f; };
    // The list file goes to LoadImageBinFile, and z.jpg, handed over with it, is not added to the
    // bin.
    form.QueueHandOver({"/p/L.IBIN", "/p/z.jpg"});
    form.ApplyHandOvers();
    EXPECT_EQ(loaded, "/p/L.IBIN");
    EXPECT_EQ(form.BinList.size(), 2u);
}

TEST(MainForm, MovingEntriesOneThreeFiveLeavesTheOthersWithTheirThumbnails) {
    TFormEnv env;
    env.Home.Mkdir("dest");
    for (int i = 0; i < 6; ++i) {
        QFile f(env.Home.Path(QString("p%1.jpg").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("picture");
    }
    TScopedClock clock;
    TScriptedUi ui;
    TMainForm form;
    form.WMStartUp();
    ASSERT_TRUE(form.ShellTree->SetPath(env.Home.Home()));
    form.RefreshFileList(false);
    // Rows 1, 3 and 5 are p1, p3 and p5; those move, and p0, p2 and p4 stay listed.
    for (int row : {1, 3, 5}) {
        form.FileListView->selectionModel()->select(form.FileListModel->index(row),
                                                    QItemSelectionModel::Select);
    }
    QString caption;
    // The move dialog's fields are found by their object names, DestFolder and OkBtn.
    ui.Forms.push_back([&](QDialog& d) {
        caption = d.windowTitle();
        d.findChild<QLineEdit*>("DestFolder")->setText(env.Home.Path("dest"));
        d.findChild<QPushButton*>("OkBtn")->click();
    });
    form.action("FMove")->trigger();
    EXPECT_EQ(caption, QStringLiteral("Move 3 selected files"));
    EXPECT_EQ(ui.Texts(), QStringList{});
    EXPECT_EQ(ListedNames(form), (QStringList{"p0.jpg", "p2.jpg", "p4.jpg"}));
    // The thumbnail strip drops the moved entries too, leaving 3 rows.
    EXPECT_EQ(form.Display->ThumbView->model()->rowCount(), 3);
    EXPECT_EQ(QDir(env.Home.Path("dest")).entryList(QDir::Files),
              (QStringList{"p1.jpg", "p3.jpg", "p5.jpg"}));
}

TEST(MainForm, FolderItemsWorkOnlyOnTheFileManagerPage) {
    TFormEnv env;
    TScopedClock clock;
    TScriptedUi ui;
    TMainForm form;
    form.WMStartUp();
    ASSERT_TRUE(form.ShellTree->SetPath(env.Home.Home()));
    form.PageControl1->setCurrentWidget(form.ImageBinPage);
    // On the bin page none of these folder items does anything: no message, no favourite, and
    // DirRefresh and FavDirBtn read as disabled.
    for (const char* name : {"FavAdd2", "FavAdd3", "DirRefresh", "DirRefresh2", "DirCreate2",
                             "FavEdit2", "FRefresh"}) {
        form.action(name)->trigger();
    }
    EXPECT_EQ(ui.Texts(), QStringList{});
    EXPECT_TRUE(form.FavoriteDirs.isEmpty());
    EXPECT_FALSE(form.action("DirRefresh")->isEnabled()) << "F5 does nothing here";
    EXPECT_FALSE(form.action("FavDirBtn")->isEnabled());

    form.PageControl1->setCurrentWidget(form.FileMgrPage);
    form.action("FavAdd2")->trigger();
    // On the File Manager page the folder is added with a message that separates the text and the
    // path with two carriage returns.
    EXPECT_EQ(ui.Texts(), QStringList{"New folder added to favorites list:\r\r" + env.Home.Home()});
    EXPECT_EQ(form.FavoriteDirs, env.Home.Home() + "\r\n");
    const QList<QAction*> items = form.menu("FavMenu")->actions();
    // FavMenu then holds 4 actions, the new folder being the fourth.
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[3]->text(), env.Home.Home());
}

TEST(MainForm, AFolderChangeClearsThePreviewBeforeListing) {
    TFormEnv env;
    env.Home.Mkdir("other");
    QFile f(env.Home.Path("a.png"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    TScopedClock clock;
    TScriptedUi ui;
    TMainForm form;
    form.WMStartUp();
    ASSERT_TRUE(form.ShellTree->SetPath(env.Home.Home()));
    form.ShownIndex = 0; // as after showing the first entry
    // Changing folders resets ShownIndex, updates DirPanel and lists the new, empty folder.
    ASSERT_TRUE(form.ShellTree->SetPath(env.Home.Path("other")));
    EXPECT_EQ(form.ShownIndex, -1);
    EXPECT_EQ(form.DirPanel->text(), env.Home.Path("other"));
    EXPECT_EQ(ListedNames(form), QStringList{});
}

TEST(MainForm, ItemsFollowThePageAtStartAndOnEverySwitch) {
    TFormEnv env;
    TScriptedUi ui;
    TTestDir dir;
    TMainForm form;
    const QStringList managerOnly = {"FavDirBtn",  "AddSelected", "AddAll",        "AddAllSubs",
                                     "Addtobin1",  "DirCreate",   "DirRemove",     "DirRename",
                                     "DirRefresh", "DirAddAll",   "DirAddAllSubs", "FavAdd1",
                                     "FavEdit1"};
    const QStringList binOnly = {"ClearSelected",   "IBLoad",    "IBSave",     "IBRefresh",
                                 "IBClearSelected", "IBMoveUp",  "IBMoveDown", "IBGroupSorted",
                                 "IBImageDetails",  "IBShowCRC", "IBLocate"};
    // Items of commands not built yet are hidden, and a hidden item reads as disabled.
    for (const QString& name : managerOnly + binOnly) {
        // Showing every item first means a disabled state comes from the page and not from being
        // hidden.
        form.ShowItem(name);
    }
    // On each page, the File Manager items are enabled exactly when that page is current and the
    // bin items exactly when it is not, while both clear-all items stay enabled.
    auto check = [&](bool manager, const char* when) {
        SCOPED_TRACE(when);
        for (const QString& name : managerOnly) {
            EXPECT_EQ(form.action(name)->isEnabled(), manager) << name.toStdString();
        }
        for (const QString& name : binOnly) {
            EXPECT_EQ(form.action(name)->isEnabled(), !manager) << name.toStdString();
        }
        EXPECT_EQ(form.menu("IBSort")->menuAction()->isEnabled(), !manager);
        EXPECT_TRUE(form.action("IBClearAll")->isEnabled());
        EXPECT_TRUE(form.action("ClearAll")->isEnabled());
    };
    check(true, "at start");

    // A bin entry, selected on the bin page; back on the File Manager page, neither the Bin
    // menu's nor the Bin button's "Clear selected" can take it out unseen.
    form.BinList.push_back(NewFileRecord(dir.Write("a.png", "x")));
    // The record is pushed into BinList by hand, so the view learns of it through RelayoutBinList
    // when that hook is set.
    form.PageControl1->setCurrentWidget(form.ImageBinPage);
    check(false, "on the bin page");
    if (form.RelayoutBinList) {
        form.RelayoutBinList();
    }
    // Everything in the bin is selected, and then the page switches back.
    form.CurrentListView->selectAll();
    form.PageControl1->setCurrentWidget(form.FileMgrPage);
    check(true, "back on the File Manager page");
    // On the File Manager page the bin's clear-selected items must not run, so the selected bin
    // entry survives all three attempts.
    EXPECT_FALSE(TMainForm::ClickItem(form.action("IBClearSelected")));
    form.action("ClearSelected")->trigger();
    form.action("FClear")->trigger();
    EXPECT_EQ(form.BinList.size(), 1u);
    // On the bin page the folder list's selection is not added.
    form.PageControl1->setCurrentWidget(form.ImageBinPage);
    // On the bin page Addtobin1 does not run, so the folder list's selection is not added to the
    // bin.
    EXPECT_FALSE(TMainForm::ClickItem(form.action("Addtobin1")));
    EXPECT_EQ(form.BinList.size(), 1u);
    EXPECT_TRUE(ui.Texts().isEmpty());
}

TEST(MainForm, ATabClickQueuedDuringAFolderReadWaitsForIt) {
    TFormEnv env;
    TScriptedUi ui;
    for (int i = 0; i < 12; ++i) {
        QFile f(env.Home.Path(QString("p%1.jpg").arg(i)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TMainForm form;
    form.show();
    form.WMStartUp();
    ASSERT_TRUE(form.ShellTree->SetPath(env.Home.Home()));
    form.RefreshFileList(false);
    ASSERT_EQ(form.FileList.size(), 12u);
    // The user clicks the Image Bin tab while the folder is read again: the click is queued and
    // must not switch the current list under the strip's loop.
    QMetaObject::invokeMethod(
        form.PageControl1, [&form] { form.PageControl1->setCurrentWidget(form.ImageBinPage); },
        Qt::QueuedConnection);
    // The queued tab switch waits for the event loop; RefreshFileList must not run it, so the File
    // Manager list stays current until processEvents.
    form.RefreshFileList(true);
    EXPECT_TRUE(form.IsFileManagerActive());
    EXPECT_EQ(form.CurrentList, &form.FileList);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.IsFileManagerActive());
    EXPECT_EQ(form.CurrentList, &form.BinList);
    EXPECT_TRUE(ui.Texts().isEmpty());
}

// The lossless transform run from the window: the selected file is turned in place and the
// preview shows it again, turned.
TEST(MainForm, LosslessTransformTurnsTheSelectedFileAndShowsItAgain) {
    TFormEnv env;
    const QString path = env.Home.Path("wide.jpg");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A 64 by 32 JPEG fixture, so a quarter turn gives 32 by 64.
        f.write(WriteJpegFixture(TestPicture(64, 32, 2), 3, false));
    }
    TScopedClock clock;
    TScriptedUi ui;
    TMainForm form;
    form.WMStartUp();
    ASSERT_TRUE(form.ShellTree->SetPath(env.Home.Home()));
    form.RefreshFileList(false);
    ASSERT_EQ(ListedNames(form), QStringList{"wide.jpg"});
    form.FileListView->selectionModel()->select(form.FileListModel->index(0),
                                                QItemSelectionModel::ClearAndSelect);
    // Shows entry 0 in the preview, the state the transform then refreshes.
    form.Display->ShowSelectedImage(0);
    ASSERT_EQ(form.Display->ImagePreview->Image().size(), QSize(64, 32));
    ASSERT_TRUE(form.action("Jpegtransform1")->isVisible());
    QString header;
    // The dialog shows the file name in its header; a 90 degree rotation is chosen and OK clicked.
    ui.Forms.push_back([&](QDialog& d) {
        auto& f = static_cast<TJpegForm&>(d);
        header = f.header->text();
        f.Transformation->SetItemIndex(jtRotate90);
        f.OkBtn->click();
    });
    form.action("Jpegtransform1")->trigger();
    EXPECT_EQ(header, QStringLiteral("wide.jpg"));
    EXPECT_EQ(ui.Texts(), QStringList{});
    // The preview shows the turned file, 32 by 64, and still shows entry 0.
    EXPECT_EQ(form.Display->ImagePreview->Image().size(), QSize(32, 64));
    EXPECT_EQ(form.ShownIndex, 0);
}

// Count colors and Information run from the window, on the shown picture and the selected entry.
TEST(MainForm, CountColorsAndInformationOnTheShownFile) {
    TFormEnv env;
    QImage four(8, 8, QImage::Format_RGB888);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // The hue (x/4 + 2 * (y/4)) * 90 gives four 4 by 4 squares with hues 0, 90, 180 and
            // 270, so exactly 4 unique colours.
            four.setPixel(x, y, QColor::fromHsv((x / 4 + 2 * (y / 4)) * 90, 255, 255).rgb());
        }
    }
    ASSERT_TRUE(four.save(env.Home.Path("four.png")));
    TScopedClock clock;
    TScriptedUi ui;
    TMainForm form;
    form.WMStartUp();
    ASSERT_TRUE(form.ShellTree->SetPath(env.Home.Home()));
    form.RefreshFileList(false);
    // With the display cleared, the first count reports "No image loaded".
    form.Display->ClearDisplay();
    form.action("Countcolors1")->trigger();
    form.FileListView->selectionModel()->select(form.FileListModel->index(0),
                                                QItemSelectionModel::ClearAndSelect);
    form.Display->ShowSelectedImage(0);
    // After entry 0 is shown, the count finds the 4 colours.
    form.action("Countcolors1")->trigger();
    QStringList rows;
    ui.Forms.push_back([&](QDialog& d) {
        // BasicRows gives "label|value" pairs; the folder row ends with a slash.
        rows = static_cast<TInfoForm&>(d).BasicRows();
        static_cast<TInfoForm&>(d).OkBtn->click();
    });
    form.action("Information1")->trigger();
    EXPECT_EQ(ui.Texts(), QStringList({"No image loaded", "Number of unique colors in image: 4"}));
    ASSERT_GE(rows.size(), 7);
    EXPECT_EQ(rows[0], QStringLiteral("File Name|four.png"));
    EXPECT_EQ(rows[1], "Folder|" + env.Home.Home() + "/");
    EXPECT_EQ(rows[5], QStringLiteral("Frames|1"));
    EXPECT_EQ(rows[6], QStringLiteral("Dimensions|8 x 8 pixels"));
}
