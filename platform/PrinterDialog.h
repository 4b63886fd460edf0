#pragma once
// Qt's printer dialog for the Ui seam's printer call.
class QPrinter;

// Runs the dialog on the printer, over the active modal window and centred on it; false when
// cancelled. The dialog picks the printer, its paper, margins and orientation: its own copy
// count, page order and page range are off, since the job prints its own copies.
bool RunQtPrinterDialog(QPrinter& printer);
// Makes the Qt Ui's printer call run that dialog.
void InstallQtPrinterDialog();
