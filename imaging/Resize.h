#pragma once
// The resize dialog ("Resize"): the new size of the previewed picture in pixels or in percent of
// its size, with or without its aspect ratio, and the resampling filter. The caller sets the
// original size before showing it and reads the new size and filter after OK; a side the user
// left alone comes back as the original, also when its box could only show it clamped.
#include "imaging/ResizeSizes.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

class TResizeForm : public QDialog {
    Q_OBJECT
public:
    explicit TResizeForm(QWidget* parent = nullptr);

    int OrigWidth = 1;
    int OrigHeight = 1;
    int NewWidth = 0;
    int NewHeight = 0;
    TResampleFilter NewFilter = rfLanczos3;

    QSpinBox* PixelWidth;
    QSpinBox* PixelHeight;
    QComboBox* CommonSizes;
    QSpinBox* PercentWidth;
    QSpinBox* PercentHeight;
    QComboBox* ResampleFilter;
    QCheckBox* AspectRatio;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

    // The arithmetic behind the boxes.
    const TResizeSizes& Sizes() const { return sizes_; }

public slots:
    void FormShow();
    void PixelWidthChange(int value);
    void PixelHeightChange(int value);
    void PercentWidthChange(int value);
    void PercentHeightChange(int value);
    void CommonSizesChange(int index);
    void AspectRatioClick(bool checked);
    void OkBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Shows what the arithmetic holds; the boxes' own signals stay quiet, so only what the user
    // does reaches the handlers.
    void ShowSizes();

    TResizeSizes sizes_;
};
