#pragma once
// The format dialog ("Select File Format"): one page per save format with its options. It is
// made once and kept for the run, so the page and options last chosen are there next time.
#include "imagepack/ImageWriter.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QTabWidget;
class TRadioGroup;

class TFormatForm : public QDialog {
    Q_OBJECT
public:
    explicit TFormatForm(QWidget* parent = nullptr);

    QTabWidget* PageControl1;
    QLabel* FormatPanel;
    TRadioGroup* BMPColors;
    QCheckBox* BMPRLE;
    TRadioGroup* GIFColors;
    TRadioGroup* JPGColors;
    QSlider* JPGQuality;
    QLabel* JPGQualityLabel;
    QSlider* JPGSmooth;
    QLabel* JPGSmoothLabel;
    QCheckBox* JPGProgressive;
    TRadioGroup* JP2Colors;
    QSlider* JP2Rate;
    QLabel* JP2RateLabel;
    TRadioGroup* PCXColors;
    QCheckBox* PCXRLE;
    TRadioGroup* PNGColors;
    TRadioGroup* TGAColors;
    QCheckBox* TGACompression;
    TRadioGroup* TIFColors;
    TRadioGroup* TIFCompression;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

    // The active page: the chosen format's index (TSaveFormat).
    int FormatIndex() const;
    void SetFormatIndex(int index);
    // The options the controls describe, for SaveImageAs.
    TSaveOptions Options() const;

public slots:
    void FormShow();
    void PageControl1Change();
    void BMPColorsClick();
    void JPGQualityChange();
    void JPGSmoothChange();
    void JP2RateChange();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowFormatName();
};

// The dialog of the run, made on first use when the main window has not made it yet.
extern TFormatForm* FormatForm;
TFormatForm& Format();
