#pragma once
// The image view of the preview and the full-screen view: fits or zooms a shared picture, scrolls
// it, selects rectangles in image pixels, and keeps one step of undo. Only the part that is visible
// is ever resampled, so a high zoom of a large photo costs what a plain view of it costs.
#include "imagepack/ImageRead.h"
#include "imagepack/ImageTypes.h"
#include "imagepack/Resample.h"
#include "imagepack/SharedBitmap.h"
#include "imagepack/Transitions.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>

enum class TMouseInteraction { Scroll, Select };

class TImageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TImageView(QWidget* parent = nullptr);
    ~TImageView() override;

    // The picture: shared with other views; replacing it repaints every view that shows it.
    const std::shared_ptr<TSharedBitmap>& Bitmap() const { return bitmap_; }
    void ShareBitmap(std::shared_ptr<TSharedBitmap> bitmap);
    // The picture at its full size (decoded now if only a reduced copy was read): what edits,
    // saving, hidden data and copying work on.
    const QImage& Image() const { return bitmap_->Image(); }
    // Its full size, known without decoding it.
    QSize ImageSize() const { return bitmap_->Size(); }
    bool IsEmpty() const { return bitmap_->IsEmpty(); }

    // Reads frame `frame` of a file or of bytes in memory and shows it. On failure the view is
    // blank and `error` says why. The recorded parameters describe the frame that was read. The
    // view reports the decode's progress, and keeps an animation's decoder, so the next frame of
    // the same picture costs that frame only. While the view fits pictures, a JPEG larger than the
    // view is decoded at the smallest scale that still covers its fitted size; the full picture
    // is decoded when something needs more pixels (a zoom, an edit, a save).
    bool LoadFile(const QString& path, int frame, TImageError& error);
    bool LoadData(QByteArrayView bytes, int frame, TImageError& error,
                  const QString& nameHint = QString());
    // Another view that shows this view's picture while it loads (the full-screen view): a load
    // is reduced only as far as that view's fit allows too. Null: none.
    void SetPartnerView(const TImageView* view) { partner_ = view; }
    // Drops the kept decoder and the bytes it reads (a decrypted picture among them).
    void ReleaseFrames() { frames_.Clear(); }
    // Describes a file as ProbeImageFile does, through the view's frame reader: a video is opened
    // once for the probe and the frame reads that follow.
    bool ProbeFile(const QString& path, TImageInfo& info, TImageError& error) {
        return frames_.ProbeFile(path, info, error);
    }
    // Shows a picture that has no file (a placeholder, a pasted image).
    void SetImage(const QImage& image);
    void Blank();

    // What was read last: the file's name and the parameters of the frame shown.
    const QString& FileName() const { return fileName_; }
    void SetFileName(const QString& name) { fileName_ = name; }
    const TImageInfo& Info() const { return info_; }
    void ResetInfo() { info_ = TImageInfo(); }
    // Reading parameters for the next load; without a progress hook of its own, a load reports
    // through the Progress signal.
    TReadOptions& ReadOptions() { return readOptions_; }

    // Fit: shrink pictures larger than the view, and with AutoStretch enlarge smaller ones. Either
    // setting makes the view refit on every load and resize.
    void SetAutoShrink(bool on);
    void SetAutoStretch(bool on);
    bool AutoShrink() const { return autoShrink_; }
    bool AutoStretch() const { return autoStretch_; }
    void Fit();
    double Zoom() const { return zoom_; } // percent
    void SetZoom(double percent);
    // Offsets of the view in zoomed pixels, clamped to what can be scrolled.
    int ViewX() const;
    int ViewY() const;
    void SetViewXY(int x, int y);
    void CenterImage();
    // Holds repainting back until the matching UnlockUpdate, so several changes show as one.
    void LockUpdate();
    void UnlockUpdate();
    void SetZoomFilter(TResampleFilter filter);
    TResampleFilter ZoomFilter() const { return filter_; }
    void SetBackground(const QColor& colour);

    // Mouse: dragging scrolls, or draws a selection rectangle.
    void SetMouseInteraction(TMouseInteraction interaction);
    TMouseInteraction MouseInteraction() const { return interaction_; }
    // The selection in image pixels with inclusive bounds; null when there is none.
    QRect Selection() const { return selection_; }
    bool HasSelection() const { return !selection_.isNull(); }
    // Selects a rectangle of image pixels (clipped to the picture; nothing when it misses it).
    void SetSelection(const QRect& rect);
    void ClearSelection();
    // The image pixel under a point of the view (rounded down, so points left of or above the
    // picture give negative values).
    QPoint ViewToImage(QPoint viewPos) const;

    // One step of undo: the picture before the last edit. The step of a secret picture (see
    // TSharedBitmap::SetSecret) is zeroed when it is dropped or replaced.
    void SaveUndo();
    bool CanUndo() const { return !undo_.isNull(); }
    bool Undo();
    void ClearUndo();

    // Transitions between two pictures. PrepareTransition keeps what the view shows now and goes
    // on showing it, so a blank or a load in between never reaches the screen; RunTransition then
    // plays an effect from it to the picture the view holds. Progress is the time of Clock()
    // since the start over the duration: a slow machine drops frames but ends on time. Both
    // pictures are made at the viewport's size once, when the effect starts; a frame only
    // composes them. An effect outside 1..188 or a duration of 0 or less shows the new picture
    // at once.
    void PrepareTransition();
    void RunTransition(int effect, int64_t ms);
    // Ends a transition at once on the new picture (also one prepared and not yet run).
    void AbortTransition();
    // Whether an effect plays; true turns false once its time has passed.
    bool TransitionRunning();
    bool TransitionPrepared() const { return prepared_; }
    // The seed of random effects; unset, each transition draws a new one (tests set it).
    void SetTransitionSeed(std::optional<uint32_t> seed) { transitionSeed_ = seed; }

signals:
    void MouseMoved(QPoint viewPos);
    void SelectionChanging();
    void Progress(int percent);
    void FinishWork();
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    TReadOptions LoadOptions(int frame);
    // The box the next load is fitted into, or an empty size when it is shown unreduced.
    QSize ReducedLoadBox() const;
    // Shows the JPEG in `bytes` reduced to cover its fit in the load box. `handled` false (and
    // nothing read) when the picture is not one that is read reduced; else the result is the
    // load's. `fileBytes`, when given, holds `bytes` and is shared for the full decode; without
    // it the bytes are copied into wiped storage.
    bool LoadReduced(QByteArrayView bytes, const QByteArray* fileBytes, const TReadOptions& options,
                     const QString& nameHint, bool& handled, TImageError& error);
    void PictureChanged();
    // Lets go of the undo step and of the last drawn part, zeroing them for a secret picture.
    void DropUndo();
    void DropRendered();
    // Decodes a reduced picture at its full size when the zoom shows more than the copy holds.
    void DecodeForZoom();
    void ApplyAutoFit();
    double FitZoom() const;
    QSize ContentSize() const;
    QPoint Margin() const;
    void UpdateScrollBars();
    void Repaint();
    QPoint ClampToImage(QPoint p) const;
    // Draws the visible part of the picture.
    void DrawPicture(QPainter& painter, const QRect& visible);
    // Where the whole picture lies in viewport coordinates at the current zoom and offsets.
    QRect PictureRect() const;
    // Background and picture as the viewport shows them, without the selection.
    void PaintPicture(QPainter& painter);
    QImage ViewportPicture();
    void FinishTransition();
    void TransitionTick();

    std::shared_ptr<TSharedBitmap> bitmap_;
    QString fileName_;
    TImageInfo info_;
    TReadOptions readOptions_;
    TFrameReader frames_;
    QPointer<const TImageView> partner_;
    bool autoShrink_ = true;
    bool autoStretch_ = false;
    double zoom_ = 100;
    TResampleFilter filter_ = rfFastLinear;
    QColor background_;
    int lock_ = 0;
    TMouseInteraction interaction_ = TMouseInteraction::Scroll;
    QRect selection_;
    QPoint dragStart_; // view position (scroll) or image pixel (select)
    QPoint dragOffsets_;
    bool dragging_ = false;
    QImage undo_;
    // The last resampled part, reused while nothing it depends on changes.
    struct TRendered {
        QImage Image;
        quint64 Generation = 0;
        double Zoom = 0;
        QRect Visible;
        QPoint Offsets;
        TResampleFilter Filter = rfNone;
    } rendered_;
    // The picture kept by PrepareTransition, shown until the effect starts; then the effect.
    bool prepared_ = false;
    bool running_ = false;
    QImage transitionFrom_;
    TTransitionRenderer transition_;
    QImage transitionFrame_;
    uint64_t transitionStart_ = 0;
    int64_t transitionMs_ = 0;
    std::optional<uint32_t> transitionSeed_;
    QTimer transitionTimer_;
};
