/*
 * Builds the case change dialog: two radio groups offering the same four modes, one for the name
 * and one for the extension, above an Ok and Cancel row, with the choices saved only when Ok
 * closes it.
 */
#include "app/CaseChange.h"

#include "platform/DialogButtons.h"
#include "platform/FormState.h"
#include "platform/RadioGroup.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TCaseForm::TCaseForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CaseForm"));
    setWindowTitle(QStringLiteral("Case Change"));
    // Customizing the hints leaves a title bar without its close and other system buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const QStringList modes = {QStringLiteral("No change"), QStringLiteral("Capitalize"),
                               QStringLiteral("Uppercase"), QStringLiteral("Lowercase")};
    NameChange = new TRadioGroup(QStringLiteral("File name"), this);
    NameChange->setObjectName(QStringLiteral("NameChange"));
    NameChange->SetItems(modes);
    NameChange->SetItemIndex(0);
    ExtChange = new TRadioGroup(QStringLiteral("File extension"), this);
    ExtChange->setObjectName(QStringLiteral("ExtChange"));
    ExtChange->SetItems(modes);
    ExtChange->SetItemIndex(0);

    auto* groups = new QHBoxLayout;
    groups->addWidget(NameChange);
    groups->addWidget(ExtChange);
    QHBoxLayout* buttons = NewOkCancelRow(*this, OkBtn, CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(buttons);
    connect(OkBtn, &QPushButton::clicked, this, &TCaseForm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Runs last, after both groups start at "No change", so whatever it restores replaces that
    // start.
    RestoreFormState(*this);
}

void TCaseForm::OkBtnClick() {
    // Cancel skips this, so it leaves the stored choices as they were.
    SaveFormState(*this);
    accept();
}
