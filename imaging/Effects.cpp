/*
 * A dialog that previews one picture adjustment (rotate or flip, brightness and contrast, hue,
 * saturation and luminosity, red, green and blue, tint, gamma, sharpen or blur) on a reduced copy
 * and applies the chosen settings to a full picture. SetSource gives the picture and an optional
 * selection, and ShowEffectPage picks the single page the user may see. On show, FormShow scales
 * the selected area into original_, and every control change re-renders result_ from that small
 * copy only. ApplyEffect uses the same settings of the active page on the caller's full picture
 * and area. OK stores the controls' state and the fill colour for the next form; done releases the
 * small pictures.
 */
#include "imaging/Effects.h"

#include "imagepack/ImageProc.h"
#include "imagepack/Resample.h"
#include "platform/DecimalText.h"
#include "platform/DialogButtons.h"
#include "platform/FormState.h"
#include "platform/RadioGroup.h"
#include "platform/Ui.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

// The fill colour carried from form to form during one run: a new form starts from it, and only OK
// writes it back.
QColor RotateFillColor = QColor(255, 255, 255);

namespace {

// The size of both preview views. EffectsPreviewSize fits every picture inside this 4:3 box.
constexpr int kViewWidth = 200;
constexpr int kViewHeight = 150;

QSlider* NewTrackBar(QWidget* parent, const char* name, int min, int max, int position) {
    auto* t = new QSlider(Qt::Horizontal, parent);
    t->setObjectName(QLatin1String(name));
    t->setRange(min, max);
    t->setValue(position);
    t->setPageStep(std::max(1, (max - min) / 10));
    return t;
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Boxes start checked, so all three gamma channels are corrected unless a restored state or the
// user clears one.
QCheckBox* NewCheckBox(QWidget* parent, const char* name, const QString& caption) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QLatin1String(name));
    c->setChecked(true);
    return c;
}

// Centre alignment puts a fitted picture narrower or shorter than the view in its middle.
QLabel* NewView(QWidget* parent, const char* name) {
    auto* v = new QLabel(parent);
    v->setObjectName(QLatin1String(name));
    v->setFixedSize(kViewWidth, kViewHeight);
    v->setAlignment(Qt::AlignCenter);
    v->setFrameShape(QFrame::StyledPanel);
    return v;
}

// A page of label and track bar pairs, then any further controls.
QWidget* NewPage(QTabWidget* tabs, const QString& caption,
                 std::initializer_list<QWidget*> controls) {
    auto* page = new QWidget(tabs);
    auto* layout = new QVBoxLayout(page);
    // Reparenting moves controls created on the dialog onto this page. The list's order is their
    // order from top to bottom, and the stretch below keeps them at the top.
    for (QWidget* c : controls) {
        c->setParent(page);
        layout->addWidget(c);
    }
    layout->addStretch();
    tabs->addTab(page, caption);
    return page;
}

// "Caption:  value", the labels' form.
QString ValueText(const char* caption, int value) {
    return QLatin1String(caption) + QStringLiteral(":  ") + QString::number(value);
}
QString ValueText(const char* caption, double value) {
    // One decimal, with the user's locale's separator, for gamma and blur.
    return QLatin1String(caption) + QStringLiteral(":  ") + QLocale().toString(value, 'f', 1);
}

} // namespace

// Sides below 1 count as 1. For 400x300, 400*150 <= 300*200, so the height fills and the result is
// 200x150. For 1000x200, the width fills and 200*200/1000 gives 200x40. Truncation can reach 0 for
// a very thin picture, so each side stays at least 1.
QSize EffectsPreviewSize(int64_t width, int64_t height) {
    width = std::max<int64_t>(width, 1);
    height = std::max<int64_t>(height, 1);
    // w / h at most 4 / 3: the height fills the view, else the width does.
    if (width * kViewHeight <= height * kViewWidth) {
        return QSize(int(std::max<int64_t>(1, width * kViewHeight / height)), kViewHeight);
    }
    return QSize(kViewWidth, int(std::max<int64_t>(1, height * kViewWidth / width)));
}

// Positive angles turn counter-clockwise, as riRotate90Cw passing -90 shows. Text with no number
// gives 0.
double RotateOtherAngle(const QString& text) {
    return ReduceAngle(DecimalTextOrZero(text));
}

// Pages are added in the order the ep page constants are compared against currentIndex in
// ActivePage's callers. Adding or reordering a page must keep the two in step.
TEffectsForm::TEffectsForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("EffectsForm"));
    setWindowTitle(QStringLiteral("Preview"));
    // A customised frame with only the title hint shows a title bar without the usual window
    // buttons. The dialog is left through OK or Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    IEOriginal = NewView(this, "IEOriginal");
    IEResult = NewView(this, "IEResult");
    EffectsPC = new QTabWidget(this);
    EffectsPC->setObjectName(QStringLiteral("EffectsPC"));

    RotateAngle = new TRadioGroup(QStringLiteral("Angle"), this);
    RotateAngle->setObjectName(QStringLiteral("RotateAngle"));
    RotateAngle->SetItems({QStringLiteral("Mirror"), QStringLiteral("Flip"),
                           QStringLiteral("Rotate 90 cw"), QStringLiteral("Rotate 180"),
                           QStringLiteral("Rotate 90 ccw"), QStringLiteral("Rotate other")});
    RotateAngle->SetColumns(2);
    // "Rotate other" at 0.00 is the starting choice. IsNoChange still treats the rotate page as a
    // change.
    RotateAngle->SetItemIndex(riRotateOther);
    RotateOtherLabel = NewLabel(this, "RotateOtherLabel", QStringLiteral("Other (ccw or -cw)"));
    RotateOther = new QLineEdit(QStringLiteral("0.00"), this);
    RotateOther->setObjectName(QStringLiteral("RotateOther"));
    RotateColorLabel = NewLabel(this, "RotateColorLabel", QStringLiteral("Fill color"));
    RotateFillPanel = NewLabel(this, "RotateFillPanel", QString());
    RotateFillPanel->setFixedSize(40, 20);
    RotateFillPanel->setFrameShape(QFrame::Panel);
    RotateFillPanel->setAutoFillBackground(true);
    RotateFillBtn = new QPushButton(QStringLiteral("<"), this);
    RotateFillBtn->setObjectName(QStringLiteral("RotateFillBtn"));
    auto* fillRow = new QWidget(this);
    {
        auto* h = new QHBoxLayout(fillRow);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(RotateOtherLabel);
        h->addWidget(RotateOther);
        h->addWidget(RotateColorLabel);
        h->addWidget(RotateFillPanel);
        h->addWidget(RotateFillBtn);
    }
    NewPage(EffectsPC, QStringLiteral("Rotate / Flip"), {RotateAngle, fillRow});

    BrightnessLabel = NewLabel(this, "BrightnessLabel", QStringLiteral("Brightness:  0"));
    Brightness = NewTrackBar(this, "Brightness", -100, 100, 0);
    ContrastLabel = NewLabel(this, "ContrastLabel", QStringLiteral("Contrast:  0"));
    Contrast = NewTrackBar(this, "Contrast", -100, 100, 0);
    NewPage(EffectsPC, QStringLiteral("Brightness / Contrast"),
            {BrightnessLabel, Brightness, ContrastLabel, Contrast});

    HueLabel = NewLabel(this, "HueLabel", QStringLiteral("Hue:  0"));
    Hue = NewTrackBar(this, "Hue", -180, 180, 0);
    SaturationLabel = NewLabel(this, "SaturationLabel", QStringLiteral("Saturation:  0"));
    Saturation = NewTrackBar(this, "Saturation", -100, 100, 0);
    LuminosityLabel = NewLabel(this, "LuminosityLabel", QStringLiteral("Luminosity:  0"));
    Luminosity = NewTrackBar(this, "Luminosity", -100, 100, 0);
    NewPage(EffectsPC, QStringLiteral("Hue / Saturation/ Luminosity"),
            {HueLabel, Hue, SaturationLabel, Saturation, LuminosityLabel, Luminosity});

    RedLabel = NewLabel(this, "RedLabel", QStringLiteral("Red:  0"));
    Red = NewTrackBar(this, "Red", -255, 255, 0);
    GreenLabel = NewLabel(this, "GreenLabel", QStringLiteral("Green:  0"));
    Green = NewTrackBar(this, "Green", -255, 255, 0);
    BlueLabel = NewLabel(this, "BlueLabel", QStringLiteral("Blue:  0"));
    Blue = NewTrackBar(this, "Blue", -255, 255, 0);
    NewPage(EffectsPC, QStringLiteral("Red / Green / Blue"),
            {RedLabel, Red, GreenLabel, Green, BlueLabel, Blue});

    TintLabel = NewLabel(this, "TintLabel", QStringLiteral("Tint:  0"));
    Tint = NewTrackBar(this, "Tint", -180, 180, 0);
    NewPage(EffectsPC, QStringLiteral("Tint"), {TintLabel, Tint});

    GammaLabel = NewLabel(this, "GammaLabel", QStringLiteral("Gamma Correction:  1.0"));
    // Gamma is kept in tenths: 10 means 1.0, and GammaValue reads 0 as 1, so the lowest gamma is
    // 0.1.
    Gamma = NewTrackBar(this, "Gamma", 0, 100, 10);
    GammaRed = NewCheckBox(this, "GammaRed", QStringLiteral("Red Channel"));
    GammaGreen = NewCheckBox(this, "GammaGreen", QStringLiteral("Green Channel"));
    GammaBlue = NewCheckBox(this, "GammaBlue", QStringLiteral("Blue Channel"));
    NewPage(EffectsPC, QStringLiteral("Gamma Correction"),
            {GammaLabel, Gamma, GammaRed, GammaGreen, GammaBlue});

    IntensityLabel = NewLabel(this, "IntensityLabel", QStringLiteral("Intensity:  0"));
    Intensity = NewTrackBar(this, "Intensity", 0, 100, 0);
    NeighborhoodLabel = NewLabel(this, "NeighborhoodLabel", QStringLiteral("Neighborhood:  4"));
    // The default of 4 must match the value ResetBtnClick sets.
    Neighborhood = NewTrackBar(this, "Neighborhood", 1, 10, 4);
    NewPage(EffectsPC, QStringLiteral("Sharpen"),
            {IntensityLabel, Intensity, NeighborhoodLabel, Neighborhood});

    BlurLabel = NewLabel(this, "BlurLabel", QStringLiteral("Blur:  0.0"));
    // Blur is kept in tenths of a pixel radius, so 0..100 gives 0.0..10.0.
    Blur = NewTrackBar(this, "Blur", 0, 100, 0);
    NewPage(EffectsPC, QStringLiteral("Blur"), {BlurLabel, Blur});

    ResetBtn = new QPushButton(QStringLiteral("Reset"), this);
    ResetBtn->setObjectName(QStringLiteral("ResetBtn"));
    QHBoxLayout* buttons = NewOkCancelRow(*this, OkBtn, CancelBtn);
    // Reset goes before OK and Cancel in the row.
    buttons->insertWidget(0, ResetBtn);

    auto* views = new QGridLayout;
    views->addWidget(new QLabel(QStringLiteral("Original"), this), 0, 0);
    views->addWidget(new QLabel(QStringLiteral("Result"), this), 0, 1);
    views->addWidget(IEOriginal, 1, 0);
    views->addWidget(IEResult, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(views);
    layout->addWidget(EffectsPC);
    layout->addLayout(buttons);

    // The values of the last OK, then the fill colour of the run, and only then the handlers: a
    // restored control must not run a preview before the views exist.
    RestoreFormState(*this);
    // The fill colour is not part of the restored form state: it comes from the run-wide colour
    // last stored by OK.
    fillColor_ = RotateFillColor;
    ShowFillColor();

    // Track bars and the angle box preview what the user sets; every value the program sets is
    // set with the control's signals blocked.
    const std::pair<QSlider*, void (TEffectsForm::*)()> bars[] = {
        {Brightness, &TEffectsForm::ApplyBrightnessPreview},
        {Contrast, &TEffectsForm::ApplyBrightnessPreview},
        {Hue, &TEffectsForm::ApplyHSLPreview},
        {Saturation, &TEffectsForm::ApplyHSLPreview},
        {Luminosity, &TEffectsForm::ApplyHSLPreview},
        {Red, &TEffectsForm::ApplyRGBPreview},
        {Green, &TEffectsForm::ApplyRGBPreview},
        {Blue, &TEffectsForm::ApplyRGBPreview},
        {Tint, &TEffectsForm::ApplyTintPreview},
        {Gamma, &TEffectsForm::ApplyGammaPreview},
        {Intensity, &TEffectsForm::ApplySharpenPreview},
        {Neighborhood, &TEffectsForm::ApplySharpenPreview},
        {Blur, &TEffectsForm::ApplyBlurPreview},
    };
    // Each bar's valueChanged runs its page's preview, which also rewrites the page's value
    // labels.
    for (const auto& [bar, preview] : bars) {
        connect(bar, &QSlider::valueChanged, this, preview);
    }
    connect(RotateOther, &QLineEdit::textEdited, this, &TEffectsForm::ApplyRotatePreview);
    connect(RotateAngle, &TRadioGroup::Clicked, this, &TEffectsForm::ApplyRotatePreview);
    for (QCheckBox* box : {GammaRed, GammaGreen, GammaBlue}) {
        connect(box, &QCheckBox::toggled, this, &TEffectsForm::ApplyGammaPreview);
    }
    connect(RotateFillBtn, &QPushButton::clicked, this, &TEffectsForm::RotateFillBtnClick);
    connect(ResetBtn, &QPushButton::clicked, this, &TEffectsForm::ResetBtnClick);
    connect(OkBtn, &QPushButton::clicked, this, &TEffectsForm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TEffectsForm::SetSource(const QImage& image, QRect selection) {
    source_ = image;
    // A null selection means the whole picture; any other selection is clipped to the picture.
    // FormShow treats an empty area as no picture.
    selection_ = selection.isNull() ? QRect() : selection.intersected(image.rect());
}

// Only one tab stays visible, so the user cannot switch pages and ActivePage is the page the
// caller chose.
void TEffectsForm::ShowEffectPage(int page) {
    for (int i = 0; i < EffectsPC->count(); ++i) {
        EffectsPC->setTabVisible(i, i == page);
    }
    EffectsPC->setCurrentIndex(page);
}

int TEffectsForm::ActivePage() const {
    return EffectsPC->currentIndex();
}

void TEffectsForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TEffectsForm::FormShow() {
    const QRect area = selection_.isNull() ? source_.rect() : selection_;
    if (source_.isNull() || area.isEmpty()) {
        original_ = QImage();
    } else {
        // The area is cropped before scaling, so the preview covers only the selection, fitted to
        // the view with Lanczos-3.
        const QSize fitted = EffectsPreviewSize(area.width(), area.height());
        original_ = ResampleImage(selection_.isNull() ? source_ : CropImage(source_, area),
                                  fitted.width(), fitted.height(), rfLanczos3);
    }
    IEOriginal->setPixmap(original_.isNull() ? QPixmap() : QPixmap::fromImage(original_));
    // The result view first shows the unchanged copy, so it is not blank if the active page has no
    // preview of its own.
    ShowResult(original_);
    ApplyActivePreview();
}

void TEffectsForm::done(int result) {
    // The small pictures are released with the dialog's close.
    original_ = QImage();
    result_ = QImage();
    IEOriginal->clear();
    IEResult->clear();
    QDialog::done(result);
}

void TEffectsForm::ShowResult(const QImage& result) {
    result_ = result;
    IEResult->setPixmap(result_.isNull() ? QPixmap() : QPixmap::fromImage(result_));
}

void TEffectsForm::ShowFillColor() {
    QPalette palette = RotateFillPanel->palette();
    palette.setColor(QPalette::Window, fillColor_);
    RotateFillPanel->setPalette(palette);
}

double TEffectsForm::GammaValue() const {
    // Slider 0 is read as 1, so gamma is never 0. For example, 10 gives 1.0 and 100 gives 10.0.
    return std::max(1, Gamma->value()) / 10.0;
}

double TEffectsForm::BlurRadius() const {
    return Blur->value() / 10.0;
}

int TEffectsForm::BrightnessValue() const {
    // Only the positive side is scaled by 5: +100 is passed as 500, while -100 stays -100. The
    // label shows the raw slider value.
    return Brightness->value() > 0 ? Brightness->value() * 5 : Brightness->value();
}

// The rotate page, and any page outside the list, counts as a change. Gamma compares exactly, and
// 10 / 10.0 is exactly 1.0.
bool TEffectsForm::IsNoChange() const {
    switch (ActivePage()) {
    case epBrightness:
        return Brightness->value() == 0 && Contrast->value() == 0;
    case epHSL:
        return Hue->value() == 0 && Saturation->value() == 0 && Luminosity->value() == 0;
    case epRGB:
        return Red->value() == 0 && Green->value() == 0 && Blue->value() == 0;
    case epTint:
        return Tint->value() == 0;
    case epGamma:
        return GammaValue() == 1.0;
    case epSharpen:
        return Intensity->value() == 0;
    case epBlur:
        return Blur->value() == 0;
    default:
        return false;
    }
}

// The adjustments limit their work to `area`. Flips and rotations take the whole picture and
// ignore it.
QImage TEffectsForm::ApplyEffect(const QImage& image, QRect area) const {
    switch (ActivePage()) {
    case epRotate:
        switch (RotateAngle->ItemIndex()) {
        case riMirror:
            return Flip(image, TFlipDirection::Horizontal);
        case riFlip:
            return Flip(image, TFlipDirection::Vertical);
        case riRotate90Cw:
            return Rotate(image, -90, fillColor_);
        case riRotate180:
            return Rotate(image, 180, fillColor_);
        case riRotate90Ccw:
            return Rotate(image, 90, fillColor_);
        case riRotateOther:
            return Rotate(image, RotateOtherAngle(RotateOther->text()), fillColor_);
        default:
            return image;
        }
    case epBrightness:
        return AdjustBrightnessContrastSaturation(image, BrightnessValue(), Contrast->value(), 0,
                                                  area);
    case epHSL:
        return HSLvar(image, Hue->value(), Saturation->value(), Luminosity->value(), area);
    case epRGB:
        return IntensityRGBall(image, Red->value(), Green->value(), Blue->value(), area);
    case epTint:
        return AdjustTint(image, Tint->value(), area);
    case epGamma:
        return GammaCorrect(
            image, GammaValue(),
            {GammaRed->isChecked(), GammaGreen->isChecked(), GammaBlue->isChecked()}, area);
    case epSharpen:
        return Sharpen(image, Intensity->value(), Neighborhood->value(), area);
    case epBlur:
        return ::Blur(image, BlurRadius(), area);
    default:
        return image;
    }
}

void TEffectsForm::ApplyActivePreview() {
    switch (ActivePage()) {
    case epRotate:
        ApplyRotatePreview();
        break;
    case epBrightness:
        ApplyBrightnessPreview();
        break;
    case epHSL:
        ApplyHSLPreview();
        break;
    case epRGB:
        ApplyRGBPreview();
        break;
    case epTint:
        ApplyTintPreview();
        break;
    case epGamma:
        ApplyGammaPreview();
        break;
    case epSharpen:
        ApplySharpenPreview();
        break;
    case epBlur:
        ApplyBlurPreview();
        break;
    default:
        break;
    }
}

// The result is cleared first. Only "Rotate other" enables the angle box and the fill button with
// their labels.
void TEffectsForm::ApplyRotatePreview() {
    ShowResult(QImage());
    const bool other = RotateAngle->ItemIndex() == riRotateOther;
    for (QWidget* w :
         {static_cast<QWidget*>(RotateOtherLabel), static_cast<QWidget*>(RotateOther),
          static_cast<QWidget*>(RotateColorLabel), static_cast<QWidget*>(RotateFillBtn)}) {
        w->setEnabled(other);
    }
    if (ActivePage() == epRotate) {
        // original_ is already the cropped area, so no area is passed.
        ShowResult(ApplyEffect(original_, QRect()));
    }
}

void TEffectsForm::ApplyBrightnessPreview() {
    BrightnessLabel->setText(ValueText("Brightness", Brightness->value()));
    ContrastLabel->setText(ValueText("Contrast", Contrast->value()));
    // Saturation is passed as 0, and no area is passed because the small copy holds only the
    // selection.
    ShowResult(
        AdjustBrightnessContrastSaturation(original_, BrightnessValue(), Contrast->value(), 0));
}

void TEffectsForm::ApplyHSLPreview() {
    HueLabel->setText(ValueText("Hue", Hue->value()));
    SaturationLabel->setText(ValueText("Saturation", Saturation->value()));
    LuminosityLabel->setText(ValueText("Luminosity", Luminosity->value()));
    ShowResult(HSLvar(original_, Hue->value(), Saturation->value(), Luminosity->value()));
}

void TEffectsForm::ApplyRGBPreview() {
    RedLabel->setText(ValueText("Red", Red->value()));
    GreenLabel->setText(ValueText("Green", Green->value()));
    BlueLabel->setText(ValueText("Blue", Blue->value()));
    ShowResult(IntensityRGBall(original_, Red->value(), Green->value(), Blue->value()));
}

void TEffectsForm::ApplyTintPreview() {
    TintLabel->setText(ValueText("Tint", Tint->value()));
    ShowResult(AdjustTint(original_, Tint->value()));
}

void TEffectsForm::ApplyGammaPreview() {
    GammaLabel->setText(ValueText("Gamma Correction", GammaValue()));
    ShowResult(
        GammaCorrect(original_, GammaValue(),
                     {GammaRed->isChecked(), GammaGreen->isChecked(), GammaBlue->isChecked()}));
}

void TEffectsForm::ApplySharpenPreview() {
    IntensityLabel->setText(ValueText("Intensity", Intensity->value()));
    NeighborhoodLabel->setText(ValueText("Neighborhood", Neighborhood->value()));
    ShowResult(Sharpen(original_, Intensity->value(), Neighborhood->value()));
}

void TEffectsForm::ApplyBlurPreview() {
    BlurLabel->setText(ValueText("Blur", BlurRadius()));
    ShowResult(::Blur(original_, BlurRadius()));
}

void TEffectsForm::RotateFillBtnClick() {
    QColor colour = fillColor_;
    // The colour dialog starts from the current colour. Cancelling it keeps the colour and the
    // preview unchanged.
    if (!Ui().ColorDialog(colour)) {
        return;
    }
    fillColor_ = colour;
    ShowFillColor();
    ApplyRotatePreview();
}

void TEffectsForm::ResetBtnClick() {
    // With every control's signals blocked, the resets below fire no preview each. The single
    // ApplyActivePreview at the end redraws the result and the labels once.
    const QSignalBlocker blockers[] = {
        QSignalBlocker(RotateOther), QSignalBlocker(RotateAngle),  QSignalBlocker(Brightness),
        QSignalBlocker(Contrast),    QSignalBlocker(Hue),          QSignalBlocker(Saturation),
        QSignalBlocker(Luminosity),  QSignalBlocker(Red),          QSignalBlocker(Green),
        QSignalBlocker(Blue),        QSignalBlocker(Tint),         QSignalBlocker(Gamma),
        QSignalBlocker(Intensity),   QSignalBlocker(Neighborhood), QSignalBlocker(Blur)};
    switch (ActivePage()) {
    case epRotate:
        RotateOther->setText(QStringLiteral("0.00"));
        RotateAngle->SetItemIndex(riRotateOther);
        // Reset returns the fill to white, not to the colour the form started with.
        fillColor_ = QColor(255, 255, 255);
        ShowFillColor();
        break;
    case epBrightness:
        Brightness->setValue(0);
        Contrast->setValue(0);
        break;
    case epHSL:
        Hue->setValue(0);
        Saturation->setValue(0);
        Luminosity->setValue(0);
        break;
    case epRGB:
        Red->setValue(0);
        Green->setValue(0);
        Blue->setValue(0);
        break;
    case epTint:
        Tint->setValue(0);
        break;
    case epGamma:
        Gamma->setValue(10); // the channel boxes keep their state
        break;
    case epSharpen:
        Intensity->setValue(0);
        Neighborhood->setValue(4);
        break;
    case epBlur:
        Blur->setValue(0);
        break;
    default:
        break;
    }
    ApplyActivePreview();
}

void TEffectsForm::OkBtnClick() {
    // Cancel skips both steps, so neither the controls' state nor the fill colour outlives a
    // cancelled form.
    SaveFormState(*this);
    RotateFillColor = fillColor_;
    accept();
}
