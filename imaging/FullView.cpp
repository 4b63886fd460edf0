/*
 * Shows a picture full screen in a frameless, always-on-top window, either as a modal view or
 * during a slideshow. The window reaches its owner only through TFullViewHost's callbacks, and
 * each one is checked for emptiness before use. Every show applies the full-screen colour and
 * resampling settings and picks fit or zoom mode. Keys from the view are routed to the form's own
 * handler: arrows, pages, space and backspace step through pictures, and Enter or Esc stops a show
 * or closes the window. Every hide stops any show and asks the host to refresh its preview.
 */
#include "imaging/FullView.h"

#include "imagepack/ImageView.h"
#include "imagepack/SharedBitmap.h"
#include "platform/General.h"
#include "platform/TColor.h"
#include "platform/Ui.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

TFullViewForm* FullViewForm = nullptr;

TFullViewForm::TFullViewForm(TFullViewHost host, std::shared_ptr<TSharedBitmap> bitmap,
                             QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      host_(std::move(host)) {
    setObjectName(QStringLiteral("FullViewForm"));
    setWindowTitle(QStringLiteral("Full View"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FullView = new TImageView(this);
    FullView->setObjectName(QStringLiteral("FullView"));
    layout->addWidget(FullView);
    FullView->SetBackground(Qt::black);
    FullView->SetZoomFilter(filter_);
    FullView->SetMouseInteraction(TMouseInteraction::Scroll);
    FullView->SetAutoShrink(true);
    // The form takes every key: the view would scroll on the arrows and pages otherwise.
    FullView->setFocusPolicy(Qt::NoFocus);
    // Key presses that reach the view or its viewport go through eventFilter to keyPressEvent.
    FullView->installEventFilter(this);
    FullView->viewport()->installEventFilter(this);
    if (bitmap)
        FullView->ShareBitmap(std::move(bitmap));
    FullViewForm = this;
}

TFullViewForm::~TFullViewForm() {
    // Clears the global only when it still points here, not when a later form has replaced it.
    if (FullViewForm == this)
        FullViewForm = nullptr;
}

void TFullViewForm::PlaceOnScreen() {
    // Uses the host window's screen, falling back to the primary screen. With neither, the
    // geometry is left alone.
    QScreen* screen = host_.Window ? host_.Window->screen() : nullptr;
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    // Creates the native window first, so that windowHandle() exists and can be moved to that
    // screen before showing.
    create();
    if (QWindow* window = windowHandle())
        window->setScreen(screen);
    setGeometry(screen->geometry());
}

void TFullViewForm::ShowModalView() {
    PlaceOnScreen();
    setWindowState(windowState() | Qt::WindowFullScreen);
    // Full-screen state is set before RunModal shows the window. ShowForSlideshow shows it
    // modelessly instead and brings it forward.
    Ui().RunModal(*this);
}

void TFullViewForm::ShowForSlideshow() {
    PlaceOnScreen();
    showFullScreen();
    raise();
    activateWindow();
}

void TFullViewForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFullViewForm::FormShow() {
    fullViewOpen_ = true;
    FullView->SetBackground(ColorFromTColor(uint32_t(Settings.FullScreenColor)));
    filter_ = FilterFromSetting(Settings.FullScreenResample, filter_);
    FullView->SetZoomFilter(filter_);
    // Zoom mode applies only when the host supplies ZoomMode and it returns true; otherwise the
    // picture is fitted.
    SetFullViewZoomMode(host_.ZoomMode && host_.ZoomMode());
    FullView->viewport()->update();
}

void TFullViewForm::SetFullViewZoomMode(bool zoomMode) {
    FullView->LockUpdate();
    if (!zoomMode) {
        // Fit: larger pictures shrink to the screen, smaller ones grow only when asked; the two
        // flags stay set, so every picture shown while the view is up follows the same rule.
        FullView->viewport()->setCursor(Qt::BlankCursor);
        FullView->SetZoom(100);
        FullView->SetAutoShrink(true);
        FullView->SetAutoStretch(Settings.ExpandToFit);
        FullView->Fit();
    } else {
        // Zoom mode shows the arrow cursor and uses the host's preview zoom when there is one;
        // otherwise the current zoom is kept.
        FullView->viewport()->setCursor(Qt::ArrowCursor);
        FullView->SetAutoShrink(false);
        FullView->SetAutoStretch(false);
        if (host_.PreviewZoom)
            FullView->SetZoom(host_.PreviewZoom());
    }
    FullView->UnlockUpdate();
}

void TFullViewForm::FormKeyDown(int key) {
    // Skips callbacks the host left empty.
    auto call = [](const std::function<void()>& f) {
        if (f)
            f();
    };
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_PageUp:
    case Qt::Key_Left:
    case Qt::Key_Up:
        call(host_.ShowPreviousImage);
        break;
    case Qt::Key_Space:
    case Qt::Key_PageDown:
    case Qt::Key_Right:
    case Qt::Key_Down:
        call(host_.ShowNextImage);
        break;
    case Qt::Key_Home:
        call(host_.ShowFirstImage);
        break;
    case Qt::Key_End:
        call(host_.ShowLastImage);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        if (host_.SlideshowPlaying && host_.SlideshowPlaying()) {
            // Stops the show and stays on its picture; the next Enter or Esc closes the view.
            fullViewOpen_ = false;
            call(host_.StopSlideshow);
            FullView->AbortTransition();
        } else {
            // Hiding through reject runs FormClose via hideEvent.
            reject();
        }
        break;
    default:
        break;
    }
}

void TFullViewForm::FormKeyPress(int key, Qt::KeyboardModifiers modifiers) {
    // Ctrl+S also passed through FormKeyDown, which has no case for S and so ignores it.
    if (key == Qt::Key_S && (modifiers & Qt::ControlModifier) && host_.PlaySlideshow)
        host_.PlaySlideshow();
}

void TFullViewForm::keyPressEvent(QKeyEvent* event) {
    // Not the dialog's own handling: Esc must stop a show without closing, and Enter has no
    // default button to press.
    FormKeyDown(event->key());
    FormKeyPress(event->key(), event->modifiers());
    // Accepting keeps the key from reaching the parent.
    event->accept();
}

bool TFullViewForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent*>(event));
        // Consumed here, so the view never scrolls on a key.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFullViewForm::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Runs on every hide, whether from Esc, Enter or the owner hiding the window.
    FormClose();
}

void TFullViewForm::FormClose() {
    if (host_.StopSlideshow)
        host_.StopSlideshow();
    FullView->AbortTransition();
    if (host_.UpdatePreview)
        host_.UpdatePreview();
}
