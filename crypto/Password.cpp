/*
 * Builds the modal password prompt: a password box, a Mask check box, a Caps Lock warning and
 * OK/Cancel buttons. The Mask box starts from MaskPasswords and is written back to it only on OK.
 * AskPassword empties the caller's bytes and runs the dialog. On acceptance it reads the box into
 * bytes through TakePasswordFromEdit, which also overwrites the box.
 */
#include "crypto/Password.h"

#include "crypto/CapsLock.h"
#include "crypto/PasswordText.h"
#include "platform/Ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Shared by every prompt of the run: each dialog starts with this masking, and only an accepted
// dialog stores the check box's state back, so Cancel leaves it unchanged.
bool MaskPasswords = true;

TPWForm::TPWForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PWForm"));
    setWindowTitle(QStringLiteral("Password"));
    // A fixed dialog without border icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    Label1 = new QLabel(QStringLiteral("Password"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    PWEdit = new QLineEdit(this);
    PWEdit->setObjectName(QStringLiteral("PWEdit"));
    PWEdit->setMinimumWidth(240);
    Label1->setBuddy(PWEdit);
    SetUpPasswordBox(*PWEdit);
    PWMask = new QCheckBox(QStringLiteral("Mask"), this);
    PWMask->setObjectName(QStringLiteral("PWMask"));
    CapsWarning = NewCapsWarning(this);
    OkBtn = new QPushButton(QStringLiteral("Ok"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto* options = new QHBoxLayout;
    options->addWidget(PWMask);
    options->addWidget(CapsWarning);
    options->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(PWEdit);
    layout->addLayout(options);
    layout->addLayout(buttons);
    // SetFixedSize pins the dialog to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    PWMask->setChecked(MaskPasswords);
    // The echo mode is set here as well because setChecked does not emit clicked, so PWMaskClick
    // would not run for the starting state.
    SetPasswordMasked(*PWEdit, MaskPasswords);
    connect(PWMask, &QCheckBox::clicked, this, &TPWForm::PWMaskClick);
    connect(OkBtn, &QPushButton::clicked, this, &TPWForm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    WatchCapsLock(*this, *CapsWarning);
}

// Runs on every show, so no text from an earlier prompt remains. The dialog is centred by moving
// it by the difference of the two centres: with the owner centred at (500,400) and a 300x120
// dialog whose rect centre is (149,59), the top-left goes to (351,341).
void TPWForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    PWEdit->clear();
    PWEdit->setFocus();
    CapsWarning->setVisible(CapsLockOn());
    if (auto* owner = parentWidget()) {
        move(owner->window()->frameGeometry().center() - rect().center());
    }
}

void TPWForm::PWMaskClick() {
    SetPasswordMasked(*PWEdit, PWMask->isChecked());
}

void TPWForm::OkBtnClick() {
    // An empty box is refused with an error and the dialog stays open.
    if (PWEdit->text().isEmpty()) {
        ShowError(QStringLiteral("No password entered"));
        return;
    }
    MaskPasswords = PWMask->isChecked();
    accept();
}

bool AskPassword(const QString& caption, TSecretBytes& password, QWidget* parent) {
    password.Clear();
    // Without a parent, the active window owns the dialog, and showEvent centres it on that
    // window.
    TPWForm form(parent != nullptr ? parent : QApplication::activeWindow());
    form.setWindowTitle(caption);
    if (Ui().RunModal(form) != QDialog::Accepted) {
        return false;
    }
    // Still false after OK when the text has no Windows-1252 form; the box has been overwritten
    // either way.
    return TakePasswordFromEdit(*form.PWEdit, password);
}
