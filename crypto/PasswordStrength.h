#pragma once
// The block of controls with which a new password is set (encryption, hidden data, slideshow
// programs): two boxes, masking, a strength gauge and the Caps Lock warning.
#include "crypto/SecretBytes.h"

#include <QColor>
#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;

class TPasswordBlock : public QWidget {
    Q_OBJECT
public:
    // `form` is the dialog whose key presses repeat the Caps Lock test.
    explicit TPasswordBlock(QWidget& form);

    QLineEdit* Password1 = nullptr;
    QLineEdit* Password2 = nullptr;
    QCheckBox* PWMask = nullptr;
    QCheckBox* PWGauge = nullptr;
    QLabel* StrengthLabel = nullptr;
    QFrame* StrengthPanel = nullptr;
    QProgressBar* StrengthGauge = nullptr;
    QLabel* CapsWarning = nullptr;

    // What the dialog does when shown: both boxes emptied, the gauge at 0, the Caps Lock test;
    // the focus goes to Password1 when asked.
    void FormShow(bool focusPassword);
    // The password checks of OK, after the dialog's own: an error box and false on the first
    // problem.
    bool CheckOnOk();
    // Reads Password1 into bytes and overwrites both boxes with as many "x" as it has.
    bool TakePassword(TSecretBytes& password);
    // The colour of the gauge's bar.
    QColor GaugeColour() const;

public slots:
    void Password1Change();
    void PWGaugeClick();
    void PWMaskClick();
};
