/*
 * Tests the effects preview dialog: how the preview size is computed, showing one page per effect,
 * labels that follow the sliders, Reset, keeping values after OK but not after Cancel, and parsing
 * the free rotation angle. The fixture pins an English locale, so decimal labels and parsed angles
 * use a dot. It also clears the saved form state and the rotate fill colour before and after every
 * test, since both outlive a single form.
 */
#include "imaging/Effects.h"

#include "imagepack/ImageProc.h"
#include "platform/FormState.h"
#include "platform/RadioGroup.h"
#include "tests/support/ScriptedUi.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

class EffectsForm : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ClearFormState();
        RotateFillColor = QColor(255, 255, 255);
    }
    void TearDown() override {
        QLocale::setDefault(QLocale::system());
        ClearFormState();
        RotateFillColor = QColor(255, 255, 255);
    }
    // The scripted Ui that RunForm reaches through Ui(); it must live as long as the test.
    TScriptedUi ui;
};

// Every channel varies with position, so any change of geometry or colour shows in a comparison.
QImage Picture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255));
        }
    }
    return image;
}

// Runs the dialog on `page` over `image` with `script` as the user, and returns the result.
int RunForm(TEffectsForm& form, int page, const QImage& image, QRect selection,
        std::function<void(TEffectsForm&)> script) {
    form.SetSource(image, selection);
    form.ShowEffectPage(page);
    TScriptedUi& ui = static_cast<TScriptedUi&>(Ui());
    ui.Forms.push_back([script](QDialog& d) { script(static_cast<TEffectsForm&>(d)); });
    return Ui().RunModal(form);
}

} // namespace

TEST(EffectsPreviewSize, FitsIntoTheViewsWithoutAZeroSide) {
    struct Case {
        int64_t W, H;
        QSize Expected;
    } cases[] = {
        {400, 300, {200, 150}}, {300, 400, {112, 150}}, {1000, 100, {200, 20}},
        {50, 50, {150, 150}},   {1, 1000, {1, 150}},    {1000, 1, {200, 1}},
        {100000, 1, {200, 1}},  {1, 100000, {1, 150}},  {int64_t(1) << 28, 1, {200, 1}},
        {4, 3, {200, 150}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EffectsPreviewSize(c.W, c.H), c.Expected) << c.W << "x" << c.H;
    }
}

TEST_F(EffectsForm, ShowsOnePageAndTheSelectedAreaOnly) {
    TEffectsForm form;
    EXPECT_EQ(form.windowTitle(), QString("Preview"));
    ASSERT_EQ(form.EffectsPC->count(), 8);
    const QImage picture = Picture(300, 200);
    // The 40 x 30 selection is scaled by 5 into the 200 x 150 view.
    RunForm(form, epBlur, picture, QRect(10, 20, 40, 30), [](TEffectsForm& f) {
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(f.EffectsPC->isTabVisible(i), i == epBlur);
        }
        EXPECT_EQ(f.ActivePage(), int(epBlur));
        // 40 x 30 is enlarged to 200 x 150; its corner shows the selection's corner.
        ASSERT_EQ(f.OriginalImage().size(), QSize(200, 150));
        EXPECT_EQ(f.ResultImage().size(), QSize(200, 150));
        EXPECT_EQ(f.BlurLabel->text(), QString("Blur:  0.0"));
        f.Blur->setValue(5);
        // Each slider step is a tenth: the value 5 shows 0.5.
        EXPECT_EQ(f.BlurLabel->text(), QString("Blur:  0.5"));
        f.reject();
    });
    // The views are released on close.
    EXPECT_TRUE(form.OriginalImage().isNull());
}

TEST_F(EffectsForm, GammaLabelResetAndChannels) {
    TEffectsForm form;
    // The slider's starting value of 10 shows gamma 1.0, and 0 shows the lowest value, 0.1.
    RunForm(form, epGamma, Picture(80, 60), QRect(), [](TEffectsForm& f) {
        EXPECT_EQ(f.GammaLabel->text(), QString("Gamma Correction:  1.0"));
        f.Gamma->setValue(0);
        EXPECT_EQ(f.GammaLabel->text(), QString("Gamma Correction:  0.1"));
        EXPECT_DOUBLE_EQ(f.GammaValue(), 0.1);
        EXPECT_FALSE(f.IsNoChange());
        f.GammaGreen->click();
        EXPECT_FALSE(f.GammaGreen->isChecked());
        // Reset returns the slider to 10 and IsNoChange to true, but leaves the channel boxes as
        // they were.
        f.ResetBtn->click();
        EXPECT_EQ(f.Gamma->value(), 10);
        EXPECT_FALSE(f.GammaGreen->isChecked()); // the channel boxes keep their state
        EXPECT_TRUE(f.IsNoChange());
        EXPECT_EQ(f.GammaLabel->text(), QString("Gamma Correction:  1.0"));
        f.reject();
    });
}

TEST_F(EffectsForm, LabelsFollowTheTrackBarsAndThePreviewIsTheEffect) {
    TEffectsForm form;
    const QImage picture = Picture(120, 90);
    RunForm(form, epBrightness, picture, QRect(), [](TEffectsForm& f) {
        // The two given points: slider 20 gives a BrightnessValue of 100, while -20 gives -20.
        f.Brightness->setValue(20);
        EXPECT_EQ(f.BrightnessLabel->text(), QString("Brightness:  20"));
        EXPECT_EQ(f.BrightnessValue(), 100);
        f.Contrast->setValue(-30);
        EXPECT_EQ(f.ContrastLabel->text(), QString("Contrast:  -30"));
        // The preview equals the library call applied to the original view with those values.
        EXPECT_EQ(f.ResultImage(),
                  AdjustBrightnessContrastSaturation(f.OriginalImage(), 100, -30, 0));
        f.Brightness->setValue(-20);
        EXPECT_EQ(f.BrightnessValue(), -20);
        f.OkBtn->click();
    });
    // The values of the last OK come back at the next opening.
    TEffectsForm again;
    EXPECT_EQ(again.Brightness->value(), -20);
    EXPECT_EQ(again.Contrast->value(), -30);
}

TEST_F(EffectsForm, CancelKeepsNeitherValuesNorColour) {
    {
        TEffectsForm form;
        // The scripted colour dialog answers with this colour when the fill button asks for one.
        ui.Colors.push_back(QColor(10, 20, 30));
        RunForm(form, epRotate, Picture(60, 40), QRect(), [](TEffectsForm& f) {
            // The free angle is the starting choice, which enables its edit box.
            EXPECT_EQ(f.RotateAngle->ItemIndex(), int(riRotateOther));
            EXPECT_TRUE(f.RotateOther->isEnabled());
            f.RotateFillBtn->click();
            EXPECT_EQ(f.FillColor(), QColor(10, 20, 30));
            f.RotateOther->setText("30");
            // setText does not emit textEdited, so the signal is emitted by hand as if the user
            // had typed.
            emit f.RotateOther->textEdited("30");
            const QSize o = f.OriginalImage().size();
            // 60 x 40 scales by min(200 / 60, 150 / 40) = 3.33, giving 200 x 133.
            ASSERT_EQ(o, QSize(200, 133));
            const TCanvasSize canvas = RotatedCanvas(o.width(), o.height(), 30);
            EXPECT_EQ(f.ResultImage().size(), QSize(int(canvas.Width), int(canvas.Height)));
            // The corner lies outside the turned picture, so it shows the fill colour.
            EXPECT_EQ(f.ResultImage().pixelColor(0, 0), QColor(10, 20, 30));
            f.RotateAngle->SetItemIndex(riRotate90Cw);
            emit f.RotateAngle->Clicked(riRotate90Cw);
            EXPECT_FALSE(f.RotateOther->isEnabled());
            EXPECT_EQ(f.ResultImage().size(), o.transposed());
            f.CancelBtn->click();
        });
    }
    // After Cancel, neither the colour nor the angle is kept, and the global fill colour is
    // unchanged.
    EXPECT_EQ(RotateFillColor, QColor(255, 255, 255));
    TEffectsForm again;
    EXPECT_EQ(again.RotateAngle->ItemIndex(), int(riRotateOther));
    EXPECT_EQ(again.RotateOther->text(), QString("0.00"));
    EXPECT_EQ(again.FillColor(), QColor(255, 255, 255));
}

TEST(EffectsRotateOther, TextThatIsNoNumberIsNoTurn) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        const char* Text;
        double Angle;
    } cases[] = {
        {"abc", 0}, {"", 0},      {"inf", 0}, {"nan", 0},      {"1e400", 0},
        {"90", 90}, {"-90", -90}, {"720", 0}, {"450.5", 90.5}, {"1e300", std::fmod(1e300, 360.0)}};
    // Text that is not a number, infinities, NaN and values overflowing a double give 0. Other
    // values are reduced with fmod, keeping their sign: 720 gives 0, 450.5 gives 90.5 and -90
    // stays -90.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(RotateOtherAngle(c.Text), c.Angle) << c.Text;
    }
    QLocale::setDefault(QLocale::system());
}
