#pragma once
// The arithmetic of the resize dialog without its widgets: the pixel and percent sizes, their
// limits and how a change of one moves the others. The dialog shows what this holds.
#include "imagepack/Resample.h"

#include <QString>
#include <QStringList>

#include <cstdint>

struct TResizeSizes {
    // Smallest and largest pixel side the boxes accept, and the smallest percentage.
    static constexpr int kMinPixels = 3;
    static constexpr int kMaxPixels = 32768;
    static constexpr int kMinPercent = 1;

    int OrigWidth = 1; // at least 1 each
    int OrigHeight = 1;
    bool AspectRatio = true;
    int CommonSize = 0; // index into CommonSizeItems(); 0 is "Custom"

    int PixelWidth = kMinPixels;
    int PixelHeight = kMinPixels;
    int PercentWidth = 100;
    int PercentHeight = 100;
    // The boxes' maxima.
    int MaxPixelWidth = kMaxPixels;
    int MaxPixelHeight = kMaxPixels;
    int MaxPercentWidth = 100;
    int MaxPercentHeight = 100;

    // Whether a side still stands for the original size: nothing the user did has changed its
    // box. A side outside the boxes' range shows clamped, but the clamped value is no choice.
    bool WidthKept = true;
    bool HeightKept = true;

    // The dialog's opening: the original size at 100 %, "Custom".
    void Show();
    // The size chosen on OK: the boxes, except that a side the user left alone stays as it was.
    int ChosenWidth() const { return WidthKept ? OrigWidth : PixelWidth; }
    int ChosenHeight() const { return HeightKept ? OrigHeight : PixelHeight; }
    // The limits from the original size and the aspect choice; boxes above them come down.
    void SetResizeLimits();
    void UpdatePercentFromPixels();
    void UpdatePixelsFromPercent();
    // A value the user typed into one of the four boxes (brought within its limits first).
    void PixelWidthChange(int value);
    void PixelHeightChange(int value);
    void PercentWidthChange(int value);
    void PercentHeightChange(int value);
    // The user chose an item of the common sizes.
    void CommonSizesChange(int index);
    // The user switched keeping the aspect ratio on or off.
    void AspectRatioClick(bool checked);

    static const QStringList& CommonSizeItems();

private:
    // A side whose box the user's action changed no longer stands for the original.
    void NoteChanges(int widthBefore, int heightBefore);
};

// The items of the filter list, in the order shown, and the filter an item names (no filter for
// an index outside the list).
const QStringList& ResampleFilterItems();
TResampleFilter ResampleFilterOfItem(int index);
// The item that is chosen when nothing was stored: "Lanczos3  (default)".
constexpr int kDefaultResampleFilterItem = 7;
