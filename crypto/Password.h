#pragma once
// The password dialog asked by the readers of protected files, hidden data and encrypted
// slideshows, and the masking choice it remembers for the run.
#include "crypto/SecretBytes.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Whether the password dialog masks its input; true at program start.
extern bool MaskPasswords;

class TPWForm : public QDialog {
    Q_OBJECT
public:
    explicit TPWForm(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* PWEdit = nullptr;
    QCheckBox* PWMask = nullptr;
    QLabel* CapsWarning = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

public slots:
    void OkBtnClick();
    void PWMaskClick();

protected:
    void showEvent(QShowEvent* event) override;
};

// Asks for a password with the dialog under `caption`. True with the password's bytes in
// `password`; false when the user cancelled. The box is overwritten with "x" once read.
bool AskPassword(const QString& caption, TSecretBytes& password, QWidget* parent = nullptr);
