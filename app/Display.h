#pragma once
// The right-hand side of the main window: the preview with its frame bar and zoom bar, the
// thumbnail strip under it, and the status bar that describes the selection or the shown image.
// The window gives it the current list through a small host interface, so the display follows
// whichever list (folder or Image Bin) is on show.
#include <QImage>
#include <QObject>
#include <QString>
#include <QVector>
#include <functional>

class QAbstractItemView;
class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QSplitter;
class QStatusBar;
class QTimer;
class QWidget;
class TImageView;
class TThumbView;

// What the display needs of the window.
struct TDisplayHost {
    // The list view on show and its entries: count, full path and name of entry i.
    std::function<QAbstractItemView*()> CurrentListView;
    std::function<int()> Count;
    std::function<QString(int)> PathOf;
    std::function<QString(int)> NameOf;
    // Runs the Image menu's "Save to file..." (only while that item is enabled).
    std::function<void()> SaveToFile;
    // True while a slideshow plays in the window.
    std::function<bool()> SlideshowPlaying;
    // Shows the full-screen view (or asks the slideshow to); null where there is none.
    std::function<void()> ShowFullScreen;
    // The slideshow's transition effect (0 for none) and the view that shows the entries: the
    // full-screen view while it is on screen; null (or a null result) means the preview.
    std::function<int()> SlideshowEffect;
    std::function<TImageView*()> TargetView;
    // Where the window keeps the shown entry and the size text; null: the display keeps its own.
    int* ShownIndex = nullptr;
    QString* ImageSizeText = nullptr;
};

// Unsaved edits of the shown image: edits add one, undo takes one away, saving clears it.
extern int ModifiedCount;

class TDisplay : public QObject {
    Q_OBJECT
public:
    // Builds the widgets under `parent`; `statusBar` receives the five panels and the gauge.
    TDisplay(QWidget* parent, QStatusBar* statusBar, TDisplayHost host);
    ~TDisplay() override;

    // The widgets, with the object names tests and the window look for.
    QSplitter* ThumbSplitter = nullptr; // the preview panel above the strip
    QWidget* ImagePanel = nullptr;
    QLabel* ImagePanelCaption = nullptr; // "Image display is off"
    TImageView* ImagePreview = nullptr;
    QWidget* VideoPanel = nullptr;
    QPushButton* VideoPlayBtn = nullptr;
    QPushButton* VideoPauseBtn = nullptr;
    QSlider* VideoTrack = nullptr;
    QLabel* VideoLabel = nullptr;
    QTimer* VideoTimer = nullptr;
    QWidget* ZoomPanel = nullptr;
    QSlider* ZoomBar = nullptr;
    QLabel* ZoomFooter = nullptr;
    TThumbView* ThumbView = nullptr;
    QLabel* Panels[5] = {};
    QProgressBar* Gauge1 = nullptr;

    // The check states of the view switches (the menu items hold them; the display reads them).
    bool ShowImages = true;
    bool ShowThumbs = true;

private:
    int ownShownIndex_ = -1;
    QString ownImageSizeText_;

public:
    // State shared with the commands. The entry of the current list whose picture the preview
    // holds; -1 for none, and the way to ask for a reload on the next selection.
    int& ShownIndex;
    QVector<quint8> LockedThumbFlags;
    int LastFramePosition = 0;
    int LastZoomPosition = 32;
    QString& ImageSizeText;
    QImage UnknownPicture;
    QImage LockedPicture;

    // Follows another list view (the page switch): the strip shares its model and selection.
    void AttachListView(QAbstractItemView* view);

    void LoadThumbnails();
    void RetryProtectedThumbnails();
    void ShowSelectedImage(int frame);
    // Blanks the preview after offering to save unsaved edits; false (nothing cleared) when the
    // user chose to save and the save did not complete.
    bool ClearDisplay();
    // The guard of every path that replaces the picture on display: offers to save unsaved edits.
    // False when the user chose to save and the save did not complete (failed or cancelled): the
    // edited picture then stays, still counted as unsaved, and the caller leaves it on display.
    bool AskSaveModified();
    // After Clear passwords: a decrypted picture still on display (kept by a refused save) goes
    // too, with its undo step.
    void ForgetSecretPicture();
    void UpdateStatusBar();
    void UpdateStatusBarForBuffer(bool noFile);
    void SyncThumbSelection(bool center);
    // Selects every entry of the list view at once, then shows the selection and brings the strip
    // in step once (not once per entry).
    void SelectAll();
    void SelectOnly(int index);
    bool CheckImageLoaded();
    void ShowFirstImage();
    void ShowPreviousImage();
    void ShowNextImage();
    void ShowLastImage();
    void OpenFullScreen();

    // Frame bar.
    void VideoTrackChange();
    void VideoPlayBtnClick();
    void VideoPauseBtnClick();
    void VideoTimerTimer();

    // Zoom, selection mode and the view switches.
    void ZoomBarChange();
    void SetZoomMode(bool zoom);
    void ApplyPreviewResample();
    void SetSelectMode(bool on);
    bool SelectMode() const { return selectMode_; }
    void ImagePreviewMouseMove(int x, int y);
    void ImagePreviewSelectionChanging();
    void ApplyImageDisplay();
    void ApplyThumbnailDisplay();
    // The strip's height and layout after a resize of the window or a move of its splitter.
    void FormResize();
    void ThumbSplitterMoved();
    // The strip's height by the thumbnail size setting.
    int StripHeight() const;

signals:
    // The shown image changed or the display was cleared (the window updates its menus).
    void DisplayChanged();

private:
    void BuildWidgets(QWidget* parent, QStatusBar* statusBar);
    void ListViewChange();
    void ShowGauge(bool on);
    int SelectedCount() const;
    int SelectedIndex() const;
    // True when the entry at `index` holds the file on display, which moved there from ShownIndex
    // when the list was reordered.
    bool ShownEntryMoved(int index) const;
    // True when the entry at `index` is the one the preview shows (the same row and file).
    bool IsOnDisplay(int index) const;
    // Selects again the entry of the picture on display, after a refused save kept it, without
    // showing anything anew; with no such entry nothing stays selected.
    void ReturnToShownEntry();
    void LoadShownImage(const QString& path, bool isProtected, int frame, bool& failed);
    // Tells on the frame bar that frame `frame` (from 0) could not be reached in time.
    void ShowFrameTooSlow(int frame);
    void PlaySoundOf(const QString& path, bool isProtected);

    TDisplayHost host_;
    QAbstractItemView* listView_ = nullptr;
    bool selectMode_ = false;
    bool showing_ = false;       // ShowSelectedImage is running
    bool reloadPending_ = false; // it was asked again meanwhile
    int pendingFrame_ = 0;
    QString shownPath_; // the file of the entry ShownIndex when it was shown
    int shownRow_ = -1; // the row of that entry, which edits leave in place
};
