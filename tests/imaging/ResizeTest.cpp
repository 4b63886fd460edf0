/*
 * Checks the size arithmetic of the resize dialog and the form built on it. TResizeSizes is driven
 * directly: its original size and aspect flag are set, Show() derives the limits and starting
 * values from them, then one change handler runs as the user's step, and the fields are compared
 * afterwards. Show comes before any handler, as AfterStep and the aspect test both do. The form
 * tests drive the real spin boxes through the scripted UI and check what OK stores and what the
 * next opening restores.
 */
#include "imaging/Resize.h"

#include "platform/FormState.h"
#include "tests/support/ScriptedUi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

// What a row of the table does, step by step, on the arithmetic alone.
enum class TStep { None, PixelWidth, PixelHeight, PercentWidth, PercentHeight, Common, Aspect };

// The arithmetic of a dialog opened on an original of w x h, after the user's one step.
TResizeSizes AfterStep(int w, int h, bool aspect, TStep step, int value) {
    TResizeSizes s;
    s.OrigWidth = w;
    s.OrigHeight = h;
    s.AspectRatio = aspect;
    // Show runs only after the original size and aspect are set, because it derives the maxima and
    // starting sizes from them; for example, 4000x3000 with the aspect kept gives a height maximum
    // of 24576.
    s.Show();
    switch (step) {
    case TStep::PixelWidth:
        s.PixelWidthChange(value);
        break;
    case TStep::PixelHeight:
        s.PixelHeightChange(value);
        break;
    case TStep::PercentWidth:
        s.PercentWidthChange(value);
        break;
    case TStep::PercentHeight:
        s.PercentHeightChange(value);
        break;
    case TStep::Common:
        s.CommonSizesChange(value);
        break;
    case TStep::Aspect:
        // Value picks the new state of the aspect box: any nonzero value means checked.
        s.AspectRatioClick(value != 0);
        break;
    case TStep::None:
        break;
    }
    return s;
}

} // namespace

// Each row runs AfterStep and compares all eight fields. The maxima follow 32768 scaled by the
// sides: with the aspect kept, 4000x3000 allows 32768 x 24576. Percent maxima are truncated, so
// 32768*100/4000 = 819.2 gives 819, and 32768*100/1000 gives 3276.
TEST(ResizeSizes, Table) {
    struct Case {
        const char* Name;
        int OrigW, OrigH;
        bool Aspect;
        TStep Step;
        int Value; // typed value, common-size index, or 0/1 for the aspect box
        int MaxW, MaxH, MaxPw, MaxPh;
        int W, H, Pw, Ph;
    } cases[] = {
        {"4000x3000 kept", 4000, 3000, true, TStep::None, 0, 32768, 24576, 819, 819, 4000, 3000,
         100, 100},
        {"3000x4000 kept", 3000, 4000, true, TStep::None, 0, 24576, 32768, 819, 819, 3000, 4000,
         100, 100},
        {"4000x3000 free", 4000, 3000, false, TStep::None, 0, 32768, 32768, 819, 1092, 4000, 3000,
         100, 100},
        {"width typed", 1000, 750, true, TStep::PixelWidth, 500, 32768, 24576, 3276, 3276, 500, 375,
         50, 50},
        {"height typed", 1000, 750, true, TStep::PixelHeight, 300, 32768, 24576, 3276, 3276, 400,
         300, 40, 40},
        {"800 x 600 kept", 1000, 750, true, TStep::Common, 7, 32768, 24576, 3276, 3276, 800, 600,
         80, 80},
        {"1280 x 1024 kept", 1000, 750, true, TStep::Common, 9, 32768, 24576, 3276, 3276, 1280, 960,
         128, 128},
        {"1280 x 1024 free", 1000, 750, false, TStep::Common, 9, 32768, 32768, 3276, 4369, 1280,
         1024, 128, 136},
        {"percent 33", 1000, 750, true, TStep::PercentWidth, 33, 32768, 24576, 3276, 3276, 330, 247,
         33, 33},
        {"percent height 50 free", 1000, 750, false, TStep::PercentHeight, 50, 32768, 32768, 3276,
         4369, 1000, 375, 100, 50},
        {"Custom does nothing", 1000, 750, true, TStep::Common, 0, 32768, 24576, 3276, 3276, 1000,
         750, 100, 100},
        // A picture 40000 times taller than wide: the width's maximum stays at the boxes' minimum.
        {"1 x 40000", 1, 40000, true, TStep::None, 0, 3, 32768, 300, 81, 3, 32768, 100, 81},
        {"40000 x 1", 40000, 1, true, TStep::None, 0, 32768, 3, 81, 300, 32768, 3, 81, 100},
        // A side of the read budget: the products need 64 bits.
        {"2^28 x 1", 1 << 28, 1, true, TStep::None, 0, 32768, 3, 1, 300, 32768, 3, 1, 100},
    };
    // With the aspect kept, a common size fixes only the width. Index 9 on 1000x750 gives 1280
    // wide and 1280*750/1000 = 960 high, both at 128 percent. With the aspect free, both sides are
    // taken and 1024/750 gives 136 percent. Truncation also shows in the 33 percent row:
    // 750*33/100 = 247.5 becomes 247.
    for (const Case& c : cases) {
        const TResizeSizes s = AfterStep(c.OrigW, c.OrigH, c.Aspect, c.Step, c.Value);
        EXPECT_EQ(s.MaxPixelWidth, c.MaxW) << c.Name;
        EXPECT_EQ(s.MaxPixelHeight, c.MaxH) << c.Name;
        EXPECT_EQ(s.MaxPercentWidth, c.MaxPw) << c.Name;
        EXPECT_EQ(s.MaxPercentHeight, c.MaxPh) << c.Name;
        EXPECT_EQ(s.PixelWidth, c.W) << c.Name;
        EXPECT_EQ(s.PixelHeight, c.H) << c.Name;
        EXPECT_EQ(s.PercentWidth, c.Pw) << c.Name;
        EXPECT_EQ(s.PercentHeight, c.Ph) << c.Name;
        // No displayed side falls below kMinPixels, whatever the step; the 1 x 40000 rows expect 3
        // for an original width of 1.
        EXPECT_GE(s.PixelWidth, TResizeSizes::kMinPixels) << c.Name;
        EXPECT_GE(s.PixelHeight, TResizeSizes::kMinPixels) << c.Name;
    }
}

// With the aspect free, a height of 30000 is accepted under the free maximum of 32768. Checking
// the box then lowers the height maximum to 24576 and recomputes the height from the width,
// 4000*3000/4000 = 3000, instead of keeping 30000. It also resets the common-size choice.
TEST(ResizeSizes, TurningTheAspectOnLimitsThenRecomputesTheHeight) {
    TResizeSizes s;
    s.OrigWidth = 4000;
    s.OrigHeight = 3000;
    s.AspectRatio = false;
    s.Show();
    s.PixelHeightChange(30000);
    EXPECT_EQ(s.PixelHeight, 30000);
    // A nonzero common size is set by hand so that the aspect click's reset to 0 can be seen.
    s.CommonSize = 5;
    s.AspectRatioClick(true);
    EXPECT_EQ(s.MaxPixelHeight, 24576);
    EXPECT_EQ(s.PixelWidth, 4000);
    EXPECT_EQ(s.PixelHeight, 3000);
    EXPECT_EQ(s.CommonSize, 0);
}

// ChosenWidth and ChosenHeight give the size the resize uses, which can differ from what the boxes
// show. 1 x 40000 displays 3 x 32768, yet a side left at its original keeps the original size. A
// changed or derived side takes the computed value, as 1000x750 at 33 percent gives 330 x 247.
TEST(ResizeSizes, ASideTheUserLeavesAloneKeepsItsOriginalSize) {
    struct Case {
        const char* Name;
        int OrigW, OrigH;
        bool Aspect;
        TStep Step;
        int Value;
        int ChosenW, ChosenH;
    } cases[] = {
        {"1x40000 untouched", 1, 40000, true, TStep::None, 0, 1, 40000},
        {"1x40000 untouched, aspect off", 1, 40000, false, TStep::None, 0, 1, 40000},
        {"40000x2 untouched", 40000, 2, true, TStep::None, 0, 40000, 2},
        {"40000x2 aspect switched off", 40000, 2, true, TStep::Aspect, 0, 40000, 2},
        {"1x40000 aspect switched on", 1, 40000, false, TStep::Aspect, 1, 1, 40000},
        {"1x40000 height typed, width clamped as before", 1, 40000, true, TStep::PixelHeight, 20000,
         1, 20000},
        {"1x40000 width typed, aspect off", 1, 40000, false, TStep::PixelWidth, 5, 5, 40000},
        {"1x40000 common size, aspect off", 1, 40000, false, TStep::Common, 6, 640, 480},
        {"1000x750 width typed", 1000, 750, true, TStep::PixelWidth, 500, 500, 375},
        {"1000x750 percent typed", 1000, 750, true, TStep::PercentWidth, 33, 330, 247},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TResizeSizes s = AfterStep(c.OrigW, c.OrigH, c.Aspect, c.Step, c.Value);
        EXPECT_EQ(s.ChosenWidth(), c.ChosenW);
        EXPECT_EQ(s.ChosenHeight(), c.ChosenH);
    }
}

// The expected table fixes the order of the 14 entries. ResampleFilterOfItem maps -1, the index a
// combo box reports with nothing selected, to rfNone.
TEST(ResizeSizes, FiltersAreChosenByName) {
    const QStringList& items = ResampleFilterItems();
    ASSERT_EQ(items.size(), 14);
    EXPECT_EQ(items[kDefaultResampleFilterItem], QString("Lanczos3  (default)"));
    const TResampleFilter expected[] = {
        rfNone,     rfBell,   rfBicubic,  rfBilinear, rfBSpline,   rfFastLinear, rfHermite,
        rfLanczos3, rfLinear, rfMitchell, rfNearest,  rfProjectBW, rfProjectWB,  rfTriangle};
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(ResampleFilterOfItem(i), expected[i]) << items[i].toStdString();
    }
    EXPECT_EQ(ResampleFilterOfItem(-1), rfNone);
}

TEST(ResizeForm, TheUserDrivesTheCouplingAndOkStoresFilterAndAspect) {
    // The form restores its filter and aspect box as soon as it is constructed, so stored state is
    // cleared before and after to keep other tests out of it.
    ClearFormState();
    TScriptedUi ui;
    {
        TResizeForm form;
        form.OrigWidth = 1000;
        form.OrigHeight = 750;
        // The scripted UI runs this callback while the form is shown modally, once the boxes hold
        // values derived from OrigWidth and OrigHeight.
        ui.Forms.push_back([](QDialog& d) {
            auto& f = static_cast<TResizeForm&>(d);
            EXPECT_EQ(f.PixelWidth->value(), 1000);
            EXPECT_EQ(f.PixelHeight->value(), 750);
            EXPECT_EQ(f.PercentWidth->value(), 100);
            EXPECT_EQ(f.PixelHeight->maximum(), 24576);
            // setValue fires the same coupling as typing: 500 of 1000 with the aspect kept gives a
            // height of 500*750/1000 = 375 and 50 percent.
            f.PixelWidth->setValue(500); // as the user's typing would
            EXPECT_EQ(f.PixelHeight->value(), 375);
            EXPECT_EQ(f.PercentHeight->value(), 50);
            f.ResampleFilter->setCurrentIndex(0);
            // Unchecking the aspect raises the height maximum from 24576 to the free 32768 but
            // leaves the sizes alone, so OK stores 500 x 375.
            f.AspectRatio->click();
            EXPECT_FALSE(f.AspectRatio->isChecked());
            EXPECT_EQ(f.PixelHeight->maximum(), 32768);
            ClickButton(f, "OkBtn");
        });
        ASSERT_EQ(Ui().RunModal(form), QDialog::Accepted);
        EXPECT_EQ(form.NewWidth, 500);
        EXPECT_EQ(form.NewHeight, 375);
        EXPECT_EQ(form.NewFilter, rfNone);
    }
    // The next opening: filter and aspect come back, the sizes start at the original again. A
    // restored unchecked aspect box must not run the coupling before the size is known.
    {
        TResizeForm form;
        // The aspect state and filter index of the last OK are back right after construction,
        // before OrigWidth is set.
        EXPECT_FALSE(form.AspectRatio->isChecked());
        EXPECT_EQ(form.ResampleFilter->currentIndex(), 0);
        form.OrigWidth = 1;
        form.OrigHeight = 40000;
        ui.Forms.push_back([](QDialog& d) {
            auto& f = static_cast<TResizeForm&>(d);
            // With the aspect off, 1 x 40000 shows the width box's minimum of 3 and the free
            // height maximum of 32768.
            EXPECT_EQ(f.PixelWidth->value(), 3);
            EXPECT_EQ(f.PixelHeight->value(), 32768);
            EXPECT_EQ(f.PixelWidth->minimum(), 3);
            f.CancelBtn->click();
        });
        EXPECT_EQ(Ui().RunModal(form), QDialog::Rejected);
    }
    // Cancel stored nothing: the filter of the last OK is still the one restored.
    TResizeForm again;
    // A third form, built after the cancelled one, still restores index 0 from the first OK.
    EXPECT_EQ(again.ResampleFilter->currentIndex(), 0);
    ClearFormState();
}
