#pragma once
// The effects dialog ("Preview"): the values of one image effect, with the effect shown on a small
// copy of the picture (or of its selected area) beside the original. The commands open it on the
// page of their effect, and after OK apply the same effect to the picture with ApplyEffect.
#include <QColor>
#include <QDialog>
#include <QImage>
#include <QRect>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTabWidget;
class TRadioGroup;

// The fill colour of free rotation: white at start, kept for the run by OK.
extern QColor RotateFillColor;

// The pages, in their order.
enum TEffectPage {
    epRotate,
    epBrightness,
    epHSL,
    epRGB,
    epTint,
    epGamma,
    epSharpen,
    epBlur,
    kEffectPageCount
};

// Items of the rotate page's choice.
enum TRotateItem { riMirror, riFlip, riRotate90Cw, riRotate180, riRotate90Ccw, riRotateOther };

// The size of the small copy of a w x h picture: fitted into 200 x 150 with its aspect, enlarged
// when smaller, at least 1 pixel a side (computed in 64 bits, so a single row of any width fits).
QSize EffectsPreviewSize(int64_t width, int64_t height);
// The angle the "Rotate other" box means: its number (0 when it is none) reduced modulo 360.
double RotateOtherAngle(const QString& text);

class TEffectsForm : public QDialog {
    Q_OBJECT
public:
    explicit TEffectsForm(QWidget* parent = nullptr);

    // The picture the dialog previews and its selection (null for none); set before showing.
    void SetSource(const QImage& image, QRect selection);
    // Shows only this page, without tabs to switch.
    void ShowEffectPage(int page);
    int ActivePage() const;

    // The active page's effect with the controls' values, as the command applies it, on `area`
    // of `image` (the whole picture for a null area).
    QImage ApplyEffect(const QImage& image, QRect area) const;
    // Whether the command's values for the active page mean no change (the command then does
    // nothing and counts nothing). The rotate page always changes.
    bool IsNoChange() const;
    // The gamma the page means: position / 10, position 0 counting as 1.
    double GammaValue() const;
    double BlurRadius() const;
    // Brightness as applied: five times a positive position.
    int BrightnessValue() const;
    QColor FillColor() const { return fillColor_; }

    QLabel* IEOriginal;
    QLabel* IEResult;
    QTabWidget* EffectsPC;
    TRadioGroup* RotateAngle;
    QLabel* RotateOtherLabel;
    QLineEdit* RotateOther;
    QLabel* RotateColorLabel;
    QLabel* RotateFillPanel;
    QPushButton* RotateFillBtn;
    QSlider* Brightness;
    QSlider* Contrast;
    QLabel* BrightnessLabel;
    QLabel* ContrastLabel;
    QSlider* Hue;
    QSlider* Saturation;
    QSlider* Luminosity;
    QLabel* HueLabel;
    QLabel* SaturationLabel;
    QLabel* LuminosityLabel;
    QSlider* Red;
    QSlider* Green;
    QSlider* Blue;
    QLabel* RedLabel;
    QLabel* GreenLabel;
    QLabel* BlueLabel;
    QSlider* Tint;
    QLabel* TintLabel;
    QSlider* Gamma;
    QLabel* GammaLabel;
    QCheckBox* GammaRed;
    QCheckBox* GammaGreen;
    QCheckBox* GammaBlue;
    QSlider* Intensity;
    QSlider* Neighborhood;
    QLabel* IntensityLabel;
    QLabel* NeighborhoodLabel;
    QSlider* Blur;
    QLabel* BlurLabel;
    QPushButton* ResetBtn;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

    // The two small pictures as shown.
    const QImage& OriginalImage() const { return original_; }
    const QImage& ResultImage() const { return result_; }

public slots:
    void FormShow();
    void ApplyRotatePreview();
    void ApplyBrightnessPreview();
    void ApplyHSLPreview();
    void ApplyRGBPreview();
    void ApplyTintPreview();
    void ApplyGammaPreview();
    void ApplySharpenPreview();
    void ApplyBlurPreview();
    void RotateFillBtnClick();
    void ResetBtnClick();
    void OkBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void ApplyActivePreview();
    void ShowResult(const QImage& result);
    void ShowFillColor();

    QImage source_;
    QRect selection_;
    QImage original_;
    QImage result_;
    QColor fillColor_;
};
