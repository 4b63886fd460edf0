#pragma once
// The dialog in which the user confirms a delete and picks how: a normal delete, the trash, or a
// wipe of 1, 3, 7 or 35 passes. The method chosen last is preselected for the rest of the run.
#include <QDialog>

class QLabel;
class QPushButton;
class TRadioGroup;

class TDeleteForm : public QDialog {
    Q_OBJECT
public:
    explicit TDeleteForm(QWidget* parent = nullptr);

    QLabel* Header = nullptr; // the caller's question
    TRadioGroup* DeleteMethod = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

public slots:
    void OKBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
};
