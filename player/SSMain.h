#pragma once
// The player's window: reads the show from its own executable, asks for the password of an
// encrypted show, and plays the slides with cross-fades and sounds. Two slide surfaces lie over
// the background colour; the next slide is prepared in the hidden one during the current slide's
// display time, so a fade only changes two alpha values per step.
#include "crypto/SecretBytes.h"
#include "imagepack/ByteSource.h"
#include "player/PlayerCommandLine.h"
#include "slideshow/SlideshowPayload.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <memory>

class TSSForm : public QWidget {
    Q_OBJECT
public:
    // `programPath` is the file holding the show (the running executable); `shownPath` names it
    // in messages.
    TSSForm(QString programPath, QString shownPath, TPlayerCommandLine commandLine);
    ~TSSForm() override;

    static constexpr int kNone = -1;
    static constexpr int kFadeSteps = 16;
    static constexpr int kFadeStep = 15; // alpha added per step
    static constexpr uint32_t kFadeStepMs = 35;
    static constexpr uint32_t kWaitMs = 10;
    // How long the start waits for the window system to put the window on screen.
    static constexpr uint32_t kFirstPaintWaitMs = 1000;

    // Opens the program and reads the show; an error box and false when there is none.
    bool ReadPayload();
    // The password of an encrypted show, from the command line or the password dialog; false
    // (after the box "Password is incorrect" for a wrong one) when the show may not play.
    bool CheckPassword();
    // Computes the client size and places the window (or makes it full screen), allowing for the
    // frame the window has now.
    void SizeWindow();
    // What happens as the window is shown: the window on screen, sized with its frame and
    // painted in its background colour, then the password and slide 0 into the first surface.
    // False when the program must end (the window was closed meanwhile, among other reasons).
    bool Start();
    // The show; the program's main posts it once the window is up.
    void WMStartShow();

    // Reads, deciphers, decodes and scales slide i into the hidden surface; false (surfaces
    // untouched) when it cannot.
    bool LoadSlide(int i);
    // Raises one surface and lowers the other (kNone for neither) in 16 steps of 35 ms, or at
    // once without fades.
    void CrossFade(int fadeIn, int fadeOut);
    void PlaySlideSound(int i);

    const TSlideshowPayload& Payload() const { return payload_; }
    QSize ClientSize() const { return clientSize_; }
    int MasterAlpha(int surface) const { return surfaces_[surface].MasterAlpha; }
    bool Stopped() const { return stop_; }

signals:
    // The show has ended and the window is closed: the program may end.
    void Finished();

protected:
    // What the window's frame adds to its client size (nothing until the window is shown and
    // framed by the window manager).
    virtual QSize FrameExtra() const;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct TSurface {
        QImage Image;
        QRect Rect;
        int MasterAlpha = 0;
    };
    void Repaint();
    // Waits (a little) for the window to be on screen and paints its background there.
    void PaintBackground();
    void Finish();
    const TAesKey* Key() const;

    QString programPath_;
    QString shownPath_;
    TPlayerCommandLine commandLine_;
    std::unique_ptr<TFileSource> program_;
    TSlideshowPayload payload_;
    TAesKey showKey_;
    QColor color_;
    QSize clientSize_{320, 240};
    bool fullScreen_ = false;
    TSurface surfaces_[2]; // 0: the lower surface, 1: the overlay
    int nextTarget_ = 0;
    bool slide0Loaded_ = false;
    bool stop_ = false;
    bool playing_ = false;
    bool finished_ = false;
};

// The program's main path once the application exists: reads the show, starts it and runs the
// events until the show's window has closed, however it closed. Returns the exit code: 1 when the
// show could not be read or may not play (its box was shown), else 0.
int RunShow(TSSForm& form);
