#pragma once
// The Ui every benchmark group runs with: nobody sits at the screen, so no box, input box, file
// dialog, form or printer dialog may wait for a click. A message box is answered OK, everything
// else counts as cancelled, and each is kept as a text, so that a benchmark which expected none
// fails with what it was shown instead of timing a refusal.
#include "platform/Ui.h"

#include <QDialog>
#include <QStringList>

class TNoBoxUi : public TQtUi {
public:
    TModalResult MessageBox(TMsgDlgType, const QString&, const QString& text,
                            TMsgDlgButtons) override {
        Boxes << text;
        return TModalResult::mrOk;
    }
    bool InputQuery(const QString& caption, const QString& prompt, QString&) override {
        Boxes << caption + QStringLiteral(": ") + prompt;
        return false;
    }
    bool OpenFileDialog(TFileDialogRequest& request, QStringList&) override {
        Boxes << request.Caption;
        return false;
    }
    bool SaveFileDialog(TFileDialogRequest& request, QString&) override {
        Boxes << request.Caption;
        return false;
    }
    bool SelectFolderDialog(const QString& caption, QString&) override {
        Boxes << caption;
        return false;
    }
    bool ColorDialog(QColor&) override {
        Boxes << QStringLiteral("the colour dialog");
        return false;
    }
    int RunModal(QDialog& form) override {
        Boxes << (form.windowTitle().isEmpty() ? form.objectName() : form.windowTitle());
        return QDialog::Rejected;
    }
    bool PrinterSetup(QPrinter&) override {
        Boxes << QStringLiteral("the printer dialog");
        return false;
    }
    QStringList Boxes;
};
