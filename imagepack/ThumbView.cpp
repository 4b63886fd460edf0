/*
 * Shows a strip or grid of thumbnail cells, each holding a file path, an image given by the
 * caller, or a caption. Painting a cell calls PictureFor, which returns the cell's own image or a
 * cached thumbnail, or else queues a read. Pool threads run ServeOne, which takes a request from
 * requests_ under mutex_ and posts the result back to the view's thread. There, Deliver caches the
 * result and repaints the cell. generation_ makes results from before a reset be ignored, and
 * queued_ keeps one pending read per file identity.
 */
#include "imagepack/ThumbView.h"

#include "imagepack/Thumbnail.h"
#include "platform/FileIo.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Thumbnails kept in memory at most: enough for several screens of cells.
constexpr int kCachedThumbnails = 2000;
// paint and ThumbBox both subtract this frame, so thumbnails are made for the space a cell leaves
// them.
constexpr int kFrameWidth = 3;
constexpr int kShadow = 3;

// What a picture read from a file is kept under: the path and the file's version (device and
// inode, size, link count, write and change times). A file rewritten, replaced or renamed over
// gets another identity.
QString FileIdentity(const QString& path) {
    // A missing file still gets a non-empty key. That matters because Deliver takes an empty
    // identity to mean the file changed during the read.
    const TFileVersion v = FileVersionOf(path);
    if (!v.Exists) {
        return path + QStringLiteral("\n-");
    }
    return path + QLatin1Char('\n') + QString::number(v.Device) + QLatin1Char(':') +
           QString::number(v.Inode) + QLatin1Char(':') + QString::number(v.Size) +
           QLatin1Char(':') + QString::number(v.Links) + QLatin1Char(':') +
           QString::number(v.ModifiedNs) + QLatin1Char(':') + QString::number(v.ChangedNs);
}

} // namespace

// Paints each cell from the view's state; every cell has the view's cell size.
class TThumbView::TDelegate : public QStyledItemDelegate {
public:
    explicit TDelegate(TThumbView* view) : QStyledItemDelegate(view), view_(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return view_->cellSize_;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect cell = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        painter->fillRect(cell, option.palette.color(QPalette::Base));
        if (selected) {
            QPen frame(option.palette.color(QPalette::Highlight), kFrameWidth);
            frame.setJoinStyle(Qt::MiterJoin);
            painter->setPen(frame);
            painter->drawRect(cell.adjusted(1, 1, -2, -2));
        }
        const int row = index.row();
        const QString caption =
            row < int(view_->cells_.size()) ? view_->cells_[size_t(row)].Caption : QString();
        // The picture area is the cell less the frame and a 2-pixel margin on each side. Example:
        // a 100×120 cell at (0,0) leaves 90×110 at (5,5). The caption then takes the bottom line
        // of that area.
        QRect picture =
            cell.adjusted(kFrameWidth + 2, kFrameWidth + 2, -kFrameWidth - 2, -kFrameWidth - 2);
        if (!caption.isEmpty()) {
            QFont font = painter->font();
            font.setPointSize(view_->captionPointSize_);
            painter->setFont(font);
            const QFontMetrics metrics(font);
            const QRect text(picture.left(), picture.bottom() - metrics.height() + 1,
                             picture.width(), metrics.height());
            painter->setPen(option.palette.color(QPalette::Text));
            painter->drawText(text, Qt::AlignHCenter | Qt::AlignVCenter,
                              metrics.elidedText(caption, Qt::ElideMiddle, text.width()));
            picture.setBottom(text.top() - 2);
        }
        // This may only queue a read and return null; the cell then stays blank until Deliver
        // repaints it.
        const QImage image = view_->PictureFor(row);
        if (!image.isNull() && picture.width() > 2 && picture.height() > 2) {
            // Two pixels are kept for the outline drawn below. ThumbBox subtracts the same amount,
            // so a thumbnail in a cell without a caption is drawn without resampling.
            const QSize size = FitWithin(image.size(), picture.size() - QSize(2, 2));
            const QImage drawn =
                size == image.size()
                    ? image
                    : ResampleImage(image, size.width(), size.height(), view_->drawing_);
            const QRect target(picture.x() + (picture.width() - size.width()) / 2,
                               picture.y() + (picture.height() - size.height()) / 2, size.width(),
                               size.height());
            if (view_->shadow_) {
                painter->fillRect(target.translated(kShadow, kShadow), QColor(0, 0, 0, 80));
            }
            painter->drawImage(target, drawn);
            painter->setPen(Qt::black);
            // A one-pixel outline surrounding the picture, drawn over the shadow's edge.
            painter->drawRect(target.adjusted(-1, -1, 0, 0));
        }
        painter->restore();
    }

private:
    TThumbView* view_;
};

// Uniform item sizes and the delegate's fixed sizeHint give every cell the same size. With the
// default cost of one per insert, the cache holds at most kCachedThumbnails pictures.
TThumbView::TThumbView(QWidget* parent) : QListView(parent), delegate_(new TDelegate(this)) {
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setSpacing(2);
    setItemDelegate(delegate_);
    cache_.setMaxCost(kCachedThumbnails);
}

// Emptying the queue makes tasks not yet started return at once. Tasks still reading are waited
// for, since they call back into this view.
TThumbView::~TThumbView() {
    {
        QMutexLocker lock(&mutex_);
        requests_.clear();
    }
    pool_.waitForDone();
}

void TThumbView::ClearCells() {
    ResetCells(0);
}

// Raising generation_ makes Deliver drop results of reads already running. Clearing queued_ lets
// the new cells ask again.
void TThumbView::ResetCells(int count) {
    ++generation_;
    {
        QMutexLocker lock(&mutex_);
        requests_.clear();
    }
    queued_.clear();
    cache_.clear();
    cells_.assign(size_t(std::max(0, count)), TCell());
    viewport()->update();
}

// Clearing the key makes the next paint take the file's identity afresh and look it up.
void TThumbView::SetCellFile(int row, const QString& path) {
    if (row < 0 || row >= CellCount())
        return;
    TCell& cell = cells_[size_t(row)];
    cell.Path = path;
    cell.Key.clear();
    cell.Image = QImage();
    cell.Failed = false;
    viewport()->update();
}

void TThumbView::SetCellImage(int row, const QImage& image) {
    if (row < 0 || row >= CellCount())
        return;
    cells_[size_t(row)].Image = image;
    viewport()->update();
}

void TThumbView::SetCellCaption(int row, const QString& caption) {
    if (row < 0 || row >= CellCount())
        return;
    cells_[size_t(row)].Caption = caption;
    viewport()->update();
}

// Forgets the cached thumbnail and any failure, so the next paint reads the file again. An image
// set by the caller on a cell without a path is kept.
void TThumbView::DropCell(int row) {
    if (row < 0 || row >= CellCount())
        return;
    TCell& cell = cells_[size_t(row)];
    if (!cell.Key.isEmpty())
        cache_.remove(cell.Key);
    cell.Key.clear();
    cell.Failed = false;
    if (!cell.Path.isEmpty())
        cell.Image = QImage();
    viewport()->update();
}

// Unlike PictureFor, this never computes a key or queues a read.
QImage TThumbView::CellImage(int row) const {
    if (row < 0 || row >= CellCount())
        return QImage();
    const TCell& cell = cells_[size_t(row)];
    if (!cell.Image.isNull())
        return cell.Image;
    if (cell.Key.isEmpty())
        return QImage();
    if (const QImage* cached = cache_.object(cell.Key))
        return *cached;
    return QImage();
}

void TThumbView::SetCellSize(QSize cell, int captionPointSize) {
    if (cell == cellSize_ && captionPointSize == captionPointSize_)
        return;
    cellSize_ = cell;
    captionPointSize_ = captionPointSize;
    // Cached thumbnails were made for the old ThumbBox, so they are all dropped.
    ResetCells(CellCount());
    scheduleDelayedItemsLayout();
}

void TThumbView::SetFilters(TResampleFilter making, TResampleFilter drawing) {
    making_ = making;
    drawing_ = drawing;
    viewport()->update();
}

void TThumbView::SetShadow(bool on) {
    shadow_ = on;
    viewport()->update();
}

void TThumbView::SetOneRow(bool oneRow) {
    setWrapping(!oneRow);
    setFlow(QListView::LeftToRight);
}

void TThumbView::CenterCurrent() {
    if (currentIndex().isValid())
        scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
}

QSize TThumbView::ThumbBox() const {
    // Example: a 100×120 cell gives 100-10-2 = 88 by 120-10-2 = 108.
    return QSize(std::max(1, cellSize_.width() - 2 * (kFrameWidth + 2) - 2),
                 std::max(1, cellSize_.height() - 2 * (kFrameWidth + 2) - 2));
}

QImage TThumbView::PictureFor(int row) {
    if (row < 0 || row >= CellCount())
        return QImage();
    TCell& cell = cells_[size_t(row)];
    if (!cell.Image.isNull())
        return cell.Image;
    if (cell.Path.isEmpty() || cell.Failed)
        return QImage();
    // The identity is taken once, on the first paint. It stays until Deliver, SetCellFile or
    // DropCell changes it, so a later change to the file goes unseen until then.
    if (cell.Key.isEmpty())
        cell.Key = FileIdentity(cell.Path);
    if (const QImage* cached = cache_.object(cell.Key))
        return *cached;
    Request(row);
    return QImage();
}

void TThumbView::Request(int row) {
    const TCell& cell = cells_[size_t(row)];
    if (queued_.contains(cell.Key))
        return;
    queued_.insert(cell.Key);
    {
        QMutexLocker lock(&mutex_);
        // The box and filter are those current when the cell asked.
        requests_.push_back({row, cell.Key, cell.Path, generation_, ThumbBox(), making_});
    }
    // Each request gets one task, but a task serves whichever request is newest, so the cells
    // painted last are read first.
    pool_.start([this] { ServeOne(); });
}

void TThumbView::ServeOne() {
    TRequest request;
    {
        QMutexLocker lock(&mutex_);
        // Empty when a reset or the destructor cleared the queue after this task was started.
        if (requests_.empty())
            return;
        request = std::move(requests_.back());
        requests_.pop_back();
    }
    QImage thumbnail;
    TImageInfo info;
    TImageError error = TImageError::None;
    // The picture belongs to the file as it was both before and after the read.
    const QString before = FileIdentity(request.Path);
    // Comparing identities before and after the read catches a file rewritten during it. `read` is
    // then empty.
    const bool ok =
        MakeThumbnail(request.Path, request.Box, request.Filter, thumbnail, info, error);
    const QString read = FileIdentity(request.Path) == before ? before : QString();
    QMetaObject::invokeMethod(
        this,
        [this, request = std::move(request), read, image = std::move(thumbnail), ok]() mutable {
            Deliver(request, read, std::move(image), ok);
        },
        Qt::QueuedConnection);
}

void TThumbView::Deliver(const TRequest& request, const QString& read, QImage image, bool ok) {
    // A reset since the request has already emptied queued_ and replaced the cells.
    if (request.Generation != generation_)
        return;
    queued_.remove(request.Key);
    const int row = request.Row;
    if (row >= CellCount())
        return;
    TCell& cell = cells_[size_t(row)];
    // A cell given another file, or told its file changed, since it asked takes nothing of this.
    const bool forCell = cell.Key == request.Key;
    if (read.isEmpty()) {
        // The file changed while it was read: the cell looks it up again when next painted.
        if (forCell)
            cell.Key.clear();
    } else if (!ok || image.isNull()) {
        if (forCell) {
            // Marking the cell failed stops PictureFor from queuing the same file again, until the
            // cell is given a file or dropped.
            cell.Key = read;
            cell.Failed = true;
            emit WrongImage(row);
        }
    } else {
        // The cache owns the image and keys it by identity, so any cell showing the same file
        // version finds it.
        cache_.insert(read, new QImage(std::move(image)));
        // The file changed between the request and the read: the cell shows what it holds now.
        if (forCell)
            cell.Key = read;
    }
    viewport()->update(visualRect(model()->index(row, modelColumn(), rootIndex())));
}

void TThumbView::WaitForReads() {
    // Every queued read has its own task, and delivering results may paint cells that queue more.
    while (!queued_.isEmpty()) {
        pool_.waitForDone();
        QCoreApplication::sendPostedEvents(this);
    }
}

void TThumbView::keyPressEvent(QKeyEvent* event) {
    // Backspace and Space step through the cells like the arrow keys.
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Space) {
        // The same modifiers go with the arrow, so Shift still extends the selection.
        QKeyEvent arrow(event->type(),
                        event->key() == Qt::Key_Backspace ? Qt::Key_Left : Qt::Key_Right,
                        event->modifiers());
        QListView::keyPressEvent(&arrow);
        return;
    }
    QListView::keyPressEvent(event);
}

void TThumbView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        // The row is -1 when the press falls between cells. The base handler still runs, so the
        // press also changes the selection.
        emit RightPressed(index.isValid() ? index.row() : -1);
    }
    QListView::mousePressEvent(event);
}
