/*
 * Holds the print dialog's arithmetic without widgets: preset cell sizes and their labels, grid
 * placement, the manual fields' text, inches to printer pixels, preview scaling and the
 * turn-and-fit rule. Items get their places in inches from LayOutItems or ApplyManualFields;
 * ItemPixels turns those into printer pixels, which HasArea, LeavesPrintableArea and
 * PassesPixelBudget test and PreviewPlace scales for the preview. For drawing, PlanTurnAndFit
 * picks the turn and resampled size, DecodeSizeFor says how large the file must be decoded for it,
 * and TurnAndFit makes only the visible pixels. Pixel values are held within kPixelLimit so sums
 * and products stay exact in 64 bits.
 */
#include "imaging/PrintLayout.h"

#include "imagepack/FlattenImage.h"
#include "imagepack/ImageLimits.h"
#include "imagepack/ImageProc.h"
#include "platform/DecimalText.h"

#include <QRectF>
#include <algorithm>
#include <cmath>

namespace {

struct TPresetSize {
    double Width;
    double Height;
};

// Index i (1..12) is entry i - 1, in inches, each size first upright and then on its side; index 7
// is 4 x 6.
constexpr TPresetSize kPresetSizes[] = {
    {2, 3}, {3, 2}, {2.5, 3.5}, {3.5, 2.5}, {3.5, 5}, {5, 3.5},
    {4, 6}, {6, 4}, {5, 7},     {7, 5},     {8, 10},  {10, 8},
};

// Pixel values are held within this, so that sums and products with a preview's few hundred
// pixels stay exact in 64 bits.
constexpr int64_t kPixelLimit = int64_t(1) << 50;

// A whole value such as 3 gives 3" and 2.5 gives 2½"; only halves can be shown.
QString InchText(double inches) {
    const double whole = std::floor(inches);
    QString text = QString::number(int(whole));
    if (inches != whole) {
        text += QChar(0x00BD); // every preset with a fraction has a half
    }
    return text + QLatin1Char('"');
}

// NaN also fails the test and gives 1, as does any value below 1; larger values are capped before
// llround so it stays in range, and 2.5 rounds to 3.
int64_t RoundedSide(double value) {
    if (!(value >= 1)) {
        return 1;
    }
    return std::min<int64_t>(kPixelLimit, std::llround(std::min(value, double(kPixelLimit))));
}

} // namespace

// Any index other than 0, 13 and 1..12 gives an empty string; index 3 gives 2½" x 3½".
QString ImageSizeText(int index) {
    if (index == kCustomSize) {
        return QStringLiteral("Custom");
    }
    if (index == kFullPageSize) {
        return QStringLiteral("Full page");
    }
    if (index < 1 || index > 12) {
        return QString();
    }
    const TPresetSize& size = kPresetSizes[index - 1];
    return InchText(size.Width) + QStringLiteral(" x ") + InchText(size.Height);
}

// "Full page" is the printable area in inches, 4800 pixels at 600 dpi being 8; with a dpi of 0 it
// returns false and leaves width and height as they were.
bool PresetCellSize(int index, const TPageGeometry& page, double& width, double& height) {
    if (index >= 1 && index <= 12) {
        width = kPresetSizes[index - 1].Width;
        height = kPresetSizes[index - 1].Height;
        return true;
    }
    if (index == kFullPageSize && page.DpiX > 0 && page.DpiY > 0) {
        width = double(page.PageWidth) / page.DpiX;
        height = double(page.PageHeight) / page.DpiY;
        return true;
    }
    return false;
}

QString FormatFixed(double value, int decimals) {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', decimals);
}

// With a dpi of 0 the items are left unchanged. Example: 8 in of printable width and two 3 in
// columns give hgap (8 - 6) / 3 = 0.667, so the columns start at 0.667 and 4.333 in.
void LayOutItems(TPrintItems& items, const TPageGeometry& page, const TGridLayout& grid) {
    if (page.DpiX <= 0 || page.DpiY <= 0) {
        return;
    }
    const double pw = double(page.PageWidth) / page.DpiX;
    const double ph = double(page.PageHeight) / page.DpiY;
    const double ox = double(page.OffsetX) / page.DpiX;
    const double oy = double(page.OffsetY) / page.DpiY;
    const int cols = std::max(1, grid.Cols);
    const int rows = std::max(1, grid.Rows);
    double hgap = (pw - cols * grid.CellWidth) / (cols + 1);
    double vgap = (ph - rows * grid.CellHeight) / (rows + 1);
    double startX = hgap;
    double startY = vgap;
    // The negated test also catches NaN. Three 3 in columns on 8 in give startX = (8 - 9) / 2 =
    // -0.5: the cells touch and stick out 0.5 in on each side.
    if (!(hgap >= 0)) {
        hgap = 0;
        startX = (pw - cols * grid.CellWidth) / 2;
    }
    if (!(vgap >= 0)) {
        vgap = 0;
        startY = (ph - rows * grid.CellHeight) / 2;
    }
    // Cells are counted across pages. In a 2 x 2 grid with StartPos 3, item 0 takes cell 2 (row 1,
    // column 0 of page 1) and item 2 takes cell 4, the first cell of page 2.
    const int64_t perPage = int64_t(cols) * rows;
    const int64_t skipped = std::max(0, grid.StartPos - 1);
    for (size_t i = 0; i < items.size(); ++i) {
        const int64_t cell = skipped + int64_t(i);
        const int64_t onPage = cell % perPage;
        const int64_t col = onPage % cols;
        const int64_t row = onPage / cols;
        tprintrec& item = items[i];
        item.Page = int(std::min<int64_t>(cell / perPage + 1, INT32_MAX));
        // The offset is added because items are measured from the sheet's corner, while the gaps
        // are measured inside the printable area.
        item.Left = startX + double(col) * (grid.CellWidth + hgap) + ox;
        item.Top = startY + double(row) * (grid.CellHeight + vgap) + oy;
        item.Width = grid.CellWidth;
        item.Height = grid.CellHeight;
        item.Stretch = grid.Stretch;
        item.Rotate = grid.Rotate;
    }
}

// Pages are shown as integers, places with three decimals in the locale's form.
TManualFields ManualFieldsOf(const tprintrec& item) {
    TManualFields fields;
    fields.PageNum = QString::number(item.Page);
    fields.Left = FormatFixed(item.Left, 3);
    fields.Top = FormatFixed(item.Top, 3);
    fields.Width = FormatFixed(item.Width, 3);
    fields.Height = FormatFixed(item.Height, 3);
    fields.Stretch = item.Stretch;
    fields.Rotate = item.Rotate;
    return fields;
}

void ApplyManualFields(tprintrec& item, const TManualFields& fields) {
    bool ok = false;
    // The locale's form is tried first, then the C form. "0" becomes 1, "1500" becomes kMaxPage,
    // and text that reads as neither becomes 1.
    qlonglong page = QLocale().toLongLong(fields.PageNum, &ok);
    if (!ok) {
        page = QLocale::c().toLongLong(fields.PageNum, &ok);
    }
    // A page far beyond the others would have the job issue every empty sheet in between.
    item.Page = ok ? int(std::clamp<qlonglong>(page, 1, kMaxPage)) : 1;
    item.Left = DecimalTextOrZero(fields.Left);
    item.Top = DecimalTextOrZero(fields.Top);
    item.Width = std::max(0.0, DecimalTextOrZero(fields.Width));
    item.Height = std::max(0.0, DecimalTextOrZero(fields.Height));
    item.Stretch = fields.Stretch;
    item.Rotate = fields.Rotate;
}

// Infinite and NaN products give 0; 8.5 in at 300 dpi gives 2550.
int64_t InchesToPixels(double inches, int dpi) {
    const double value = inches * dpi;
    if (!std::isfinite(value)) {
        return 0;
    }
    const double held = std::clamp(value, -double(kPixelLimit), double(kPixelLimit));
    return int64_t(std::nearbyint(held)); // the default rounding: halves to even
}

TPixelRect ItemPixels(const tprintrec& item, const TPageGeometry& page) {
    return {InchesToPixels(item.Left, page.DpiX), InchesToPixels(item.Top, page.DpiY),
            InchesToPixels(item.Width, page.DpiX), InchesToPixels(item.Height, page.DpiY)};
}

// NaN fails both comparisons and so counts as no area.
bool HasArea(const tprintrec& item) {
    return item.Width > 0 && item.Height > 0;
}

// The right limit is the sheet minus its right margin: with a 2550 pixel sheet and a 75 pixel
// margin, a place at X 2400 and 100 wide reaches 2500 > 2475 and leaves. The sums are taken in 64
// bits.
bool LeavesPrintableArea(const TPixelRect& rect, const TPageGeometry& page) {
    return rect.X < page.OffsetX || rect.Y < page.OffsetY ||
           rect.X + rect.W > int64_t(page.PhysWidth) - page.RightMargin ||
           rect.Y + rect.H > int64_t(page.PhysHeight) - page.BottomMargin;
}

// Each side is tested alone first, so the product is only formed once both sides are within the
// budget.
bool PassesPixelBudget(const TPixelRect& rect) {
    const auto budget = int64_t(kDefaultMaxPixels);
    if (rect.W > budget || rect.H > budget) {
        return true;
    }
    return rect.W * rect.H > budget;
}

// An empty list gives 1, and items still on page 0 do not lower it.
int PageCountOf(const TPrintItems& items) {
    int count = 1;
    for (const tprintrec& item : items) {
        count = std::max(count, item.Page);
    }
    return count;
}

// The longer side gets `box`; the other is scaled with integer division: 2400 x 3200 with 303
// gives 227 x 303 (227.25 cut down). A page of no size gives a square.
QSize PreviewSize(const TPageGeometry& page, int box) {
    if (page.PageWidth <= 0 || page.PageHeight <= 0) {
        return {box, box};
    }
    if (page.PageWidth > page.PageHeight) {
        return {box, std::max(1, int(int64_t(box) * page.PageHeight / page.PageWidth))};
    }
    return {std::max(1, int(int64_t(box) * page.PageWidth / page.PageHeight)), box};
}

// Multiplying before dividing in 64 bits keeps the precision; at 227 pixels for a 2550 pixel
// sheet, X 300 maps to 26. X2 adds the width scaled on its own, so it may differ by one from the
// far edge scaled directly. A sheet of no size gives an empty rectangle.
TPreviewRect PreviewPlace(const TPixelRect& rect, const TPageGeometry& page, QSize preview) {
    if (page.PhysWidth <= 0 || page.PhysHeight <= 0) {
        return {};
    }
    TPreviewRect r;
    r.X1 = preview.width() * rect.X / page.PhysWidth;
    r.Y1 = preview.height() * rect.Y / page.PhysHeight;
    r.X2 = r.X1 + preview.width() * rect.W / page.PhysWidth;
    r.Y2 = r.Y1 + preview.height() * rect.H / page.PhysHeight;
    return r;
}

TPreviewRect PreviewPrintableArea(const TPageGeometry& page, QSize preview) {
    if (page.PhysWidth <= 0 || page.PhysHeight <= 0) {
        return {};
    }
    TPreviewRect r;
    r.X1 = int64_t(preview.width()) * page.OffsetX / page.PhysWidth;
    r.Y1 = int64_t(preview.height()) * page.OffsetY / page.PhysHeight;
    r.X2 = int64_t(preview.width()) * (page.OffsetX + page.PageWidth) / page.PhysWidth;
    r.Y2 = int64_t(preview.height()) * (page.OffsetY + page.PageHeight) / page.PhysHeight;
    return r;
}

// Without a dpi only the printer's name is shown.
QString PrinterLabelText(const QString& printerName, const TPageGeometry& page) {
    if (page.DpiX <= 0 || page.DpiY <= 0) {
        return printerName;
    }
    const QString inch = QStringLiteral("\"");
    return printerName + QStringLiteral(" - ") +
           FormatFixed(double(page.PhysWidth) / page.DpiX, 2) + inch + QStringLiteral(" x ") +
           FormatFixed(double(page.PhysHeight) / page.DpiY, 2) + inch;
}

// Without a dpi the label is empty.
QString MarginLabelText(const TPageGeometry& page) {
    if (page.DpiX <= 0 || page.DpiY <= 0) {
        return QString();
    }
    const auto inches = [](int pixels, int dpi) {
        return FormatFixed(double(pixels) / dpi, 2) + QLatin1Char('"');
    };
    return QStringLiteral("Left: ") + inches(page.OffsetX, page.DpiX) + QStringLiteral("   Top: ") +
           inches(page.OffsetY, page.DpiY) + QStringLiteral("   Right: ") +
           inches(page.RightMargin, page.DpiX) + QStringLiteral("   Bottom: ") +
           inches(page.BottomMargin, page.DpiY);
}

// Anything but exactly one item shows the count, so an empty list gives "0 images".
QString PrintCaption(const TPrintItems& items) {
    const QString caption = QStringLiteral("Print Preview - ");
    if (items.size() == 1) {
        return caption + items.front().Name;
    }
    return caption + QString::number(items.size()) + QStringLiteral(" images");
}

QString PageLabelText(int currentPage, int pageCount) {
    return QStringLiteral("Page %1 of %2").arg(currentPage).arg(pageCount);
}

// Example: a 3000 x 2000 image for a 4 x 6 in item in a 600 x 900 cell. With rotate 0, r = 1.5 and
// c = 0.667 lie on opposite sides of 1, so it turns once; square ratios never turn. Turned it is
// 2000 x 3000 with r = 0.667, which is not below c, so stretch 0 fits the width: 600 x
// RoundedSide(3000 * 600 / 2000) = 900. The ratio c comes from the item's inches; the sizes come
// from the cell's pixels.
TFitPlan PlanTurnAndFit(QSize image, double itemWidth, double itemHeight, int stretch, int rotate,
                        QSize cell) {
    TFitPlan plan;
    double w = image.width();
    double h = image.height();
    double r = h != 0 ? w / h : 0;
    const double c = itemHeight != 0 ? itemWidth / itemHeight : 0;
    switch (rotate) {
    case 0:
        plan.Turn = ((r < 1 && c > 1) || (r > 1 && c < 1)) ? 1 : 0;
        break;
    case 2:
    case 3:
    case 4:
        plan.Turn = rotate - 1;
        break;
    default:
        plan.Turn = 0;
        break;
    }
    // An odd turn swaps the sides before the ratio is taken again, so the fit works on the turned
    // image.
    if (plan.Turn & 1) {
        std::swap(w, h);
    }
    r = h != 0 ? w / h : 0;
    const int64_t cw = std::max(1, cell.width());
    const int64_t ch = std::max(1, cell.height());
    const auto toHeight = [&] {
        plan.ResampledHeight = ch;
        plan.ResampledWidth = RoundedSide(h != 0 ? w * double(ch) / h : 1);
    };
    const auto toWidth = [&] {
        plan.ResampledWidth = cw;
        plan.ResampledHeight = RoundedSide(w != 0 ? h * double(cw) / w : 1);
    };
    plan.Canvas = true;
    switch (stretch) {
    case 0:
        r < c ? toHeight() : toWidth();
        break;
    case 1:
        plan.ResampledWidth = cw;
        plan.ResampledHeight = ch;
        break;
    case 2:
        // Crop takes the other side: a 2000 x 2000 image (r = 1) in that 600 x 900 cell goes to
        // 900 x 900 with OffsetX (600 - 900) / 2 = -150, cut on both sides.
        r > c ? toHeight() : toWidth();
        break;
    default:
        plan.Canvas = false;
        plan.ResampledWidth = RoundedSide(w);
        plan.ResampledHeight = RoundedSide(h);
        break;
    }
    if (plan.Canvas) {
        plan.CanvasWidth = cw;
        plan.CanvasHeight = ch;
        plan.OffsetX = (cw - plan.ResampledWidth) / 2;
        plan.OffsetY = (ch - plan.ResampledHeight) / 2;
    } else {
        plan.CanvasWidth = plan.ResampledWidth;
        plan.CanvasHeight = plan.ResampledHeight;
    }
    return plan;
}

// An odd turn swaps the sides back because the file is decoded before it is turned: a turned 600 x
// 900 is decoded as 900 x 600.
QSize DecodeSizeFor(const TFitPlan& plan) {
    if (!plan.Canvas) {
        return {0, 0}; // kept at its own size: decoded in full
    }
    const int w = int(std::min<int64_t>(plan.ResampledWidth, INT32_MAX));
    const int h = int(std::min<int64_t>(plan.ResampledHeight, INT32_MAX));
    return (plan.Turn & 1) ? QSize(h, w) : QSize(w, h);
}

// The visible part is worked out before anything is turned or allocated, so an item that shows
// nothing returns an empty image that is not marked Failed.
TFittedImage TurnAndFit(const QImage& source, const TFitPlan& plan, TResampleFilter filter,
                        const TPixelRect* clip) {
    TFittedImage fitted;
    if (source.isNull()) {
        fitted.Failed = true;
        return fitted;
    }
    // The part of the cell that is seen: the cell itself for a fit with a canvas, the turned
    // image without one, and always within the clip.
    int64_t x0 = plan.OffsetX;
    int64_t y0 = plan.OffsetY;
    int64_t x1 = plan.OffsetX + plan.ResampledWidth;
    int64_t y1 = plan.OffsetY + plan.ResampledHeight;
    if (plan.Canvas) {
        x0 = std::max<int64_t>(x0, 0);
        y0 = std::max<int64_t>(y0, 0);
        x1 = std::min(x1, plan.CanvasWidth);
        y1 = std::min(y1, plan.CanvasHeight);
    }
    if (clip) {
        x0 = std::max(x0, clip->X);
        y0 = std::max(y0, clip->Y);
        x1 = std::min(x1, clip->X + clip->W);
        y1 = std::min(y1, clip->Y + clip->H);
    }
    if (x1 <= x0 || y1 <= y0) {
        return fitted; // nothing of it is seen
    }
    // A visible part with a side beyond int cannot be a QImage, so it fails instead.
    if (x1 - x0 > INT32_MAX || y1 - y0 > INT32_MAX) {
        fitted.Failed = true;
        return fitted;
    }
    const QImage turned = RotateQuarterTurns(source, plan.Turn);
    if (turned.isNull()) {
        fitted.Failed = true;
        return fitted;
    }
    QImage out;
    const QSize size(int(x1 - x0), int(y1 - y0));
    // Without a canvas and with nothing clipped, the turned image is used as it is and not
    // resampled.
    if (!plan.Canvas && size == turned.size()) {
        out = turned;
    } else {
        // Only the seen part of the resampled image is made: a crop of an extreme shape never
        // allocates its overflow.
        const double sx = double(turned.width()) / double(plan.ResampledWidth);
        // The factors map cell pixels back to the turned image: a 2000 pixel wide image resampled
        // to 900 gives sx 2.22, and the crop above, which starts 150 pixels into the resampled
        // image, starts at 333.3 in the source.
        const double sy = double(turned.height()) / double(plan.ResampledHeight);
        const QRectF area(double(x0 - plan.OffsetX) * sx, double(y0 - plan.OffsetY) * sy,
                          double(size.width()) * sx, double(size.height()) * sy);
        ResampleRegionInto(turned, area, size, filter, out, true);
    }
    if (out.isNull()) {
        fitted.Failed = true;
        return fitted;
    }
    fitted.Image = out.hasAlphaChannel() ? FlattenToRgb888(out) : out;
    if (fitted.Image.isNull()) {
        fitted.Failed = true;
        return fitted;
    }
    fitted.Offset = QPoint(int(x0), int(y0));
    return fitted;
}
