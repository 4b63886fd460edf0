#pragma once
// The print command and its dialog "Print Preview": the user picks a printer or a PDF file, lays
// the selected photos out in a grid of standard cells or places one by hand, checks each page in
// the preview and prints the pages as many times as there are copies. The preview draws the
// thumbnails; printing reads each file in full and turns and fits it at the printer's resolution,
// by the same rules (PrintLayout.h), so each photo comes out where the preview shows it.
#include "imaging/ImagingLimits.h"
#include "imaging/PrintLayout.h"

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QWidget;
class TPrintListModel;
class TRadioGroup;

// One selected entry of the main window's current list.
struct TPrintEntry {
    QString Folder; // with its trailing "/"
    QString Name;
    int Index = -1; // its row in the current list and in the thumbnail strip
};

// What the command needs of the main window.
struct TPrintHost {
    QWidget* MainWindow = nullptr;
    // The selected entries in list order, taken when the command starts.
    std::vector<TPrintEntry> Selection;
    // The picture the strip shows for a row; null while the strip has not read it.
    std::function<QImage(int row)> Thumbnail;
};

// The memory a print job's look-ahead may take (ImagingLimits.h gives the program's figures).
struct TPrintMemory {
    // The fitted images that wait to be painted.
    uint64_t LookAheadBytes = kPrintLookAheadBytes;
    // The pictures being read, turned and fitted for them.
    uint64_t DecodeBytes = kPrintDecodeBytes;
    // The fitted images of the first set kept for the later copies.
    uint64_t KeptBytes = kPrintKeptBytes;
};

class TPrintForm : public QDialog {
    Q_OBJECT
public:
    explicit TPrintForm(QWidget* parent = nullptr);
    ~TPrintForm() override;

    QGroupBox* PrinterInfo;
    QLabel* PrinterLabel;
    QLabel* MarginLabel;
    QLabel* Image1;
    QTableView* PrintList;
    QLabel* ErrorLabel;
    QLabel* PageLabel;
    QPushButton* PageUpBtn;
    QPushButton* PageDownBtn;
    QSpinBox* Copies;
    QPushButton* SetupBtn;
    QPushButton* PrintBtn;
    QPushButton* CancelBtn;
    TRadioGroup* Layout;
    QTabWidget* PageControl;
    QSpinBox* ImagesPerRow;
    QSpinBox* RowsPerPage;
    QSpinBox* StartPos;
    QComboBox* AutoSize;
    QLineEdit* AutoWidth;
    QLineEdit* AutoHeight;
    QComboBox* AutoStretch;
    QComboBox* AutoRotate;
    QLineEdit* ManualPageNum;
    QLineEdit* ManualLeft;
    QLineEdit* ManualTop;
    QLineEdit* ManualWidth;
    QLineEdit* ManualHeight;
    QComboBox* ManualStretch;
    QComboBox* ManualRotate;

    // The items, the page geometry and the layout state.
    TPrintItems PrintItems;
    TPageGeometry Geometry;
    double CellWidth = 0;
    double CellHeight = 0;
    int CurrentPage = 1;
    int PageCount = 1;
    bool ManualEditsReady = true;
    QImage PreviewBitmap;
    // Where the preview takes an item's thumbnail from (the strip's row); a missing one is made
    // from the file and kept while the dialog is shown.
    std::function<QImage(int row)> ThumbnailSource;
    // The window the dialog is centred on when it shows (the command's main window).
    QPointer<QWidget> Owner;
    // What the job's look-ahead may take.
    TPrintMemory Memory;

    // The printer the dialog prints on: a queue, or a PDF file.
    QPrinter& Printer();
    // "Print to File (PDF)" for a PDF printer, else the queue's name.
    QString PrinterName() const;

    void ClearPrintItems();
    void AddPrintItem(const QString& folder, const QString& name, int thumbIndex);
    void ApplyAutoSize();
    void AutoLayout();
    void ShowManualItem();
    void ApplyManualItem();
    void ReadPrinterMetrics();
    void RenderPreview();
    // The item of PrintList's selected entry; null when none.
    tprintrec* SelectedItem();
    // The thumbnail the preview draws for an item (null when none can be made).
    QImage PreviewThumbnail(const tprintrec& item);

public slots:
    void FormShow();
    void FormClose();
    void SetupBtnClick();
    void AutoSizeChange();
    void AutoWidthChange();
    void AutoHeightChange();
    void LayoutClick();
    void ManualPageNumChange();
    void PrintListChange();
    void PageUpBtnClick();
    void PageDownBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UserTypedSize();
    std::unique_ptr<QPrinter> printer_;
    TPrintListModel* model_;
    QHash<QString, QImage> thumbnails_;
};

// The dialog of the run, created on first use.
extern TPrintForm* PrintForm;
TPrintForm& ThePrintForm();

// How a print job ended.
enum class TPrintResult { Printed, Cancelled, Failed, NotStarted };

// Prints the form's items with its printer, `copies` sets one after another in one job, with the
// progress window over `mainWindow` (disabled meanwhile); the printer itself prints each page
// once. A PDF printer without a file name asks for one first; cancelling that prints nothing. A
// PDF file that exists is replaced only when the user says so, and never when it is one of the
// pictures being printed. A PDF file appears only when the job ends, complete (a cancelled job
// keeps the pages so far); on an error the job ends with the box "Error printing: " and the
// reason, and an existing file of that name is left as it was. The coming pictures are read and
// fitted ahead within the form's Memory; one that cannot be read for lack of memory is read again
// once the others have given theirs back. A file that cannot be loaded leaves its place blank and
// is named in a warning after the job.
TPrintResult PrintJob(TPrintForm& form, QWidget* mainWindow, int copies);

// The File menu's "Print...": refuses protected files, fills the items, shows the dialog and, on
// "Print", prints.
void Print1Click(const TPrintHost& host);
