/*
 * Routes every modal interaction through one replaceable TUi. A global pointer starts at a
 * built-in TQtUi, SetUi swaps in another, and a null argument puts the Qt one back, so Ui() never
 * yields a null reference. The free helpers send message boxes with an empty caption and leave the
 * choice of caption to the installed implementation. TQtUi answers each request with a Qt dialog
 * parented to the active window, translating between the program's button sets and result codes
 * and Qt's own. The printer dialog arrives as a plain function pointer, and until one is
 * installed, printer setup reports a cancel.
 */
#include "platform/Ui.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

namespace {
TQtUi qtUi;
TUi* current = &qtUi;
// Null until SetQtPrinterDialog runs; PrinterSetup tests it before calling, so it returns false
// while the pointer is null.
TPrinterDialog qtPrinterDialog = nullptr;
} // namespace

TUi& Ui() {
    return *current;
}

void SetUi(TUi* ui) {
    current = ui ? ui : &qtUi;
}

QString DefaultCaption(TMsgDlgType kind) {
    switch (kind) {
    case TMsgDlgType::mtError:
        return QStringLiteral("Error");
    case TMsgDlgType::mtInformation:
        return QStringLiteral("Information");
    case TMsgDlgType::mtConfirmation:
        return QStringLiteral("Confirm");
    case TMsgDlgType::mtWarning:
        return QStringLiteral("Warning");
    }
    // Reached only for a value outside the four enumerators, which gets an empty caption.
    return {};
}

TModalResult MessageDlg(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons) {
    // The empty caption makes the implementation fall back to DefaultCaption(kind); a scripted
    // test Ui receives the empty caption as it is.
    return Ui().MessageBox(kind, QString(), text, buttons);
}

void ShowError(const QString& text) {
    MessageDlg(text, TMsgDlgType::mtError, mbOK);
}

void ShowInformation(const QString& text) {
    MessageDlg(text, TMsgDlgType::mtInformation, mbOK);
}

void ShowWarning(const QString& text) {
    MessageDlg(text, TMsgDlgType::mtWarning, mbOK);
}

bool Confirm(const QString& text) {
    // Any result other than mrYes counts as No, including mrNone from a box closed without a
    // button.
    return MessageDlg(text, TMsgDlgType::mtConfirmation, mbYes | mbNo) == TModalResult::mrYes;
}

QString MessageDisplayText(const QString& text) {
    QString shown = text;
    // CR LF must be replaced before lone CR: "a\r\nb" becomes "a\nb", whereas the reverse order
    // would turn it into "a\n\nb".
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

TModalResult TQtUi::MessageBox(TMsgDlgType kind, const QString& caption, const QString& text,
                               TMsgDlgButtons buttons) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption.isEmpty() ? DefaultCaption(kind) : caption);
    // File names and other outside text are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(MessageDisplayText(text));
    switch (kind) {
    case TMsgDlgType::mtError:
        box.setIcon(QMessageBox::Critical);
        break;
    case TMsgDlgType::mtInformation:
        box.setIcon(QMessageBox::Information);
        break;
    case TMsgDlgType::mtConfirmation:
        box.setIcon(QMessageBox::Question);
        break;
    case TMsgDlgType::mtWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    }
    struct Map {
        TMsgDlgBtn Btn;
        QMessageBox::StandardButton Std;
        TModalResult Result;
    };
    // Row order is the order the buttons are added to the box, and the same table maps the clicked
    // Qt button back to a result.
    static const Map maps[] = {
        {mbYes, QMessageBox::Yes, TModalResult::mrYes},
        {mbNo, QMessageBox::No, TModalResult::mrNo},
        {mbOK, QMessageBox::Ok, TModalResult::mrOk},
        {mbCancel, QMessageBox::Cancel, TModalResult::mrCancel},
        {mbAbort, QMessageBox::Abort, TModalResult::mrAbort},
        {mbRetry, QMessageBox::Retry, TModalResult::mrRetry},
        {mbIgnore, QMessageBox::Ignore, TModalResult::mrIgnore},
        {mbAll, QMessageBox::YesToAll, TModalResult::mrAll},
    };
    for (const Map& m : maps) {
        if (buttons & m.Btn) {
            QPushButton* b = box.addButton(m.Std);
            // mbAll is shown through Qt's YesToAll button, so only its label is changed; clicking
            // it still yields mrAll through the table.
            if (m.Btn == mbAll) {
                b->setText(QStringLiteral("&All"));
            }
        }
    }
    if (buttons & mbCancel) {
        box.setEscapeButton(QMessageBox::Cancel);
    }
    box.exec();
    // With no clicked button, this gives NoButton, which matches no row and falls through to the
    // rules below.
    const auto clicked = box.standardButton(box.clickedButton());
    for (const Map& m : maps) {
        if (clicked == m.Std) {
            return m.Result;
        }
    }
    // Closed without a button: Esc means Cancel where there is one, else the only button.
    if (buttons & mbCancel) {
        return TModalResult::mrCancel;
    }
    // Only a box whose sole button is OK gets mrOk here; mbOK | mbNo closed without a click gives
    // mrNone.
    if (buttons == mbOK) {
        return TModalResult::mrOk;
    }
    return TModalResult::mrNone;
}

bool TQtUi::InputQuery(const QString& caption, const QString& prompt, QString& value) {
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), caption, prompt,
                                               QLineEdit::Normal, value, &ok);
    if (ok) {
        // On cancel, the caller's text is left untouched.
        value = text;
    }
    return ok;
}

static QFileDialog* MakeFileDialog(const TFileDialogRequest& r) {
    // Returned as a raw pointer; both callers here take ownership with unique_ptr.
    auto* d = new QFileDialog(QApplication::activeWindow(), r.Caption, r.InitialDir, r.Filter);
    const QStringList filters = r.Filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    // The index counts the non-empty pieces between ";;": for "A (*.a);;B (*.b)", index 1 selects
    // B, and an index out of range keeps Qt's first filter.
    if (r.FilterIndex >= 0 && r.FilterIndex < filters.size()) {
        d->selectNameFilter(filters[r.FilterIndex]);
    }
    if (!r.FileName.isEmpty()) {
        d->selectFile(r.FileName);
    }
    if (!r.DefaultExt.isEmpty()) {
        d->setDefaultSuffix(r.DefaultExt);
    }
    return d;
}

bool TQtUi::OpenFileDialog(TFileDialogRequest& request, QStringList& files) {
    std::unique_ptr<QFileDialog> d(MakeFileDialog(request));
    d->setAcceptMode(QFileDialog::AcceptOpen);
    d->setFileMode(request.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (d->exec() != QDialog::Accepted) {
        return false;
    }
    files = d->selectedFiles();
    // indexOf gives -1 when the chosen filter is not among the name filters, and that -1 is stored
    // back into the request.
    request.FilterIndex = static_cast<int>(d->nameFilters().indexOf(d->selectedNameFilter()));
    // An accepted dialog with no files still reports failure.
    return !files.isEmpty();
}

bool TQtUi::SaveFileDialog(TFileDialogRequest& request, QString& file) {
    std::unique_ptr<QFileDialog> d(MakeFileDialog(request));
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setFileMode(QFileDialog::AnyFile);
    if (!request.OverwritePrompt) {
        d->setOption(QFileDialog::DontConfirmOverwrite);
    }
    if (d->exec() != QDialog::Accepted || d->selectedFiles().isEmpty()) {
        return false;
    }
    file = d->selectedFiles().first();
    request.FilterIndex = static_cast<int>(d->nameFilters().indexOf(d->selectedNameFilter()));
    return true;
}

bool TQtUi::SelectFolderDialog(const QString& caption, QString& folder) {
    const QString dir =
        QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption, folder);
    // An empty result means the user cancelled, and the caller's folder is kept.
    if (dir.isEmpty()) {
        return false;
    }
    folder = dir;
    return true;
}

bool TQtUi::ColorDialog(QColor& color) {
    const QColor c = QColorDialog::getColor(color, QApplication::activeWindow());
    // Qt returns an invalid colour on cancel, which leaves the caller's colour unchanged.
    if (!c.isValid()) {
        return false;
    }
    color = c;
    return true;
}

int TQtUi::RunModal(QDialog& form) {
    return form.exec();
}

void SetQtPrinterDialog(TPrinterDialog dialog) {
    qtPrinterDialog = dialog;
}

bool TQtUi::PrinterSetup(QPrinter& printer) {
    return qtPrinterDialog != nullptr && qtPrinterDialog(printer);
}

void TQtUi::ProcessMessages() {
    QApplication::processEvents();
}
