#pragma once
// Qt's printer dialog for the Ui seam's printer call.
class QPrinter;

// Runs the dialog on the printer, over the active window; false when cancelled.
bool RunQtPrinterDialog(QPrinter& printer);
// Makes the Qt Ui's printer call run that dialog.
void InstallQtPrinterDialog();
