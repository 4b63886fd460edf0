/*
 * Implements a TUi that answers from queues a test fills in advance. Each dialog call pops the
 * front of its own deque and records what it was asked where a test may check it: message boxes in
 * Boxes, file requests in FileRequests, printer dialogs in PrinterDialogs. An empty queue acts as
 * a cancel or a default answer. Constructing it installs it through SetUi and destroying it calls
 * SetUi(nullptr), so it lives for one test's scope. Free helpers apply printer scripts, click
 * named buttons and find the focused widget.
 */
#include "tests/support/ScriptedUi.h"

#include <QApplication>
#include <QPushButton>
#include <optional>

TScriptedUi::TScriptedUi() {
    SetUi(this);
}

TScriptedUi::~TScriptedUi() {
    SetUi(nullptr);
}

TModalResult TScriptedUi::MessageBox(TMsgDlgType kind, const QString& caption, const QString& text,
                                     TMsgDlgButtons buttons) {
    // The box is recorded before any answer is taken, so scripted and unscripted boxes alike
    // appear in Boxes; an empty caption is stored as the kind's default.
    Boxes.push_back({kind, caption.isEmpty() ? DefaultCaption(kind) : caption, text, buttons});
    // A queued answer is returned as is, without being checked against the offered buttons.
    if (!Answers.empty()) {
        TModalResult r = Answers.front();
        Answers.pop_front();
        return r;
    }
    // With no answer queued: OK if offered, else Yes if offered, else Cancel, so mbYes|mbNo gives
    // mrYes.
    if (buttons & mbOK) {
        return TModalResult::mrOk;
    }
    if (buttons & mbYes) {
        return TModalResult::mrYes;
    }
    return TModalResult::mrCancel;
}

// An empty queue and a queued empty optional both come back as nullopt, so running out of answers
// cancels just like an explicit cancel.
template <typename T> static std::optional<T> Take(std::deque<std::optional<T>>& q) {
    if (q.empty()) {
        return std::nullopt;
    }
    auto v = q.front();
    q.pop_front();
    return v;
}

bool TScriptedUi::InputQuery(const QString&, const QString&, QString& value) {
    auto v = Take(Inputs);
    if (!v) {
        return false;
    }
    value = *v;
    return true;
}

bool TScriptedUi::OpenFileDialog(TFileDialogRequest& request, QStringList& files) {
    // The request is recorded before the answer is taken, so cancelled dialogs are recorded too.
    FileRequests.push_back(request);
    auto v = Take(OpenFiles);
    if (!v) {
        return false;
    }
    files = *v;
    return true;
}

bool TScriptedUi::SaveFileDialog(TFileDialogRequest& request, QString& file) {
    FileRequests.push_back(request);
    auto v = Take(SaveFiles);
    if (!v) {
        return false;
    }
    file = *v;
    return true;
}

bool TScriptedUi::SelectFolderDialog(const QString&, QString& folder) {
    auto v = Take(Folders);
    if (!v) {
        return false;
    }
    folder = *v;
    return true;
}

bool TScriptedUi::ColorDialog(QColor& color) {
    auto v = Take(Colors);
    if (!v) {
        return false;
    }
    color = *v;
    return true;
}

int TScriptedUi::RunModal(QDialog& form) {
    // Clearing the result first means a script that neither accepts nor rejects yields 0 rather
    // than a result left from an earlier run.
    form.setResult(0);
    form.show();
    // Showing the form and processing events before the script lets it finish its show-time setup,
    // as it would for a person.
    QApplication::processEvents();
    if (!Forms.empty()) {
        auto script = std::move(Forms.front());
        Forms.pop_front();
        script(form);
    } else {
        form.reject();
    }
    const int result = form.result();
    form.hide();
    return result;
}

void ApplyPrinterScript(const TPrinterScript& script, QPrinter& printer) {
    if (script.Format == QPrinter::NativeFormat) {
        printer.setOutputFormat(script.Format);
        printer.setPrinterName(script.PrinterName);
    } else {
        // An empty file name alone would turn the printer back to a queue where there is one.
        printer.setOutputFileName(script.OutputFile);
        printer.setOutputFormat(script.Format);
    }
    printer.setResolution(script.Resolution);
    // Replaces the whole page layout, with the margins taken in inches.
    printer.setPageLayout(
        QPageLayout(script.Paper, script.Orientation, script.Margins, QPageLayout::Inch));
}

bool TScriptedUi::PrinterSetup(QPrinter& printer) {
    // Counted before any check, so cancelled and unscripted dialogs count as shown.
    ++PrinterDialogs;
    if (Printers.empty()) {
        return false;
    }
    const TPrinterScript script = Printers.front();
    Printers.pop_front();
    // A cancelling script leaves the printer untouched.
    if (script.Cancel) {
        return false;
    }
    ApplyPrinterScript(script, printer);
    return true;
}

void TScriptedUi::ProcessMessages() {
    QApplication::processEvents();
    // The hook runs after Qt has handled pending events, so it sees the state they produced.
    if (OnProcessMessages) {
        OnProcessMessages();
    }
}

QStringList TScriptedUi::Texts() const {
    QStringList out;
    for (const auto& b : Boxes) {
        out << b.Text;
    }
    return out;
}

bool ClickButton(QWidget& form, const QString& objectName) {
    // Any abstract button matches, not only push buttons; a missing or disabled button is not
    // clicked and gives false.
    auto* b = form.findChild<QAbstractButton*>(objectName);
    if (!b || !b->isEnabled()) {
        return false;
    }
    b->click();
    return true;
}

QWidget* FocusedIn(QWidget& form) {
    // The form's own focus widget wins; otherwise the application's focus is used only when it is
    // the form or inside it, else the form itself.
    if (QWidget* focus = form.focusWidget()) {
        return focus;
    }
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && (focus == &form || form.isAncestorOf(focus)) ? focus : &form;
}
