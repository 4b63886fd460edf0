/*
 * Prints the selected pictures: a dialog lays them out on pages and previews one page, then a job
 * prints the pages to a queue or a PDF file. Print1Click fills the run's single form with the
 * selection and runs it modally; each programmatic show reads the printer's geometry and lays the
 * items out, and each change of a setting, the selection or the page repaints the preview from
 * cached thumbnails. PrintJob turns the printable items into tasks in print order, which
 * TFitPipeline loads and fits on worker threads within memory budgets, and paints each fitted
 * image unscaled onto a TPrintTarget, set by set, page by page.
 */
#include "imaging/Print.h"

#include "imagepack/ImageRead.h"
#include "imagepack/Thumbnail.h"
#include "imaging/ImagingLimits.h"
#include "platform/DecimalText.h"
#include "platform/FileIo.h"
#include "platform/General.h"
#include "platform/MemoryBudget.h"
#include "platform/OrderedWork.h"
#include "platform/PrinterDialog.h"
#include "platform/Progress.h"
#include "platform/RadioGroup.h"
#include "platform/SafeFileDevice.h"
#include "platform/TargetCheck.h"
#include "platform/Ui.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

// Null until ThePrintForm first needs it.
TPrintForm* PrintForm = nullptr;

// Makes the form without a parent on first use and returns the same one afterwards, so its printer
// and settings carry over from one print to the next.
TPrintForm& ThePrintForm() {
    if (!PrintForm) {
        PrintForm = new TPrintForm;
    }
    return *PrintForm;
}

// ---------------------------------------------------------------------------------------------
// The list of items: one row per item, its name and its page.

class TPrintListModel : public QAbstractTableModel {
public:
    // Holds a reference to the form's item vector, not a copy, so the rows always show the items'
    // current names and pages.
    TPrintListModel(const TPrintItems& items, QObject* parent)
        : QAbstractTableModel(parent), items_(items) {}

    // The number of rows shown, set as the item count changes.
    void SetCount(int count) {
        // A reset rather than row insertions: the view drops its rows and selection and asks for
        // the count anew.
        beginResetModel();
        count_ = count;
        endResetModel();
    }
    // The rows show the items as they stand now.
    void Repaint() {
        // Both columns of every row, since a layout may change any item's page; nothing is emitted
        // for an empty list.
        if (rowCount() > 0) {
            emit dataChanged(index(0, 0), index(rowCount() - 1, 1));
        }
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        // The smaller of the set count and the vector's size, so a row never reads past the
        // vector. AddPrintItem grows the vector while the count stays at 0 until the form is
        // shown, and ClearPrintItems sets the count to 0 before it empties the vector.
        return parent.isValid() ? 0 : std::min(count_, int(items_.size()));
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : 2;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Only display text; a row past the count gives nothing.
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) {
            return {};
        }
        const tprintrec& item = items_[size_t(index.row())];
        // Column 0 shows the name, column 1 the page number as text.
        return index.column() == 0 ? QVariant(item.Name) : QVariant(QString::number(item.Page));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
            return {};
        }
        return section == 0 ? QStringLiteral("File Name") : QStringLiteral("Page");
    }

private:
    const TPrintItems& items_;
    int count_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The dialog.

namespace {

// Side in pixels of the square preview picture; also the box thumbnails are made in and the basis
// of the selection frame's clamp.
constexpr int kPreviewBox = 303;

QComboBox* NewCombo(QWidget* parent, const char* name, const QStringList& items) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(items);
    return combo;
}

// Range 1..maximum, starting at 1, so a count of rows, columns, start position or copies is never
// 0.
QSpinBox* NewSpin(QWidget* parent, const char* name, int maximum) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(1, maximum);
    spin->setValue(1);
    return spin;
}

QLineEdit* NewEdit(QWidget* parent, const char* name, const QString& text = QString()) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Not auto-default: focusing a button does not make it the default, so Enter keeps pressing
    // Print.
    button->setAutoDefault(false);
    return button;
}

// The combo index is what a layout stores as Stretch or Rotate: 0 means No or Auto, and Rotate's
// 1..4 are the four angles in the order listed.
const QStringList kStretchItems = {QStringLiteral("No"), QStringLiteral("Yes"),
                                   QStringLiteral("Crop")};
const QStringList kRotateItems = {QStringLiteral("Auto"), QStringLiteral("0"), QStringLiteral("90"),
                                  QStringLiteral("180"), QStringLiteral("270")};

} // namespace

TPrintForm::TPrintForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PrintForm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::CustomizeWindowHint);
    setFixedSize(631, 498);
    InstallQtPrinterDialog();
    // One printer object for the form's life: Setup changes it and the job prints with it.
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (printer_->outputFormat() == QPrinter::PdfFormat) {
        // A PDF file has no resolution of its own; photo printers print at 300 dots per inch.
        printer_->setResolution(300);
    }

    PrinterInfo = new QGroupBox(QStringLiteral("Printer / Margins"), this);
    PrinterInfo->setObjectName(QStringLiteral("PrinterInfo"));
    PrinterLabel = new QLabel(PrinterInfo);
    PrinterLabel->setObjectName(QStringLiteral("PrinterLabel"));
    PrinterLabel->setAlignment(Qt::AlignCenter);
    QFont bold = PrinterLabel->font();
    bold.setBold(true);
    PrinterLabel->setFont(bold);
    MarginLabel = new QLabel(PrinterInfo);
    MarginLabel->setObjectName(QStringLiteral("MarginLabel"));
    MarginLabel->setAlignment(Qt::AlignCenter);
    auto* infoLayout = new QVBoxLayout(PrinterInfo);
    infoLayout->addWidget(PrinterLabel);
    infoLayout->addWidget(MarginLabel);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(4);
    // Five pixels on each side of the preview, 5 + 303 + 5 = 313, inside the 4-pixel sunken frame.
    panel->setFixedSize(313, 313);
    Image1 = new QLabel(panel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setGeometry(5, 5, kPreviewBox, kPreviewBox);

    // Hidden until a render finds an item beyond the printable area.
    ErrorLabel = new QLabel(QStringLiteral("Print area exceeded with current settings"), this);
    ErrorLabel->setObjectName(QStringLiteral("ErrorLabel"));
    ErrorLabel->setStyleSheet(QStringLiteral("color: red"));
    ErrorLabel->setAlignment(Qt::AlignCenter);
    ErrorLabel->hide();
    PageLabel = new QLabel(QStringLiteral("Page 1 of 1"), this);
    PageLabel->setObjectName(QStringLiteral("PageLabel"));
    PageLabel->setAlignment(Qt::AlignCenter);
    PageUpBtn = NewButton(this, "PageUpBtn", QStringLiteral("<"));
    PageDownBtn = NewButton(this, "PageDownBtn", QStringLiteral(">"));

    // Index 0 is the automatic grid, 1 manual placement; LayoutClick swaps the tabs to match.
    Layout = new TRadioGroup(QStringLiteral("Layout"), this);
    Layout->setObjectName(QStringLiteral("Layout"));
    Layout->SetItems({QStringLiteral("Auto"), QStringLiteral("Manual")});
    Layout->SetColumns(2);
    Layout->SetItemIndex(0);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto* settings = new QWidget;
    settings->setObjectName(QStringLiteral("Settings"));
    ImagesPerRow = NewSpin(settings, "ImagesPerRow", 100);
    RowsPerPage = NewSpin(settings, "RowsPerPage", 100);
    StartPos = NewSpin(settings, "StartPos", 100);
    QStringList sizes;
    // One entry per preset size; the index kCustomSize stands for the size typed in the two boxes.
    for (int i = 0; i < kImageSizeCount; ++i) {
        sizes << ImageSizeText(i);
    }
    AutoSize = NewCombo(settings, "AutoSize", sizes);
    // Four by six inches until a preset or the user changes them.
    AutoWidth = NewEdit(settings, "AutoWidth", QStringLiteral("4"));
    AutoHeight = NewEdit(settings, "AutoHeight", QStringLiteral("6"));
    AutoStretch = NewCombo(settings, "AutoStretch", kStretchItems);
    AutoRotate = NewCombo(settings, "AutoRotate", kRotateItems);
    auto* settingsForm = new QFormLayout(settings);
    settingsForm->setVerticalSpacing(2);
    settingsForm->setContentsMargins(6, 4, 6, 4);
    settingsForm->addRow(QStringLiteral("Images per row"), ImagesPerRow);
    settingsForm->addRow(QStringLiteral("Rows per page"), RowsPerPage);
    settingsForm->addRow(QStringLiteral("Starting position"), StartPos);
    settingsForm->addRow(QStringLiteral("Image size"), AutoSize);
    settingsForm->addRow(QStringLiteral("Max width (in.)"), AutoWidth);
    settingsForm->addRow(QStringLiteral("Max height (in.)"), AutoHeight);
    settingsForm->addRow(QStringLiteral("Stretch"), AutoStretch);
    settingsForm->addRow(QStringLiteral("Rotate"), AutoRotate);
    auto* selected = new QWidget;
    selected->setObjectName(QStringLiteral("SelectedImage"));
    ManualPageNum = NewEdit(selected, "ManualPageNum");
    ManualLeft = NewEdit(selected, "ManualLeft");
    ManualTop = NewEdit(selected, "ManualTop");
    ManualWidth = NewEdit(selected, "ManualWidth");
    ManualHeight = NewEdit(selected, "ManualHeight");
    ManualStretch = NewCombo(selected, "ManualStretch", kStretchItems);
    ManualRotate = NewCombo(selected, "ManualRotate", kRotateItems);
    auto* selectedForm = new QFormLayout(selected);
    selectedForm->setVerticalSpacing(2);
    selectedForm->setContentsMargins(6, 4, 6, 4);
    selectedForm->addRow(QStringLiteral("Page"), ManualPageNum);
    selectedForm->addRow(QStringLiteral("Left"), ManualLeft);
    selectedForm->addRow(QStringLiteral("Top"), ManualTop);
    selectedForm->addRow(QStringLiteral("Width"), ManualWidth);
    selectedForm->addRow(QStringLiteral("Height"), ManualHeight);
    selectedForm->addRow(QStringLiteral("Stretch"), ManualStretch);
    selectedForm->addRow(QStringLiteral("Rotate"), ManualRotate);
    PageControl->addTab(settings, QStringLiteral("Settings"));
    PageControl->addTab(selected, QStringLiteral("Selected Image"));
    // The manual tab stays hidden until Manual is chosen.
    PageControl->setTabVisible(1, false);

    model_ = new TPrintListModel(PrintItems, this);
    PrintList = new QTableView(this);
    PrintList->setObjectName(QStringLiteral("PrintList"));
    PrintList->setModel(model_);
    PrintList->setSelectionBehavior(QAbstractItemView::SelectRows);
    PrintList->setSelectionMode(QAbstractItemView::SingleSelection);
    PrintList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PrintList->verticalHeader()->hide();
    // Rows as high as a line of text, as in a list view.
    PrintList->verticalHeader()->setDefaultSectionSize(PrintList->fontMetrics().height() + 4);
    PrintList->setColumnWidth(0, 190);
    PrintList->setColumnWidth(1, 40);
    // The form watches the list's focus to show or hide the selected item's frame in the preview.
    PrintList->installEventFilter(this);

    auto* label2 = new QLabel(QStringLiteral("Copies:"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    Copies = NewSpin(this, "Copies", 99999);
    label2->setBuddy(Copies);
    SetupBtn = NewButton(this, "SetupBtn", QStringLiteral("Setup"));
    PrintBtn = NewButton(this, "PrintBtn", QStringLiteral("Print"));
    PrintBtn->setDefault(true);
    CancelBtn = NewButton(this, "CancelBtn", QStringLiteral("Cancel"));

    auto* pageRow = new QHBoxLayout;
    pageRow->addWidget(PageUpBtn);
    pageRow->addWidget(PageLabel, 1);
    pageRow->addWidget(PageDownBtn);
    // The copies go under the preview, so that the list of files beside it has the height for a
    // useful number of rows.
    auto* copiesRow = new QHBoxLayout;
    copiesRow->addWidget(label2);
    copiesRow->addWidget(Copies, 1);
    auto* left = new QVBoxLayout;
    left->addWidget(PrinterInfo);
    left->addWidget(panel, 0, Qt::AlignHCenter);
    left->addLayout(pageRow);
    left->addLayout(copiesRow);
    left->addWidget(ErrorLabel);
    left->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SetupBtn);
    buttons->addStretch(1);
    buttons->addWidget(PrintBtn);
    buttons->addWidget(CancelBtn);
    auto* right = new QVBoxLayout;
    right->addWidget(Layout);
    right->addWidget(PageControl);
    right->addWidget(PrintList, 1);
    right->addLayout(buttons);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addLayout(right, 1);

    // Print only closes the dialog as accepted; Print1Click starts the job once RunModal returns.
    connect(PrintBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(SetupBtn, &QPushButton::clicked, this, &TPrintForm::SetupBtnClick);
    connect(PageUpBtn, &QPushButton::clicked, this, &TPrintForm::PageUpBtnClick);
    connect(PageDownBtn, &QPushButton::clicked, this, &TPrintForm::PageDownBtnClick);
    connect(Layout, &TRadioGroup::Clicked, this, &TPrintForm::LayoutClick);
    // A new preset sets the cell size and lays out again.
    connect(AutoSize, &QComboBox::currentIndexChanged, this, &TPrintForm::AutoSizeChange);
    // A text the user typed makes the size "Custom"; every change of the text lays out again.
    connect(AutoWidth, &QLineEdit::textEdited, this, &TPrintForm::UserTypedSize);
    connect(AutoHeight, &QLineEdit::textEdited, this, &TPrintForm::UserTypedSize);
    connect(AutoWidth, &QLineEdit::textChanged, this, &TPrintForm::AutoWidthChange);
    connect(AutoHeight, &QLineEdit::textChanged, this, &TPrintForm::AutoHeightChange);
    // Any change of the grid's counts, stretch or rotation lays every item out again.
    for (QSpinBox* spin : {ImagesPerRow, RowsPerPage, StartPos}) {
        connect(spin, &QSpinBox::valueChanged, this, &TPrintForm::AutoLayout);
    }
    for (QComboBox* combo : {AutoStretch, AutoRotate}) {
        connect(combo, &QComboBox::currentIndexChanged, this, &TPrintForm::AutoLayout);
    }
    // Every manual field writes the selected item back, but only while ManualEditsReady is set, so
    // ShowManualItem's own filling of the fields writes nothing.
    for (QLineEdit* edit : {ManualPageNum, ManualLeft, ManualTop, ManualWidth, ManualHeight}) {
        connect(edit, &QLineEdit::textChanged, this, &TPrintForm::ManualPageNumChange);
    }
    for (QComboBox* combo : {ManualStretch, ManualRotate}) {
        connect(combo, &QComboBox::currentIndexChanged, this, &TPrintForm::ManualPageNumChange);
    }
    // The selection model exists only once setModel has run, so this connection has to come after
    // it.
    connect(PrintList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TPrintForm::PrintListChange);
}

TPrintForm::~TPrintForm() = default;

QPrinter& TPrintForm::Printer() {
    return *printer_;
}

// The PDF output has no printer name, so it is named by a fixed text.
QString TPrintForm::PrinterName() const {
    if (printer_->outputFormat() == QPrinter::PdfFormat) {
        return QStringLiteral("Print to File (PDF)");
    }
    return printer_->printerName();
}

// The count goes to 0 before the vector is emptied, so the view never asks for a row that is gone.
void TPrintForm::ClearPrintItems() {
    model_->SetCount(0);
    PrintItems.clear();
}

// Appends without showing: the rows appear when the form's show sets the count.
void TPrintForm::AddPrintItem(const QString& folder, const QString& name, int thumbIndex) {
    tprintrec item;
    item.Folder = folder;
    item.Name = name;
    item.ThumbIndex = thumbIndex;
    PrintItems.push_back(item);
}

// When PresetCellSize gives a size for the chosen preset and the printer's geometry, it is written
// into the boxes with three decimals, so 3.5 inches shows as 3.500.
void TPrintForm::ApplyAutoSize() {
    double width = 0;
    double height = 0;
    if (PresetCellSize(AutoSize->currentIndex(), Geometry, width, height)) {
        // The boxes' change handlers take the cell from the texts, with their three decimals.
        AutoWidth->setText(FormatFixed(width, 3));
        AutoHeight->setText(FormatFixed(height, 3));
    }
    // Read again from the texts: setText fires no change handler when the text does not change,
    // and a preset without a size sets nothing, leaving the typed text in force.
    CellWidth = DecimalTextOrZero(AutoWidth->text());
    CellHeight = DecimalTextOrZero(AutoHeight->text());
}

// Builds the grid from the Settings tab, lets LayOutItems place the items, shows the new pages in
// the list, follows the selected item to its page and renders. The error label is hidden first;
// the render shows it again if the new layout still leaves the printable area.
void TPrintForm::AutoLayout() {
    TGridLayout grid;
    grid.Cols = ImagesPerRow->value();
    grid.Rows = RowsPerPage->value();
    grid.StartPos = StartPos->value();
    grid.CellWidth = CellWidth;
    grid.CellHeight = CellHeight;
    grid.Stretch = AutoStretch->currentIndex();
    grid.Rotate = AutoRotate->currentIndex();
    ErrorLabel->hide();
    LayOutItems(PrintItems, Geometry, grid);
    model_->Repaint();
    if (const tprintrec* item = SelectedItem()) {
        CurrentPage = item->Page;
    }
    RenderPreview();
}

// The first selected row, or null with no selection or a row beyond the shown count. The pointer
// goes into PrintItems and holds only while the vector is unchanged.
tprintrec* TPrintForm::SelectedItem() {
    const QModelIndexList rows = PrintList->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return nullptr;
    }
    const int row = rows.front().row();
    if (row < 0 || row >= model_->rowCount()) {
        return nullptr;
    }
    return &PrintItems[size_t(row)];
}

void TPrintForm::ShowManualItem() {
    // Cleared while the fields are filled: each setText or setCurrentIndex fires
    // ManualPageNumChange, and applying then would write half-updated fields, such as a new page
    // with the previous item's left edge, into the item.
    ManualEditsReady = false;
    if (const tprintrec* item = SelectedItem()) {
        const TManualFields fields = ManualFieldsOf(*item);
        ManualPageNum->setText(fields.PageNum);
        ManualLeft->setText(fields.Left);
        ManualTop->setText(fields.Top);
        ManualWidth->setText(fields.Width);
        ManualHeight->setText(fields.Height);
        ManualStretch->setCurrentIndex(fields.Stretch);
        ManualRotate->setCurrentIndex(fields.Rotate);
    }
    ManualEditsReady = true;
}

// Writes the seven manual fields into the selected item through ApplyManualFields, then refreshes
// the list and the preview; with no selection nothing changes.
void TPrintForm::ApplyManualItem() {
    tprintrec* item = SelectedItem();
    if (!item) {
        return;
    }
    TManualFields fields;
    fields.PageNum = ManualPageNum->text();
    fields.Left = ManualLeft->text();
    fields.Top = ManualTop->text();
    fields.Width = ManualWidth->text();
    fields.Height = ManualHeight->text();
    fields.Stretch = ManualStretch->currentIndex();
    fields.Rotate = ManualRotate->currentIndex();
    ApplyManualFields(*item, fields);
    model_->Repaint();
    RenderPreview();
}

void TPrintForm::ReadPrinterMetrics() {
    QPrinter& printer = *printer_;
    // Paper and printable area in device pixels; the offsets are the printable area's corner
    // measured from the paper's. At 300 dpi, a printable area starting a quarter inch in gives an
    // offset of 75.
    const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
    const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
    // One resolution for both axes, never below 1.
    Geometry.DpiX = Geometry.DpiY = std::max(1, printer.resolution());
    Geometry.PhysWidth = paper.width();
    Geometry.PhysHeight = paper.height();
    Geometry.OffsetX = page.left() - paper.left();
    Geometry.OffsetY = page.top() - paper.top();
    Geometry.PageWidth = page.width();
    Geometry.PageHeight = page.height();
    Geometry.CompleteMargins();
    PrinterLabel->setText(PrinterLabelText(PrinterName(), Geometry));
    MarginLabel->setText(MarginLabelText(Geometry));
}

// Thumbnails are cached by path while the form is shown. The host's strip picture comes first;
// failing that the file is read into a 303-pixel box. A failed read is cached too, as a null
// image, so a file that cannot be read is not tried again on every repaint.
QImage TPrintForm::PreviewThumbnail(const tprintrec& item) {
    const QString path = item.Path();
    const auto kept = thumbnails_.constFind(path);
    if (kept != thumbnails_.constEnd()) {
        return *kept;
    }
    QImage thumbnail = ThumbnailSource ? ThumbnailSource(item.ThumbIndex) : QImage();
    if (thumbnail.isNull()) {
        TImageInfo info;
        TImageError error;
        if (!MakeThumbnail(path, QSize(kPreviewBox, kPreviewBox), rfFastLinear, thumbnail, info,
                           error)) {
            thumbnail = QImage();
        }
    }
    thumbnails_.insert(path, thumbnail);
    return thumbnail;
}

// Paints the current page into a fresh white picture of the size PreviewSize gives for the paper:
// the printable area as a dotted grey frame, each item of this page fitted from its thumbnail, and
// a red frame round the selected item while the list has the focus. The same pass finds the page
// count and whether any item leaves the printable area.
void TPrintForm::RenderPreview() {
    const QSize size = PreviewSize(Geometry, kPreviewBox);
    PreviewBitmap = QImage(size, QImage::Format_RGB32);
    PreviewBitmap.fill(Qt::white);
    QPainter painter(&PreviewBitmap);
    const TPreviewRect area = PreviewPrintableArea(Geometry, size);
    QPen dotted(QColor(192, 192, 192), 1, Qt::DotLine);
    painter.setPen(dotted);
    painter.setBrush(Qt::white);
    // One pixel less each way, since a one-pixel pen outlines a rectangle one pixel wider and
    // taller than its size; the frame so stays within X1..X2-1 and Y1..Y2-1.
    painter.drawRect(QRectF(double(area.X1), double(area.Y1), double(area.X2 - area.X1 - 1),
                            double(area.Y2 - area.Y1 - 1)));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::red, 3));
    bool exceeded = false;
    // Raised below to the largest page number of any item, so an empty list still reads page 1 of
    // 1.
    PageCount = 1;
    const tprintrec* selected = PrintList->hasFocus() ? SelectedItem() : nullptr;
    for (const tprintrec& item : PrintItems) {
        const TPixelRect rect = ItemPixels(item, Geometry);
        // Checked for the items of every page, not only the one shown, so the warning covers the
        // whole layout.
        exceeded = exceeded || LeavesPrintableArea(rect, Geometry);
        PageCount = std::max(PageCount, item.Page);
        // Skipped here as in the job: items of other pages, items without area, and those for
        // which PassesPixelBudget is true, which the job reports as not loaded.
        if (item.Page != CurrentPage || !HasArea(item) || PassesPixelBudget(rect)) {
            continue;
        }
        const TPreviewRect place = PreviewPlace(rect, Geometry, size);
        const int64_t w = place.X2 - place.X1;
        const int64_t h = place.Y2 - place.Y1;
        const QImage thumbnail = PreviewThumbnail(item);
        if (!thumbnail.isNull()) {
            // The cell is held to 0..INT32_MAX before it becomes a QSize.
            const QSize cell(int(std::clamp<int64_t>(w, 0, INT32_MAX)),
                             int(std::clamp<int64_t>(h, 0, INT32_MAX)));
            const TFitPlan plan = PlanTurnAndFit(thumbnail.size(), item.Width, item.Height,
                                                 item.Stretch, item.Rotate, cell);
            // Only what falls on the preview is made.
            const TPixelRect clip{-place.X1, -place.Y1, size.width(), size.height()};
            // The clip is the preview in the cell's coordinates: an item placed at X1 = -20 starts
            // its clip 20 pixels into the cell, so those 20 pixels are never made.
            const TFittedImage fitted = TurnAndFit(thumbnail, plan, rfFastLinear, &clip);
            if (plan.Canvas) {
                // The canvas of the fit is white, bands included.
                const int64_t x0 = std::max<int64_t>(place.X1, 0);
                const int64_t y0 = std::max<int64_t>(place.Y1, 0);
                // The canvas is cut to the preview, and nothing is filled when none of it lies on
                // the preview.
                const int64_t x1 = std::min<int64_t>(place.X1 + plan.CanvasWidth, size.width());
                const int64_t y1 = std::min<int64_t>(place.Y1 + plan.CanvasHeight, size.height());
                if (x1 > x0 && y1 > y0) {
                    painter.fillRect(QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0)),
                                     Qt::white);
                }
            }
            if (!fitted.Image.isNull()) {
                // The fitted image's offset is measured from the cell's corner.
                painter.drawImage(
                    QPoint(int(place.X1 + fitted.Offset.x()), int(place.Y1 + fitted.Offset.y())),
                    fitted.Image);
            }
        }
        // The frame is drawn even when no thumbnail could be made, so the selected item can still
        // be seen.
        if (&item == selected) {
            // Edges are held to -16..606 pixels: a far-off or huge item's frame still draws as a
            // rectangle through the preview, and its edges outside fall off the picture. An X1 of
            // -5000 is drawn from -16.
            const auto edge = [](int64_t v) {
                return double(std::clamp<int64_t>(v, -16, 2 * kPreviewBox));
            };
            // X2 and Y2 plus one, so the frame encloses the item's last row and column of pixels.
            painter.drawRect(QRectF(edge(place.X1), edge(place.Y1),
                                    edge(place.X2 + 1) - edge(place.X1),
                                    edge(place.Y2 + 1) - edge(place.Y1)));
        }
    }
    // The painter must end before the picture is turned into a pixmap.
    painter.end();
    Image1->setPixmap(QPixmap::fromImage(PreviewBitmap));
    PageLabel->setText(PageLabelText(CurrentPage, PageCount));
    ErrorLabel->setVisible(exceeded);
}

// Sets up each programmatic showing: page 1, the caption from the items, the printer's geometry,
// the focus on Print, the automatic layout, the cell from the chosen size, the rows, the first row
// selected, and a layout and render.
void TPrintForm::FormShow() {
    CurrentPage = 1;
    PageCount = 1;
    setWindowTitle(PrintCaption(PrintItems));
    ReadPrinterMetrics();
    PrintBtn->setFocus();
    // Each showing starts in Auto; LayoutClick swaps the tabs back and lays out.
    if (Layout->ItemIndex() != 0) {
        Layout->SetItemIndex(0);
        LayoutClick();
    }
    ApplyAutoSize();
    model_->SetCount(0);
    model_->SetCount(int(PrintItems.size()));
    if (!PrintItems.empty()) {
        // Selecting row 0 fires PrintListChange, which moves to its page and renders, before
        // AutoLayout lays out and renders again.
        PrintList->selectionModel()->setCurrentIndex(
            model_->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    AutoLayout();
}

// Drops the preview picture and every cached thumbnail when the dialog closes, so no pictures stay
// held while the form is hidden and the next showing reads the files again.
void TPrintForm::FormClose() {
    Image1->clear();
    PreviewBitmap = QImage();
    thumbnails_.clear();
}

// After the printer dialog the geometry is read again; in Auto the preset cell, which depends on
// the geometry, and the layout are renewed. In Manual the items keep their places and only the
// preview is redrawn against the new paper.
void TPrintForm::SetupBtnClick() {
    Ui().PrinterSetup(*printer_);
    ReadPrinterMetrics();
    if (Layout->ItemIndex() == 0) {
        ApplyAutoSize();
        AutoLayout();
    }
    RenderPreview();
}

void TPrintForm::AutoSizeChange() {
    ApplyAutoSize();
    AutoLayout();
}

// Switches the preset to Custom; the index change runs AutoSizeChange, which takes the cell from
// the texts. When the preset is already Custom nothing happens here, and the text change alone
// lays out.
void TPrintForm::UserTypedSize() {
    if (AutoSize->currentIndex() != kCustomSize) {
        AutoSize->setCurrentIndex(kCustomSize);
    }
}

// Runs for every change, typed or set by a preset, and lays out again.
void TPrintForm::AutoWidthChange() {
    CellWidth = DecimalTextOrZero(AutoWidth->text());
    AutoLayout();
}

void TPrintForm::AutoHeightChange() {
    CellHeight = DecimalTextOrZero(AutoHeight->text());
    AutoLayout();
}

// The tab to show is made visible and current before the other is hidden, so the current tab is
// never the hidden one. Manual fills its fields from the selected item; Auto lays every item out
// by the grid again.
void TPrintForm::LayoutClick() {
    if (Layout->ItemIndex() == 1) {
        PageControl->setTabVisible(1, true);
        PageControl->setCurrentIndex(1);
        PageControl->setTabVisible(0, false);
        ShowManualItem();
    } else {
        PageControl->setTabVisible(0, true);
        PageControl->setCurrentIndex(0);
        PageControl->setTabVisible(1, false);
        AutoLayout();
    }
}

void TPrintForm::ManualPageNumChange() {
    if (ManualEditsReady) {
        ApplyManualItem();
    }
}

// Follows the selected item to its page; a selection cleared to nothing leaves the page as it is.
// In Manual the fields then show the new item.
void TPrintForm::PrintListChange() {
    const tprintrec* item = SelectedItem();
    if (!item) {
        return;
    }
    CurrentPage = item->Page;
    RenderPreview();
    if (Layout->ItemIndex() == 1) {
        ShowManualItem();
    }
}

void TPrintForm::PageUpBtnClick() {
    // Pages run from 1 to PageCount as the last render found it.
    if (CurrentPage > 1) {
        --CurrentPage;
        RenderPreview();
    }
}

void TPrintForm::PageDownBtnClick() {
    if (CurrentPage < PageCount) {
        ++CurrentPage;
        RenderPreview();
    }
}

void TPrintForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a show the program asks for is handled: a spontaneous one, such as the window system
    // restoring the dialog, neither moves it nor lays it out again.
    if (!event->spontaneous()) {
        // The dialog lives for the run without a parent: it is centred on the window that
        // opened it, not on the screen.
        if (Owner) {
            // The frame's centre on the owner's (a top-level window moves by its frame).
            const QRect frame = frameGeometry();
            // The frame is placed so its centre meets the owner's. With the owner's frame centred
            // at (800, 450) and the frame's centre 315 and 260 pixels from its corner, the corner
            // goes to (485, 190).
            QPoint corner =
                Owner->window()->frameGeometry().center() - (frame.center() - frame.topLeft());
            // Kept on the owner's screen, as a dialog with a parent is.
            if (const QScreen* screen = Owner->window()->screen()) {
                const QRect area = screen->availableGeometry();
                // The corner is held so the frame fits the owner screen's available area; a frame
                // larger than the area sits at its left or top edge.
                corner.setX(
                    std::max(area.left(), std::min(corner.x(), area.right() + 1 - frame.width())));
                corner.setY(
                    std::max(area.top(), std::min(corner.y(), area.bottom() + 1 - frame.height())));
            }
            move(corner);
        }
        FormShow();
    }
}

// Runs for Print, Cancel and Esc alike, before the base hides the dialog; the job that follows
// needs only the items and the printer, not the cached thumbnails.
void TPrintForm::done(int result) {
    FormClose();
    QDialog::done(result);
}

bool TPrintForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PrintList &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The selected item's frame shows only while the list has the focus.
        const bool result = QDialog::eventFilter(watched, event);
        RenderPreview();
        return result;
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// The print job.

namespace {

// Where the pages go: a PDF file written safely, or a printer queue.
class TPrintTarget {
public:
    virtual ~TPrintTarget() = default;
    // Opens the document and its painter; false with Reason set.
    virtual bool Begin() = 0;
    // Starts the next page; false with Reason set.
    virtual bool NewPage() = 0;
    // Whether anything written so far failed.
    virtual bool Failed() const = 0;
    // True while nothing failed; otherwise the reason is set.
    bool Check() { return !Failed() || Describe(); }
    // Ends the document; for a file, puts it in place.
    virtual bool End() = 0;
    // Gives up the job after a failure, ending the painter and aborting the device or the print
    // run.
    virtual void Abort() = 0;
    QString Reason;

protected:
    // Sets the reason of a failure that Failed() reports; false.
    virtual bool Describe() = 0;

public:
    // The painter each target begins on its own device; the job draws every image through it.
    QPainter Painter;
};

// Writes the PDF to path through a TSafeFileDevice that End commits; the destructor calls Abort.
class TPdfFileTarget : public TPrintTarget {
public:
    TPdfFileTarget(const QString& path, QPrinter& printer)
        : path_(path), printer_(printer), device_(path) {}
    ~TPdfFileTarget() override { Abort(); }

    // The writer takes the printer's resolution and page layout, so positions computed from the
    // printer's geometry land at the same place in the PDF.
    bool Begin() override {
        if (!device_.Start()) {
            return Fail();
        }
        writer_ = std::make_unique<QPdfWriter>(&device_);
        writer_->setTitle(QStringLiteral("Tavenor"));
        writer_->setCreator(QStringLiteral("Tavro"));
        writer_->setResolution(printer_.resolution());
        writer_->setPageLayout(printer_.pageLayout());
        // This failure is the painter's, not the device's, so the reason is a fixed text rather
        // than a system one.
        if (!Painter.begin(writer_.get())) {
            Reason = path_ + QStringLiteral(": the page could not be started");
            return false;
        }
        // Beginning may already have written to the device; a write failure found now is reported
        // with its system reason.
        return !Failed() || Fail();
    }
    bool NewPage() override {
        // A failure left by drawing the previous page is reported before a new page is begun.
        if (Failed()) {
            return Fail();
        }
        if (!writer_->newPage()) {
            Reason = path_ + QStringLiteral(": a new page could not be started");
            return false;
        }
        return !Failed() || Fail();
    }
    bool Failed() const override { return device_.Failed(); }
    bool End() override {
        // Ending the painter finishes the document; a recorded write failure then stops the
        // commit, so the file is committed only after writes that did not fail.
        if (Painter.isActive() && !Painter.end()) {
            Reason = path_ + QStringLiteral(": the document could not be ended");
            return false;
        }
        if (Failed() || !device_.Commit()) {
            return Fail();
        }
        return true;
    }
    void Abort() override {
        if (Painter.isActive()) {
            Painter.end();
        }
        device_.Abort();
    }

protected:
    bool Describe() override { return Fail(); }

private:
    // Reason is the path and the system's text for the device's error number; always false, so
    // callers can return it.
    bool Fail() {
        Reason =
            path_ + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(device_.Error()));
        return false;
    }
    QString path_;
    QPrinter& printer_;
    TSafeFileDevice device_;
    std::unique_ptr<QPdfWriter> writer_;
};

// Prints on the QPrinter's queue; a failure is the printer's Error state, with no system reason.
class TQueueTarget : public TPrintTarget {
public:
    explicit TQueueTarget(QPrinter& printer) : printer_(printer) {}
    bool Begin() override {
        printer_.setDocName(QStringLiteral("Tavenor"));
        if (!Painter.begin(&printer_)) {
            Reason =
                printer_.printerName() + QStringLiteral(": the printer could not start the job");
            return false;
        }
        return !Failed();
    }
    bool NewPage() override {
        // A refused page or a printer in its Error state both stop the job.
        if (!printer_.newPage() || Failed()) {
            Reason = printer_.printerName() + QStringLiteral(": a new page could not be started");
            return false;
        }
        return true;
    }
    bool Failed() const override { return printer_.printerState() == QPrinter::Error; }
    bool End() override {
        if (!Painter.end() || Failed()) {
            Reason = printer_.printerName() + QStringLiteral(": the job could not be ended");
            return false;
        }
        return true;
    }
    void Abort() override {
        // The run is aborted first; a reason is set only if none was, so an earlier, more precise
        // one is kept.
        printer_.abort();
        if (Reason.isEmpty()) {
            Describe();
        }
        if (Painter.isActive()) {
            Painter.end();
        }
    }

protected:
    bool Describe() override {
        Reason = printer_.printerName() + QStringLiteral(": the printer reported an error");
        return false;
    }

private:
    QPrinter& printer_;
};

// One image to print: the file, the item, its cell in printer pixels and the sheet around it.
struct TPrintTask {
    QString Path;
    tprintrec Item;
    QSize Cell;
    TPixelRect Sheet;   // in the cell's coordinates
    uint64_t Bytes = 0; // what its fitted image may take
};

// Reads the file, decoding a JPEG only as large as the cell needs, and turns and fits it.
// `lackOfMemory` tells whether a failure came from an allocation that was refused.
TFittedImage LoadAndFit(const TPrintTask& task, bool& lackOfMemory) {
    TFittedImage failed;
    failed.Failed = true;
    lackOfMemory = false;
    try {
        TImageInfo info;
        TImageError error = TImageError::None;
        // The header alone first, so the decode can be planned from the picture's size.
        if (!ProbeImageFile(task.Path, info, error)) {
            // A picture too large to read counts as lack of memory, so the pipeline tries it once
            // more alone.
            lackOfMemory = error == TImageError::TooLarge;
            return failed;
        }
        const tprintrec& item = task.Item;
        const TFitPlan probed = PlanTurnAndFit(QSize(info.Width, info.Height), item.Width,
                                               item.Height, item.Stretch, item.Rotate, task.Cell);
        TReadOptions options;
        // DecodeSizeFor gives the least size the fit needs; the reader takes it as a minimum, so a
        // JPEG need not be decoded at its full size.
        const QSize decode = DecodeSizeFor(probed);
        options.MinWidth = decode.width();
        options.MinHeight = decode.height();
        QImage image;
        if (!ReadImageFile(task.Path, options, image, info, error)) {
            lackOfMemory = error == TImageError::TooLarge;
            return failed;
        }
        // Planned again from the size actually read, which may differ from the header's.
        const TFitPlan plan = PlanTurnAndFit(image.size(), item.Width, item.Height, item.Stretch,
                                             item.Rotate, task.Cell);
        // Lanczos3 for print, against the fast linear filter of the preview; the sheet as clip
        // makes only the part that falls on the paper.
        TFittedImage fitted = TurnAndFit(image, plan, rfLanczos3, &task.Sheet);
        lackOfMemory = fitted.Failed; // the source is there: an allocation was refused
        return fitted;
    } catch (const std::bad_alloc&) {
        lackOfMemory = true;
        return failed;
    }
}

// Loads and fits the coming images on the cores while the pages are painted, handing them back in
// print order, with no more fitted images waiting at once than the look-ahead allows and no more
// pictures decoded at once than their budget allows; with several copies the fitted images of the
// first set are kept for the later sets while they fit their budget.
class TFitPipeline {
public:
    // The look-ahead sets how many fitted images may wait: its bytes over the largest task's, held
    // between 1 and the scheduler's default. With 512 MiB and a largest image of 96,000,000 bytes
    // that gives 5; largest starts at 1, so tasks of 0 bytes or none divide by 1.
    TFitPipeline(std::vector<TPrintTask> tasks, bool keep, const TPrintMemory& memory)
        : tasks_(std::move(tasks)), kept_(tasks_.size()), isKept_(tasks_.size(), false),
          keep_(keep), memory_(memory), decodes_(memory.DecodeBytes) {
        uint64_t largest = 1;
        for (const TPrintTask& task : tasks_) {
            largest = std::max(largest, task.Bytes);
        }
        inFlight_ = int(std::clamp<uint64_t>(memory_.LookAheadBytes / largest, 1,
                                             uint64_t(TOrderedWorkScheduler::DefaultInFlight())));
    }

    // The next image of set `set` (1, 2, ...), in the order of the tasks.
    TFittedImage Take(int set) {
        // No tasks: an empty image, not a failure.
        if (tasks_.empty()) {
            return {};
        }
        if (!work_ || set != set_ || taken_ >= tasks_.size()) {
            // A set's work starts once the previous set is taken, so what was kept is settled.
            work_.reset();
            set_ = set;
            taken_ = 0;
            work_ = std::make_unique<TOrderedWork<TFittedImage>>(
                int(tasks_.size()),
                [this, set](int k) {
                    // In later sets a kept image is not loaded again: its slot gives an empty
                    // image and Take returns the kept copy instead.
                    return set > 1 && isKept_[size_t(k)] ? TFittedImage()
                                                         : LoadWithinBudget(tasks_[size_t(k)]);
                },
                inFlight_);
        }
        // The k-th call of a set gets the k-th task, so the job must call Take exactly for the
        // items that became tasks and in the same order, which PrintJob's shared filter keeps.
        const size_t k = taken_++;
        std::optional<TFittedImage> next = work_->Next();
        if (isKept_[k]) {
            return kept_[k];
        }
        // The work gave nothing for this slot: counted as a failure.
        if (!next) {
            TFittedImage failed;
            failed.Failed = true;
            return failed;
        }
        const uint64_t bytes = uint64_t(next->Image.sizeInBytes());
        // Kept only in the first set of a job with several copies, only if the image did not fail,
        // and only while the running total stays within KeptBytes. With 1 GiB and images of
        // 300,000,000 bytes, the first three are kept and the fourth is loaded again each set; a
        // later, smaller image may still fit.
        if (keep_ && set_ == 1 && !next->Failed && keptBytes_ + bytes <= memory_.KeptBytes) {
            kept_[k] = *next;
            isKept_[k] = true;
            keptBytes_ += bytes;
        }
        return std::move(*next);
    }

private:
    // Reads a picture once its memory fits beside the others being read: its decoded pixels
    // (from its header), the turned copy the fit may make, and the fitted image. A picture that
    // still finds no memory is read again alone, once the others have given theirs back, rather
    // than left blank.
    TFittedImage LoadWithinBudget(const TPrintTask& task) {
        // Twice the decoded size covers the decoded picture and a turned copy, plus the fitted
        // image: a picture of 96,000,000 decoded bytes fitted into 20,000,000 reserves
        // 212,000,000.
        const uint64_t need = 2 * DecodedImageBytes(task.Path) + task.Bytes;
        bool lackOfMemory = false;
        {
            // The share is held only for this block and given back before the retry, so the whole
            // budget asked for below is not held up by this task's own share.
            const std::shared_ptr<void> share = decodes_.Reserve(need);
            TFittedImage fitted = LoadAndFit(task, lackOfMemory);
            if (!lackOfMemory) {
                return fitted;
            }
        }
        // The whole budget: granted only while no other picture is being read.
        const std::shared_ptr<void> alone = decodes_.Reserve(memory_.DecodeBytes);
        // Whatever this second try gives is returned; a failure then is a failed image.
        return LoadAndFit(task, lackOfMemory);
    }

    std::vector<TPrintTask> tasks_;
    std::vector<TFittedImage> kept_;
    // Written while the first set is taken, whose work never reads it; a later set's work starts
    // after that.
    std::vector<bool> isKept_;
    // Bytes of the images kept so far, compared with KeptBytes.
    uint64_t keptBytes_ = 0;
    bool keep_;
    TPrintMemory memory_;
    // Shared by the work items of every set; the work is stopped before it goes.
    TMemoryBudget decodes_;
    int inFlight_ = 1;
    // 0 before the first Take, so the first call always starts work.
    int set_ = 0;
    // Images handed out in the current set.
    size_t taken_ = 0;
    // Declared last so it is destroyed first, since members go in reverse order; its running work
    // items use tasks_, isKept_ and decodes_.
    std::unique_ptr<TOrderedWork<TFittedImage>> work_;
};

// False when the dialog is cancelled or returns an empty name.
bool AskPdfFile(QString& file) {
    TFileDialogRequest request;
    request.Caption = QStringLiteral("Print to File");
    request.Filter = QStringLiteral("PDF files (*.pdf);;All files (*)");
    request.DefaultExt = QStringLiteral("pdf");
    request.FileName = QStringLiteral("print.pdf");
    return Ui().SaveFileDialog(request, file) && !file.isEmpty();
}

} // namespace

// Prints the form's items, copies times over, through the target the printer's output format calls
// for, and returns how it ended; a PDF without a file name asks for one, and a file that is one of
// the pictures is refused.
TPrintResult PrintJob(TPrintForm& form, QWidget* mainWindow, int copies) {
    QPrinter& printer = form.Printer();
    // The job prints its sets itself: the printer prints every page once, in order. Qt's printer
    // dialog can leave a copy count of its own, which a print queue would multiply ours by.
    printer.setCopyCount(1);
    // Pages first to last with no from-to range, so every page the job sends is printed, in the
    // order sent.
    printer.setPageOrder(QPrinter::FirstPageFirst);
    printer.setPrintRange(QPrinter::AllPages);
    printer.setFromTo(0, 0);
    std::unique_ptr<TPrintTarget> target;
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        // A name set in the printer dialog is used as it stands; none means asking.
        QString file = printer.outputFileName();
        // The save dialog asks itself before a name it returns is replaced.
        const bool asked = file.isEmpty();
        if (asked && !AskPdfFile(file)) {
            return TPrintResult::NotStarted;
        }
        // Writing over a picture being printed would replace a file the job still reads.
        for (const tprintrec& item : form.PrintItems) {
            if (IsSameFile(file, item.Path())) {
                ShowError(QStringLiteral("Error printing: ") + file +
                          QStringLiteral(": it is one of the pictures being printed"));
                return TPrintResult::Failed;
            }
        }
        // A name from the printer dialog was never confirmed, so an existing file is asked about
        // here.
        if (!asked && NameTaken(file) &&
            MessageDlg(file + QStringLiteral(" already exists. Overwrite it?"),
                       TMsgDlgType::mtConfirmation, mbYes | mbNo) != TModalResult::mrYes) {
            return TPrintResult::NotStarted;
        }
        target = std::make_unique<TPdfFileTarget>(file, printer);
    } else {
        target = std::make_unique<TQueueTarget>(printer);
    }
    // At least one set, whatever the caller passes.
    copies = std::max(1, copies);
    const TPageGeometry& page = form.Geometry;
    const TPrintItems& items = form.PrintItems;
    const int pageCount = PageCountOf(items);

    // The images of one set, in the order they are printed.
    std::vector<TPrintTask> tasks;
    // One set's tasks, page by page and in list order within a page, filtered as the print loop
    // filters; this shared order keeps Take in step with the items.
    for (int p = 1; p <= pageCount; ++p) {
        for (const tprintrec& item : items) {
            const TPixelRect rect = ItemPixels(item, page);
            if (item.Page != p || !HasArea(item) || PassesPixelBudget(rect)) {
                continue;
            }
            TPrintTask task;
            task.Path = item.Path();
            task.Item = item;
            // Cell and position in printer pixels.
            task.Cell = QSize(int(rect.W), int(rect.H));
            // The paper in the cell's coordinates: an item at (600, 900) gets a sheet from (-600,
            // -900), so only the part on the paper is fitted.
            task.Sheet = {-rect.X, -rect.Y, page.PhysWidth, page.PhysHeight};
            // The cell cut to the paper, at 4 bytes a pixel: a 1200 x 1800 cell takes 8,640,000
            // bytes.
            task.Bytes = uint64_t(std::min<int64_t>(rect.W, page.PhysWidth)) *
                         uint64_t(std::min<int64_t>(rect.H, page.PhysHeight)) * 4;
            tasks.push_back(std::move(task));
        }
    }
    // Images are kept for later sets only when there is more than one.
    TFitPipeline pipeline(std::move(tasks), copies > 1, form.Memory);

    QString unloaded; // the first file that could not be printed
    bool ok;
    {
        TBatch batch(mainWindow, QStringLiteral("Printing"));
        // A target that fails to begin skips the loops and goes straight to Abort and the error
        // box.
        ok = target->Begin();
        bool cancelled = false;
        for (int set = 1; ok && !cancelled && set <= copies; ++set) {
            for (int p = 1; ok && !cancelled && p <= pageCount; ++p) {
                for (const tprintrec& item : items) {
                    // Messages are processed before each item, so a click on the progress box's
                    // Cancel is seen between images.
                    Ui().ProcessMessages();
                    if (ProgressCancelled) {
                        cancelled = true;
                        break;
                    }
                    // Items of other pages are passed over before the progress box is updated.
                    if (item.Page != p) {
                        continue;
                    }
                    Progress().setWindowTitle(QStringLiteral("Printing page %1 of %2, set %3 of %4")
                                                  .arg(p)
                                                  .arg(pageCount)
                                                  .arg(set)
                                                  .arg(copies));
                    Progress().SetMessage(item.Name);
                    Progress().repaint();
                    // Items without area are skipped silently, items for which PassesPixelBudget
                    // is true are reported, and neither takes an image from the pipeline.
                    if (!HasArea(item)) {
                        continue;
                    }
                    const TPixelRect rect = ItemPixels(item, page);
                    if (PassesPixelBudget(rect)) {
                        if (unloaded.isEmpty()) {
                            unloaded = item.Path();
                        }
                        continue;
                    }
                    const TFittedImage fitted = pipeline.Take(set);
                    // A failed image leaves its place blank; the first such file is named once the
                    // job ends, and the job goes on.
                    if (fitted.Failed) {
                        if (unloaded.isEmpty()) {
                            unloaded = item.Path();
                        }
                        continue;
                    }
                    if (!fitted.Image.isNull()) {
                        // Unscaled, at the item's pixel position from the printable area's
                        // corner: nothing resamples the fitted image again.
                        target->Painter.drawImage(
                            QPoint(int(rect.X - page.OffsetX + fitted.Offset.x()),
                                   int(rect.Y - page.OffsetY + fitted.Offset.y())),
                            fitted.Image);
                    }
                    // Checked after each image, so a write failure stops the job at the image that
                    // caused it.
                    if (!target->Check()) {
                        ok = false;
                        break;
                    }
                }
                // A new page between pages and between sets but never after the last page of the
                // last set or after a cancel, so no blank sheet ends the job. Two pages in three
                // copies call NewPage five times for six pages.
                if (ok && !cancelled && !(p == pageCount && set == copies)) {
                    ok = target->NewPage();
                }
            }
        }
        // A cancelled job ends normally: the pages so far are printed.
        if (ok) {
            ok = target->End();
        }
        if (!ok) {
            // Abort only after a failure; a cancelled job has already ended normally.
            target->Abort();
        }
        // The batch closes without a summary; the boxes below report the outcome.
        batch.FinishQuietly();
    }
    if (mainWindow) {
        mainWindow->activateWindow();
    }
    if (!ok) {
        // Reason was set by the target step that failed.
        ShowError(QStringLiteral("Error printing: ") + target->Reason);
        return TPrintResult::Failed;
    }
    if (!unloaded.isEmpty()) {
        // Only the first file that could not be printed is named; the job still counts as printed.
        ShowWarning(QStringLiteral("Error loading ") + unloaded + QStringLiteral(" for printing"));
    }
    // The flag is read after the batch, so a cancelled job reports Cancelled even though its
    // finished pages were sent.
    return ProgressCancelled ? TPrintResult::Cancelled : TPrintResult::Printed;
}

// No selection stops the command, an encrypted entry stops it with an error before the dialog, and
// an accepted dialog starts the job with the chosen copy count.
void Print1Click(const TPrintHost& host) {
    if (NoneSelected(int(host.Selection.size()))) {
        return;
    }
    TPrintForm& form = ThePrintForm();
    form.ClearPrintItems();
    for (const TPrintEntry& entry : host.Selection) {
        // The first encrypted entry ends the whole command; nothing is printed.
        if (IsEncryptedType(entry.Name)) {
            ShowError(QStringLiteral("Cannot print encrypted image: ") + entry.Folder + entry.Name);
            return;
        }
        form.AddPrintItem(entry.Folder, entry.Name, entry.Index);
    }
    // Set on each run: the thumbnail source for the preview and the owner the dialog centres on.
    form.ThumbnailSource = host.Thumbnail;
    form.Owner = host.MainWindow;
    if (Ui().RunModal(form) != QDialog::Accepted) {
        return;
    }
    // PrintJob shows its own error and warning boxes; its result is not needed here.
    PrintJob(form, host.MainWindow, form.Copies->value());
}
