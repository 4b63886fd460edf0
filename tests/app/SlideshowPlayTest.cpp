// The in-window slideshow played from the main window over a folder of five JPEGs, on a clock
// that moves only when the show waits, with the recording sound telling which entries were shown.
#include "app/Display.h"
#include "app/FileListModel.h"
#include "app/Main.h"
#include "app/ShellTree.h"
#include "app/SlideshowOrder.h"
#include "imagepack/ImageView.h"
#include "imagepack/ThumbView.h"
#include "imaging/FullView.h"
#include "platform/General.h"
#include "tests/app/MainWindowTestSupport.h"
#include "tests/app/ShellTestEnv.h"
#include "tests/support/HookClock.h"
#include "tests/support/RecordingSound.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestScopes.h"
#include "tests/support/WavBuilder.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <functional>
#include <map>

#include <gtest/gtest.h>

namespace {

// One distinct fill colour per picture, so picture i+1 differs from its neighbours; only the first
// five are used, one per file.
const QColor kColours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta};

// Each test starts with a folder of five pictures 1.jpg to 5.jpg, each beside a sound of the same
// base name, and a main window listing them. The form is declared last, so it is destroyed before
// the clock, sound, UI and folder scopes, which go in reverse order of declaration.
class SlideshowPlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 5; ++i) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(kColours[i]);
            // The file names are 1-based (i + 1), while list rows and ShownIndex are 0-based, so
            // entry 3 is row 2.
            ASSERT_TRUE(picture.save(home.Path(QString("%1.jpg").arg(i + 1)), "JPG"));
            QFile wav(home.Path(QString("%1.wav").arg(i + 1)));
            ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
            // A minimal sound of default fields and 16 zero sample bytes is enough: only the path
            // reaching the recording sound is read, never the audio.
            wav.write(BuildWav(TWavFields(), QByteArray(16, '\0')));
        }
        form = std::make_unique<TMainForm>();
        form->resize(900, 700);
        form->show();
        // Startup, then the folder, then the list refresh: the show needs all five entries loaded,
        // and the size check stops the test early if any picture failed to load.
        form->WMStartUp();
        ASSERT_TRUE(form->ShellTree->SetPath(home.Home()));
        form->RefreshFileList(false);
        ASSERT_EQ(form->FileList.size(), 5u);
        // After the window read its settings.
        Settings.PlaySound = true;
        // With these values each entry costs 200 ticks of transition plus 1000 of pause, the 1200
        // per entry that the timing check expects.
        Settings.SlideShowPause = 1000;
        Settings.SlideShowTransition = 5;
        Settings.SlideShowTransTime = 200;
    }
    void TearDown() override {
        form.reset();
        // Settings is global state; it is reset here so one test's loop, reverse or pause values
        // cannot reach the next test.
        Settings = TSettings();
    }

    // Actions are looked up by object name, so a renamed action makes Item return null and the
    // test fail.
    QAction* Item(const char* name) { return form->action(QString::fromLatin1(name)); }
    // Row -1 leaves no current index (NoUpdate), so the show picks its own start: the first entry,
    // or the last when reverse. The earlier sound calls are dropped so Shown() sees only the run
    // that follows.
    void Focus(int row) {
        form->FileListView->clearSelection();
        form->FileListView->selectionModel()->setCurrentIndex(
            row < 0 ? QModelIndex() : form->FileListModel->index(row),
            row < 0 ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect);
        sound.Calls.clear();
    }
    // The entries shown, by the sounds played for them (1-based).
    std::vector<int> Shown() const {
        // Only calls prefixed "file:" count; mid(5) drops that prefix, and ".../3.wav" or
        // ".../3.jpg" both give 3 by their base name.
        std::vector<int> shown;
        for (const QString& call : sound.Calls) {
            if (call.startsWith("file:"))
                shown.push_back(QFileInfo(call.mid(5)).completeBaseName().toInt());
        }
        return shown;
    }
    int SelectedRow() const {
        // Returns -1 both for no selection and for several, so a check on one row fails in either
        // case.
        const QModelIndexList rows = form->FileListView->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows[0].row() : -1;
    }

    TScopedSettingsFolder settingsFolder;
    TTempHome home;
    TScriptedUi ui;
    TRecordingSound sound;
    TScopedHookClock clock;
    std::unique_ptr<TMainForm> form;
};

// SlideshowStartIndex takes the selected index if there is one (2), else the focused one (4), else
// 0, or the last (4) for a reverse show; an empty list gives -1.
TEST(SlideshowOrder, StartNextAndEnd) {
    EXPECT_EQ(SlideshowStartIndex(2, 4, 5, false), 2);
    EXPECT_EQ(SlideshowStartIndex(-1, 4, 5, false), 4);
    EXPECT_EQ(SlideshowStartIndex(-1, -1, 5, false), 0);
    EXPECT_EQ(SlideshowStartIndex(-1, -1, 5, true), 4);
    EXPECT_EQ(SlideshowStartIndex(-1, -1, 0, true), -1);
    // Each row steps once from Current in a list of Count entries. At an end the index wraps (4 to
    // 0, or 0 to 4 in reverse), but Continue stays true only with Loop. An index past a shrunk
    // list goes to its last entry in reverse (4 of 3 gives 2) and ends a forward show, and an
    // empty list ends even a looping show.
    struct TCase {
        int Current, Count;
        bool Reverse, Loop;
        int Next;
        bool Continue;
    } cases[] = {
        {0, 5, false, false, 1, true},  {4, 5, false, false, 0, false},
        {4, 5, false, true, 0, true},   {0, 5, true, false, 4, false},
        {0, 5, true, true, 4, true},    {3, 5, true, false, 2, true},
        {4, 3, true, false, 2, true}, // the list shrank under a reverse show
        {4, 3, false, false, 0, false}, {2, 0, false, true, 0, false},
    };
    for (const TCase& c : cases) {
        const TSlideshowStep step = NextSlideshowIndex(c.Current, c.Count, c.Reverse, c.Loop);
        EXPECT_EQ(step.Next, c.Next) << c.Current << "/" << c.Count;
        EXPECT_EQ(step.Continue, c.Continue) << c.Current << "/" << c.Count;
    }
    // An index beyond a list of 3 maps to -1 going forward, to 0 when looping, and to the last
    // entry (2) in reverse; an index inside the list is kept.
    EXPECT_EQ(SlideshowIndexInList(4, 3, false, false), -1);
    EXPECT_EQ(SlideshowIndexInList(4, 3, false, true), 0);
    EXPECT_EQ(SlideshowIndexInList(4, 3, true, false), 2);
    EXPECT_EQ(SlideshowIndexInList(1, 3, false, false), 1);
    EXPECT_EQ(SlideshowIndexInList(0, 0, false, true), -1);
    // A negative pause is clamped to 0, and a positive one is returned unchanged.
    EXPECT_EQ(SlideshowPauseMs(-5000), 0);
    EXPECT_EQ(SlideshowPauseMs(3000), 3000);
}

TEST(SlideshowOrder, TransitionFromIndexKeepsOnlyTheTable) {
    // Any index outside the table, whether negative, 189 and up or INT32_MIN, gives transition 0;
    // indexes 0 to 188 are kept as they are.
    for (int index : {-1, 189, 255, 100000, INT32_MIN})
        EXPECT_EQ(TransitionFromIndex(index), 0) << index;
    for (int index = 0; index <= 188; ++index)
        EXPECT_EQ(TransitionFromIndex(index), index);
}

TEST_F(SlideshowPlayTest, ShowsPlayInOrderForTheirTransitionAndPause) {
    // Focused is a 0-based row while Expected holds 1-based entries: row 2 forward plays 3, 4, 5,
    // and row 1 in reverse with looping plays 2, 1, then wraps to 5, 4.
    struct TCase {
        int Focused;
        bool Loop, Reverse;
        size_t StopAfter; // 0: let it end by itself
        std::vector<int> Expected;
    } cases[] = {
        {2, false, false, 0, {3, 4, 5}},
        {-1, false, true, 0, {5, 4, 3, 2, 1}},
        {-1, true, false, 7, {1, 2, 3, 4, 5, 1, 2}},
        {1, true, true, 4, {2, 1, 5, 4}},
    };
    for (const TCase& c : cases) {
        Settings.SlideShowLoop = c.Loop;
        Settings.SlideShowReverse = c.Reverse;
        Focus(c.Focused);
        // The hook runs on every wait of the show, and SSPlay returns only once the show has
        // ended. Clicking SSStop from inside a wait is therefore the only way to end a looping
        // case, once StopAfter entries have been shown.
        clock.OnWait = [&] {
            if (c.StopAfter != 0 && Shown().size() >= c.StopAfter)
                TMainForm::ClickItem(Item("SSStop"));
        };
        const uint64_t start = clock.TickCount();
        ASSERT_TRUE(TMainForm::ClickItem(Item("SSPlay")));
        clock.OnWait = nullptr;
        EXPECT_EQ(Shown(), c.Expected) << c.Focused << c.Loop << c.Reverse;
        EXPECT_FALSE(form->SlideshowPlaying);
        // The transition effect must be put back to none once the show is over, whether it ended
        // by itself or was stopped.
        EXPECT_EQ(form->SlideshowEffect, 0);
        if (c.StopAfter == 0) {
            // Every entry: its transition, then its full pause.
            EXPECT_EQ(clock.TickCount() - start, c.Expected.size() * 1200);
        }
    }
}

TEST_F(SlideshowPlayTest, StopDuringAPauseEndsAtTheNextStepAndKeepsTheEntry) {
    // With no transition and a 3000 pause, tick 1234 falls inside the pause of the first entry
    // shown.
    Settings.SlideShowTransition = 0;
    Settings.SlideShowPause = 3000;
    // The menu item, the toolbar button and Esc must all stop the show in the same way.
    const std::vector<std::pair<const char*, std::function<void()>>> stops = {
        {"menu", [&] { TMainForm::ClickItem(Item("SSStop")); }},
        {"button", [&] { TMainForm::ClickItem(Item("StopBtn")); }},
        {"Esc",
         [&] {
             // Where a key arrives: the control with the focus, else the window.
             QWidget* focus = QApplication::focusWidget();
             QTest::keyClick(focus != nullptr ? focus : form.get(), Qt::Key_Escape);
         }},
    };
    for (const auto& [how, stop] : stops) {
        Focus(1);
        const uint64_t start = clock.TickCount();
        // The flag makes each stop run only once, although the hook keeps being called for the
        // rest of the wait.
        bool stopped = false;
        clock.OnWait = [&] {
            if (!stopped && clock.TickCount() - start >= 1234) {
                stopped = true;
                stop();
            }
        };
        TMainForm::ClickItem(Item("SSPlay"));
        clock.OnWait = nullptr;
        EXPECT_TRUE(stopped) << how;
        // The stop is clicked on the first wait at or past tick 1234, and the show ends at 1240,
        // long before the 3000 pause is over. The pause is therefore waited in steps, and the show
        // leaves at the end of the step in which Stop arrived.
        EXPECT_EQ(clock.TickCount() - start, 1240u) << how;
        EXPECT_EQ(Shown(), std::vector<int>{2}) << how;
        // After a stop the entry that was showing (row 1, file 2) stays selected, previewed and
        // recorded as shown.
        EXPECT_EQ(SelectedRow(), 1) << how;
        EXPECT_EQ(form->Display->ImagePreview->FileName(), home.Path("2.jpg")) << how;
        EXPECT_EQ(form->ShownIndex, 1) << how;
    }
}

TEST_F(SlideshowPlayTest, NegativePauseAndNoTransitionTimeStillPlayThrough) {
    // The pause clamps to 0 and the transition time is 0 or negative, so the show never waits and
    // the clock must not move, yet all five entries still play.
    Settings.SlideShowPause = -5000;
    for (int time : {0, -5}) {
        Settings.SlideShowTransTime = time;
        Focus(-1);
        const uint64_t start = clock.TickCount();
        TMainForm::ClickItem(Item("SSPlay"));
        EXPECT_EQ(Shown(), (std::vector<int>{1, 2, 3, 4, 5})) << time;
        EXPECT_EQ(clock.TickCount(), start) << time;
    }
}

TEST_F(SlideshowPlayTest, AListThatShrinksDuringTheShowEndsIt) {
    Settings.SlideShowLoop = false;
    Focus(-1);
    bool removed = false;
    // The hook removes rows 3 and 4 (files 4 and 5) while entry 2 is waiting. The list then holds
    // 3 entries, so the step after entry 3 ends a non-looping show.
    clock.OnWait = [&] {
        if (!removed && Shown().size() == 2) {
            removed = true;
            // As a delete command does: the files go, then their entries.
            QFile::remove(home.Path("4.jpg"));
            QFile::remove(home.Path("5.jpg"));
            form->RemoveEntries({3, 4}, -1);
        }
    };
    TMainForm::ClickItem(Item("SSPlay"));
    clock.OnWait = nullptr;
    EXPECT_TRUE(removed);
    EXPECT_EQ(Shown(), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(form->SlideshowPlaying);

    // A list emptied during a looping show ends it too.
    Settings.SlideShowLoop = true;
    Focus(-1);
    clock.OnWait = [&] {
        // The hook fires only while the list still has entries, so the removal runs once; the
        // emptied list then ends even a looping show, as NextSlideshowIndex does for a count of 0.
        if (Shown().size() == 1 && !form->FileList.empty()) {
            for (const char* name : {"1.jpg", "2.jpg", "3.jpg"})
                QFile::remove(home.Path(name));
            form->RemoveEntries({0, 1, 2}, -1);
        }
    };
    TMainForm::ClickItem(Item("SSPlay"));
    clock.OnWait = nullptr;
    EXPECT_EQ(Shown(), std::vector<int>{1});
    EXPECT_FALSE(form->SlideshowPlaying);
    sound.Calls.clear();
    TMainForm::ClickItem(Item("SSPlay"));
    // Starting a show on an empty list only reports the message through the UI and shows nothing.
    EXPECT_EQ(ui.Texts().back(), QString("No images in list"));
    EXPECT_TRUE(Shown().empty());
}

// Every control's enabled flag, by object.
std::map<QObject*, bool> EnabledFlags(TMainForm& form) {
    // Actions and widgets share one map keyed by object, so a before/after comparison pairs each
    // control with itself.
    std::map<QObject*, bool> flags;
    for (QAction* a : form.findChildren<QAction*>())
        flags[a] = a->isEnabled();
    for (QWidget* w : form.findChildren<QWidget*>())
        flags[w] = w->isEnabled();
    return flags;
}

TEST_F(SlideshowPlayTest, TheWindowIsLockedDuringAShowAndPutBackExactlyAfterIt) {
    // Controls that were disabled before the show must come back disabled, so the show has to
    // restore each flag as it was, not enable everything.
    Settings.SlideShowPause = 100;
    // Controls that other rules keep disabled stay so after the show.
    Item("Addtobin1")->setEnabled(false);
    Item("PrintBtn")->setEnabled(false);
    Focus(3);
    const std::map<QObject*, bool> before = EnabledFlags(*form);
    bool checked = false;
    // The locked state is checked once, on the first wait, while the show is surely running.
    clock.OnWait = [&] {
        if (checked)
            return;
        checked = true;
        // During the show only Stop stays enabled in the File menu and on the toolbar, and File is
        // the only top-level menu left enabled.
        for (QAction* a : form->menu("File1")->actions()) {
            if (!a->isSeparator()) {
                EXPECT_EQ(a->isEnabled(), a == Item("SSStop")) << a->objectName().toStdString();
            }
        }
        for (QAction* a : form->ToolBar1->actions()) {
            if (!a->isSeparator()) {
                EXPECT_EQ(a->isEnabled(), a == Item("StopBtn")) << a->objectName().toStdString();
            }
        }
        EXPECT_TRUE(form->menu("File1")->menuAction()->isEnabled());
        for (const char* name : {"Folder1", "Effects", "Bin1", "Image1", "Help1"})
            EXPECT_FALSE(form->menu(name)->menuAction()->isEnabled()) << name;
        EXPECT_FALSE(form->PageControl1->isEnabled());
        EXPECT_FALSE(form->Display->ThumbView->isEnabled());
        EXPECT_FALSE(form->Display->ZoomPanel->isEnabled());
        EXPECT_FALSE(form->ImagePopupEnabled);
        // The picture itself stays enabled.
        EXPECT_TRUE(form->Display->ImagePreview->isEnabled());
    };
    TMainForm::ClickItem(Item("SSPlay"));
    clock.OnWait = nullptr;
    EXPECT_TRUE(checked);
    // Row 3 is focused, so a forward show plays entries 4 and 5, then ends.
    EXPECT_EQ(Shown(), (std::vector<int>{4, 5}));
    const std::map<QObject*, bool> after = EnabledFlags(*form);
    // Every control that existed before the show must still exist and have its former flag back.
    for (const auto& [object, enabled] : before) {
        ASSERT_TRUE(after.count(object));
        EXPECT_EQ(after.at(object), enabled) << object->objectName().toStdString();
    }
    EXPECT_FALSE(Item("Addtobin1")->isEnabled());
    EXPECT_FALSE(Item("SSStop")->isEnabled());
    EXPECT_TRUE(form->ImagePopupEnabled);
}

TEST_F(SlideshowPlayTest, AFullScreenShowPlaysInTheViewAndClosesItAtItsEnd) {
    // The full-screen view is visible only while the show runs, and it is closed when the show
    // ends by itself after entry 5.
    Settings.SlideShowFullScreen = true;
    Settings.SlideShowPause = 100;
    Focus(-1);
    bool seen = false;
    clock.OnWait = [&] {
        if (FullViewForm->isVisible())
            seen = true;
    };
    TMainForm::ClickItem(Item("SSPlay"));
    clock.OnWait = nullptr;
    EXPECT_TRUE(seen);
    EXPECT_EQ(Shown().size(), 5u);
    EXPECT_FALSE(FullViewForm->isVisible());
    // The view shows what the preview shows: one picture.
    EXPECT_EQ(FullViewForm->FullView->Bitmap(), form->Display->ImagePreview->Bitmap());
}

TEST_F(SlideshowPlayTest, EscInTheFullViewStopsTheShowThenClosesTheView) {
    Settings.SlideShowFullScreen = true;
    Settings.SlideShowLoop = true;
    Focus(-1);
    // The hook acts once entry 2 is showing in a running show. The keys reach the view directly,
    // and Esc stops the looping show without closing the view.
    int row = -1;
    clock.OnWait = [&] {
        if (Shown().size() == 2 && form->SlideshowPlaying && FullViewForm->isVisible()) {
            // Navigation keys change nothing while the show plays.
            row = SelectedRow();
            QTest::keyClick(FullViewForm, Qt::Key_Right);
            QTest::keyClick(FullViewForm, Qt::Key_Home);
            EXPECT_EQ(SelectedRow(), row);
            QTest::keyClick(FullViewForm, Qt::Key_Escape);
        }
    };
    TMainForm::ClickItem(Item("SSPlay"));
    clock.OnWait = nullptr;
    EXPECT_EQ(Shown(), (std::vector<int>{1, 2}));
    // Row 1 is entry 2, and the Right and Home keys must not have moved the selection.
    EXPECT_EQ(row, 1);
    // The view stays on the current picture until the next Esc.
    EXPECT_TRUE(FullViewForm->isVisible());
    EXPECT_FALSE(form->SlideshowPlaying);
    QTest::keyClick(FullViewForm, Qt::Key_Escape);
    EXPECT_FALSE(FullViewForm->isVisible());
    EXPECT_EQ(form->Display->ImagePreview->FileName(), home.Path("2.jpg"));
}

// Dialogs opened by the code under test are answered by handlers queued in ui.Forms, in the order
// they open, and OpenFullScreen returns once the view has closed.
TEST_F(SlideshowPlayTest, CtrlSInTheModalViewPlaysOnlyWhilePlayIsEnabled) {
    Settings.SlideShowPause = 100;
    Focus(0);
    ASSERT_FALSE(form->Display->ImagePreview->IsEmpty());
    // Disabled: nothing starts and the view stays until Esc.
    Item("SSPlay")->setEnabled(false);
    bool playedWhileDisabled = true;
    ui.Forms.push_back([&](QDialog& view) {
        QTest::keyClick(&view, Qt::Key_S, Qt::ControlModifier);
        // Any sound call would mean that a show had started despite SSPlay being disabled.
        playedWhileDisabled = !sound.Calls.isEmpty();
        EXPECT_TRUE(view.isVisible());
        QTest::keyClick(&view, Qt::Key_Escape);
    });
    form->Display->OpenFullScreen();
    EXPECT_FALSE(playedWhileDisabled);
    EXPECT_FALSE(FullViewForm->isVisible());

    // Enabled: the show plays inside the view and closes it when it ends by itself.
    Item("SSPlay")->setEnabled(true);
    // Row 3 is focused, so the show inside the view plays entries 4 and 5, ends by itself and
    // closes the view before the handler checks it.
    Focus(3);
    bool closedByTheShow = false;
    ui.Forms.push_back([&](QDialog& view) {
        QTest::keyClick(&view, Qt::Key_S, Qt::ControlModifier);
        closedByTheShow = !view.isVisible();
    });
    form->Display->OpenFullScreen();
    EXPECT_TRUE(closedByTheShow);
    EXPECT_EQ(Shown(), (std::vector<int>{4, 5}));
}

TEST_F(SlideshowPlayTest, ThePreviewsPopupDoesNotOpenWhileAShowPlays) {
    Settings.SlideShowPause = 100;
    Focus(0);
    QWidget* preview = form->Display->ImagePreview->viewport();
    QMenu* popup = form->menu("ImagePopup");
    // A value of -1 means not yet measured; the right-click is tried once, on the first wait after
    // an entry has been shown.
    int during = -1;
    clock.OnWait = [&] {
        if (during < 0 && !Shown().empty()) {
            during = RightClickShowings(preview, popup);
        }
    };
    TMainForm::ClickItem(Item("SSPlay"));
    clock.OnWait = nullptr;
    EXPECT_EQ(during, 0);
    // Once the show has ended the same click opens it.
    EXPECT_EQ(RightClickShowings(preview, popup), 1);
}

TEST_F(SlideshowPlayTest, AFullViewRequestDuringAShowMovesItThere) {
    Settings.SlideShowPause = 100;
    Focus(-1);
    bool shownFull = false;
    // The full view is requested once, while entry 1 is showing; by entry 3 the show must be
    // playing in it. The show still closes the view at its end, and no message box appears.
    clock.OnWait = [&] {
        if (Shown().size() == 1 && !FullScreenRequested)
            form->Display->OpenFullScreen();
        if (Shown().size() == 3 && FullViewForm->isVisible())
            shownFull = true;
    };
    TMainForm::ClickItem(Item("SSPlay"));
    clock.OnWait = nullptr;
    EXPECT_TRUE(shownFull);
    EXPECT_FALSE(FullViewForm->isVisible());
    EXPECT_TRUE(ui.Boxes.empty());
}

} // namespace
