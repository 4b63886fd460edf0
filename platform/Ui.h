#pragma once
// The Ui seam: every modal interaction of the program goes through the current TUi. The program
// installs TQtUi; tests install a scripted one that records each box and answers from a script.
#include <QColor>
#include <QString>
#include <QStringList>

class QDialog;
class QPrinter;
class QWidget;

enum class TMsgDlgType { mtError, mtInformation, mtConfirmation, mtWarning };

// Buttons of a message box, combined as a set.
enum TMsgDlgBtn : unsigned {
    mbOK = 1u << 0,
    mbCancel = 1u << 1,
    mbYes = 1u << 2,
    mbNo = 1u << 3,
    mbAll = 1u << 4,
    mbAbort = 1u << 5,
    mbRetry = 1u << 6,
    mbIgnore = 1u << 7,
};
using TMsgDlgButtons = unsigned;

// What a modal box or form ended with.
enum class TModalResult { mrNone, mrOk, mrCancel, mrYes, mrNo, mrAll, mrAbort, mrRetry, mrIgnore };

struct TFileDialogRequest {
    QString Caption;
    QString InitialDir;
    QString FileName;    // proposed name (save) or initial selection
    QString Filter;      // Qt filter text: "JPEG (*.jpg *.jpeg);;All files (*)"
    int FilterIndex = 0; // selected filter, 0-based; updated with the user's choice
    QString DefaultExt;  // without dot; added to a typed name that has none
    bool MultiSelect = false;
    bool OverwritePrompt = true;
};

class TUi {
public:
    virtual ~TUi() = default;
    // A modal message box. The caption is the kind's own ("Error", "Information", "Confirm",
    // "Warning") unless one is given.
    virtual TModalResult MessageBox(TMsgDlgType kind, const QString& caption, const QString& text,
                                    TMsgDlgButtons buttons) = 0;
    // A modal input box; false when cancelled.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;
    virtual bool OpenFileDialog(TFileDialogRequest& request, QStringList& files) = 0;
    virtual bool SaveFileDialog(TFileDialogRequest& request, QString& file) = 0;
    virtual bool SelectFolderDialog(const QString& caption, QString& folder) = 0;
    virtual bool ColorDialog(QColor& color) = 0;
    // Runs a form modally and returns QDialog::Accepted or QDialog::Rejected (or the form's own
    // result code).
    virtual int RunModal(QDialog& form) = 0;
    // The printer dialog on a printer: the user picks a printer or a PDF file, its paper, margins
    // and orientation, which the printer takes on. False when cancelled (the printer then keeps
    // what it had).
    virtual bool PrinterSetup(QPrinter& printer) = 0;
    // Lets the application process its pending events (between two files of a batch).
    virtual void ProcessMessages() = 0;
};

TUi& Ui();
// Installs a Ui (tests); nullptr puts the Qt one back.
void SetUi(TUi* ui);

// The caption the system gives a box of this kind.
QString DefaultCaption(TMsgDlgType kind);

// Shortcuts for the common boxes.
TModalResult MessageDlg(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons);
void ShowError(const QString& text);
void ShowInformation(const QString& text);
void ShowWarning(const QString& text);
// A confirmation with Yes and No; true for Yes.
bool Confirm(const QString& text);

// The text of a message as a Qt box shows it: the messages end lines with CR LF or with CR alone,
// and Qt breaks lines only at LF. The seam itself always carries the message's own text.
QString MessageDisplayText(const QString& text);

// The Qt printer dialog comes from Qt's print support, which only the printing code links (the
// slideshow player does not): it installs the dialog here (platform/PrinterDialog.h). Without one
// the printer dialog counts as cancelled.
using TPrinterDialog = bool (*)(QPrinter& printer);
void SetQtPrinterDialog(TPrinterDialog dialog);

// The Qt implementation.
class TQtUi : public TUi {
public:
    TModalResult MessageBox(TMsgDlgType kind, const QString& caption, const QString& text,
                            TMsgDlgButtons buttons) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    bool OpenFileDialog(TFileDialogRequest& request, QStringList& files) override;
    bool SaveFileDialog(TFileDialogRequest& request, QString& file) override;
    bool SelectFolderDialog(const QString& caption, QString& folder) override;
    bool ColorDialog(QColor& color) override;
    int RunModal(QDialog& form) override;
    bool PrinterSetup(QPrinter& printer) override;
    void ProcessMessages() override;
};
