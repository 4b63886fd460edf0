#pragma once
// The Image menu's "Import TWAIN image...": a picture from a scanner into the preview. The
// scanner is reached through SANE; the source is chosen in a small dialog, and the scan runs with
// the progress window, whose Cancel stops the device.
#include <QDialog>

class QListWidget;
class QPushButton;
class TDisplay;

// The choice of the scanner ("Select Source").
class TScanSourceForm : public QDialog {
    Q_OBJECT
public:
    explicit TScanSourceForm(QWidget* parent = nullptr);
    QListWidget* Sources;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    // The device name of the chosen item; empty when none is chosen.
    QString ChosenDevice() const;
};

// Offers to save unsaved edits, resets the recorded parameters, lets the user choose a scanner
// and scans into the preview. A cancelled choice or scan leaves the picture; the counters and the
// status bar stay as they are. A scanner that stops delivering ends the scan with an error box
// (see kScanStallMs); the window keeps painting and its Cancel answers while the scan waits.
void ImportTWAINimage1Click(TDisplay& display);
