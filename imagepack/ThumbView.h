#pragma once
// The thumbnail strip or grid: a view over the same model and selection model as a file list, so
// the two never disagree about what is selected. Cells of plain files are read on worker threads
// when they first come into view, newest request first; other cells are given their picture.
// Pictures read from files are kept by the file's identity (path, device and inode, size and change
// time), never by the row: a result that arrives after its cell was given another file, or after
// the file changed, is never shown in that cell.
#include "imagepack/Resample.h"

#include <QCache>
#include <QImage>
#include <QListView>
#include <QMutex>
#include <QSet>
#include <QThreadPool>
#include <QVector>
#include <memory>
#include <vector>

class TThumbView : public QListView {
    Q_OBJECT
public:
    explicit TThumbView(QWidget* parent = nullptr);
    ~TThumbView() override;

    // Empties every cell and drops the results of reads still under way.
    void ClearCells();
    // Makes room for `count` empty cells (the rows of the model).
    void ResetCells(int count);
    // A cell whose picture is read from a file on a worker thread when it comes into view.
    void SetCellFile(int row, const QString& path);
    // A cell with a picture of its own (a stored thumbnail, a placeholder); it replaces what the
    // cell showed.
    void SetCellImage(int row, const QImage& image);
    void SetCellCaption(int row, const QString& caption);
    // Forgets a file cell's picture so that it is read again (after the file changed): its file's
    // identity is looked up afresh.
    void DropCell(int row);
    // The picture a cell shows now: null while it is not read yet.
    QImage CellImage(int row) const;
    int CellCount() const { return int(cells_.size()); }

    // Cell and caption sizes, thumbnail filters (making and drawing), drop shadow, layout.
    void SetCellSize(QSize cell, int captionPointSize);
    QSize CellSize() const { return cellSize_; }
    int CaptionPointSize() const { return captionPointSize_; }
    void SetFilters(TResampleFilter making, TResampleFilter drawing);
    void SetShadow(bool on);
    bool Shadow() const { return shadow_; }
    // One row that scrolls sideways, or as many columns as fit in several rows.
    void SetOneRow(bool oneRow);
    bool OneRow() const { return !isWrapping(); }
    // Scrolls the current cell to the middle of the view.
    void CenterCurrent();

    // Waits until every read under way has finished and its result is in its cell.
    void WaitForReads();

    // The box a thumbnail must fit in a cell of the current size.
    QSize ThumbBox() const;

signals:
    // A file cell that could not be read; the receiver usually gives the cell a placeholder.
    void WrongImage(int row);
    // A right-button press on a cell (its row) or beside the cells (-1).
    void RightPressed(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    class TDelegate;
    struct TCell {
        QString Path; // read lazily when not empty and Image is null
        QString Key;  // the file's identity when the cell was last painted; empty: not looked up
        QImage Image; // a given picture
        QString Caption;
        bool Failed = false;
    };
    struct TRequest {
        int Row; // the cell that asked; others with the same file find the result in the cache
        QString Key;
        QString Path;
        quint64 Generation;
        QSize Box;
        TResampleFilter Filter;
    };

    friend class TDelegate;
    // Called while painting: the cell's picture, or a read is queued and null comes back.
    QImage PictureFor(int row);
    void Request(int row);
    void ServeOne();
    // `read` is the identity of the file as it was read, empty when it changed during the read.
    void Deliver(const TRequest& request, const QString& read, QImage image, bool ok);

    std::vector<TCell> cells_;
    QSize cellSize_{100, 88};
    int captionPointSize_ = 7;
    TResampleFilter making_ = rfFastLinear;
    TResampleFilter drawing_ = rfFastLinear;
    bool shadow_ = false;
    quint64 generation_ = 0;
    // Read pictures of file cells by the file's identity; a folder of thousands of files keeps
    // only the latest ones.
    QCache<QString, QImage> cache_;
    QSet<QString> queued_; // identities being read
    QThreadPool pool_;
    QMutex mutex_;                   // guards requests_
    std::vector<TRequest> requests_; // served from the back: the newest first
    TDelegate* delegate_;
};
