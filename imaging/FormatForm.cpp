/*
 * Builds the save-format dialog: one tab per save format, filled with radio groups, check boxes
 * and sliders from the small helpers below, with a panel above naming the chosen format and an
 * OK/Cancel row beneath. FormatIndex treats the current tab position as the format index, so pages
 * must be added in the order of the format indices. Slots keep the panel and slider captions in
 * step with the controls. Options reads every page at once into a TSaveOptions, mapping each radio
 * choice to a colour depth through the list of depths that page offers. Format() makes the dialog
 * on first call and returns that same instance afterwards, so the last values remain.
 */
#include "imaging/FormatForm.h"

#include "platform/DialogButtons.h"
#include "platform/RadioGroup.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

// Null until Format() or another owner makes the dialog; Format() reuses whatever is stored here.
TFormatForm* FormatForm = nullptr;

namespace {

// "B&&W" shows as B&W: a single ampersand would mark a keyboard mnemonic.
const QString kTrue = QStringLiteral("True");
const QString k256 = QStringLiteral("256");
const QString k16 = QStringLiteral("16");
const QString kBw = QStringLiteral("B&&W");
const QString kGray = QStringLiteral("Gray");

// The group is parented to the dialog at first; NewPage later reparents it onto its tab. `initial`
// is the item index selected at start.
TRadioGroup* NewRadioGroup(QWidget* page, const char* name, const QString& caption,
                           const QStringList& items, int initial) {
    auto* g = new TRadioGroup(caption, page);
    g->setObjectName(QLatin1String(name));
    g->SetItems(items);
    g->SetItemIndex(initial);
    return g;
}

QCheckBox* NewCheckBox(QWidget* page, const char* name, const QString& caption, bool checked) {
    auto* c = new QCheckBox(caption, page);
    c->setObjectName(QLatin1String(name));
    c->setChecked(checked);
    return c;
}

// Range 0..max with a page step of a tenth of max, rounded down by integer division: a max of 100
// steps by 10, and 1000 steps by 100.
QSlider* NewTrackBar(QWidget* page, const char* name, int max, int position) {
    auto* t = new QSlider(Qt::Horizontal, page);
    t->setObjectName(QLatin1String(name));
    t->setRange(0, max);
    t->setValue(position);
    t->setPageStep(max / 10);
    return t;
}

QLabel* NewLabel(QWidget* page, const char* name, const QString& text) {
    auto* l = new QLabel(text, page);
    l->setObjectName(QLatin1String(name));
    return l;
}

// Moves each control onto a new page in a top-aligned column, with the stretch below taking the
// spare height, and appends the page as the next tab. `index` only picks the caption from
// SaveFormatInfo; the tab's position comes from the order of the calls.
QWidget* NewPage(QTabWidget* tabs, int index, std::initializer_list<QWidget*> controls) {
    auto* page = new QWidget(tabs);
    auto* layout = new QVBoxLayout(page);
    for (QWidget* c : controls) {
        c->setParent(page);
        layout->addWidget(c);
    }
    layout->addStretch();
    tabs->addTab(page, QLatin1String(SaveFormatInfo(index)->Page));
    return page;
}

// Returns the depth at the same position as the selected item, or TrueColor when nothing is
// selected (-1) or the index is past the list. For example, GIF's list {256, 16, B&W} with item 1
// selected gives Colors16.
TColorDepth DepthOf(const TRadioGroup* g, std::initializer_list<TColorDepth> items) {
    const int i = g->ItemIndex();
    return i >= 0 && i < int(items.size()) ? items.begin()[i] : TColorDepth::TrueColor;
}

} // namespace

TFormatForm::TFormatForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormatForm"));
    setWindowTitle(QStringLiteral("Select File Format"));
    // Asks for a title bar with no other window hints, and a fixed-size frame on Windows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    FormatPanel = new QLabel(this);
    FormatPanel->setObjectName(QStringLiteral("FormatPanel"));
    FormatPanel->setFrameShape(QFrame::Panel);
    FormatPanel->setFrameShadow(QFrame::Sunken);
    FormatPanel->setAlignment(Qt::AlignCenter);
    // Format names are shown literally, never read as rich text.
    FormatPanel->setTextFormat(Qt::PlainText);

    BMPColors =
        NewRadioGroup(this, "BMPColors", QStringLiteral("Color Depth"), {kTrue, k256, k16, kBw}, 0);
    BMPRLE = NewCheckBox(this, "BMPRLE", QStringLiteral("RLE Compression"), false);
    // Starts disabled because the first depth, True, is selected. BMPColorsClick enables it only
    // for 256 and 16.
    BMPRLE->setEnabled(false);
    NewPage(PageControl1, sfBMP, {BMPColors, BMPRLE});

    GIFColors =
        NewRadioGroup(this, "GIFColors", QStringLiteral("Color Depth"), {k256, k16, kBw}, 0);
    NewPage(PageControl1, sfGIF, {GIFColors});

    JPGColors = NewRadioGroup(this, "JPGColors", QStringLiteral("Color Depth"), {kTrue, kGray}, 0);
    // The caption repeats the slider's starting value, because it is only rewritten on
    // valueChanged, and that signal is connected after the value is set.
    JPGQualityLabel = NewLabel(this, "JPGQualityLabel", QStringLiteral("Quality: 80"));
    JPGQuality = NewTrackBar(this, "JPGQuality", 100, 80);
    JPGSmoothLabel = NewLabel(this, "JPGSmoothLabel", QStringLiteral("Smoothing: 0"));
    JPGSmooth = NewTrackBar(this, "JPGSmooth", 100, 0);
    JPGProgressive =
        NewCheckBox(this, "JPGProgressive", QStringLiteral("Progressive format"), false);
    NewPage(PageControl1, sfJPG,
            {JPGColors, JPGQualityLabel, JPGQuality, JPGSmoothLabel, JPGSmooth, JPGProgressive});

    JP2Colors = NewRadioGroup(this, "JP2Colors", QStringLiteral("Color Depth"), {kTrue, kGray}, 0);
    JP2RateLabel = NewLabel(this, "JP2RateLabel", QStringLiteral("Rate: 100"));
    JP2Rate = NewTrackBar(this, "JP2Rate", 1000, 100);
    NewPage(PageControl1, sfJP2, {JP2Colors, JP2RateLabel, JP2Rate});

    PCXColors =
        NewRadioGroup(this, "PCXColors", QStringLiteral("Color Depth"), {kTrue, k256, k16, kBw}, 0);
    PCXRLE = NewCheckBox(this, "PCXRLE", QStringLiteral("RLE Compression"), true);
    NewPage(PageControl1, sfPCX, {PCXColors, PCXRLE});

    PNGColors =
        NewRadioGroup(this, "PNGColors", QStringLiteral("Color Depth"), {kTrue, k256, kBw}, 0);
    NewPage(PageControl1, sfPNG, {PNGColors});

    TGAColors =
        NewRadioGroup(this, "TGAColors", QStringLiteral("Color Depth"), {kTrue, k256, kBw}, 0);
    TGACompression = NewCheckBox(this, "TGACompression", QStringLiteral("Compression"), true);
    NewPage(PageControl1, sfTGA, {TGAColors, TGACompression});

    TIFColors =
        NewRadioGroup(this, "TIFColors", QStringLiteral("Color Depth"), {kTrue, k256, k16, kBw}, 0);
    // The items must follow TTiffCompression's values in order, because Options casts the selected
    // index straight to that enum.
    TIFCompression =
        NewRadioGroup(this, "TIFCompression", QStringLiteral("Compression"),
                      {QStringLiteral("LZW"), QStringLiteral("JPEG"), QStringLiteral("PACKBITS"),
                       QStringLiteral("CCITT1D"), QStringLiteral("G3FAX1D"),
                       QStringLiteral("G3FAX2D"), QStringLiteral("G4FAX"), QStringLiteral("None")},
                      0);
    {
        // TIFF's two groups sit side by side, both top-aligned, and this row is the page's single
        // control.
        auto* row = new QWidget(this);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(TIFColors, 0, Qt::AlignTop);
        h->addWidget(TIFCompression, 0, Qt::AlignTop);
        NewPage(PageControl1, sfTIF, {row});
    }

    QHBoxLayout* buttons = NewOkCancelRow(*this, OkBtn, CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FormatPanel);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    // The dialog keeps the size its layout asks for, and the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Also fires on SetFormatIndex, so the panel follows programmatic page changes too.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TFormatForm::PageControl1Change);
    connect(BMPColors, &TRadioGroup::Clicked, this, &TFormatForm::BMPColorsClick);
    connect(JPGQuality, &QSlider::valueChanged, this, &TFormatForm::JPGQualityChange);
    connect(JPGSmooth, &QSlider::valueChanged, this, &TFormatForm::JPGSmoothChange);
    connect(JP2Rate, &QSlider::valueChanged, this, &TFormatForm::JP2RateChange);
    // Names the first tab's format before any page change has happened.
    ShowFormatName();
}

int TFormatForm::FormatIndex() const {
    return PageControl1->currentIndex();
}

void TFormatForm::SetFormatIndex(int index) {
    PageControl1->setCurrentIndex(index);
}

void TFormatForm::ShowFormatName() {
    const TSaveFormatInfo* f = SaveFormatInfo(FormatIndex());
    // A null info, such as for index -1 when there are no tabs, blanks the panel.
    FormatPanel->setText(f ? QLatin1String(f->Name) : QString());
}

// Refreshes the name on every show, because the same dialog is reused across the run.
void TFormatForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFormatForm::FormShow() {
    ShowFormatName();
}

void TFormatForm::PageControl1Change() {
    ShowFormatName();
}

void TFormatForm::BMPColorsClick() {
    const int i = BMPColors->ItemIndex();
    // Items 1 and 2 are 256 and 16 colours. A disabled box keeps its checked state, which Options
    // then masks out.
    BMPRLE->setEnabled(i == 1 || i == 2);
}

void TFormatForm::JPGQualityChange() {
    JPGQualityLabel->setText(QStringLiteral("Quality: ") + QString::number(JPGQuality->value()));
}

void TFormatForm::JPGSmoothChange() {
    JPGSmoothLabel->setText(QStringLiteral("Smoothing: ") + QString::number(JPGSmooth->value()));
}

void TFormatForm::JP2RateChange() {
    JP2RateLabel->setText(QStringLiteral("Rate: ") + QString::number(JP2Rate->value()));
}

// Reads every page regardless of the active tab; the caller uses the fields for its own format.
TSaveOptions TFormatForm::Options() const {
    using D = TColorDepth;
    TSaveOptions o;
    o.BmpColors = DepthOf(BMPColors, {D::TrueColor, D::Colors256, D::Colors16, D::BlackWhite});
    // RLE only for the palette depths, whatever the (disabled) box says for the others.
    o.BmpRle = BMPRLE->isChecked() && (o.BmpColors == D::Colors256 || o.BmpColors == D::Colors16);
    o.GifColors = DepthOf(GIFColors, {D::Colors256, D::Colors16, D::BlackWhite});
    // Gray only for item 1. No selection counts as colour.
    o.JpegGray = JPGColors->ItemIndex() == 1;
    o.JpegQuality = JPGQuality->value();
    o.JpegSmoothing = JPGSmooth->value();
    o.JpegProgressive = JPGProgressive->isChecked();
    o.Jp2Gray = JP2Colors->ItemIndex() == 1;
    o.Jp2Rate = JP2Rate->value();
    o.PcxColors = DepthOf(PCXColors, {D::TrueColor, D::Colors256, D::Colors16, D::BlackWhite});
    o.PcxRle = PCXRLE->isChecked();
    o.PngColors = DepthOf(PNGColors, {D::TrueColor, D::Colors256, D::BlackWhite});
    o.TgaColors = DepthOf(TGAColors, {D::TrueColor, D::Colors256, D::BlackWhite});
    o.TgaRle = TGACompression->isChecked();
    o.TiffColors = DepthOf(TIFColors, {D::TrueColor, D::Colors256, D::Colors16, D::BlackWhite});
    const int c = TIFCompression->ItemIndex();
    // Indices from LZW up to None map one-to-one onto the enum; no selection or an index out of
    // range gives LZW.
    o.TiffCompression =
        c >= 0 && c <= int(TTiffCompression::None) ? TTiffCompression(c) : TTiffCompression::LZW;
    return o;
}

// The first call makes a parentless dialog and stores it, or reuses one already stored. Nothing
// here deletes it, so it lasts for the run.
TFormatForm& Format() {
    if (!FormatForm) {
        FormatForm = new TFormatForm;
    }
    return *FormatForm;
}
