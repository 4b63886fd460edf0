/*
 * Shows one picture held in a TSharedBitmap that other views may share, with zoom, scrolling and
 * selection. Every change of that bitmap arrives through PictureChanged, which refits the zoom,
 * drops the cached rendering and repaints. A JPEG larger than the view may first be decoded at
 * reduced size, and its bytes are kept so the bitmap can decode the full picture when a zoom needs
 * more pixels. A transition runs in two steps: PrepareTransition snapshots the old picture, and
 * RunTransition, called after the new picture is set, plays the effect against the clock.
 */
#include "imagepack/ImageView.h"

#include "imagepack/ImageRead.h"
#include "platform/Clock.h"
#include "platform/SecretBytes.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

// The zoom, in percent, at which a picture of `image` pixels fits a view of `view` pixels.
double FitPercent(QSize image, QSize view) {
    // For example, 4000x3000 in an 800x800 view gives min(0.2, 0.267) * 100 = 20. The 1e-3 floor
    // keeps the result positive for an empty view, because SetZoom refuses values that are not
    // positive.
    return std::max(1e-3, std::min(double(view.width()) / image.width(),
                                   double(view.height()) / image.height()) *
                              100);
}

// The size a picture of `image` pixels takes on screen at `percent`.
QSize ZoomedSize(QSize image, double percent) {
    const double factor = percent / 100;
    // Each side is rounded and is at least 1, so a tiny zoom still gives a drawable size: 4000
    // pixels at 0.01% is 0.4, which becomes 1.
    return QSize(std::max(1, int(std::lround(image.width() * factor))),
                 std::max(1, int(std::lround(image.height() * factor))));
}

// Whether a picture of this size may be decoded whole within the budget of `options`: a picture
// is read reduced only when its full decode, which may follow, would be allowed as well.
bool FullDecodeWithinBudget(QSize size, const TReadOptions& options) {
    const uint64_t pixels = uint64_t(size.width()) * uint64_t(size.height());
    // The full output must fit both the pixel budget and half the byte budget.
    return pixels <= options.MaxPixels && pixels * kOutputBytesPerPixel <= options.MaxBytes / 2;
}

// How much a decode of `full` pixels that gave `reduced` pixels was scaled: a DCT scaling of n/8
// rounds its sizes up, which the plain ratio of the sizes would take for part of the picture.
double ReducedScale(QSize full, QSize reduced) {
    // Tries scalings of n/8 for n from 1 to 7. For example, full width 1001 at n = 2 gives (2002 +
    // 7) / 8 = 251, which returns 0.25 where the plain ratio 251/1001 would give about 0.2507. If
    // no eighth matches, the plain width ratio is used.
    for (int n = 1; n < 8; ++n) {
        if ((int64_t(full.width()) * n + 7) / 8 == reduced.width() &&
            (int64_t(full.height()) * n + 7) / 8 == reduced.height()) {
            return n / 8.0;
        }
    }
    return double(reduced.width()) / full.width();
}

// The bytes of a reduced picture, kept for its full decode. A copy made from a caller's buffer (a
// decrypted picture) is wiped when the picture is replaced.
struct TKeptBytes {
    // A file's bytes are shared with the reader; bytes handed in (a decrypted picture among them)
    // are copied into storage that is wiped when the full decode is no longer wanted.
    QByteArray File;
    TSecretBytes Copy;
    // A non-empty Copy takes precedence; otherwise the shared file bytes are used.
    const uint8_t* Data() const {
        return Copy.empty() ? reinterpret_cast<const uint8_t*>(File.constData()) : Copy.data();
    }
    size_t Size() const { return Copy.empty() ? size_t(File.size()) : Copy.size(); }
};

} // namespace

TImageView::TImageView(QWidget* parent)
    : QAbstractScrollArea(parent), background_(palette().color(QPalette::Window)) {
    // Starts with a bitmap of its own, so bitmap_ is set from construction on.
    ShareBitmap(std::make_shared<TSharedBitmap>());
    viewport()->setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // Repaints while an effect plays; the frame shown is chosen by the clock, not by the tick.
    transitionTimer_.setInterval(15);
    connect(&transitionTimer_, &QTimer::timeout, this, &TImageView::TransitionTick);
}

TImageView::~TImageView() {
    // The bitmap is still alive here, so a secret picture's undo copy and rendering are wiped
    // before the members go.
    DropUndo();
    DropRendered();
}

void TImageView::ShareBitmap(std::shared_ptr<TSharedBitmap> bitmap) {
    // Only this view's connections to the old bitmap are cut. PictureChanged then adopts the new
    // picture as if it had changed.
    if (bitmap_)
        disconnect(bitmap_.get(), nullptr, this, nullptr);
    bitmap_ = std::move(bitmap);
    connect(bitmap_.get(), &TSharedBitmap::Changed, this, &TImageView::PictureChanged);
    PictureChanged();
}

TReadOptions TImageView::LoadOptions(int frame) {
    TReadOptions options = readOptions_;
    options.Frame = frame;
    // A Progress handler from the caller is kept; otherwise the view forwards progress through its
    // own signal.
    if (!options.Progress) {
        options.Progress = [this](int percent) { emit Progress(percent); };
    }
    return options;
}

// The box is the larger of this view's and its partner's viewport sizes, because a shared bitmap
// must serve both views. An empty size means no reduced load: auto-shrink is off in either view,
// or the box has no area.
QSize TImageView::ReducedLoadBox() const {
    if (!autoShrink_) {
        return QSize();
    }
    QSize box = maximumViewportSize();
    if (partner_) {
        if (!partner_->AutoShrink()) {
            return QSize();
        }
        box = box.expandedTo(partner_->maximumViewportSize());
    }
    return box.width() >= 1 && box.height() >= 1 ? box : QSize();
}

// Returns with handled false when a reduced read does not apply: a frame other than 0, a file that
// is not a JPEG, no size in the headers, a full decode outside the budget, or a picture that
// already fits. Once handled is true, the result of this call is the load's result.
bool TImageView::LoadReduced(QByteArrayView bytes, const QByteArray* fileBytes,
                             const TReadOptions& options, const QString& nameHint, bool& handled,
                             TImageError& error) {
    handled = false;
    const QSize box = ReducedLoadBox();
    if (box.isEmpty() || options.Frame != 0) {
        return false;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    TImageInfo probe;
    if (!ProbeImageData(data, size_t(bytes.size()), probe, error, nameHint) ||
        probe.Type != ioJPEG) {
        return false;
    }
    const QSize full(probe.Width, probe.Height);
    if (full.isEmpty() || !FullDecodeWithinBudget(full, options)) {
        return false;
    }
    const QSize fitted = ZoomedSize(full, FitPercent(full, box));
    // The fitted size is not smaller than the full size, so the fit zoom is at least 100% and a
    // reduced read would gain nothing.
    if (fitted.width() >= full.width() && fitted.height() >= full.height()) {
        return false;
    }
    handled = true;
    frames_.Clear();
    // Point sampling and the fast filter show the reduced decode much as it comes; a sharper
    // filter is given twice the pixels to work on, as thumbnails are, so it still has detail to
    // keep.
    const int margin = filter_ == rfNone || filter_ == rfFastLinear ? 1 : 2;
    TReadOptions reduced = options;
    reduced.MinWidth = std::min(full.width(), fitted.width() * margin);
    reduced.MinHeight = std::min(full.height(), fitted.height() * margin);
    QImage image;
    TImageInfo info;
    const bool ok =
        ReadImageData(data, size_t(bytes.size()), reduced, image, info, error, nameHint);
    info_ = ok ? info : TImageInfo{};
    if (!ok) {
        bitmap_->SetImage(QImage());
    } else if (image.size() == full) {
        bitmap_->SetImage(image);
    } else {
        // The decoder closure holds the bytes through this shared pointer. A file's QByteArray is
        // shared implicitly; bytes handed in are copied into storage that is wiped.
        auto kept = std::make_shared<TKeptBytes>();
        if (fileBytes != nullptr) {
            kept->File = *fileBytes;
        } else {
            kept->Copy = TSecretBytes(bytes.constData(), size_t(bytes.size()));
        }
        TReadOptions whole = options;
        // The full decode reports to this view while it lives.
        const QPointer<TImageView> self(this);
        whole.Progress = [self](int percent) {
            if (self) {
                emit self->Progress(percent);
            }
        };
        bitmap_->SetReduced(image, full, ReducedScale(full, image.size()),
                            [kept, whole, nameHint, self](QImage& out) {
                                TImageInfo fullInfo;
                                TImageError fullError = TImageError::None;
                                const bool read = ReadImageData(kept->Data(), kept->Size(), whole,
                                                                out, fullInfo, fullError, nameHint);
                                if (self) {
                                    emit self->FinishWork();
                                }
                                return read;
                            });
    }
    // FinishWork is emitted whether the read succeeded or failed.
    emit FinishWork();
    return ok;
}

bool TImageView::LoadFile(const QString& path, int frame, TImageError& error) {
    const TReadOptions options = LoadOptions(frame);
    bool ok = false;
    bool handled = false;
    // A separate probeError keeps a failed probe from setting the caller's error. Any failure, or
    // a file that is not a JPEG, falls through to the ordinary read below.
    if (frame == 0 && !ReducedLoadBox().isEmpty()) {
        // Only a JPEG is read reduced; its headers tell before the file is read whole.
        TImageInfo probe;
        TImageError probeError = TImageError::None;
        QByteArray bytes;
        if (ProbeImageFile(path, probe, probeError) && probe.Type == ioJPEG &&
            LoadImageFileBytes(path, bytes, probeError)) {
            ok = LoadReduced(bytes, &bytes, options, path, handled, error);
        }
    }
    if (!handled) {
        QImage image;
        TImageInfo info;
        ok = frames_.ReadFile(path, options, image, info, error);
        info_ = ok ? info : TImageInfo{};
        bitmap_->SetImage(ok ? image : QImage());
        emit FinishWork();
    }
    // The file name changes only when the load succeeds.
    if (ok)
        fileName_ = path;
    return ok;
}

bool TImageView::LoadData(QByteArrayView bytes, int frame, TImageError& error,
                          const QString& nameHint) {
    const TReadOptions options = LoadOptions(frame);
    bool handled = false;
    // A null fileBytes makes LoadReduced copy the caller's bytes, which may not outlive this call.
    const bool reduced = LoadReduced(bytes, nullptr, options, nameHint, handled, error);
    if (handled) {
        return reduced;
    }
    QImage image;
    TImageInfo info;
    const bool ok = frames_.ReadData(bytes, options, image, info, error, nameHint);
    info_ = ok ? info : TImageInfo{};
    bitmap_->SetImage(ok ? image : QImage());
    emit FinishWork();
    return ok;
}

void TImageView::SetImage(const QImage& image) {
    bitmap_->SetImage(image);
}

void TImageView::Blank() {
    selection_ = QRect();
    bitmap_->Clear();
}

void TImageView::SetAutoShrink(bool on) {
    autoShrink_ = on;
    ApplyAutoFit();
}

void TImageView::SetAutoStretch(bool on) {
    autoStretch_ = on;
    ApplyAutoFit();
}

double TImageView::FitZoom() const {
    const QSize image = ImageSize();
    if (image.isEmpty())
        return 100;
    return FitPercent(image, viewport()->size());
}

void TImageView::Fit() {
    const QSize image = ImageSize();
    const QSize view = viewport()->size();
    const bool larger = image.width() > view.width() || image.height() > view.height();
    // A picture larger than the view always shrinks to fit. A smaller one is stretched only with
    // auto-stretch on; otherwise it is shown at 100%.
    SetZoom(larger || autoStretch_ ? FitZoom() : 100);
}

void TImageView::ApplyAutoFit() {
    // With neither mode on, the zoom is left as it is.
    if (autoShrink_ || autoStretch_) {
        const QSize image = ImageSize();
        const QSize view = viewport()->size();
        const bool larger = image.width() > view.width() || image.height() > view.height();
        if ((larger && autoShrink_) || (!larger && autoStretch_)) {
            SetZoom(FitZoom());
        } else {
            SetZoom(100);
        }
    }
}

void TImageView::SetZoom(double percent) {
    // Refuses zero, negative values, NaN (which fails percent > 0) and infinity.
    if (!(percent > 0) || !std::isfinite(percent))
        return;
    zoom_ = percent;
    DecodeForZoom();
    UpdateScrollBars();
    Repaint();
}

void TImageView::DecodeForZoom() {
    if (bitmap_->IsReduced()) {
        // A zoom past the reduced copy's pixels decodes the full picture now, not in the paint
        // that follows (its progress repaints the window).
        QSizeF extent;
        // Called only for its effect on the bitmap; the extent is discarded.
        bitmap_->Shown(ContentSize(), extent);
    }
}

QSize TImageView::ContentSize() const {
    const QSize image = ImageSize();
    if (image.isEmpty())
        return QSize(0, 0);
    return ZoomedSize(image, zoom_);
}

QPoint TImageView::Margin() const {
    const QSize content = ContentSize();
    const QSize view = viewport()->size();
    // Centres content smaller than the view, with half the spare room on each side; content at
    // least as large as the view gets no margin.
    return QPoint(std::max(0, (view.width() - content.width()) / 2),
                  std::max(0, (view.height() - content.height()) / 2));
}

void TImageView::UpdateScrollBars() {
    const QSize content = ContentSize();
    const QSize view = viewport()->size();
    // For example, content 2000 wide in an 800 wide view scrolls from 0 to 1200 with a page of
    // 800.
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, std::max(0, content.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
}

int TImageView::ViewX() const {
    return horizontalScrollBar()->value();
}
int TImageView::ViewY() const {
    return verticalScrollBar()->value();
}

void TImageView::SetViewXY(int x, int y) {
    // The lock turns the two scroll changes into a single repaint.
    LockUpdate();
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
    UnlockUpdate();
}

void TImageView::CenterImage() {
    SetViewXY(horizontalScrollBar()->maximum() / 2, verticalScrollBar()->maximum() / 2);
}

void TImageView::LockUpdate() {
    ++lock_;
}

void TImageView::UnlockUpdate() {
    // An unlock without a matching lock is ignored at 0 and does not repaint.
    if (lock_ > 0 && --lock_ == 0)
        Repaint();
}

void TImageView::SetZoomFilter(TResampleFilter filter) {
    filter_ = filter;
    Repaint();
}

void TImageView::SetBackground(const QColor& colour) {
    background_ = colour;
    Repaint();
}

void TImageView::SetMouseInteraction(TMouseInteraction interaction) {
    interaction_ = interaction;
    dragging_ = false;
    viewport()->setCursor(interaction == TMouseInteraction::Select ? Qt::CrossCursor
                                                                   : Qt::ArrowCursor);
}

void TImageView::SetSelection(const QRect& rect) {
    const QRect clipped = rect.intersected(QRect(QPoint(0, 0), ImageSize()));
    // An empty intersection becomes a null rectangle, which means no selection.
    selection_ = clipped.isEmpty() ? QRect() : clipped;
    Repaint();
}

void TImageView::ClearSelection() {
    if (selection_.isNull())
        return;
    selection_ = QRect();
    Repaint();
}

QPoint TImageView::ViewToImage(QPoint viewPos) const {
    const QSize image = ImageSize();
    const QSize content = ContentSize();
    if (image.isEmpty())
        return QPoint(-1, -1);
    const QPoint margin = Margin();
    // Maps through margin, scroll and zoom. For example, margin 0, scroll 100, content 2000 and
    // image 4000 map view x 50 to 150 * 2 = 300. floor sends points left of the picture to
    // negative values; an empty image gives (-1, -1).
    const double x = double(viewPos.x() - margin.x() + ViewX()) * image.width() / content.width();
    const double y = double(viewPos.y() - margin.y() + ViewY()) * image.height() / content.height();
    return QPoint(int(std::floor(x)), int(std::floor(y)));
}

// Keeps one level of undo; the previous copy is dropped first, and wiped if the picture is secret.
void TImageView::SaveUndo() {
    DropUndo();
    undo_ = Image();
}

bool TImageView::Undo() {
    if (undo_.isNull())
        return false;
    // undo_ is reset after the move, so a second Undo returns false.
    QImage previous = std::move(undo_);
    undo_ = QImage();
    bitmap_->SetImage(std::move(previous));
    return true;
}

void TImageView::ClearUndo() {
    DropUndo();
}

void TImageView::DropUndo() {
    // Wiping applies only to secret pictures; the copy is released either way.
    if (bitmap_ && bitmap_->IsSecret())
        WipeImage(undo_);
    undo_ = QImage();
}

void TImageView::DropRendered() {
    if (bitmap_ && bitmap_->IsSecret())
        WipeImage(rendered_.Image);
    rendered_ = TRendered();
}

void TImageView::PictureChanged() {
    // A picture that changes under a running effect (an edit) ends the effect; one that changes
    // after PrepareTransition is the new picture of the effect to come.
    if (running_)
        FinishTransition();
    DropRendered();
    if (!selection_.isNull()) {
        // A selection is shrunk to the new picture's bounds.
        selection_ = selection_.intersected(QRect(QPoint(0, 0), ImageSize()));
    }
    ApplyAutoFit();
    DecodeForZoom();
    UpdateScrollBars();
    Repaint();
}

void TImageView::Repaint() {
    if (lock_ == 0)
        viewport()->update();
}

void TImageView::resizeEvent(QResizeEvent* event) {
    // Both pictures of an effect have the old size: end it rather than stretch them.
    if (running_ || prepared_)
        AbortTransition();
    QAbstractScrollArea::resizeEvent(event);
    ApplyAutoFit();
    UpdateScrollBars();
}

void TImageView::scrollContentsBy(int, int) {
    Repaint();
}

void TImageView::DrawPicture(QPainter& painter, const QRect& visible) {
    const QSize content = ContentSize();
    // The reduced copy while it has the pixels this zoom shows, else the full picture; `extent`
    // is the whole picture in the pixels of the one drawn.
    QSizeF extent;
    // extent is the whole picture measured in the pixels of the image returned. When it equals the
    // content size, the picture is drawn 1:1 with no resampling.
    const QImage& image = bitmap_->Shown(content, extent);
    if (image.isNull())
        return;
    const QPoint margin = Margin();
    const QPoint origin(margin.x() - ViewX(), margin.y() - ViewY());
    if (QSizeF(content) == extent) {
        painter.drawImage(visible.topLeft(), image, visible.translated(-origin));
        return;
    }
    const QPoint offsets(ViewX(), ViewY());
    // The cached rendering is reused only while its picture generation, zoom, visible part, scroll
    // offsets and filter all match.
    if (rendered_.Image.isNull() || rendered_.Generation != bitmap_->Generation() ||
        rendered_.Zoom != zoom_ || rendered_.Visible != visible || rendered_.Offsets != offsets ||
        rendered_.Filter != filter_) {
        // The scales map view pixels to pixels of the drawn image: a 1000 wide reduced copy shown
        // as 2000 wide content gives sx 0.5.
        const double sx = extent.width() / content.width();
        const double sy = extent.height() / content.height();
        const QRectF area((visible.x() - origin.x()) * sx, (visible.y() - origin.y()) * sy,
                          visible.width() * sx, visible.height() * sy);
        // Into the last part's buffer, which is reused while the view keeps its size.
        ResampleRegionInto(image, area, visible.size(), filter_, rendered_.Image, true);
        rendered_.Generation = bitmap_->Generation();
        rendered_.Zoom = zoom_;
        rendered_.Visible = visible;
        rendered_.Offsets = offsets;
        rendered_.Filter = filter_;
    }
    painter.drawImage(visible.topLeft(), rendered_.Image);
}

QRect TImageView::PictureRect() const {
    const QSize content = ContentSize();
    const QPoint margin = Margin();
    return QRect(margin.x() - ViewX(), margin.y() - ViewY(), content.width(), content.height());
}

void TImageView::PaintPicture(QPainter& painter) {
    painter.fillRect(viewport()->rect(), background_);
    if (ImageSize().isEmpty())
        return;
    // Only the visible part of the picture is drawn, so a large zoom resamples no more than the
    // viewport.
    const QRect visible = PictureRect().intersected(viewport()->rect());
    if (!visible.isEmpty())
        DrawPicture(painter, visible);
}

QImage TImageView::ViewportPicture() {
    // At least 1x1, so the painter has a device even for an empty viewport.
    QImage picture(viewport()->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter painter(&picture);
    PaintPicture(painter);
    return picture;
}

void TImageView::PrepareTransition() {
    // A running effect is finished first, so the snapshot shows the settled picture.
    if (running_)
        FinishTransition();
    transitionFrom_ = ViewportPicture();
    prepared_ = true;
}

void TImageView::RunTransition(int effect, int64_t ms) {
    // Only runs after PrepareTransition. A zero duration or an effect without an engine just drops
    // the snapshot and shows the new picture.
    if (!prepared_)
        return;
    prepared_ = false;
    if (ms <= 0 || TransitionEngine(effect) == TTransitionEngine::None) {
        transitionFrom_ = QImage();
        Repaint();
        return;
    }
    // A set transitionSeed_ makes the effect repeatable; otherwise the seed is random.
    const uint32_t seed = transitionSeed_ ? *transitionSeed_ : std::random_device()();
    if (!transition_.Start(effect, transitionFrom_, ViewportPicture(), background_, seed)) {
        transitionFrom_ = QImage();
        Repaint();
        return;
    }
    transitionFrom_ = QImage();
    running_ = true;
    transitionStart_ = Clock().TickCount();
    transitionMs_ = ms;
    transitionTimer_.start();
    Repaint();
}

void TImageView::FinishTransition() {
    running_ = false;
    transitionTimer_.stop();
    transition_.Clear();
    transitionFrame_ = QImage();
    Repaint();
}

void TImageView::AbortTransition() {
    prepared_ = false;
    transitionFrom_ = QImage();
    if (running_)
        FinishTransition();
    else
        Repaint();
}

bool TImageView::TransitionRunning() {
    // The effect ends at the first check after its duration has elapsed, whether that comes from a
    // tick or a caller.
    if (running_ && int64_t(Clock().TickCount() - transitionStart_) >= transitionMs_)
        FinishTransition();
    return running_;
}

void TImageView::TransitionTick() {
    TransitionRunning();
    viewport()->update();
}

void TImageView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    // While prepared, the old snapshot stays on screen until the effect starts. While running,
    // only the effect's frame is drawn. Otherwise the picture is drawn, with the selection on top.
    if (prepared_ && !transitionFrom_.isNull()) {
        painter.drawImage(0, 0, transitionFrom_);
        return;
    }
    if (running_) {
        // The fraction of the duration elapsed: 150 ms into a 600 ms effect renders at 0.25.
        const double progress =
            double(int64_t(Clock().TickCount() - transitionStart_)) / double(transitionMs_);
        transition_.Render(progress, transitionFrame_);
        painter.drawImage(0, 0, transitionFrame_);
        return;
    }
    PaintPicture(painter);
    const QSize image = ImageSize();
    if (image.isEmpty() || selection_.isNull())
        return;
    const QRect dest = PictureRect();
    {
        // Scales the selection from image pixels to screen pixels. A white line under a black
        // dashed one keeps the outline visible on both light and dark pictures.
        const double fx = double(dest.width()) / image.width();
        const double fy = double(dest.height()) / image.height();
        const QRectF box(dest.x() + selection_.x() * fx, dest.y() + selection_.y() * fy,
                         selection_.width() * fx, selection_.height() * fy);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.drawRect(box.adjusted(0, 0, -1, -1));
    }
}

QPoint TImageView::ClampToImage(QPoint p) const {
    const QSize image = ImageSize();
    // An empty image clamps every point to (0, 0).
    return QPoint(std::clamp(p.x(), 0, std::max(0, image.width() - 1)),
                  std::clamp(p.y(), 0, std::max(0, image.height() - 1)));
}

void TImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || IsEmpty()) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    dragging_ = true;
    // Select mode starts a new selection from the clamped image point and clears any old one. Pan
    // mode records the press point and the scroll offsets that mouseMoveEvent moves from.
    if (interaction_ == TMouseInteraction::Select) {
        dragStart_ = ClampToImage(ViewToImage(event->position().toPoint()));
        if (!selection_.isNull()) {
            selection_ = QRect();
            Repaint();
            emit SelectionChanging();
        }
    } else {
        dragStart_ = event->position().toPoint();
        dragOffsets_ = QPoint(ViewX(), ViewY());
    }
}

void TImageView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (dragging_) {
        if (interaction_ == TMouseInteraction::Select) {
            const QPoint here = ClampToImage(ViewToImage(pos));
            // A click without a drag leaves no selection.
            if (here != dragStart_ || !selection_.isNull()) {
                selection_ = QRect(
                    QPoint(std::min(dragStart_.x(), here.x()), std::min(dragStart_.y(), here.y())),
                    QPoint(std::max(dragStart_.x(), here.x()), std::max(dragStart_.y(), here.y())));
                Repaint();
                emit SelectionChanging();
            }
        } else {
            // Dragging moves the picture with the pointer, so the scroll offsets change by the
            // opposite of the mouse's movement.
            const QPoint moved = pos - dragStart_;
            SetViewXY(dragOffsets_.x() - moved.x(), dragOffsets_.y() - moved.y());
        }
    }
    // Sent on every move, dragging or not.
    emit MouseMoved(pos);
}

void TImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TImageView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit DoubleClicked();
}

// The wheel does nothing here: the preview has no wheel action, and scrolling by accident would
// move a zoomed picture the user placed.
void TImageView::wheelEvent(QWheelEvent* event) {
    event->ignore();
}
