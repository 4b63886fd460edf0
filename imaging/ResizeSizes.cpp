/*
 * Keeps the four boxes of the resize dialog consistent: pixel width and height, and percent width
 * and height, each held within maxima that SetResizeLimits derives from the original size and the
 * aspect choice. Show must run after OrigWidth and OrigHeight are set. Each change handler records
 * the pixel sides, clamps the new value, derives the other side when the ratio is kept, converts
 * to the other unit, and lets NoteChanges clear the kept flag of a pixel side that moved. Filter
 * items are mapped to filters by their text.
 */
#include "imaging/ResizeSizes.h"

#include <algorithm>

namespace {

// Clamps in 64 bits, then narrows. Using max(lo, hi) as the top keeps std::clamp's requirement
// that lo <= hi, so a maximum below the minimum gives lo: Clamp64(5, 3, 2) is 3, and
// Clamp64(40000, 3, 32768) is 32768.
int Clamp64(int64_t v, int lo, int hi) {
    return int(std::clamp<int64_t>(v, lo, std::max(lo, hi)));
}

} // namespace

const QStringList& TResizeSizes::CommonSizeItems() {
    static const QStringList items = {
        QStringLiteral("Custom"),      QStringLiteral("16 x 16"),    QStringLiteral("24 x 24"),
        QStringLiteral("32 x 32"),     QStringLiteral("64 x 64"),    QStringLiteral("320 x 240"),
        QStringLiteral("640 x 480"),   QStringLiteral("800 x 600"),  QStringLiteral("1024 x 768"),
        QStringLiteral("1280 x 1024"), QStringLiteral("1600 x 1200")};
    return items;
}

void TResizeSizes::Show() {
    // Sides of at least 1 keep every later division by OrigWidth or OrigHeight defined.
    OrigWidth = std::max(1, OrigWidth);
    OrigHeight = std::max(1, OrigHeight);
    CommonSize = 0;
    WidthKept = true;
    HeightKept = true;
    // Limits come first, since the boxes are clamped to them. For a 40000 x 100 original with the
    // ratio kept, the width box shows 32768 and its percent box 81 (32768 * 100 / 40000), yet
    // WidthKept stays true, so ChosenWidth still gives 40000.
    SetResizeLimits();
    PixelWidth = Clamp64(OrigWidth, kMinPixels, MaxPixelWidth);
    PixelHeight = Clamp64(OrigHeight, kMinPixels, MaxPixelHeight);
    PercentWidth = Clamp64(100, kMinPercent, MaxPercentWidth);
    PercentHeight = Clamp64(100, kMinPercent, MaxPercentHeight);
}

void TResizeSizes::SetResizeLimits() {
    // 64-bit products: a side of the read budget (up to 2^28) times 32768 overflows 32 bits. The
    // shorter side's maximum never falls below the boxes' minimum, which would pull that minimum
    // down to it.
    int64_t maxW = kMaxPixels, maxH = kMaxPixels;
    // With the ratio kept, the longer side may reach kMaxPixels and the shorter side's maximum is
    // scaled to match: a 4000 x 3000 original gets a height maximum of 3000 * 32768 / 4000 =
    // 24576. Equal sides take the first branch, which leaves both at kMaxPixels.
    if (AspectRatio) {
        if (OrigHeight >= OrigWidth) {
            maxW = int64_t(OrigWidth) * kMaxPixels / OrigHeight;
        } else {
            maxH = int64_t(OrigHeight) * kMaxPixels / OrigWidth;
        }
    }
    MaxPixelWidth = Clamp64(maxW, kMinPixels, kMaxPixels);
    MaxPixelHeight = Clamp64(maxH, kMinPixels, kMaxPixels);
    PixelWidth = Clamp64(PixelWidth, kMinPixels, MaxPixelWidth);
    PixelHeight = Clamp64(PixelHeight, kMinPixels, MaxPixelHeight);
    // Percent maxima follow from the pixel maxima and are truncated: for that 4000 x 3000 original
    // both are 819.
    MaxPercentWidth = Clamp64(int64_t(MaxPixelWidth) * 100 / OrigWidth, kMinPercent, INT32_MAX);
    MaxPercentHeight = Clamp64(int64_t(MaxPixelHeight) * 100 / OrigHeight, kMinPercent, INT32_MAX);
    PercentWidth = Clamp64(PercentWidth, kMinPercent, MaxPercentWidth);
    PercentHeight = Clamp64(PercentHeight, kMinPercent, MaxPercentHeight);
}

void TResizeSizes::NoteChanges(int widthBefore, int heightBefore) {
    // Here a flag can only turn false, and only pixel sides count: raising the width percent of a
    // 50-pixel original from 100 to 101 still gives 101 * 50 / 100 = 50 pixels, so WidthKept stays
    // true.
    WidthKept = WidthKept && PixelWidth == widthBefore;
    HeightKept = HeightKept && PixelHeight == heightBefore;
}

void TResizeSizes::UpdatePercentFromPixels() {
    // Integer division truncates, so conversions need not round-trip: 333 pixels of 1000 show as
    // 33 %, and 33 % of 1000 gives 330 pixels. For that reason each handler converts only away
    // from the unit the user edited.
    PercentWidth = Clamp64(int64_t(PixelWidth) * 100 / OrigWidth, kMinPercent, MaxPercentWidth);
    PercentHeight = Clamp64(int64_t(PixelHeight) * 100 / OrigHeight, kMinPercent, MaxPercentHeight);
}

void TResizeSizes::UpdatePixelsFromPercent() {
    PixelWidth = Clamp64(int64_t(PercentWidth) * OrigWidth / 100, kMinPixels, MaxPixelWidth);
    PixelHeight = Clamp64(int64_t(PercentHeight) * OrigHeight / 100, kMinPixels, MaxPixelHeight);
}

void TResizeSizes::PixelWidthChange(int value) {
    const int widthBefore = PixelWidth, heightBefore = PixelHeight;
    PixelWidth = Clamp64(value, kMinPixels, MaxPixelWidth);
    CommonSize = 0;
    // The other side follows the original ratio: a width of 800 on a 4000 x 3000 original sets the
    // height to 800 * 3000 / 4000 = 600.
    if (AspectRatio) {
        PixelHeight =
            Clamp64(int64_t(PixelWidth) * OrigHeight / OrigWidth, kMinPixels, MaxPixelHeight);
    }
    UpdatePercentFromPixels();
    NoteChanges(widthBefore, heightBefore);
}

void TResizeSizes::PixelHeightChange(int value) {
    const int widthBefore = PixelWidth, heightBefore = PixelHeight;
    PixelHeight = Clamp64(value, kMinPixels, MaxPixelHeight);
    CommonSize = 0;
    if (AspectRatio) {
        PixelWidth =
            Clamp64(int64_t(PixelHeight) * OrigWidth / OrigHeight, kMinPixels, MaxPixelWidth);
    }
    UpdatePercentFromPixels();
    NoteChanges(widthBefore, heightBefore);
}

void TResizeSizes::PercentWidthChange(int value) {
    const int widthBefore = PixelWidth, heightBefore = PixelHeight;
    PercentWidth = Clamp64(value, kMinPercent, MaxPercentWidth);
    CommonSize = 0;
    // With the ratio kept, the other percent copies this one within its own maximum, and both
    // pixel sides are then derived from them: 50 % of 4000 x 3000 gives 2000 x 1500.
    if (AspectRatio) {
        PercentHeight = Clamp64(PercentWidth, kMinPercent, MaxPercentHeight);
    }
    UpdatePixelsFromPercent();
    NoteChanges(widthBefore, heightBefore);
}

void TResizeSizes::PercentHeightChange(int value) {
    const int widthBefore = PixelWidth, heightBefore = PixelHeight;
    PercentHeight = Clamp64(value, kMinPercent, MaxPercentHeight);
    CommonSize = 0;
    if (AspectRatio) {
        PercentWidth = Clamp64(PercentHeight, kMinPercent, MaxPercentWidth);
    }
    UpdatePixelsFromPercent();
    NoteChanges(widthBefore, heightBefore);
}

void TResizeSizes::CommonSizesChange(int index) {
    const QStringList& items = CommonSizeItems();
    // An index outside the list changes nothing, not even CommonSize.
    if (index < 0 || index >= items.size()) {
        return;
    }
    CommonSize = index;
    const QString text = items[index];
    const int at = text.indexOf(QLatin1String(" x "));
    // Custom has no " x ", so choosing it only records the index and leaves the boxes as they are.
    if (at < 0) {
        return;
    }
    bool ok = false;
    int64_t w = text.left(at).toInt(&ok);
    if (!ok) {
        w = 0;
    }
    int64_t h = text.mid(at + 3, 5).toInt(&ok);
    if (!ok) {
        h = 0;
    }
    if (w * h == 0) {
        return;
    }
    const int widthBefore = PixelWidth, heightBefore = PixelHeight;
    PixelWidth = Clamp64(w, kMinPixels, MaxPixelWidth);
    // With the ratio kept, the preset's width wins and its height is ignored: "640 x 480" on a
    // 4000 x 2000 original gives 640 x 320.
    PixelHeight = Clamp64(AspectRatio ? int64_t(PixelWidth) * OrigHeight / OrigWidth : h,
                          kMinPixels, MaxPixelHeight);
    UpdatePercentFromPixels();
    NoteChanges(widthBefore, heightBefore);
}

void TResizeSizes::AspectRatioClick(bool checked) {
    const int widthBefore = PixelWidth, heightBefore = PixelHeight;
    AspectRatio = checked;
    // Limits come first, so the derived height is clamped to the new maximum. Switching on can
    // also lower the width box itself, which NoteChanges then counts as a change; switching off
    // only raises the limits.
    SetResizeLimits();
    if (checked) {
        CommonSize = 0;
        PixelHeight =
            Clamp64(int64_t(PixelWidth) * OrigHeight / OrigWidth, kMinPixels, MaxPixelHeight);
        UpdatePercentFromPixels();
    }
    NoteChanges(widthBefore, heightBefore);
}

const QStringList& ResampleFilterItems() {
    static const QStringList items = {
        QStringLiteral("None"),      QStringLiteral("Bell"),
        QStringLiteral("Bicubic"),   QStringLiteral("Bilinear"),
        QStringLiteral("BSpline"),   QStringLiteral("FastLinear"),
        QStringLiteral("Hermite"),   QStringLiteral("Lanczos3  (default)"),
        QStringLiteral("Linear"),    QStringLiteral("Mitchell"),
        QStringLiteral("Nearest"),   QStringLiteral("ProjectBW"),
        QStringLiteral("ProjectWB"), QStringLiteral("Triangle")};
    return items;
}

TResampleFilter ResampleFilterOfItem(int index) {
    // By name: the list is alphabetical, the filters are not.
    static const struct {
        const char* Name;
        TResampleFilter Filter;
    } kByName[] = {{"None", rfNone},           {"Bell", rfBell},
                   {"Bicubic", rfBicubic},     {"Bilinear", rfBilinear},
                   {"BSpline", rfBSpline},     {"FastLinear", rfFastLinear},
                   {"Hermite", rfHermite},     {"Lanczos3  (default)", rfLanczos3},
                   {"Linear", rfLinear},       {"Mitchell", rfMitchell},
                   {"Nearest", rfNearest},     {"ProjectBW", rfProjectBW},
                   {"ProjectWB", rfProjectWB}, {"Triangle", rfTriangle}};
    // An index outside the list gives rfNone, as the "None" item does.
    const QStringList& items = ResampleFilterItems();
    if (index < 0 || index >= items.size()) {
        return rfNone;
    }
    for (const auto& entry : kByName) {
        if (items[index] == QLatin1String(entry.Name)) {
            return entry.Filter;
        }
    }
    return rfNone;
}
