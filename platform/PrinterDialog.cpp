#include "platform/PrinterDialog.h"

#include "platform/Ui.h"

#include <QApplication>
#include <QComboBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>

namespace {

// The dialog's copy count, page order and page range would only be a second set of choices
// beside the Print dialog's Copies, which the job follows: their groups are off, and a choice of
// another printer (which sets the dialog's controls afresh) leaves them off.
void TurnJobOptionsOff(QPrintDialog& dialog) {
    if (auto* copies = dialog.findChild<QSpinBox*>(QStringLiteral("copies"))) {
        // The group of the copy count, its collation and its order.
        QWidget* group = copies->parentWidget();
        (group && group != &dialog ? group : copies)->setEnabled(false);
        copies->setEnabled(false);
    }
    for (const char* name : {"collate", "reverse", "gbPrintRange"}) {
        if (auto* widget = dialog.findChild<QWidget*>(QLatin1String(name))) {
            widget->setEnabled(false);
        }
    }
}

} // namespace

bool RunQtPrinterDialog(QPrinter& printer) {
    // Over the dialog that asked for it (the print preview), centred on it.
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner) {
        owner = QApplication::activeWindow();
    }
    QPrintDialog dialog(&printer, owner);
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog1"));
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    TurnJobOptionsOff(dialog);
    if (auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"))) {
        QObject::connect(
            printers, &QComboBox::currentIndexChanged, &dialog,
            [&dialog] { TurnJobOptionsOff(dialog); }, Qt::QueuedConnection);
    }
    return dialog.exec() == QDialog::Accepted;
}

void InstallQtPrinterDialog() {
    SetQtPrinterDialog(&RunQtPrinterDialog);
}
