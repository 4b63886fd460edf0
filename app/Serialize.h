#pragma once
// The serialize dialog: prefix, suffix, number of digits and first number of a numbered series of
// names, with a line showing the names that will result. Filled from and stored into the
// settings.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TSerializeForm : public QDialog {
    Q_OBJECT
public:
    explicit TSerializeForm(QWidget* parent = nullptr);

    QLineEdit* Prefix = nullptr;
    QLineEdit* Suffix = nullptr;
    QSpinBox* Digits = nullptr;
    QSpinBox* Start = nullptr;
    QLabel* Range = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The number of selected files, set by the command before the dialog is shown.
    void SetFileCount(int count) {
        fileCount_ = count;
        UpdateSerialRange();
    }

public slots:
    void FormCreate();
    void FormShow();
    void OkBtnClick();
    void UpdateSerialRange();

protected:
    void showEvent(QShowEvent* event) override;

private:
    int fileCount_ = 0;
};
