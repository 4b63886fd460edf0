#pragma once
// A Ui for tests: records every box and answers from a script, so commands and dialogs run
// headless through the same handlers a person uses.
#include "platform/Ui.h"

#include <QDialog>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

struct TRecordedBox {
    TMsgDlgType Kind;
    QString Caption; // the caption shown (the kind's default when none was given)
    QString Text;
    TMsgDlgButtons Buttons;
};

// What the printer dialog chooses in a test: the printer takes these on, or the dialog is
// cancelled and it keeps what it had.
struct TPrinterScript {
    bool Cancel = false;
    QPrinter::OutputFormat Format = QPrinter::PdfFormat;
    QString PrinterName; // for QPrinter::NativeFormat
    QString OutputFile;  // for QPrinter::PdfFormat; empty asks for a name when printing
    int Resolution = 100;
    QPageSize Paper = QPageSize(QPageSize::Letter);
    QMarginsF Margins = QMarginsF(0.25, 0.25, 0.25, 0.25); // inches
    QPageLayout::Orientation Orientation = QPageLayout::Portrait;
};

// Makes the printer what the script chooses.
void ApplyPrinterScript(const TPrinterScript& script, QPrinter& printer);

class TScriptedUi : public TUi {
public:
    TScriptedUi();           // installs itself
    ~TScriptedUi() override; // puts the Qt Ui back

    // Answers for the next message boxes, in order. A box with no scripted answer gets OK when
    // it has that button, else its first button, and is still recorded.
    std::deque<TModalResult> Answers;
    // Scripts for the next modal forms, in order: each fills the form and ends it (click its OK
    // button, or reject()), then the form's result is returned. A form with no script is rejected.
    std::deque<std::function<void(QDialog&)>> Forms;
    // Answers for input boxes and file, folder and colour dialogs (an empty optional cancels).
    std::deque<std::optional<QString>> Inputs;
    std::deque<std::optional<QStringList>> OpenFiles;
    std::deque<std::optional<QString>> SaveFiles;
    std::deque<std::optional<QString>> Folders;
    std::deque<std::optional<QColor>> Colors;
    // Choices of the next printer dialogs, in order; a dialog with no script is cancelled.
    std::deque<TPrinterScript> Printers;
    int PrinterDialogs = 0; // how many printer dialogs were shown
    // Runs on every ProcessMessages (a test clicks Cancel here).
    std::function<void()> OnProcessMessages;

    std::vector<TRecordedBox> Boxes;
    std::vector<TFileDialogRequest> FileRequests;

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

    // Texts of the recorded boxes, for compact expectations.
    QStringList Texts() const;
};

// Clicks the push button with this object name inside the form (through its clicked signal).
bool ClickButton(QWidget& form, const QString& objectName);
// The widget a person's key goes to in the form: the one that has the focus there (the form
// itself when none has).
QWidget* FocusedIn(QWidget& form);
