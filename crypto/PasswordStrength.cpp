/*
 * Builds the new-password block: two masked password boxes, Mask and Gauge check boxes, a strength
 * bar in a sunken frame and a Caps Lock warning, laid out in a three-row grid. Typing in the first
 * box moves the bar and relabels it. The owning dialog calls FormShow when shown and CheckOnOk on
 * OK. It then calls TakePassword, which reads the bytes and overwrites both boxes.
 */
#include "crypto/PasswordStrength.h"

#include "crypto/CapsLock.h"
#include "crypto/PasswordText.h"
#include "platform/Ui.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

namespace {

// The count of characters that fills the bar; longer passwords show a full bar, and reaching it is
// the only way to get Strong.
constexpr int kFullStrength = 30;

QLineEdit* NewPasswordEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    SetUpPasswordBox(*edit);
    // New boxes always start masked, matching PWMask, which starts checked; MaskPasswords is not
    // read here.
    SetPasswordMasked(*edit, true);
    return edit;
}

} // namespace

TPasswordBlock::TPasswordBlock(QWidget& form) : QWidget(&form) {
    setObjectName(QStringLiteral("PasswordBlock"));
    auto* label1 = new QLabel(QStringLiteral("Password"), this);
    Password1 = NewPasswordEdit(this, "Password1");
    label1->setBuddy(Password1);
    auto* label2 = new QLabel(QStringLiteral("Confirm Password"), this);
    Password2 = NewPasswordEdit(this, "Password2");
    label2->setBuddy(Password2);
    PWMask = new QCheckBox(QStringLiteral("Mask"), this);
    PWMask->setObjectName(QStringLiteral("PWMask"));
    PWMask->setChecked(true);
    PWGauge = new QCheckBox(QStringLiteral("Gauge"), this);
    PWGauge->setObjectName(QStringLiteral("PWGauge"));
    PWGauge->setChecked(true);
    StrengthLabel = new QLabel(QStringLiteral("Strength"), this);
    StrengthLabel->setObjectName(QStringLiteral("StrengthLabel"));
    StrengthPanel = new QFrame(this);
    StrengthPanel->setObjectName(QStringLiteral("StrengthPanel"));
    StrengthPanel->setFrameShape(QFrame::StyledPanel);
    StrengthPanel->setFrameShadow(QFrame::Sunken);
    StrengthGauge = new QProgressBar(StrengthPanel);
    StrengthGauge->setObjectName(QStringLiteral("StrengthGauge"));
    // The bar runs from 0 to kFullStrength and shows no text, so its value is simply Password1's
    // length, capped.
    StrengthGauge->setRange(0, kFullStrength);
    StrengthGauge->setValue(0);
    StrengthGauge->setTextVisible(false);
    StrengthGauge->setMaximumHeight(12);
    auto* panelLayout = new QHBoxLayout(StrengthPanel);
    panelLayout->setContentsMargins(2, 2, 2, 2);
    panelLayout->addWidget(StrengthGauge);
    CapsWarning = NewCapsWarning(this);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(label1, 0, 0);
    grid->addWidget(Password1, 0, 1);
    grid->addWidget(PWMask, 0, 2);
    grid->addWidget(label2, 1, 0);
    grid->addWidget(Password2, 1, 1);
    grid->addWidget(PWGauge, 1, 2);
    grid->addWidget(StrengthLabel, 2, 0);
    grid->addWidget(StrengthPanel, 2, 1);
    grid->addWidget(CapsWarning, 2, 2);

    // Only Password1 drives the gauge; the confirmation box is compared only in CheckOnOk.
    connect(Password1, &QLineEdit::textChanged, this, &TPasswordBlock::Password1Change);
    connect(PWGauge, &QCheckBox::clicked, this, &TPasswordBlock::PWGaugeClick);
    connect(PWMask, &QCheckBox::clicked, this, &TPasswordBlock::PWMaskClick);
    WatchCapsLock(form, *CapsWarning);
}

void TPasswordBlock::Password1Change() {
    // Strength is the character count, capped: 12 characters give 12 and Fair, 45 give 30 and
    // Strong.
    const int n = std::min<int>(int(Password1->text().size()), kFullStrength);
    StrengthGauge->setValue(n);
    QString text;
    QColor colour;
    if (n == 0) {
        StrengthLabel->setText(QStringLiteral("Strength"));
        return; // the bar keeps its colour
    }
    // Bands by count: 1 to 9 Poor in red, 10 to 19 Fair in yellow, 20 to 29 Good in green, 30
    // Strong in black.
    if (n < 10) {
        text = QStringLiteral("Strength: Poor");
        colour = QColor(255, 0, 0);
    } else if (n < 20) {
        text = QStringLiteral("Strength: Fair");
        colour = QColor(255, 255, 0);
    } else if (n < kFullStrength) {
        text = QStringLiteral("Strength: Good");
        colour = QColor(0, 128, 0);
    } else {
        text = QStringLiteral("Strength: Strong");
        colour = QColor(0, 0, 0);
    }
    StrengthLabel->setText(text);
    QPalette palette = StrengthGauge->palette();
    // The colour goes to the Highlight role, which is what GaugeColour reads back.
    palette.setColor(QPalette::Highlight, colour);
    StrengthGauge->setPalette(palette);
}

QColor TPasswordBlock::GaugeColour() const {
    return StrengthGauge->palette().color(QPalette::Highlight);
}

// Label and frame are hidden or shown together; Gauge starts checked, so both are visible until it
// is cleared.
void TPasswordBlock::PWGaugeClick() {
    StrengthLabel->setVisible(PWGauge->isChecked());
    StrengthPanel->setVisible(PWGauge->isChecked());
}

void TPasswordBlock::PWMaskClick() {
    SetPasswordMasked(*Password1, PWMask->isChecked());
    SetPasswordMasked(*Password2, PWMask->isChecked());
}

void TPasswordBlock::FormShow(bool focusPassword) {
    Password1->clear();
    Password2->clear();
    // Called directly so the bar and label are reset to 0 and "Strength" whether or not clearing
    // emitted textChanged.
    Password1Change();
    CapsWarning->setVisible(CapsLockOn());
    if (focusPassword) {
        Password1->setFocus();
    }
}

// Emptiness is tested before the match, so two empty boxes report "No password entered" rather
// than a mismatch.
bool TPasswordBlock::CheckOnOk() {
    if (Password1->text().isEmpty()) {
        ShowError(QStringLiteral("No password entered"));
        return false;
    }
    if (Password1->text() != Password2->text()) {
        ShowError(QStringLiteral("Password confirmation mismatch"));
        return false;
    }
    return true;
}

bool TPasswordBlock::TakePassword(TSecretBytes& password) {
    const bool ok = TakePasswordFromEdit(*Password1, password);
    // Password1 already holds its "x" characters, one per character of the password, so its size
    // is the count. After CheckOnOk both boxes held equal text, so both end with the same number
    // of "x".
    OverwriteEdit(*Password2, Password1->text().size());
    return ok;
}
