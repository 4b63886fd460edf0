#pragma once
// The arithmetic of the print dialog, without widgets: the print items, the printer's page
// geometry, the image sizes of the automatic layout, the grid the items are laid out in, the
// manual fields of one item, the preview's scale and the rule that turns and fits an image into
// an item's place. The dialog (Print.h) and the print job share every rule here, so what comes out
// of the printer is where the preview shows it.
#include "imagepack/Resample.h"

#include <QImage>
#include <QLocale>
#include <QPoint>
#include <QSize>
#include <QString>
#include <cstdint>
#include <vector>

// One print item: a file, its page, and its place on the sheet in inches from the sheet's
// top-left corner (not the printable area's).
struct tprintrec {
    QString Folder; // with its trailing "/"
    QString Name;
    int ThumbIndex = 0; // the entry's row in the current list, and its thumbnail's
    int Page = 0;       // from 1; 0 until the first layout
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
    int Stretch = 0; // 0 "No" (fit inside), 1 "Yes" (fill, distort), 2 "Crop" (fill and cut)
    int Rotate = 0;  // 0 "Auto", 1 "0", 2 "90", 3 "180", 4 "270" (counter-clockwise)

    QString Path() const { return Folder + Name; }
};

using TPrintItems = std::vector<tprintrec>;

// The printer's measures in printer pixels.
struct TPageGeometry {
    int DpiX = 0;
    int DpiY = 0;
    int PhysWidth = 0; // the whole sheet
    int PhysHeight = 0;
    int PageWidth = 0; // the printable area
    int PageHeight = 0;
    int OffsetX = 0; // from the sheet's edges to the printable area
    int OffsetY = 0;
    int RightMargin = 0; // PhysWidth - PageWidth - OffsetX
    int BottomMargin = 0;

    // Fills the two margins from the other fields.
    void CompleteMargins() {
        RightMargin = PhysWidth - PageWidth - OffsetX;
        BottomMargin = PhysHeight - PageHeight - OffsetY;
    }
};

// ---- Image sizes ----
constexpr int kCustomSize = 0;
constexpr int kFullPageSize = 13;
constexpr int kImageSizeCount = 14;
// The text of an image-size choice: "Custom", the twelve sizes such as 2½" x 3½", "Full page".
QString ImageSizeText(int index);
// The cell of a preset (1..12) or "Full page" (13, the printable area); false for "Custom" and any
// other index.
bool PresetCellSize(int index, const TPageGeometry& page, double& width, double& height);

// ---- Free text ----
// (Typed numbers are read with DecimalTextOrZero: the locale's form, then the C form, 0 for
// anything else and anything that is not finite.)
// A number in fixed notation with the locale's decimal separator and no group separators.
QString FormatFixed(double value, int decimals);

// ---- The automatic layout ----
struct TGridLayout {
    int Cols = 1; // images per row, taken as 1 below 1
    int Rows = 1; // rows per page, taken as 1 below 1
    int StartPos = 1;
    double CellWidth = 0;
    double CellHeight = 0;
    int Stretch = 0;
    int Rotate = 0;
};
// Places every item in the grid: equal gaps at both edges and between the cells, a row or a column
// too large for the printable area centred on it without gaps; the first StartPos - 1 cells stay
// empty; cells are taken row by row, page after page.
void LayOutItems(TPrintItems& items, const TPageGeometry& page, const TGridLayout& grid);

// ---- The manual fields of one item ----
struct TManualFields {
    QString PageNum;
    QString Left;
    QString Top;
    QString Width;
    QString Height;
    int Stretch = 0;
    int Rotate = 0;
};
constexpr int kMaxPage = 999;
// The item's values as the boxes show them (three decimals).
TManualFields ManualFieldsOf(const tprintrec& item);
// Takes the boxes into the item: a page that is not an integer is 1, pages are held to
// 1..kMaxPage; a place that is not a finite number is 0, a negative width or height is 0.
void ApplyManualFields(tprintrec& item, const TManualFields& fields);

// ---- Positions in printer pixels ----
// A place in printer pixels; wide enough for any value the boxes take.
struct TPixelRect {
    int64_t X = 0;
    int64_t Y = 0;
    int64_t W = 0;
    int64_t H = 0;
};
// Inches times dots per inch, rounded to the nearest pixel (halves to even), held within
// +-2^50 pixels so that sums and products of them stay exact in 64 bits.
int64_t InchesToPixels(double inches, int dpi);
TPixelRect ItemPixels(const tprintrec& item, const TPageGeometry& page);
// Whether the item has a place to draw into: width and height above 0.
bool HasArea(const tprintrec& item);
// Whether the item's place leaves the printable area (tested whatever its size).
bool LeavesPrintableArea(const TPixelRect& rect, const TPageGeometry& page);
// Whether an item of this place is too large to print: its cell passes the pixel budget of one
// image. Such an item is neither drawn in the preview nor printed.
bool PassesPixelBudget(const TPixelRect& rect);
// The largest Page of the items, at least 1.
int PageCountOf(const TPrintItems& items);

// ---- Preview ----
// The preview bitmap for the printable area's proportions inside a square of `box` pixels.
QSize PreviewSize(const TPageGeometry& page, int box = 303);
// The item's place in a preview of that size: the bitmap stands for the whole sheet.
struct TPreviewRect {
    int64_t X1 = 0;
    int64_t Y1 = 0;
    int64_t X2 = 0;
    int64_t Y2 = 0;
};
TPreviewRect PreviewPlace(const TPixelRect& rect, const TPageGeometry& page, QSize preview);
// The printable area's rectangle in the preview: top-left and bottom-right corners.
TPreviewRect PreviewPrintableArea(const TPageGeometry& page, QSize preview);

// ---- Labels ----
// "<printer> - 8.50" x 11.00"".
QString PrinterLabelText(const QString& printerName, const TPageGeometry& page);
// "Left: 0.25"   Top: 0.25"   Right: 0.25"   Bottom: 0.25"".
QString MarginLabelText(const TPageGeometry& page);
// "Print Preview - " and the one item's name, or the count and " images".
QString PrintCaption(const TPrintItems& items);
QString PageLabelText(int currentPage, int pageCount);

// ---- Turning and fitting ----
// How an image of `image` pixels goes into a cell of `cell` pixels for an item of these inches:
// turned by Turn quarter turns counter-clockwise, resampled to Resampled (every side at least 1),
// then placed with its top-left corner at Offset inside the cell; a negative offset cuts the
// overflow. Without a canvas (a stretch other than the three) the image keeps its turned size and
// is placed at the cell's corner.
struct TFitPlan {
    int Turn = 0;
    int64_t ResampledWidth = 0;
    int64_t ResampledHeight = 0;
    int64_t CanvasWidth = 0;
    int64_t CanvasHeight = 0;
    int64_t OffsetX = 0;
    int64_t OffsetY = 0;
    bool Canvas = false;
};
TFitPlan PlanTurnAndFit(QSize image, double itemWidth, double itemHeight, int stretch, int rotate,
                        QSize cell);
// The decode size that is enough for the plan: the resampled size in the file's own orientation.
QSize DecodeSizeFor(const TFitPlan& plan);

// The visible part of a turned and fitted image: the pixels and where they go relative to the
// cell's corner. The bands a "No" fit leaves around the image are not part of it (they are the
// white of the paper); transparent pixels come composed over white. With a clip (in the cell's
// coordinates: the sheet, or the preview) only what falls inside it is made, so a place far
// larger than the sheet costs no more than the sheet.
struct TFittedImage {
    QImage Image; // null when nothing is visible
    QPoint Offset;
    bool Failed = false; // no source, or an allocation refused
};
TFittedImage TurnAndFit(const QImage& source, const TFitPlan& plan, TResampleFilter filter,
                        const TPixelRect* clip = nullptr);
