#include "player/SSMain.h"

#include "crypto/Password.h"
#include "crypto/PasswordKey.h"
#include "platform/Clock.h"
#include "platform/Sound.h"
#include "platform/Ui.h"
#include "player/SlideGeometry.h"
#include "player/SlidePreparation.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

TSSForm::TSSForm(QString programPath, QString shownPath, TPlayerCommandLine commandLine)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      programPath_(std::move(programPath)), shownPath_(std::move(shownPath)),
      commandLine_(std::move(commandLine)) {
    setObjectName(QStringLiteral("SSForm"));
    setWindowTitle(QStringLiteral("Tavenor Slideshow"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(clientSize_);
}

TSSForm::~TSSForm() {
    Sound().Stop();
}

bool TSSForm::ReadPayload() {
    program_ = std::make_unique<TFileSource>();
    if (!program_->Open(programPath_)) {
        program_.reset();
        ShowError(QStringLiteral("Error opening ") + shownPath_);
        return false;
    }
    if (!ReadSlideshowPayload(*program_, payload_)) {
        program_.reset();
        ShowError(QStringLiteral("Invalid header found in ") + shownPath_);
        return false;
    }
    const TSlideshowHeader& h = payload_.Header;
    setWindowTitle(h.CaptionText());
    color_ = ColorFromTColor(h.Color);
    return true;
}

bool TSSForm::CheckPassword() {
    TSecretBytes password;
    bool fits = true;
    if (commandLine_.HasPassword) {
        password = std::move(commandLine_.Password);
        fits = commandLine_.PasswordFits;
    } else if (!AskPassword(QStringLiteral("Password"), password, this)) {
        return false;
    }
    const TSlideshowHeader& h = payload_.Header;
    const bool right =
        fits && PasswordMatches(password, h.Salt.data(), h.Salt.size(), h.Check, showKey_);
    password.Clear();
    if (!right) {
        showKey_.Zero();
        ShowError(QStringLiteral("Password is incorrect"));
        return false;
    }
    return true;
}

void TSSForm::SizeWindow() {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    const TWindowPlacement place =
        PlaceShowWindow(QSize(payload_.Header.Width, payload_.Header.Height), area, FrameExtra());
    fullScreen_ = place.FullScreen;
    if (fullScreen_) {
        const QRect whole = screen ? screen->geometry() : area;
        setWindowFlag(Qt::FramelessWindowHint, true);
        setFixedSize(whole.size());
        setGeometry(whole);
        clientSize_ = whole.size();
    } else {
        clientSize_ = place.Client;
        setFixedSize(clientSize_);
        move(place.TopLeft);
    }
}

QSize TSSForm::FrameExtra() const {
    return frameGeometry().size() - geometry().size();
}

bool TSSForm::Start() {
    if (IsFullScreenShow(QSize(payload_.Header.Width, payload_.Header.Height))) {
        // Without a window manager a full-screen request alone does not resize the window.
        SizeWindow();
        showFullScreen();
    } else {
        // The window manager's frame is known only once the window is on screen: the window is
        // shown first and then sized and placed with that frame.
        show();
        SizeWindow();
    }
    PaintBackground();
    if (payload_.Header.IsEncrypted() && !stop_ && !CheckPassword()) {
        return false;
    }
    // Closed meanwhile (during the password dialog, say): nothing is played.
    if (stop_) {
        return false;
    }
    nextTarget_ = 0;
    slide0Loaded_ = LoadSlide(0);
    return true;
}

void TSSForm::PaintBackground() {
    // The window system maps the window a moment after it is shown, and until the window paints
    // it shows whatever it likes (white, black). The background goes on screen first, before the
    // password and the decoding of slide 0 keep the program busy.
    const uint64_t until = Clock().TickCount() + kFirstPaintWaitMs;
    while (!(windowHandle() && windowHandle()->isExposed()) && !stop_ &&
           Clock().TickCount() < until) {
        Clock().WaitProcessingMessages(kWaitMs);
    }
    repaint();
}

const TAesKey* TSSForm::Key() const {
    return payload_.Header.IsEncrypted() ? &showKey_ : nullptr;
}

bool TSSForm::LoadSlide(int i) {
    if (!program_) {
        return false;
    }
    QImage image = PrepareSlide(*program_, payload_.Slides[size_t(i)], Key(), clientSize_);
    if (image.isNull()) {
        return false;
    }
    TSurface& s = surfaces_[nextTarget_];
    s.Rect = QRect(QPoint((clientSize_.width() - image.width()) / 2,
                          (clientSize_.height() - image.height()) / 2),
                   image.size());
    s.Image = std::move(image);
    nextTarget_ = 1 - nextTarget_;
    return true;
}

void TSSForm::Repaint() {
    if (isVisible()) {
        repaint();
    }
    QCoreApplication::processEvents();
}

void TSSForm::CrossFade(int fadeIn, int fadeOut) {
    if (payload_.Header.Fade) {
        int alpha = 0;
        uint64_t deadline = Clock().TickCount() + kFadeStepMs;
        for (int step = 0; step < kFadeSteps; ++step) {
            alpha += kFadeStep;
            if (fadeIn != kNone) {
                surfaces_[fadeIn].MasterAlpha = alpha;
            }
            if (fadeOut != kNone) {
                surfaces_[fadeOut].MasterAlpha = 255 - alpha;
            }
            Repaint();
            while (Clock().TickCount() < deadline) {
                Clock().Sleep(1);
            }
            deadline += kFadeStepMs;
        }
    }
    if (fadeIn != kNone) {
        surfaces_[fadeIn].MasterAlpha = 255;
    }
    if (fadeOut != kNone) {
        surfaces_[fadeOut].MasterAlpha = 0;
    }
    Repaint();
}

void TSSForm::PlaySlideSound(int i) {
    const TSlideRecord& r = payload_.Slides[size_t(i)];
    if (r.SoundLength == 0) {
        return; // a sound still playing goes on
    }
    // The sound plays its own copy, wiped when it ends; this one is wiped at once.
    TSecretBytes wave;
    if (program_ &&
        ReadSlideBlob(*program_, r.SoundOffset, r.SoundLength, Key(), r.SoundNonce, wave)) {
        Sound().PlayMemory(wave);
    }
}

void TSSForm::WMStartShow() {
    playing_ = true;
    const TSlideshowHeader& h = payload_.Header;
    const int count = h.Count;
    if (slide0Loaded_) {
        CrossFade(0, kNone);
        PlaySlideSound(0);
    }
    if (count == 1 && h.Loop) {
        program_.reset();
        playing_ = false;
        if (stop_) {
            Finish();
        }
        return; // the slide stays until the window is closed
    }
    int i = 0;
    while (true) {
        const uint64_t start = Clock().TickCount();
        const int64_t deadline = int64_t(start) + h.TimePerSlide;
        ++i;
        if (i == count && h.Loop) {
            i = 0;
        }
        const bool loaded = i < count && LoadSlide(i);
        do {
            Clock().WaitProcessingMessages(kWaitMs);
        } while (!stop_ && int64_t(Clock().TickCount()) < deadline);
        if (stop_ || i == count) {
            break;
        }
        // A slide that could not be read or decoded is skipped: the previous one stays.
        if (loaded) {
            if (nextTarget_ == 0) {
                CrossFade(1, 0);
            } else {
                CrossFade(0, 1);
            }
            PlaySlideSound(i);
        }
        if (stop_) {
            break;
        }
    }
    program_.reset();
    if (!stop_) {
        CrossFade(kNone, nextTarget_ == 0 ? 1 : 0);
    }
    playing_ = false;
    close();
    Finish();
}

void TSSForm::Finish() {
    if (!finished_) {
        finished_ = true;
        emit Finished();
    }
}

void TSSForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
    for (const TSurface& s : surfaces_) {
        if (s.MasterAlpha > 0 && !s.Image.isNull()) {
            painter.setOpacity(s.MasterAlpha / 255.0);
            painter.drawImage(s.Rect.topLeft(), s.Image);
        }
    }
}

void TSSForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TSSForm::closeEvent(QCloseEvent* event) {
    // Closing is always allowed; a running show notices at its next wait.
    stop_ = true;
    event->accept();
    if (!playing_) {
        Finish();
    }
}

int RunShow(TSSForm& form) {
    // The show's window ends the program, not the last window: the password dialog and the error
    // boxes come and go before it is up.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!form.ReadPayload()) {
        return 1;
    }
    // Listening from the start: the window may be closed while it starts (during the password
    // dialog), and the program must end then too.
    QEventLoop loop;
    QObject::connect(&form, &TSSForm::Finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    if (!form.Start()) {
        return form.Stopped() ? 0 : 1;
    }
    QMetaObject::invokeMethod(&form, &TSSForm::WMStartShow, Qt::QueuedConnection);
    loop.exec();
    return 0;
}
