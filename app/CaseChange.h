#pragma once
// The case change dialog: how the letters of the name and of the extension change ("No change",
// "Capitalize", "Uppercase", "Lowercase"). Its choices carry over for the rest of the run.
#include <QDialog>

class QPushButton;
class TRadioGroup;

class TCaseForm : public QDialog {
    Q_OBJECT
public:
    explicit TCaseForm(QWidget* parent = nullptr);

    TRadioGroup* NameChange = nullptr;
    TRadioGroup* ExtChange = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

public slots:
    void OkBtnClick();
};
