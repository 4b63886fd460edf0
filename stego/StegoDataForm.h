#pragma once
// The dialog that shows a hidden data file before it is extracted.
#include "stego/StegoFileFields.h"

#include <QDialog>

class QPushButton;

class TStegoDataForm : public QDialog {
    Q_OBJECT
public:
    explicit TStegoDataForm(QWidget* parent = nullptr);

    TStegoFileFields Fields;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

public slots:
    void OkBtnClick();
};
