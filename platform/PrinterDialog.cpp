#include "platform/PrinterDialog.h"

#include "platform/Ui.h"

#include <QApplication>
#include <QPrintDialog>
#include <QPrinter>

bool RunQtPrinterDialog(QPrinter& printer) {
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("PrinterSetupDialog1"));
    return dialog.exec() == QDialog::Accepted;
}

void InstallQtPrinterDialog() {
    SetQtPrinterDialog(&RunQtPrinterDialog);
}
