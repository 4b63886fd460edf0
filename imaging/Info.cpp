/*
 * Shows the facts of one file in a fixed-size dialog with two tabs, each a read-only list of
 * caption and value rows. FillInfoForm clears both lists and probes the file's images unless
 * IsEncryptedType marks it protected. It writes the file's own facts and each listed image's size
 * and depth into the Basic list, then the EXIF fields of the last image listed into the Exif list.
 * Information1Click asks RequireSingleSelection about the selection count, then fills a form on
 * the stack and runs it modally through the Ui seam.
 */
#include "imaging/Info.h"

#include "imagepack/Exif.h"
#include "imagepack/ImageRead.h"
#include "platform/General.h"
#include "platform/Progress.h"
#include "platform/Ui.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Makes a flat, two-column report list: no tree decorations, no editing, whole-row single
// selection, and a header that can be neither clicked nor rearranged. With sorting off the rows
// keep the order AddRow appends them in, which BasicRows and ExifRows rely on.
QTreeWidget* ReportView(QWidget* parent, const QString& name) {
    auto* view = new QTreeWidget(parent);
    view->setObjectName(name);
    view->setColumnCount(2);
    view->setHeaderLabels({QStringLiteral("Description"), QStringLiteral("Value")});
    view->setColumnWidth(0, 150);
    view->setColumnWidth(1, 300);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->header()->setSectionsClickable(false);
    view->header()->setSectionsMovable(false);
    view->setSortingEnabled(false);
    return view;
}

void AddRow(QTreeWidget* view, const QString& caption, const QString& value) {
    // Items show their texts as plain text: file names and EXIF fields never become markup.
    auto* item = new QTreeWidgetItem(view, QStringList{caption, value});
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
}

// One text per top-level row, in list order, made of the row's two columns joined by '|'; an empty
// list gives an empty list.
QStringList Rows(const QTreeWidget* view) {
    QStringList rows;
    for (int i = 0; i < view->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = view->topLevelItem(i);
        rows << item->text(0) + QLatin1Char('|') + item->text(1);
    }
    return rows;
}

// Whole numbers with the locale's thousands separators.
QString Grouped(int64_t n) {
    // For example 1234567 becomes 1,234,567 in an English locale and 1.234.567 in a German one.
    return QLocale().toString(qlonglong(n));
}

// Five decimals in the locale's decimal sign but without group separators; NaN or infinity shows
// as zero. For example 2.8 gives 2.80000 in an English locale, and an infinite value gives
// 0.00000.
QString Fixed5(double v) {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(std::isfinite(v) ? v : 0.0, 'f', 5);
}

// Adds the five rows of one image, each caption led by prefix: empty for a file with one image,
// two spaces under a "Frame n" heading for several.
void AddFrameRows(TInfoForm& form, const TImageInfo& info, const QString& prefix) {
    form.AddBasicRow(prefix + QStringLiteral("Dimensions"),
                     QString::number(info.Width) + QStringLiteral(" x ") +
                         QString::number(info.Height) + QStringLiteral(" pixels"));
    form.AddBasicRow(prefix + QStringLiteral("Bits per Sample"),
                     QString::number(info.BitsPerSample));
    form.AddBasicRow(prefix + QStringLiteral("Samples per Pixel"),
                     QString::number(info.SamplesPerPixel));
    const int64_t depth = int64_t(info.BitsPerSample) * int64_t(info.SamplesPerPixel);
    form.AddBasicRow(prefix + QStringLiteral("Color depth"),
                     QString::number(depth) + QStringLiteral(" bit"));
    // The shift is held to 0..24, so the count shown is at most 16,777,216. An 8-bit, 3-sample
    // image (depth 24) shows 16,777,216; a 1-bit image shows 2; a 48-bit image also shows
    // 16,777,216; a depth of 0 shows 1.
    const int64_t shift = std::clamp<int64_t>(depth, 0, 24);
    form.AddBasicRow(prefix + QStringLiteral("Max colors"), Grouped(int64_t(1) << shift));
}

} // namespace

// Lays out the tab pages above a panel holding the one centred button; only the title hint is
// turned on among the window hints, and the fixed size keeps the dialog from being resized.
TInfoForm::TInfoForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("InfoForm"));
    setWindowTitle(QStringLiteral("Information"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(489, 352);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setStyleSheet(QStringLiteral("QTabBar::tab { min-width: 100px; }"));
    Basic = new QWidget;
    Basic->setObjectName(QStringLiteral("Basic"));
    Exif = new QWidget;
    Exif->setObjectName(QStringLiteral("Exif"));
    BasicLV = ReportView(Basic, QStringLiteral("BasicLV"));
    ExifLV = ReportView(Exif, QStringLiteral("ExifLV"));
    for (auto [page, view] : {std::pair{Basic, BasicLV}, std::pair{Exif, ExifLV}}) {
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
    }
    PageControl1->addTab(Basic, QStringLiteral("Basic"));
    PageControl1->addTab(Exif, QStringLiteral("Exif"));
    PageControl1->setCurrentIndex(0);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);
    OkBtn = new QPushButton(QStringLiteral("Ok"), Panel1);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(PageControl1);
    layout->addWidget(Panel1);
    // The one button is the default and the cancel button: Enter and Esc both click it.
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TInfoForm::keyPressEvent(QKeyEvent* event) {
    // A plain dialog would reject on Esc; here Esc means the one button, so it ends with OK.
    if (event->matches(QKeySequence::Cancel)) {
        OkBtn->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TInfoForm::AddBasicRow(QString caption, QString value) {
    AddRow(BasicLV, caption, value);
}

void TInfoForm::AddExifRow(QString caption, QString value) {
    AddRow(ExifLV, caption, value);
}

QStringList TInfoForm::BasicRows() const {
    return Rows(BasicLV);
}

QStringList TInfoForm::ExifRows() const {
    return Rows(ExifLV);
}

QString ExifValueText(const TExifFields& fields, int id) {
    const TExifFieldInfo& info = ExifFieldInfo(id);
    const TExifValue& value = fields[id];
    QString text;
    switch (info.Kind) {
    case TExifKind::Text:
        return value.Text;
    case TExifKind::Integer:
        return QString::number(qlonglong(value.Numbers.empty() ? 0 : value.Numbers[0]));
    case TExifKind::Decimal:
        return Fixed5(value.Numbers.empty() ? 0 : value.Numbers[0]);
    case TExifKind::DecimalList:
        for (double v : value.Numbers) {
            text += Fixed5(v) + QLatin1Char(' ');
        }
        return text;
    case TExifKind::IntegerList:
        for (double v : value.Numbers) {
            text += QString::number(qlonglong(v)) + QLatin1Char(' ');
        }
        return text;
    }
    return text;
}

void FillInfoForm(TInfoForm& form, const TInfoRecord& record) {
    const QString path = record.Folder + record.Name;
    // A protected file is never read: no images, no type, no EXIF.
    const bool isProtected = IsEncryptedType(path);
    std::vector<TImageInfo> frames;
    if (!isProtected) {
        TImageError error = TImageError::None;
        // The error is not looked at: what counts is what frames holds afterwards, and an empty
        // vector leaves the type blank and the frame count at 0.
        ProbeImageFrames(path, kMaxInfoFrames, frames, error);
    }
    const TImageInfo first = frames.empty() ? TImageInfo() : frames.front();
    // The count comes from the first image's FrameCount, not from frames.size(), so a file with
    // more images than the kMaxInfoFrames asked for still reports its full number.
    const int count = isProtected ? 0 : first.FrameCount;

    form.BasicLV->clear();
    form.ExifLV->clear();
    form.AddBasicRow(QStringLiteral("File Name"), record.Name);
    form.AddBasicRow(QStringLiteral("Folder"), record.Folder);
    form.AddBasicRow(QStringLiteral("File Type"),
                     frames.empty() ? QString() : ImageFileTypeText(first));
    form.AddBasicRow(QStringLiteral("File Date"), record.Date);
    form.AddBasicRow(QStringLiteral("File Size"), Grouped(record.Size) + QStringLiteral(" bytes"));
    form.AddBasicRow(QStringLiteral("Frames"), QString::number(count));

    int lastFrame = 0;
    if (count == 1) {
        AddFrameRows(form, first, QString());
    } else if (count > 1) {
        // At most kMaxInfoFrames images are listed. A 250-image file lists Frame 1 to Frame 100
        // and takes its EXIF fields from index 99; an image that was not probed shows a default
        // TImageInfo's values.
        const int shown = std::min(count, kMaxInfoFrames);
        for (int i = 1; i <= shown; ++i) {
            const TImageInfo& info =
                size_t(i - 1) < frames.size() ? frames[size_t(i - 1)] : TImageInfo();
            form.AddBasicRow(QStringLiteral("Frame ") + QString::number(i), QString());
            AddFrameRows(form, info, QStringLiteral("  "));
        }
        lastFrame = shown - 1;
    }

    // The fields of the last image listed.
    const TExifFields fields =
        isProtected || frames.empty() ? TExifFields() : ReadExifFile(path, lastFrame);
    // Every field gets a row whether it holds anything or not, so the Exif list always has
    // kExifFieldCount rows; a protected or unprobed file shows the values of an empty TExifFields.
    for (int id = 0; id < kExifFieldCount; ++id) {
        form.AddExifRow(QString::fromLatin1(ExifFieldInfo(id).Caption), ExifValueText(fields, id));
    }
}

void Information1Click(const TInfoHost& host) {
    // An unset SelectedCount callback counts as no selection; the form below is destroyed when
    // RunModal returns.
    if (!RequireSingleSelection(host.SelectedCount ? host.SelectedCount() : 0)) {
        return;
    }
    TInfoForm form(host.Window);
    FillInfoForm(form, host.SelectedRecord());
    Ui().RunModal(form);
}
