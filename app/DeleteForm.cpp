/*
 * Builds the dialog that confirms a delete: a plain-text header for the caller's question, a
 * three-column radio group of the methods in kDeleteMethodNames, and OK and Cancel buttons. The
 * constructor builds every widget before restoring the saved form state, so the saved choice
 * replaces the default first method. OK saves that state before accepting, and each showing
 * centres the dialog on its owner's window.
 */
#include "app/DeleteForm.h"

#include "crypto/Delete.h"
#include "platform/FormState.h"
#include "platform/RadioGroup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TDeleteForm::TDeleteForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DeleteForm"));
    setWindowTitle(QStringLiteral("Delete"));
    // CustomizeWindowHint with only WindowTitleHint gives a title bar without the system buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    Header = new QLabel(this);
    Header->setObjectName(QStringLiteral("Header"));
    Header->setAlignment(Qt::AlignCenter);
    Header->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The question names files: shown as they are, never as markup.
    Header->setTextFormat(Qt::PlainText);
    Header->setMinimumWidth(360);

    DeleteMethod = new TRadioGroup(QStringLiteral("Delete method"), this);
    DeleteMethod->setObjectName(QStringLiteral("DeleteMethod"));
    QStringList items;
    for (const char* name : kDeleteMethodNames) {
        items << QString::fromLatin1(name);
    }
    DeleteMethod->SetItems(items);
    DeleteMethod->SetColumns(3);
    // Only a default: RestoreFormState at the end of the constructor may select another item, so
    // it must run after SetItems.
    DeleteMethod->SetItemIndex(0);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Header);
    layout->addWidget(DeleteMethod);
    layout->addLayout(buttons);
    // The dialog keeps the size its layout asks for; the header's minimum width sets how wide it
    // is.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(OKBtn, &QPushButton::clicked, this, &TDeleteForm::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // FormCreate: the method chosen last in this run.
    RestoreFormState(*this);
}

void TDeleteForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (auto* owner = parentWidget()) {
        // Runs after the base handler, so rect() has the dialog's shown size; centres on the
        // owner's top-level window, not on the owner widget.
        move(owner->window()->frameGeometry().center() - rect().center());
    }
}

void TDeleteForm::OKBtnClick() {
    // Saved before accept, so the next delete dialog opens with this method selected.
    SaveFormState(*this);
    accept();
}
