/*
 * Tests the pure layout helpers behind printing: preset cell sizes, grid placement of items across
 * pages, parsing and formatting of the manual position fields, inch-to-pixel rounding, label and
 * caption texts, the scaled preview, and the turn-and-fit plan with its execution on real images.
 * Each test builds a page geometry with Letter, lays out items from Items or a single default
 * record, then checks the numbers each helper derives. Tests that parse or format decimals pin the
 * default locale with TPinnedLocale, because the results depend on the separators.
 */
#include "imaging/PrintLayout.h"

#include "platform/DecimalText.h"

#include <QColor>
#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Letter at 100 dots per inch with 0.25-inch margins: an 8 x 10.5 inch printable area.
TPageGeometry Letter(bool landscape = false) {
    // All values are in printer dots, so at 100 dpi a size of 850 is 8.5 inches and the 25-dot
    // offsets are the 0.25-inch margins.
    TPageGeometry g;
    g.DpiX = g.DpiY = 100;
    g.PhysWidth = 850;
    g.PhysHeight = 1100;
    g.PageWidth = 800;
    g.PageHeight = 1050;
    g.OffsetX = g.OffsetY = 25;
    // Only the sizes are swapped, because the offsets are equal on both axes and stay right for
    // either orientation.
    if (landscape) {
        std::swap(g.PhysWidth, g.PhysHeight);
        std::swap(g.PageWidth, g.PageHeight);
    }
    // Has to run after the sizes and offsets are final. The margin test expects the right margin
    // to be PhysWidth − OffsetX − PageWidth, for example 850 − 20 − 790 = 40 dots, shown as 0.40".
    g.CompleteMargins();
    return g;
}

// Sets the process-wide default locale for one scope and restores the earlier one when the scope
// ends.
class TPinnedLocale {
public:
    explicit TPinnedLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~TPinnedLocale() { QLocale::setDefault(old_); }

private:
    // Default-constructed before the constructor body runs, so it holds the default locale from
    // before setDefault is called.
    QLocale old_;
};

// Gives names p1.jpg … pN.jpg and thumbnail indexes 0 … N−1. A count of 0 gives an empty list.
TPrintItems Items(int count) {
    TPrintItems items(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        items[size_t(i)].Name = QStringLiteral("p%1.jpg").arg(i + 1);
        items[size_t(i)].ThumbIndex = i;
    }
    return items;
}

} // namespace

// The spare space on each axis is split into equal gaps before, between and after the cells. With
// 3.5 x 5 cells, two by two in 8 x 10.5: (8 − 7)/3 = 0.3333, so the left edges are 0.25 + 0.3333 =
// 0.5833 and 0.5833 + 3.5 + 0.3333 = 4.4167. A row wider than the area is centred with no gaps:
// 0.25 + (8 − 10)/2 = −0.75.
TEST(PrintLayout, GridPlacesEveryItem) {
    struct TPlace {
        int Page;
        double Left;
        double Top;
    };
    struct {
        const char* Why;
        int SizeIndex;
        int Cols, Rows, StartPos, Count;
        std::vector<TPlace> Places;
    } cases[] = {
        {"one 4 x 6 cell per page", 7, 1, 1, 1, 1, {{1, 2.25, 2.5}}},
        {"a row of two 5-inch cells is wider than the area: centred, no gaps",
         6,
         2,
         1,
         1,
         2,
         {{1, -0.75, 3.75}, {1, 4.25, 3.75}}},
        {"two by two, five items",
         5,
         2,
         2,
         1,
         5,
         {{1, 0.5833, 0.4167},
          {1, 4.4167, 0.4167},
          {1, 0.5833, 5.5833},
          {1, 4.4167, 5.5833},
          {2, 0.5833, 0.4167}}},
        {"starting position 3",
         5,
         2,
         2,
         3,
         5,
         {{1, 0.5833, 5.5833},
          {1, 4.4167, 5.5833},
          {2, 0.5833, 0.4167},
          {2, 4.4167, 0.4167},
          {2, 0.5833, 5.5833}}},
        {"starting position 7 leaves page 1 empty", 5, 2, 2, 7, 1, {{2, 0.5833, 5.5833}}},
        {"full page", kFullPageSize, 1, 1, 1, 1, {{1, 0.25, 0.25}}},
    };
    const TPageGeometry page = Letter();
    for (const auto& c : cases) {
        TGridLayout grid;
        // PresetCellSize returns false for the custom size, so the asserts here also confirm that
        // every index used is a preset.
        ASSERT_TRUE(PresetCellSize(c.SizeIndex, page, grid.CellWidth, grid.CellHeight));
        grid.Cols = c.Cols;
        grid.Rows = c.Rows;
        grid.StartPos = c.StartPos;
        // Values other than the defaults, used to show that LayOutItems copies the grid's stretch
        // and turn settings onto every item.
        grid.Stretch = 2;
        grid.Rotate = 3;
        TPrintItems items = Items(c.Count);
        LayOutItems(items, page, grid);
        ASSERT_EQ(items.size(), c.Places.size()) << c.Why;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].Page, c.Places[i].Page) << c.Why << " item " << i + 1;
            EXPECT_NEAR(items[i].Left, c.Places[i].Left, 0.0005) << c.Why << " item " << i + 1;
            EXPECT_NEAR(items[i].Top, c.Places[i].Top, 0.0005) << c.Why << " item " << i + 1;
            EXPECT_EQ(items[i].Width, grid.CellWidth);
            EXPECT_EQ(items[i].Height, grid.CellHeight);
            EXPECT_EQ(items[i].Stretch, 2);
            EXPECT_EQ(items[i].Rotate, 3);
        }
        // Items are laid out in order, so the last item's page is the page count. With a start
        // position of 7, one item gives a count of 2.
        EXPECT_EQ(PageCountOf(items), c.Places.back().Page) << c.Why;
    }
}

// The full-page preset copies the printable area, 800 x 1050 dots. Its pixel rectangle is measured
// from the paper edge, so it starts at the 25-dot offset.
TEST(PrintLayout, FullPageFillsThePrintableArea) {
    const TPageGeometry page = Letter();
    TGridLayout grid;
    ASSERT_TRUE(PresetCellSize(kFullPageSize, page, grid.CellWidth, grid.CellHeight));
    EXPECT_DOUBLE_EQ(grid.CellWidth, 8.0);
    EXPECT_DOUBLE_EQ(grid.CellHeight, 10.5);
    TPrintItems items = Items(1);
    LayOutItems(items, page, grid);
    const TPixelRect rect = ItemPixels(items[0], page);
    EXPECT_EQ(rect.X, 25);
    EXPECT_EQ(rect.Y, 25);
    EXPECT_EQ(rect.W, 800);
    EXPECT_EQ(rect.H, 1050);
    // A rectangle that matches the printable area exactly does not count as leaving it.
    EXPECT_FALSE(LeavesPrintableArea(rect, page));
}

TEST(PrintLayout, TooWideRowLeavesTheArea) {
    const TPageGeometry page = Letter();
    TGridLayout grid;
    grid.Cols = 2;
    ASSERT_TRUE(PresetCellSize(6, page, grid.CellWidth, grid.CellHeight));
    TPrintItems items = Items(2);
    LayOutItems(items, page, grid);
    // The first cell starts at −0.75 inch, which is −75 dots, left of the 25-dot offset. The
    // second ends at 4.25 + 5 = 9.25 inches, past the area's 825-dot right edge.
    EXPECT_TRUE(LeavesPrintableArea(ItemPixels(items[0], page), page));
    EXPECT_TRUE(LeavesPrintableArea(ItemPixels(items[1], page), page));
}

TEST(PrintLayout, ImageSizeTexts) {
    EXPECT_EQ(ImageSizeText(0), QString("Custom"));
    EXPECT_EQ(ImageSizeText(1), QString("2\" x 3\""));
    EXPECT_EQ(ImageSizeText(3), QString::fromUtf8("2\u00BD\" x 3\u00BD\""));
    EXPECT_EQ(ImageSizeText(6), QString::fromUtf8("5\" x 3\u00BD\""));
    EXPECT_EQ(ImageSizeText(12), QString("10\" x 8\""));
    EXPECT_EQ(ImageSizeText(13), QString("Full page"));
    double w = -1, h = -1;
    // The outputs are preset to −1 so that the later checks show the true call wrote 8 and 10.
    EXPECT_FALSE(PresetCellSize(kCustomSize, Letter(), w, h));
    EXPECT_TRUE(PresetCellSize(11, Letter(), w, h));
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 10);
}

// Field order is page, left, top, width, height, stretch, rotate. Text that does not parse,
// infinities, NaN and overflowing values like 1e400 all become 0. Negative sizes become 0, but
// negative positions are kept. Pages are clamped to the range 1 … kMaxPage.
TEST(PrintLayout, ManualFieldsTakeAnyTextSafely) {
    // Pinned so that "1,000.5" reads the comma as a group separator.
    TPinnedLocale locale(QLocale(QLocale::English, QLocale::UnitedStates));
    struct {
        const char* Why;
        TManualFields Fields;
        int Page;
        double Left, Top, Width, Height;
    } cases[] = {
        {"plain values", {"2", "1.5", "-0.75", "4", "6", 1, 2}, 2, 1.5, -0.75, 4, 6},
        {"not numbers", {"two", "x", "", "4;5", "1..2", 0, 0}, 1, 0, 0, 0, 0},
        {"infinite and not-a-number", {"1", "inf", "nan", "-inf", "1e400", 0, 0}, 1, 0, 0, 0, 0},
        {"negative sizes", {"1", "1", "1", "-5", "-0.001", 0, 0}, 1, 1, 1, 0, 0},
        {"huge but finite", {"1", "1e300", "1", "1e300", "1e300", 0, 0}, 1, 1e300, 1, 1e300, 1e300},
        {"a page far beyond", {"99999999", "1", "1", "1", "1", 0, 0}, kMaxPage, 1, 1, 1, 1},
        {"pages below 1", {"-3", "1", "1", "1", "1", 0, 0}, 1, 1, 1, 1, 1},
        {"group separators", {"1", "1,000.5", "1", "1", "1", 0, 0}, 1, 1000.5, 1, 1, 1},
    };
    for (const auto& c : cases) {
        // Each case starts from a default record, so no case depends on values left by an earlier
        // one.
        tprintrec item;
        ApplyManualFields(item, c.Fields);
        EXPECT_EQ(item.Page, c.Page) << c.Why;
        EXPECT_EQ(item.Left, c.Left) << c.Why;
        EXPECT_EQ(item.Top, c.Top) << c.Why;
        EXPECT_EQ(item.Width, c.Width) << c.Why;
        EXPECT_EQ(item.Height, c.Height) << c.Why;
        EXPECT_EQ(item.Stretch, c.Fields.Stretch) << c.Why;
        EXPECT_EQ(item.Rotate, c.Fields.Rotate) << c.Why;
    }
}

TEST(PrintLayout, HugeOrEmptyItemsAreNeitherDrawnNorPrinted) {
    TPinnedLocale locale(QLocale(QLocale::English, QLocale::UnitedStates));
    const TPageGeometry page = Letter();
    tprintrec item;
    ApplyManualFields(item, {"1", "1e300", "-1e300", "1e300", "1e300", 0, 0});
    const TPixelRect huge = ItemPixels(item, page);
    EXPECT_TRUE(HasArea(item));
    // PassesPixelBudget is true here for the huge rectangle, and below it is false for 400 x 600
    // and true for 1000 x 1000 inches.
    EXPECT_TRUE(PassesPixelBudget(huge));
    EXPECT_TRUE(LeavesPrintableArea(huge, page));
    // The preview's arithmetic stays in range.
    const TPreviewRect place = PreviewPlace(huge, page, PreviewSize(page));
    EXPECT_GT(place.X2, place.X1);

    // A negative width is stored as 0, so the item has no area and is neither drawn nor printed.
    ApplyManualFields(item, {"1", "0.25", "0.25", "-5", "6", 0, 0});
    EXPECT_FALSE(HasArea(item));
    ApplyManualFields(item, {"1", "0.25", "0.25", "4", "6", 0, 0});
    EXPECT_TRUE(HasArea(item));
    EXPECT_FALSE(PassesPixelBudget(ItemPixels(item, page)));
    // 1000 inches square at 100 dpi is 10^10 pixels.
    ApplyManualFields(item, {"1", "0", "0", "1000", "1000", 0, 0});
    EXPECT_TRUE(PassesPixelBudget(ItemPixels(item, page)));
}

// Under German formatting the fields use a decimal comma, exactly three places and no group
// separator: 1234.5 becomes "1234,500".
TEST(PrintLayout, ManualFieldsShowThreeDecimals) {
    TPinnedLocale locale(QLocale(QLocale::German, QLocale::Germany));
    tprintrec item;
    item.Page = 3;
    item.Left = 1234.5;
    item.Top = -0.75;
    item.Width = 4;
    item.Height = 1.0 / 3;
    item.Stretch = 2;
    item.Rotate = 4;
    const TManualFields fields = ManualFieldsOf(item);
    EXPECT_EQ(fields.PageNum, QString("3"));
    EXPECT_EQ(fields.Left, QString("1234,500"));
    EXPECT_EQ(fields.Top, QString("-0,750"));
    EXPECT_EQ(fields.Width, QString("4,000"));
    EXPECT_EQ(fields.Height, QString("0,333"));
    // And back: the locale's form, then the C form.
    tprintrec back;
    ApplyManualFields(back, fields);
    EXPECT_EQ(back.Left, 1234.5);
    // The round trip keeps only the three shown decimals, so 1/3 comes back as 0.333.
    EXPECT_EQ(back.Height, 0.333);
    // The C form with a point is still accepted while the locale uses a comma.
    EXPECT_EQ(DecimalTextOrZero("2.5"), 2.5);
}

TEST(PrintLayout, PixelsRoundHalvesToEven) {
    EXPECT_EQ(InchesToPixels(0.025, 100), 2); // 2.5 -> 2
    EXPECT_EQ(InchesToPixels(0.035, 100), 4); // 3.5 -> 4
    EXPECT_EQ(InchesToPixels(-0.75, 100), -75);
    // Results are clamped to ±2^50, which keeps later sums and products of pixel values within
    // int64_t.
    EXPECT_EQ(InchesToPixels(1e300, 100), int64_t(1) << 50);
    EXPECT_EQ(InchesToPixels(-1e300, 100), -(int64_t(1) << 50));
}

// Dot counts are converted to inches with two decimals: 850 dots at 100 dpi is 8.50".
TEST(PrintLayout, LabelsAndCaption) {
    TPinnedLocale locale(QLocale(QLocale::English, QLocale::UnitedStates));
    const TPageGeometry page = Letter();
    EXPECT_EQ(PrinterLabelText("Print to File (PDF)", page),
              QString("Print to File (PDF) - 8.50\" x 11.00\""));
    EXPECT_EQ(MarginLabelText(page),
              QString("Left: 0.25\"   Top: 0.25\"   Right: 0.25\"   Bottom: 0.25\""));
    TPageGeometry uneven = page;
    uneven.OffsetX = 20;
    uneven.PageWidth = 790;
    uneven.OffsetY = 10;
    uneven.PageHeight = 1040;
    uneven.CompleteMargins();
    // The right margin is 850 − 20 − 790 = 40 dots, and the bottom margin is 1100 − 10 − 1040 = 50
    // dots.
    EXPECT_EQ(MarginLabelText(uneven),
              QString("Left: 0.20\"   Top: 0.10\"   Right: 0.40\"   Bottom: 0.50\""));
    TPrintItems items = Items(1);
    // A single item shows its name, while several show their count.
    EXPECT_EQ(PrintCaption(items), QString("Print Preview - p1.jpg"));
    items = Items(5);
    EXPECT_EQ(PrintCaption(items), QString("Print Preview - 5 images"));
    EXPECT_EQ(PageLabelText(2, 3), QString("Page 2 of 3"));
}

TEST(PrintLayout, PreviewKeepsThePrintableAreaProportions) {
    // A landscape page swaps the preview's width and height.
    EXPECT_EQ(PreviewSize(Letter()), QSize(230, 303));
    EXPECT_EQ(PreviewSize(Letter(true)), QSize(303, 230));
    const TPageGeometry page = Letter();
    const QSize preview = PreviewSize(page);
    const TPreviewRect area = PreviewPrintableArea(page, preview);
    // Paper dots are scaled to the preview with integer division, which truncates: 230 × 25 / 850
    // = 6.
    EXPECT_EQ(area.X1, 230 * 25 / 850);
    EXPECT_EQ(area.Y1, 303 * 25 / 1100);
    EXPECT_EQ(area.X2, 230 * 825 / 850);
    EXPECT_EQ(area.Y2, 303 * 1075 / 1100);
    // A 4 x 6 cell at 2.25, 2.5 inches.
    const TPreviewRect place = PreviewPlace({225, 250, 400, 600}, page, preview);
    EXPECT_EQ(place.X1, 230 * 225 / 850);
    EXPECT_EQ(place.Y1, 303 * 250 / 1100);
    // The width is scaled separately and then added to the scaled left edge: 60 + 230 × 400 / 850
    // = 60 + 108.
    EXPECT_EQ(place.X2, place.X1 + 230 * 400 / 850);
    EXPECT_EQ(place.Y2, place.Y1 + 303 * 600 / 1100);
}

// Stretch 0 fits the image inside the cell, 1 stretches it to the cell, and 2 crops so the image
// covers the cell. Rotate 0 turns only when the image and the cell differ in orientation and
// neither is square. Rotate 1 … 4 give 0 … 3 turns. Worked case: a 4:3 image turned to 300 x 400
// and fitted into 400 x 600 becomes 400 x 533, centred with (600 − 533)/2 = 33.
TEST(PrintLayout, TurnAndFitPlans) {
    struct {
        const char* Why;
        QSize Image;
        double W, H; // the item's inches
        int Stretch, Rotate;
        QSize Cell;
        int Turn;
        int64_t Rw, Rh, Ox, Oy;
    } cases[] = {
        {"4:3 in 4 x 6, auto: turned", {400, 300}, 4, 6, 0, 0, {400, 600}, 1, 400, 533, 0, 33},
        {"4:3 in 6 x 4, auto: not turned", {400, 300}, 6, 4, 0, 0, {600, 400}, 0, 533, 400, 33, 0},
        {"square in 4 x 6, auto: never turned",
         {300, 300},
         4,
         6,
         0,
         0,
         {400, 600},
         0,
         400,
         400,
         0,
         100},
        {"square cell, auto: never turned", {400, 300}, 5, 5, 0, 0, {500, 500}, 0, 500, 375, 0, 62},
        {"No: white bands beside", {300, 300}, 6, 4, 0, 1, {600, 400}, 0, 400, 400, 100, 0},
        {"Yes: distorts", {400, 300}, 4, 6, 1, 1, {400, 600}, 0, 400, 600, 0, 0},
        {"Crop: cuts both sides", {400, 300}, 4, 6, 2, 1, {400, 600}, 0, 800, 600, -200, 0},
        {"Crop: cuts top and bottom", {300, 400}, 6, 4, 2, 1, {600, 400}, 0, 600, 800, 0, -200},
        {"90 turns", {400, 300}, 6, 4, 1, 2, {600, 400}, 1, 600, 400, 0, 0},
        {"180 turns twice", {400, 300}, 6, 4, 1, 3, {600, 400}, 2, 600, 400, 0, 0},
        {"270 turns three times", {400, 300}, 6, 4, 1, 4, {600, 400}, 3, 600, 400, 0, 0},
        {"a thin line never gets a side of 0",
         {1, 100000},
         4,
         6,
         0,
         1,
         {400, 600},
         0,
         1,
         600,
         199,
         0},
        {"a thin line cropped",
         {1, 100000},
         4,
         6,
         2,
         1,
         {400, 600},
         0,
         400,
         40000000,
         0,
         -19999700},
        {"a cell of no pixels", {400, 300}, 0.001, 0.001, 0, 1, {0, 0}, 0, 1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        // The resampled sizes are int64_t because cropping a thin line can reach 40,000,000.
        // Fitting the same line keeps a side of at least 1 and centres it with (400 − 1)/2 = 199.
        const TFitPlan plan = PlanTurnAndFit(c.Image, c.W, c.H, c.Stretch, c.Rotate, c.Cell);
        EXPECT_EQ(plan.Turn, c.Turn) << c.Why;
        EXPECT_EQ(plan.ResampledWidth, c.Rw) << c.Why;
        EXPECT_EQ(plan.ResampledHeight, c.Rh) << c.Why;
        EXPECT_EQ(plan.OffsetX, c.Ox) << c.Why;
        EXPECT_EQ(plan.OffsetY, c.Oy) << c.Why;
        EXPECT_TRUE(plan.Canvas) << c.Why;
        // Even a cell of 0 pixels gets a canvas at least 1 pixel wide.
        EXPECT_EQ(plan.CanvasWidth, std::max(1, c.Cell.width())) << c.Why;
    }
}

TEST(PrintLayout, TurnsAreCounterClockwisePermutations) {
    // A 2 x 1 picture, red then green: a quarter turn counter-clockwise puts green on top.
    QImage image(2, 1, QImage::Format_RGB888);
    image.setPixelColor(0, 0, Qt::red);
    image.setPixelColor(1, 0, Qt::green);
    struct {
        int Rotate;
        QSize Size;
        QPoint Red, Green;
    } cases[] = {
        {1, {2, 1}, {0, 0}, {1, 0}},
        {2, {1, 2}, {0, 1}, {0, 0}},
        {3, {2, 1}, {1, 0}, {0, 0}},
        {4, {1, 2}, {0, 0}, {0, 1}},
    };
    for (const auto& c : cases) {
        // With stretch 9 and a 1 x 1 cell the plan has no canvas, so the result is only the turned
        // image, whose size shows the number of turns.
        const TFitPlan plan = PlanTurnAndFit(image.size(), 1, 1, 9, c.Rotate, {1, 1});
        EXPECT_FALSE(plan.Canvas);
        const TFittedImage fitted = TurnAndFit(image, plan, rfLanczos3);
        ASSERT_EQ(fitted.Image.size(), c.Size) << c.Rotate;
        EXPECT_EQ(fitted.Image.pixelColor(c.Red), QColor(Qt::red)) << c.Rotate;
        EXPECT_EQ(fitted.Image.pixelColor(c.Green), QColor(Qt::green)) << c.Rotate;
    }
}

// Each fitted image holds only the part the cell shows, and its offset places it in the cell.
// Fitting 400 x 300 into 600 x 600 gives 600 x 450 at (0, 75), with no white bands in the image.
TEST(PrintLayout, FittedImagesHoldOnlyWhatTheCellShows) {
    QImage photo(400, 300, QImage::Format_RGB888);
    photo.fill(QColor(200, 30, 40));
    struct {
        const char* Why;
        QSize Image;
        int Stretch;
        QSize Size;
        QPoint Offset;
    } cases[] = {
        {"No: the image without its bands", {400, 300}, 0, {600, 450}, {0, 75}},
        {"Yes", {400, 300}, 1, {600, 600}, {0, 0}},
        {"Crop: the cell only", {400, 300}, 2, {600, 600}, {0, 0}},
        {"Crop of a thin line: the cell only", {1, 100000}, 2, {600, 600}, {0, 0}},
        {"No with a thin line", {1, 100000}, 0, {1, 600}, {299, 0}},
    };
    for (const auto& c : cases) {
        QImage source(c.Image, QImage::Format_RGB888);
        source.fill(QColor(200, 30, 40));
        // Rotate 1 never turns, so the orientation of each source image decides the fitted size.
        const TFitPlan plan = PlanTurnAndFit(c.Image, 6, 6, c.Stretch, 1, {600, 600});
        const TFittedImage fitted = TurnAndFit(source, plan, rfLanczos3);
        EXPECT_EQ(fitted.Image.size(), c.Size) << c.Why;
        EXPECT_EQ(fitted.Offset, c.Offset) << c.Why;
        ASSERT_FALSE(fitted.Image.isNull()) << c.Why;
        // Resampling can change colours slightly, so the middle pixel is compared within ±2.
        const QColor middle = fitted.Image.pixelColor(c.Size.width() / 2, c.Size.height() / 2);
        EXPECT_NEAR(middle.red(), 200, 2) << c.Why;
        EXPECT_NEAR(middle.green(), 30, 2) << c.Why;
    }
    // Transparency comes composed over the paper's white.
    QImage clear(10, 10, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    // Stretch 1 scales the 10 x 10 image to the 20 x 20 cell. The transparent pixels must come out
    // white, with no alpha channel left.
    const TFittedImage fitted =
        TurnAndFit(clear, PlanTurnAndFit(clear.size(), 1, 1, 1, 1, {20, 20}), rfFastLinear);
    ASSERT_FALSE(fitted.Image.isNull());
    EXPECT_FALSE(fitted.Image.hasAlphaChannel());
    EXPECT_EQ(fitted.Image.pixelColor(10, 10), QColor(Qt::white));
}
