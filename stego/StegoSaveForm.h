#pragma once
// The question after hiding data: save the picture now in one of the lossless 24-bit formats.
#include <QDialog>

class QPushButton;
class TRadioGroup;

class TStegoSaveForm : public QDialog {
    Q_OBJECT
public:
    explicit TStegoSaveForm(QWidget* parent = nullptr);

    TRadioGroup* FileFormat = nullptr; // "PNG", "TIF", "PCX", "TGA", "BMP"
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

public slots:
    void OkBtnClick();
};
