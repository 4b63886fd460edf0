#include "app/Display.h"

#include "app/StatusTexts.h"
#include "app/ZoomSteps.h"
#include "crypto/KnownPasswords.h"
#include "crypto/ProtectedStreams.h"
#include "imagepack/ImageRead.h"
#include "imagepack/ImageView.h"
#include "imagepack/ThumbView.h"
#include "platform/Clock.h"
#include "platform/General.h"
#include "platform/Sound.h"
#include "platform/SoundPath.h"
#include "platform/Ui.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSplitter>
#include <QStackedLayout>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

int ModifiedCount = 0;

namespace {

struct TThumbSize {
    int Width, Height, FontPt, Strip;
};

TThumbSize ThumbSizeOf(int setting) {
    switch (setting) {
    case 0:
        return {80, 73, 7, 98};
    case 1:
        return {100, 88, 7, 113};
    default:
        return {120, 103, 8, 128};
    }
}

const int kPanelWidths[5] = {80, 135, 55, 75, 50};

enum TStreamIndex { kNameStream = 0, kThumbStream = 1, kImageStream = 2, kSoundStream = 3 };

// The thumbnail a protected file stores, for a file a remembered password opens (so nothing
// asks). The plain JPEG is wiped once decoded. False when it cannot be read.
bool LoadProtectedThumbnail(const QString& path, QImage& image) {
    TSecretBytes stream;
    QString error;
    if (!LoadProtectedStream(nullptr, path, kThumbStream, stream, error)) {
        return false;
    }
    image = QImage::fromData(stream.data(), int(stream.size()), "JPEG");
    return true;
}

} // namespace

TDisplay::TDisplay(QWidget* parent, QStatusBar* statusBar, TDisplayHost host)
    : QObject(parent), ShownIndex(host.ShownIndex != nullptr ? *host.ShownIndex : ownShownIndex_),
      ImageSizeText(host.ImageSizeText != nullptr ? *host.ImageSizeText : ownImageSizeText_),
      host_(std::move(host)) {
    BuildWidgets(parent, statusBar);
    connect(&PasswordEvents(), &TPasswordEvents::PasswordRemembered, this,
            &TDisplay::RetryProtectedThumbnails);
}

TDisplay::~TDisplay() = default;

void TDisplay::BuildWidgets(QWidget* parent, QStatusBar* statusBar) {
    ThumbSplitter = new QSplitter(Qt::Vertical, parent);
    ThumbSplitter->setObjectName("ThumbSplitter");
    ThumbSplitter->setChildrenCollapsible(false);

    auto* mainPanel = new QWidget(ThumbSplitter);
    mainPanel->setObjectName("MainPanel");
    auto* mainLayout = new QHBoxLayout(mainPanel);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(2);

    ImagePanel = new QWidget(mainPanel);
    ImagePanel->setObjectName("ImagePanel");
    auto* imageLayout = new QVBoxLayout(ImagePanel);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    imageLayout->setSpacing(0);
    auto* stack = new QWidget(ImagePanel);
    auto* stackLayout = new QStackedLayout(stack);
    stackLayout->setStackingMode(QStackedLayout::StackAll);
    ImagePreview = new TImageView(stack);
    ImagePreview->setObjectName("ImagePreview");
    ImagePanelCaption = new QLabel(QStringLiteral("Image display is off"), stack);
    ImagePanelCaption->setAlignment(Qt::AlignCenter);
    stackLayout->addWidget(ImagePreview);
    stackLayout->addWidget(ImagePanelCaption);
    ImagePanelCaption->hide();
    imageLayout->addWidget(stack, 1);

    VideoPanel = new QWidget(ImagePanel);
    VideoPanel->setObjectName("VideoPanel");
    auto* videoLayout = new QHBoxLayout(VideoPanel);
    videoLayout->setContentsMargins(2, 2, 2, 2);
    VideoPlayBtn = new QPushButton(QStringLiteral("Play"), VideoPanel);
    VideoPlayBtn->setObjectName("VideoPlayBtn");
    VideoPauseBtn = new QPushButton(QStringLiteral("Pause"), VideoPanel);
    VideoPauseBtn->setObjectName("VideoPauseBtn");
    VideoPauseBtn->setEnabled(false);
    VideoTrack = new QSlider(Qt::Horizontal, VideoPanel);
    VideoTrack->setObjectName("VideoTrack");
    VideoTrack->setPageStep(1);
    VideoTrack->setTickPosition(QSlider::TicksBelow);
    VideoLabel = new QLabel(VideoPanel);
    VideoLabel->setObjectName("VideoLabel");
    videoLayout->addWidget(VideoPlayBtn);
    videoLayout->addWidget(VideoPauseBtn);
    videoLayout->addWidget(VideoTrack, 1);
    videoLayout->addWidget(VideoLabel);
    VideoPanel->hide();
    imageLayout->addWidget(VideoPanel);
    VideoTimer = new QTimer(this);
    VideoTimer->setObjectName("VideoTimer");

    ZoomPanel = new QWidget(mainPanel);
    ZoomPanel->setObjectName("ZoomPanel");
    auto* zoomLayout = new QVBoxLayout(ZoomPanel);
    zoomLayout->setContentsMargins(0, 0, 0, 0);
    ZoomBar = new QSlider(Qt::Vertical, ZoomPanel);
    ZoomBar->setObjectName("ZoomBar");
    ZoomBar->setRange(0, kZoomBarMax);
    ZoomBar->setValue(kZoomBarOneToOne);
    ZoomBar->setPageStep(8);
    ZoomBar->setTickPosition(QSlider::TicksBothSides);
    ZoomBar->setTickInterval(8);
    ZoomBar->setInvertedAppearance(true);
    ZoomBar->setEnabled(false);
    ZoomFooter = new QLabel(QStringLiteral("Fit"), ZoomPanel);
    ZoomFooter->setObjectName("ZoomFooter");
    ZoomFooter->setAlignment(Qt::AlignCenter);
    ZoomFooter->setMinimumWidth(36);
    zoomLayout->addWidget(ZoomBar, 1, Qt::AlignHCenter);
    zoomLayout->addWidget(ZoomFooter);

    mainLayout->addWidget(ImagePanel, 1);
    mainLayout->addWidget(ZoomPanel);

    ThumbView = new TThumbView(ThumbSplitter);
    ThumbView->setObjectName("ThumbView");
    ThumbSplitter->addWidget(mainPanel);
    ThumbSplitter->addWidget(ThumbView);
    ThumbSplitter->setStretchFactor(0, 1);
    ThumbSplitter->setStretchFactor(1, 0);

    if (statusBar != nullptr) {
        for (int i = 0; i < 5; ++i) {
            Panels[i] = new QLabel(statusBar);
            Panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
            Panels[i]->setAlignment(Qt::AlignCenter);
            Panels[i]->setTextFormat(Qt::PlainText);
            Panels[i]->setMinimumWidth(kPanelWidths[i]);
            statusBar->addWidget(Panels[i], i == 4 ? 1 : 0);
        }
        Gauge1 = new QProgressBar(statusBar);
        Gauge1->setObjectName("Gauge1");
        Gauge1->setTextVisible(false);
        Gauge1->setRange(0, 100);
        Gauge1->hide();
        statusBar->addWidget(Gauge1, 1);
    }

    connect(VideoTrack, &QSlider::valueChanged, this, &TDisplay::VideoTrackChange);
    connect(VideoPlayBtn, &QPushButton::clicked, this, &TDisplay::VideoPlayBtnClick);
    connect(VideoPauseBtn, &QPushButton::clicked, this, &TDisplay::VideoPauseBtnClick);
    connect(VideoTimer, &QTimer::timeout, this, &TDisplay::VideoTimerTimer);
    connect(ZoomBar, &QSlider::valueChanged, this, &TDisplay::ZoomBarChange);
    connect(ImagePreview, &TImageView::MouseMoved, this,
            [this](QPoint p) { ImagePreviewMouseMove(p.x(), p.y()); });
    connect(ImagePreview, &TImageView::SelectionChanging, this,
            &TDisplay::ImagePreviewSelectionChanging);
    connect(ImagePreview, &TImageView::DoubleClicked, this, &TDisplay::OpenFullScreen);
    connect(ImagePreview, &TImageView::Progress, this, [this](int percent) {
        if (!Settings.ProgressBar || Gauge1 == nullptr)
            return;
        ShowGauge(true);
        Gauge1->setValue(percent);
        Gauge1->repaint();
    });
    connect(ImagePreview, &TImageView::FinishWork, this, [this] {
        if (Gauge1 != nullptr && Gauge1->isVisible()) {
            Gauge1->setValue(0);
            ShowGauge(false);
        }
    });
    connect(ThumbView, &TThumbView::WrongImage, this,
            [this](int row) { ThumbView->SetCellImage(row, UnknownPicture); });
    connect(ThumbView, &TThumbView::doubleClicked, this, &TDisplay::OpenFullScreen);
    connect(ThumbView, &TThumbView::RightPressed, this, [this](int row) {
        // A right click on a cell with nothing selected selects it, so the popup acts on it.
        if (row >= 0 && SelectedCount() == 0) {
            ThumbView->setFocus();
            SelectOnly(row);
            SyncThumbSelection(false);
        }
    });
    connect(ThumbSplitter, &QSplitter::splitterMoved, this, &TDisplay::ThumbSplitterMoved);
}

void TDisplay::ShowGauge(bool on) {
    if (Gauge1 == nullptr)
        return;
    Gauge1->setVisible(on);
    Panels[4]->setVisible(!on);
}

void TDisplay::AttachListView(QAbstractItemView* view) {
    if (listView_ != nullptr && listView_->selectionModel() != nullptr) {
        disconnect(listView_->selectionModel(), nullptr, this, nullptr);
    }
    listView_ = view;
    if (view == nullptr)
        return;
    ThumbView->setModel(view->model());
    ThumbView->setSelectionModel(view->selectionModel());
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TDisplay::ListViewChange);
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        // A selection made in the strip still shows its entry in the list.
        if (ThumbView->hasFocus() && listView_ != nullptr) {
            listView_->scrollTo(listView_->currentIndex(), QAbstractItemView::EnsureVisible);
        }
    });
}

void TDisplay::SelectAll() {
    if (listView_ == nullptr || listView_->selectionModel() == nullptr ||
        listView_->model() == nullptr) {
        return;
    }
    QItemSelectionModel* selection = listView_->selectionModel();
    const int count = listView_->model()->rowCount();
    // The strip shares this selection model: only the display's own handler is detached.
    disconnect(selection, &QItemSelectionModel::selectionChanged, this, &TDisplay::ListViewChange);
    if (count > 0) {
        selection->select(QItemSelection(listView_->model()->index(0, 0),
                                         listView_->model()->index(count - 1, 0)),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    connect(selection, &QItemSelectionModel::selectionChanged, this, &TDisplay::ListViewChange);
    ShowSelectedImage(0);
    SyncThumbSelection(true);
}

void TDisplay::ListViewChange() {
    if (!ThumbView->hasFocus())
        SyncThumbSelection(true);
    ShowSelectedImage(0);
}

namespace {

// The selected rows of a view as spans of rows, in order and without overlaps: a list of several
// columns (the bin's) selects every column of a row, so its cells would count each row many
// times.
std::vector<std::pair<int, int>> SelectedRowSpans(const QAbstractItemView* view) {
    std::vector<std::pair<int, int>> spans;
    if (view != nullptr && view->selectionModel() != nullptr) {
        for (const QItemSelectionRange& range : view->selectionModel()->selection()) {
            if (range.isValid()) {
                spans.emplace_back(range.top(), range.bottom());
            }
        }
    }
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& span : spans) {
        if (!merged.empty() && span.first <= merged.back().second + 1) {
            merged.back().second = std::max(merged.back().second, span.second);
        } else {
            merged.push_back(span);
        }
    }
    return merged;
}

} // namespace

int TDisplay::SelectedCount() const {
    int count = 0;
    for (const auto& [top, bottom] : SelectedRowSpans(listView_)) {
        count += bottom - top + 1;
    }
    return count;
}

int TDisplay::SelectedIndex() const {
    const auto spans = SelectedRowSpans(listView_);
    return spans.size() == 1 && spans[0].first == spans[0].second ? spans[0].first : -1;
}

void TDisplay::LoadThumbnails() {
    if (!ShowThumbs || ThumbView->isHidden())
        return;
    const int count = host_.Count();
    ThumbView->ClearCells();
    const TThumbSize size = ThumbSizeOf(Settings.ThumbnailSize);
    ThumbView->SetCellSize(QSize(size.Width, size.Height), size.FontPt);
    if (ThumbView->OneRow()) {
        QList<int> sizes = ThumbSplitter->sizes();
        if (sizes.size() == 2) {
            const int total = sizes[0] + sizes[1];
            ThumbSplitter->setSizes({std::max(0, total - size.Strip), size.Strip});
        }
    }
    ThumbView->setMinimumHeight(size.Strip);
    const TResampleFilter filter = FilterFromSetting(Settings.ThumbnailResample, rfFastLinear);
    ThumbView->SetFilters(filter, filter);
    ThumbView->SetShadow(Settings.ThumbnailShadow);
    ThumbView->ResetCells(count);
    LockedThumbFlags.fill(0, count);
    Panels[4]->setText(QStringLiteral("Loading thumbnails..."));
    if (Settings.ProgressBar)
        ShowGauge(true);
    // Only the panel is painted: dispatching events here would let a queued click switch the
    // page, and the loop below would then index a list it did not count.
    if (QWidget* bar = Panels[4]->parentWidget()) {
        QCoreApplication::sendPostedEvents(bar, QEvent::LayoutRequest);
        bar->repaint();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QAbstractItemView* const view = listView_;
    try {
        int percent = -1;
        for (int i = 0; i < count; ++i) {
            // Nothing below dispatches events, but should a password prompt ever run its own
            // loop, a list that changed under the loop ends it.
            if (listView_ != view || i >= host_.Count())
                break;
            const QString path = host_.PathOf(i);
            if (Settings.ThumbnailName)
                ThumbView->SetCellCaption(i, host_.NameOf(i));
            if (!IsEncryptedType(path)) {
                ThumbView->SetCellFile(i, path);
            } else if (CachedPasswordOpens(path)) {
                QImage thumbnail;
                if (LoadProtectedThumbnail(path, thumbnail)) {
                    ThumbView->SetCellImage(i, thumbnail);
                }
            } else {
                ThumbView->SetCellImage(i, LockedPicture);
                LockedThumbFlags[i] = 1;
            }
            // Repaint the gauge only when its figure changes: a large folder repaints it at
            // most a hundred times.
            if (Settings.ProgressBar && Gauge1 != nullptr && (i + 1) * 100 / count != percent) {
                percent = (i + 1) * 100 / count;
                Gauge1->setValue(percent);
                Gauge1->repaint();
            }
        }
    } catch (...) {
        // An unexpected failure ends the loop quietly; the strip keeps what it has.
    }
    if (Settings.ProgressBar && Gauge1 != nullptr) {
        Gauge1->setValue(0);
        ShowGauge(false);
    }
    Panels[4]->clear();
    QApplication::restoreOverrideCursor();
    SyncThumbSelection(true);
}

void TDisplay::RetryProtectedThumbnails() {
    if (!ShowThumbs || ThumbView->isHidden())
        return;
    const int count = std::min<int>(host_.Count(), LockedThumbFlags.size());
    for (int i = 0; i < count; ++i) {
        if (LockedThumbFlags[i] != 1)
            continue;
        const QString path = host_.PathOf(i);
        QImage thumbnail;
        if (CachedPasswordOpens(path) && LoadProtectedThumbnail(path, thumbnail)) {
            ThumbView->SetCellImage(i, thumbnail);
            LockedThumbFlags[i] = 0;
        }
    }
}

void TDisplay::SyncThumbSelection(bool center) {
    // The strip shares the list's selection, so only its scroll position needs to follow.
    if (!ShowThumbs || ThumbView->isHidden())
        return;
    if (center)
        ThumbView->CenterCurrent();
}

void TDisplay::SelectOnly(int index) {
    if (listView_ == nullptr || index < 0 || index >= host_.Count())
        return;
    const QModelIndex item = listView_->model()->index(index, 0, listView_->rootIndex());
    listView_->selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
    listView_->scrollTo(item);
}

void TDisplay::ShowFirstImage() {
    if (host_.SlideshowPlaying && host_.SlideshowPlaying())
        return;
    const int index = SelectedIndex();
    if (index > 0)
        SelectOnly(0);
}

void TDisplay::ShowPreviousImage() {
    if (host_.SlideshowPlaying && host_.SlideshowPlaying())
        return;
    const int index = SelectedIndex();
    if (index > 0)
        SelectOnly(index - 1);
}

void TDisplay::ShowNextImage() {
    if (host_.SlideshowPlaying && host_.SlideshowPlaying())
        return;
    const int index = SelectedIndex();
    if (index >= 0 && index + 1 < host_.Count())
        SelectOnly(index + 1);
}

void TDisplay::ShowLastImage() {
    if (host_.SlideshowPlaying && host_.SlideshowPlaying())
        return;
    const int index = SelectedIndex();
    const int last = host_.Count() - 1;
    if (index >= 0 && index != last)
        SelectOnly(last);
}

void TDisplay::OpenFullScreen() {
    if (ImagePreview->IsEmpty())
        return;
    // The full view steps through the list: the edits are settled first.
    if (!AskSaveModified())
        return;
    if (host_.ShowFullScreen)
        host_.ShowFullScreen();
}

bool TDisplay::CheckImageLoaded() {
    if (!ImagePreview->IsEmpty())
        return true;
    MessageDlg(QStringLiteral("No image loaded"), TMsgDlgType::mtError, mbOK);
    return false;
}

bool TDisplay::AskSaveModified() {
    if (ModifiedCount < 1 || !Settings.ModifiedWarnings)
        return true;
    const TModalResult answer = MessageDlg(
        QStringLiteral(
            "Current image has been modified. Would you like to save it before proceeding?"),
        TMsgDlgType::mtWarning, mbYes | mbNo);
    if (answer == TModalResult::mrYes && host_.SaveToFile) {
        host_.SaveToFile();
        // A completed save clears the count; a failed or cancelled one leaves the edits on
        // display and still unsaved, so the next attempt to leave them asks again.
        if (ModifiedCount != 0)
            return false;
    }
    ModifiedCount = 0;
    return true;
}

bool TDisplay::ShownEntryMoved(int index) const {
    return ShownIndex >= 0 && index != ShownIndex && !shownPath_.isEmpty() &&
           index < host_.Count() && host_.PathOf(index) == shownPath_;
}

bool TDisplay::IsOnDisplay(int index) const {
    // A list reset or reordered under the preview can put another file at the shown row.
    return index == ShownIndex &&
           (shownPath_.isEmpty() || (index < host_.Count() && host_.PathOf(index) == shownPath_));
}

void TDisplay::ReturnToShownEntry() {
    if (listView_ == nullptr || listView_->selectionModel() == nullptr)
        return;
    int row = -1;
    const int count = host_.Count();
    if (!shownPath_.isEmpty()) {
        if (shownRow_ >= 0 && shownRow_ < count && host_.PathOf(shownRow_) == shownPath_) {
            row = shownRow_;
        } else {
            for (int i = 0; i < count && row < 0; ++i) {
                if (host_.PathOf(i) == shownPath_)
                    row = i;
            }
        }
    }
    QItemSelectionModel* selection = listView_->selectionModel();
    // Only the display's own handler is detached: the entry is on display already.
    disconnect(selection, &QItemSelectionModel::selectionChanged, this, &TDisplay::ListViewChange);
    if (row >= 0) {
        const QModelIndex item = listView_->model()->index(row, 0, listView_->rootIndex());
        selection->setCurrentIndex(item,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        listView_->scrollTo(item);
    } else {
        selection->clearSelection();
    }
    connect(selection, &QItemSelectionModel::selectionChanged, this, &TDisplay::ListViewChange);
    SyncThumbSelection(true);
}

bool TDisplay::ClearDisplay() {
    VideoPauseBtnClick();
    if (!AskSaveModified())
        return false;
    // A cleared protected picture leaves no way back to its pixels: its undo step goes with it,
    // and both are zeroed as they go.
    if (ImagePreview->Bitmap()->IsSecret())
        ImagePreview->ClearUndo();
    ImagePreview->Blank();
    ImagePreview->Bitmap()->SetSecret(false);
    ImagePreview->ReleaseFrames();
    ImagePreview->ResetInfo();
    ImagePreview->SetFileName(QString());
    ShownIndex = -1;
    shownPath_.clear();
    shownRow_ = -1;
    VideoPanel->hide();
    UpdateStatusBar();
    emit DisplayChanged();
    return true;
}

void TDisplay::ForgetSecretPicture() {
    if (!ImagePreview->Bitmap()->IsSecret())
        return;
    // The passwords are gone, so is what they opened: edits a refused save kept are dropped.
    ModifiedCount = 0;
    ClearDisplay();
}

void TDisplay::LoadShownImage(const QString& path, bool isProtected, int frame, bool& failed) {
    ImagePreview->ResetInfo();
    ImagePreview->ReadOptions() = TReadOptions();
    TImageError error = TImageError::None;
    // A decrypted picture is marked before it arrives; the mark of an earlier one stays until a
    // plain picture has replaced it, so that one is zeroed as it goes.
    if (isProtected)
        ImagePreview->Bitmap()->SetSecret(true);
    const struct TPlainMark {
        TImageView* View;
        bool Plain;
        ~TPlainMark() {
            if (Plain)
                View->Bitmap()->SetSecret(false);
        }
    } plainMark{ImagePreview, !isProtected};
    try {
        if (isProtected) {
            // Wiped when this read is done; an animation's reader keeps a wiped copy of its own.
            TSecretBytes stream;
            QString errorText;
            if (LoadProtectedStream(ImagePreview, path, kImageStream, stream, errorText) &&
                ImagePreview->LoadData(QByteArrayView(reinterpret_cast<const char*>(stream.data()),
                                                      qsizetype(stream.size())),
                                       frame, error)) {
                ImagePreview->SetFileName(path);
            } else {
                failed = true;
                ImagePreview->Blank();
                if (error == TImageError::TooSlow) {
                    ShowFrameTooSlow(frame);
                } else if (!errorText.isEmpty()) {
                    MessageDlg(errorText, TMsgDlgType::mtError, mbOK);
                } else if (!stream.empty()) {
                    // The decrypted picture itself could not be read.
                    MessageDlg(QStringLiteral("Error loading ") + path, TMsgDlgType::mtError, mbOK);
                }
            }
            return;
        }
        if (ImagePreview->LoadFile(path, frame, error))
            return;
        if (error == TImageError::TooSlow) {
            failed = true;
            ShowFrameTooSlow(frame);
            return;
        }
        if (error == TImageError::Unknown) {
            // A file no reader recognises shows the placeholder, without a message.
            ImagePreview->SetImage(UnknownPicture);
            ImagePreview->SetFileName(path);
            return;
        }
        failed = true;
    } catch (...) {
        failed = true;
    }
    ImagePreview->Blank();
    if (QFileInfo::exists(path)) {
        MessageDlg(QStringLiteral("Error loading ") + path, TMsgDlgType::mtError, mbOK);
    } else {
        MessageDlg(path + QStringLiteral(" not found. You may need to refresh the file list."),
                   TMsgDlgType::mtError, mbOK);
    }
}

void TDisplay::ShowFrameTooSlow(int frame) {
    // Not an error box: it would come at every step of a playing clip, and the file is not
    // damaged; the frame bar says why the frame is not shown.
    VideoLabel->setText(QStringLiteral("Frame %1 (too slow to decode)").arg(frame + 1));
}

void TDisplay::PlaySoundOf(const QString& path, bool isProtected) {
    if (isProtected) {
        // The sound plays its own copy, wiped when it ends; this one is wiped at once.
        TSecretBytes sound;
        QString error;
        if (LoadProtectedStream(ImagePreview, path, kSoundStream, sound, error) && !sound.empty()) {
            Sound().PlayMemory(sound);
        }
        return;
    }
    const QString sound = SoundPathFor(path);
    if (!sound.isEmpty())
        Sound().PlayFile(sound);
}

void TDisplay::ShowSelectedImage(int frame) {
    if (!ShowImages)
        return;
    // A password dialog runs a nested event loop in which the selection, the frame timer or a
    // hand-over may ask again: that request runs once this one is done.
    if (showing_) {
        reloadPending_ = true;
        pendingFrame_ = frame;
        return;
    }
    showing_ = true;
    const bool timerWasActive = VideoTimer->isActive();
    VideoTimer->stop();
    if (SelectedCount() != 1) {
        // A refused save keeps the edited picture, and the selection goes back to its entry.
        if (!ClearDisplay())
            ReturnToShownEntry();
        UpdateStatusBar();
    } else if (const int idx = SelectedIndex(); idx >= 0 && ShownEntryMoved(idx)) {
        // The list was re-sorted or reordered and the entry on display moved with its file: the
        // preview still holds it, so nothing is read again (and no error box comes twice).
        ShownIndex = idx;
        shownRow_ = idx;
        UpdateStatusBar();
    } else if (idx >= 0 && !IsOnDisplay(idx) && !AskSaveModified()) {
        ReturnToShownEntry();
        UpdateStatusBar();
    } else if (idx >= 0 && !IsOnDisplay(idx)) {
        Sound().Stop();
        const QString path = host_.PathOf(idx);
        const bool isProtected = IsEncryptedType(path);
        int frames = 0;
        TImageInfo info;
        if (!isProtected) {
            TImageError probeError;
            // Through the preview's reader: a video opened for its count stays open for its
            // frames, and stepping through them opens it no more.
            frames =
                ImagePreview->ProbeFile(path, info, probeError) ? std::max(1, info.FrameCount) : 1;
        }
        {
            const QSignalBlocker block(VideoTrack);
            VideoTrack->setMaximum(std::max(0, frames - 1));
            VideoTrack->setTickInterval(VideoTrack->maximum() >= 100 ? VideoTrack->maximum() / 100
                                                                     : 1);
            VideoTrack->setValue(frame);
        }
        LastFramePosition = VideoTrack->value();
        VideoLabel->setText(QStringLiteral("Frame %1").arg(frame + 1));
        VideoPanel->setVisible(frames >= 2);
        ImagePreview->ClearUndo();
        ShownIndex = idx;
        shownPath_ = path;
        shownRow_ = idx;
        // The full-screen view shares the preview's picture: a load into the preview shows
        // there too, and the transition runs where the picture is seen.
        TImageView* target = host_.TargetView ? host_.TargetView() : nullptr;
        if (target == nullptr)
            target = ImagePreview;
        const QPointer<TImageView> view(target);
        const bool playing = host_.SlideshowPlaying && host_.SlideshowPlaying();
        if (playing) {
            // The old picture stays on screen through the load, for the effect to start from.
            target->PrepareTransition();
            ImagePreview->ClearSelection();
        } else {
            ImagePreview->Blank();
        }
        // A picture read reduced is read for the larger of the two views that show it.
        ImagePreview->SetPartnerView(target == ImagePreview ? nullptr : target);
        bool failed = false;
        LoadShownImage(path, isProtected, frame, failed);
        if (playing && view) {
            const int effect = host_.SlideshowEffect ? host_.SlideshowEffect() : 0;
            view->RunTransition(effect, Settings.SlideShowTransTime);
            // A stop aborts the effect, which ends this wait.
            while (view && view->TransitionRunning())
                Clock().WaitProcessingMessages(10);
        } else if (view) {
            view->AbortTransition();
        }
        if (Settings.PlaySound && !failed)
            PlaySoundOf(path, isProtected);
        UpdateStatusBar();
        // Frames step at the file's own delay; a delay of 0 never steps.
        const TImageInfo& shown = ImagePreview->Info();
        int interval = 1000;
        if (shown.Type == ioGIF) {
            interval =
                frame < int(info.FrameDelays.size()) ? info.FrameDelays[size_t(frame)] * 10 : 0;
        }
        VideoTimer->setInterval(interval);
        emit DisplayChanged();
    }
    if (timerWasActive && VideoTimer->interval() > 0 && !VideoPlayBtn->isEnabled()) {
        VideoTimer->start();
    }
    showing_ = false;
    if (reloadPending_) {
        reloadPending_ = false;
        ShowSelectedImage(pendingFrame_);
    }
}

void TDisplay::VideoTrackChange() {
    const int position = VideoTrack->value();
    if (position == LastFramePosition)
        return;
    VideoPauseBtnClick();
    LastFramePosition = position;
    ShownIndex = -1;
    ShowSelectedImage(position);
}

void TDisplay::VideoPlayBtnClick() {
    VideoPlayBtn->setEnabled(false);
    VideoPauseBtn->setEnabled(true);
    if (VideoTimer->interval() > 0)
        VideoTimer->start();
}

void TDisplay::VideoPauseBtnClick() {
    VideoTimer->stop();
    VideoPlayBtn->setEnabled(true);
    VideoPauseBtn->setEnabled(false);
}

void TDisplay::VideoTimerTimer() {
    int next = VideoTrack->value() + 1;
    if (next > VideoTrack->maximum())
        next = VideoTrack->minimum();
    ShownIndex = -1;
    ShowSelectedImage(next);
}

void TDisplay::UpdateStatusBar() {
    for (QLabel* panel : Panels)
        panel->clear();
    Panels[4]->setToolTip(QString());
    ImageSizeText.clear();
    const int count = host_.Count();
    const int selected = SelectedCount();
    if (selected != 1 || ImagePreview->IsEmpty()) {
        Panels[4]->setText(SelectionText(selected, count));
        return;
    }
    Panels[0]->setText(QStringLiteral("%1 of %2").arg(SelectedIndex() + 1).arg(count));
    const TImageInfo& info = ImagePreview->Info();
    const QString path = ImagePreview->FileName();
    const int bits = info.BitsPerSample * info.SamplesPerPixel;
    const QString format = ImageFormatText(info.Type);
    if (info.Type == ioUnknown || format == QStringLiteral("?")) {
        Panels[4]->setText(QStringLiteral("Unknown format"));
        return;
    }
    QString suffix;
    // Only remembered passwords: a status bar refresh never asks for one.
    if (IsEncryptedType(path) && CachedPasswordOpens(path)) {
        TSecretBytes block;
        QString error;
        if (LoadProtectedStream(nullptr, path, kNameStream, block, error)) {
            suffix = QStringLiteral("  (") + StoredSourceName(TSourceFileInfo::FromBytes(block)) +
                     QStringLiteral(")");
        }
    }
    const QFileInfo file(path);
    ImageSizeText = ::ImageSizeText(info.Width, info.Height, bits, format);
    Panels[1]->setText(ImageSizeText);
    Panels[2]->setText(FileSizeText(uint64_t(std::max<qint64>(0, file.size()))));
    Panels[3]->setText(file.exists() ? file.lastModified().toString(QStringLiteral("yyyy-MM-dd"))
                                     : QStringLiteral("?"));
    Panels[4]->setText(path + suffix);
    Panels[4]->setToolTip((path + suffix).toHtmlEscaped());
}

void TDisplay::UpdateStatusBarForBuffer(bool noFile) {
    for (QLabel* panel : Panels)
        panel->clear();
    const TImageInfo& info = ImagePreview->Info();
    // The picture's own size and kind, without decoding a reduced picture at its full size.
    const QSize size = ImagePreview->ImageSize();
    const int bits = info.BitsPerSample * info.SamplesPerPixel > 0
                         ? info.BitsPerSample * info.SamplesPerPixel
                         : (ImagePreview->Bitmap()->HasAlpha() ? 32 : 24);
    QString name, format;
    if (!noFile) {
        name = ImagePreview->FileName();
        format = ImageFormatText(info.Type);
    }
    ImageSizeText = ::ImageSizeText(size.width(), size.height(), bits, format);
    Panels[1]->setText(ImageSizeText);
    Panels[4]->setText(name);
}

void TDisplay::ZoomBarChange() {
    const int position = ZoomBar->value();
    if (position == LastZoomPosition)
        return;
    LastZoomPosition = position;
    const TZoomStep step = ZoomStepAt(position);
    const QSize view = ImagePreview->viewport()->size();
    const double old = ImagePreview->Zoom();
    const int x = CentredOffset(ImagePreview->ViewX(), view.width(), old, step.Percent);
    const int y = CentredOffset(ImagePreview->ViewY(), view.height(), old, step.Percent);
    ImagePreview->LockUpdate();
    ImagePreview->SetZoom(step.Percent);
    ImagePreview->SetViewXY(x, y);
    ImagePreview->UnlockUpdate();
    ZoomFooter->setText(step.Caption);
}

void TDisplay::SetZoomMode(bool zoom) {
    LastZoomPosition = -1;
    if (!zoom) {
        ImagePreview->SetAutoShrink(true);
        ImagePreview->SetAutoStretch(Settings.ExpandToFit);
        ImagePreview->Fit();
        ZoomBar->setEnabled(false);
        {
            // Back at 32 without applying 1:1: fit mode shows the fitted picture.
            const QSignalBlocker block(ZoomBar);
            ZoomBar->setValue(kZoomBarOneToOne);
        }
        ZoomFooter->setText(QStringLiteral("Fit"));
        return;
    }
    ImagePreview->SetAutoShrink(false);
    ImagePreview->SetAutoStretch(false);
    ZoomBar->setEnabled(true);
    ZoomBarChange();
}

void TDisplay::ApplyPreviewResample() {
    ImagePreview->SetZoomFilter(
        FilterFromSetting(Settings.PreviewResample, ImagePreview->ZoomFilter()));
}

void TDisplay::SetSelectMode(bool on) {
    selectMode_ = on;
    if (on) {
        ImagePreview->SetMouseInteraction(TMouseInteraction::Select);
    } else {
        ImagePreview->ClearSelection();
        ImagePreview->SetMouseInteraction(TMouseInteraction::Scroll);
    }
    Panels[1]->setText(ImageSizeText);
}

void TDisplay::ImagePreviewMouseMove(int x, int y) {
    if (!selectMode_ || ImagePreview->IsEmpty() || ImagePreview->HasSelection())
        return;
    const QPoint p = ImagePreview->ViewToImage(QPoint(x, y));
    const QSize image = ImagePreview->ImageSize();
    if (p.x() >= 0 && p.x() < image.width() && p.y() >= 0 && p.y() < image.height()) {
        Panels[1]->setText(QStringLiteral("X: %1  Y: %2").arg(p.x()).arg(p.y()));
    } else {
        Panels[1]->setText(ImageSizeText);
    }
}

void TDisplay::ImagePreviewSelectionChanging() {
    if (ImagePreview->HasSelection()) {
        const QRect s = ImagePreview->Selection();
        Panels[1]->setText(QStringLiteral("Select: %1 x %2").arg(s.width()).arg(s.height()));
    } else {
        Panels[1]->setText(ImageSizeText);
    }
}

void TDisplay::ApplyImageDisplay() {
    if (ShowImages) {
        ImagePreview->show();
        ImagePanelCaption->hide();
        return;
    }
    ImagePreview->ClearSelection();
    ClearDisplay();
    UpdateStatusBar();
    ImagePreview->hide();
    ImagePanelCaption->show();
}

void TDisplay::ApplyThumbnailDisplay() {
    if (ShowThumbs) {
        ThumbView->show();
        LoadThumbnails();
    } else {
        ThumbView->ClearCells();
        ThumbView->hide();
    }
}

int TDisplay::StripHeight() const {
    return ThumbSizeOf(Settings.ThumbnailSize).Strip;
}

void TDisplay::FormResize() {
    if (ThumbView->isHidden())
        return;
    const QList<int> sizes = ThumbSplitter->sizes();
    if (sizes.size() == 2 && sizes[1] != ThumbView->minimumHeight()) {
        const int total = sizes[0] + sizes[1];
        ThumbSplitter->setSizes(
            {std::max(0, total - ThumbView->minimumHeight()), ThumbView->minimumHeight()});
        ThumbSplitterMoved();
    }
}

void TDisplay::ThumbSplitterMoved() {
    ThumbView->SetOneRow(ThumbView->height() <= ThumbView->minimumHeight());
}
