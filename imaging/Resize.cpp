/*
 * Builds the Resize dialog and connects its boxes to sizes_, the TResizeSizes that does the size
 * arithmetic. Each handler passes the user's change to sizes_, then ShowSizes writes every
 * resulting range and value back with signals blocked, so those writes never call the handlers
 * again. The caller sets OrigWidth and OrigHeight before showing; FormShow hands them to sizes_.
 * OK saves the boxes and leaves NewWidth, NewHeight and NewFilter for the caller to read.
 */
#include "imaging/Resize.h"

#include "platform/DialogButtons.h"
#include "platform/FormState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The range set here applies only at creation; ShowSizes replaces the maxima with those of sizes_
// on each show.
QSpinBox* NewSpinEdit(QWidget* parent, const char* name, int min, int max) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(min, max);
    return s;
}

// The index is set after the items are added, so it refers to an existing entry.
QComboBox* NewDropDown(QWidget* parent, const char* name, const QStringList& items, int index) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    c->setCurrentIndex(index);
    return c;
}

// Row 0 holds the label, width box, "x Height" label and height box; callers may add further rows
// to the same grid.
QGroupBox* NewSizeGroup(QWidget* parent, const QString& caption, QSpinBox* width,
                        QSpinBox* height) {
    auto* group = new QGroupBox(caption, parent);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Width"), group), 0, 0);
    grid->addWidget(width, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("x   Height"), group), 0, 2);
    grid->addWidget(height, 0, 3);
    return group;
}

} // namespace

TResizeForm::TResizeForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ResizeForm"));
    setWindowTitle(QStringLiteral("Resize"));

    PixelWidth =
        NewSpinEdit(this, "PixelWidth", TResizeSizes::kMinPixels, TResizeSizes::kMaxPixels);
    PixelHeight =
        NewSpinEdit(this, "PixelHeight", TResizeSizes::kMinPixels, TResizeSizes::kMaxPixels);
    CommonSizes = NewDropDown(this, "CommonSizes", TResizeSizes::CommonSizeItems(), 0);
    PercentWidth = NewSpinEdit(this, "PercentWidth", TResizeSizes::kMinPercent, 100);
    PercentHeight = NewSpinEdit(this, "PercentHeight", TResizeSizes::kMinPercent, 100);
    ResampleFilter =
        NewDropDown(this, "ResampleFilter", ResampleFilterItems(), kDefaultResampleFilterItem);
    AspectRatio = new QCheckBox(QStringLiteral("Maintain Aspect Ratio"), this);
    AspectRatio->setObjectName(QStringLiteral("AspectRatio"));
    // Checked is only the starting value; RestoreFormState below may change it.
    AspectRatio->setChecked(true);

    auto* pixels = NewSizeGroup(this, QStringLiteral("Pixel Size"), PixelWidth, PixelHeight);
    // The cast holds because NewSizeGroup gives every group a QGridLayout.
    auto* pixelGrid = static_cast<QGridLayout*>(pixels->layout());
    pixelGrid->addWidget(new QLabel(QStringLiteral("Common sizes"), pixels), 1, 0);
    pixelGrid->addWidget(CommonSizes, 1, 1, 1, 3);
    auto* percent =
        NewSizeGroup(this, QStringLiteral("Percent of Original"), PercentWidth, PercentHeight);
    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* optionsGrid = new QGridLayout(options);
    optionsGrid->addWidget(new QLabel(QStringLiteral("Resample Filter"), options), 0, 0);
    optionsGrid->addWidget(ResampleFilter, 0, 1);
    optionsGrid->addWidget(AspectRatio, 1, 0, 1, 2);

    auto* buttons = NewOkCancelRow(*this, OkBtn, CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pixels);
    layout->addWidget(percent);
    layout->addWidget(options);
    layout->addLayout(buttons);

    // The values of the last OK first, and only then the handlers: a restored box must not run
    // the coupling before the original size is known.
    RestoreFormState(*this);
    connect(PixelWidth, &QSpinBox::valueChanged, this, &TResizeForm::PixelWidthChange);
    connect(PixelHeight, &QSpinBox::valueChanged, this, &TResizeForm::PixelHeightChange);
    connect(PercentWidth, &QSpinBox::valueChanged, this, &TResizeForm::PercentWidthChange);
    connect(PercentHeight, &QSpinBox::valueChanged, this, &TResizeForm::PercentHeightChange);
    // activated fires only on the user's choice, not on setCurrentIndex, so ShowSizes setting the
    // index does not start a change.
    connect(CommonSizes, &QComboBox::activated, this, &TResizeForm::CommonSizesChange);
    connect(AspectRatio, &QCheckBox::clicked, this, &TResizeForm::AspectRatioClick);
    connect(OkBtn, &QPushButton::clicked, this, &TResizeForm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// The base handler runs first so the dialog is shown before the sizes are computed.
void TResizeForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A restore after a minimise is the window system's show: the typed sizes stay.
    if (!event->spontaneous()) {
        FormShow();
    }
}

// Original sizes below 1 are taken as 1, and the aspect flag comes from the box as restored or
// last left.
void TResizeForm::FormShow() {
    sizes_.OrigWidth = std::max(1, OrigWidth);
    sizes_.OrigHeight = std::max(1, OrigHeight);
    sizes_.AspectRatio = AspectRatio->isChecked();
    sizes_.Show();
    ShowSizes();
}

// Ranges are set before values because setValue clamps to the current range; a value above the old
// maximum would otherwise be cut.
void TResizeForm::ShowSizes() {
    const QSignalBlocker b1(PixelWidth), b2(PixelHeight), b3(PercentWidth), b4(PercentHeight),
        b5(CommonSizes), b6(AspectRatio);
    PixelWidth->setRange(TResizeSizes::kMinPixels, sizes_.MaxPixelWidth);
    PixelHeight->setRange(TResizeSizes::kMinPixels, sizes_.MaxPixelHeight);
    PercentWidth->setRange(TResizeSizes::kMinPercent, sizes_.MaxPercentWidth);
    PercentHeight->setRange(TResizeSizes::kMinPercent, sizes_.MaxPercentHeight);
    PixelWidth->setValue(sizes_.PixelWidth);
    PixelHeight->setValue(sizes_.PixelHeight);
    PercentWidth->setValue(sizes_.PercentWidth);
    PercentHeight->setValue(sizes_.PercentHeight);
    CommonSizes->setCurrentIndex(sizes_.CommonSize);
    AspectRatio->setChecked(sizes_.AspectRatio);
}

// Every change handler follows this order: sizes_ works out the coupled values, then ShowSizes
// shows all of them.
void TResizeForm::PixelWidthChange(int value) {
    sizes_.PixelWidthChange(value);
    ShowSizes();
}

void TResizeForm::PixelHeightChange(int value) {
    sizes_.PixelHeightChange(value);
    ShowSizes();
}

void TResizeForm::PercentWidthChange(int value) {
    sizes_.PercentWidthChange(value);
    ShowSizes();
}

void TResizeForm::PercentHeightChange(int value) {
    sizes_.PercentHeightChange(value);
    ShowSizes();
}

void TResizeForm::CommonSizesChange(int index) {
    sizes_.CommonSizesChange(index);
    ShowSizes();
}

void TResizeForm::AspectRatioClick(bool checked) {
    sizes_.AspectRatioClick(checked);
    ShowSizes();
}

// The state is saved before accept, so the next dialog starts from these values; the caller reads
// the results once exec returns.
void TResizeForm::OkBtnClick() {
    SaveFormState(*this);
    NewWidth = sizes_.ChosenWidth();
    NewHeight = sizes_.ChosenHeight();
    NewFilter = ResampleFilterOfItem(ResampleFilter->currentIndex());
    accept();
}
