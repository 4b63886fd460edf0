#pragma once
// The full-screen view: the main window's preview picture on the whole screen, without a border,
// above other windows. One form for the whole run, hidden while not in use; shown modally from
// the window, or without a modal loop by a slideshow that plays full screen. Its keys step
// through the current list, stop a show or close it, and Ctrl+S starts a show.
#include "imagepack/Resample.h"

#include <QDialog>
#include <functional>
#include <memory>

class TImageView;
class TSharedBitmap;

// What the view needs of the main window.
struct TFullViewHost {
    // The main window, whose screen the view covers.
    QWidget* Window = nullptr;
    // The slideshow's running flag: read, and cleared to stop the show at its next step.
    std::function<bool()> SlideshowPlaying;
    std::function<void()> StopSlideshow;
    // The check of the Image menu's zoom mode and the preview's zoom in percent.
    std::function<bool()> ZoomMode;
    std::function<double()> PreviewZoom;
    // Step through the current list (they do nothing during a show).
    std::function<void()> ShowFirstImage;
    std::function<void()> ShowPreviousImage;
    std::function<void()> ShowNextImage;
    std::function<void()> ShowLastImage;
    // Clicks "Play slideshow" (nothing while the item is disabled).
    std::function<void()> PlaySlideshow;
    // Lays out and repaints the preview, which shows what this view last loaded.
    std::function<void()> UpdatePreview;
};

class TFullViewForm : public QDialog {
    Q_OBJECT
public:
    // Takes the preview's picture: both views show one picture object from now on.
    TFullViewForm(TFullViewHost host, std::shared_ptr<TSharedBitmap> bitmap,
                  QWidget* parent = nullptr);
    ~TFullViewForm() override;

    TImageView* FullView = nullptr;

    // Modal, through the Ui seam; returns when the view closes.
    void ShowModalView();
    // Without a modal loop, for a show that plays full screen.
    void ShowForSlideshow();
    // Set each time the view is shown; cleared when Enter or Esc stops a show from here. A show
    // closes the view at its end only while it is set.
    bool FullViewOpen() const { return fullViewOpen_; }
    void SetFullViewZoomMode(bool zoomMode);
    // The key handlers (the shift state is ignored).
    void FormKeyDown(int key);
    void FormKeyPress(int key, Qt::KeyboardModifiers modifiers);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void PlaceOnScreen();

    TFullViewHost host_;
    bool fullViewOpen_ = false;
    TResampleFilter filter_ = rfLanczos3;
};

// The form of the run, created after the main window; null before.
extern TFullViewForm* FullViewForm;
