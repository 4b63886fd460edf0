// The main window's in-window slideshow: play and stop, the lock of the window while a show
// runs, the full-screen view's host and the screen saver held off meanwhile.
#include "app/Display.h"
#include "app/Main.h"
#include "app/SlideshowOrder.h"
#include "imagepack/ImageView.h"
#include "imagepack/ThumbView.h"
#include "imaging/FullView.h"
#include "platform/Clock.h"
#include "platform/General.h"
#include "platform/ScreenSaverInhibit.h"
#include "platform/Sound.h"
#include "platform/Ui.h"

#include <QAbstractItemView>
#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>

bool FullScreenRequested = false;

namespace {

void SetEnabled(QObject* object, bool enabled) {
    if (auto* item = qobject_cast<QAction*>(object))
        item->setEnabled(enabled);
    else if (auto* widget = qobject_cast<QWidget*>(object))
        widget->setEnabled(enabled);
}

bool IsEnabled(QObject* object) {
    if (auto* item = qobject_cast<QAction*>(object))
        return item->isEnabled();
    if (auto* widget = qobject_cast<QWidget*>(object))
        return widget->isEnabled();
    return false;
}

// What a show holds while it runs: the locked window and the screen saver's inhibit. It is let go
// however the show ends, a failing step included.
class TShowGuard {
public:
    explicit TShowGuard(TMainForm& window) : window_(window) {
        window_.UpdateSlideshowControls();
        inhibit_.Inhibit(QStringLiteral("Tavro"), QStringLiteral("Slideshow"));
    }
    ~TShowGuard() {
        window_.SlideshowPlaying = false;
        window_.SlideshowEffect = 0;
        // A view that Enter or Esc kept open for the user stays; one the show opened closes.
        if (FullViewForm != nullptr && FullViewForm->FullViewOpen() && FullViewForm->isVisible())
            FullViewForm->reject();
        window_.UpdateSlideshowControls();
        inhibit_.UnInhibit();
    }
    TShowGuard(const TShowGuard&) = delete;
    TShowGuard& operator=(const TShowGuard&) = delete;

private:
    TMainForm& window_;
    TScreenSaverInhibit inhibit_;
};

} // namespace

void TMainForm::BuildSlideshow() {
    AttachHandler(QStringLiteral("SSPlay"), [this] { SSPlayClick(); });
    AttachHandler(QStringLiteral("SSStop"), [this] { SSStopClick(); });

    TFullViewHost host;
    host.Window = this;
    host.SlideshowPlaying = [this] { return SlideshowPlaying; };
    host.StopSlideshow = [this] { SlideshowPlaying = false; };
    host.ZoomMode = [this] { return action(QStringLiteral("Zoommode1"))->isChecked(); };
    host.PreviewZoom = [this] { return Display->ImagePreview->Zoom(); };
    host.ShowFirstImage = [this] { Display->ShowFirstImage(); };
    host.ShowPreviousImage = [this] { Display->ShowPreviousImage(); };
    host.ShowNextImage = [this] { Display->ShowNextImage(); };
    host.ShowLastImage = [this] { Display->ShowLastImage(); };
    host.PlaySlideshow = [this] { ClickItem(action(QStringLiteral("SSPlay"))); };
    host.UpdatePreview = [this] { Display->ImagePreview->viewport()->update(); };
    // Lives with the window, hidden while not in use.
    new TFullViewForm(std::move(host), Display->ImagePreview->Bitmap(), this);
}

void TMainForm::ShowFullViewIfRequested() {
    if (FullScreenRequested && FullViewForm != nullptr && !FullViewForm->isVisible())
        FullViewForm->ShowForSlideshow();
}

void TMainForm::SSPlayClick() {
    if (SlideshowPlaying)
        return;
    if (CurrentList->empty()) {
        MessageDlg(QStringLiteral("No images in list"), TMsgDlgType::mtError, mbOK);
        return;
    }
    // The show replaces the picture on display: edits whose save does not complete keep it.
    if (!Display->AskSaveModified())
        return;
    SlideshowEffect = TransitionFromIndex(Settings.SlideShowTransition);
    const bool reverse = Settings.SlideShowReverse;
    const bool loop = Settings.SlideShowLoop;
    int focused = -1;
    int selected = -1;
    if (CurrentListView != nullptr) {
        if (const QModelIndex current = CurrentListView->currentIndex(); current.isValid())
            focused = current.row();
        if (QItemSelectionModel* selection = CurrentListView->selectionModel()) {
            const QModelIndexList rows = selection->selectedRows();
            for (const QModelIndex& row : rows)
                selected = selected < 0 ? row.row() : std::min(selected, row.row());
        }
    }
    int c = SlideshowStartIndex(focused, selected, int(CurrentList->size()), reverse);
    ShownIndex = -1;
    SlideshowPlaying = true;
    TShowGuard guard(*this);
    FullScreenRequested = Settings.SlideShowFullScreen;
    try {
        while (SlideshowPlaying) {
            Clock().WaitProcessingMessages(0);
            ShowFullViewIfRequested();
            if (!SlideshowPlaying)
                break;
            // The list may have changed while the show waited.
            const int count = int(CurrentList->size());
            c = SlideshowIndexInList(c, count, reverse, loop);
            if (c < 0)
                break;
            Display->SelectOnly(c);
            // The entry may have been selected already (the start entry): show it all the same.
            if (ShownIndex != c && SlideshowPlaying)
                Display->ShowSelectedImage(0);
            const int64_t deadline =
                int64_t(Clock().TickCount()) + SlideshowPauseMs(Settings.SlideShowPause);
            while (SlideshowPlaying && int64_t(Clock().TickCount()) < deadline) {
                Clock().WaitProcessingMessages(10);
                ShowFullViewIfRequested();
            }
            const TSlideshowStep step =
                NextSlideshowIndex(c, int(CurrentList->size()), reverse, loop);
            c = step.Next;
            if (!step.Continue)
                SlideshowPlaying = false;
        }
    } catch (...) {
        // A failing step ends the show without a message; the guard puts the window back.
    }
}

void TMainForm::SSStopClick() {
    SlideshowPlaying = false;
    Display->ImagePreview->AbortTransition();
    Sound().Stop();
}

void TMainForm::UpdateSlideshowControls() {
    if (!SlideshowPlaying) {
        for (const auto& [object, enabled] : slideshowLocked_)
            SetEnabled(object, enabled);
        slideshowLocked_.clear();
        action(QStringLiteral("SSStop"))->setEnabled(false);
        action(QStringLiteral("StopBtn"))->setEnabled(false);
        ImagePopupEnabled = true;
        return;
    }
    if (!slideshowLocked_.empty())
        return;
    auto lock = [this](QObject* object, bool enabled) {
        if (object == nullptr)
            return;
        slideshowLocked_.emplace_back(object, IsEnabled(object));
        SetEnabled(object, enabled);
    };
    lock(PageControl1, false);
    lock(Display->ThumbView, false);
    lock(Display->ZoomPanel, false);
    // The splitters' bars only: the panels they hold show the picture.
    for (QSplitter* splitter : {Splitter1, Display->ThumbSplitter}) {
        if (splitter != nullptr) {
            for (int i = 1; i < splitter->count(); ++i)
                lock(splitter->handle(i), false);
        }
    }
    QAction* stopItem = action(QStringLiteral("SSStop"));
    for (QAction* item : menu(QStringLiteral("File1"))->actions()) {
        if (!item->isSeparator())
            lock(item, item == stopItem);
    }
    // Whole menus through their menu action: their items' shortcuts go quiet with it.
    for (const char* name : {"Folder1", "Effects", "Bin1", "Image1", "Help1"}) {
        if (QMenu* m = menu(QString::fromLatin1(name)))
            lock(m->menuAction(), false);
    }
    QAction* stopButton = action(QStringLiteral("StopBtn"));
    for (QAction* button : ToolBar1->actions()) {
        if (!button->isSeparator())
            lock(button, button == stopButton);
    }
    ImagePopupEnabled = false;
}
