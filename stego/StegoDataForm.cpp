/*
 * Builds the dialog that shows a hidden data file. TStegoFileFields supplies the three read-only
 * rows and the date checkbox, and NewOkCancelRow adds the buttons below them. Ok saves the form
 * state and accepts; Cancel rejects without saving it.
 */
#include "stego/StegoDataForm.h"

#include "platform/DialogButtons.h"
#include "platform/FormState.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TStegoDataForm::TStegoDataForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("StegoDataForm"));
    setWindowTitle(QStringLiteral("Steganography - Extract data file"));
    // Customize plus title hint gives a title bar without the usual minimize, maximize or close
    // buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QGridLayout* grid = Fields.Build(*this, QStringLiteral("File name:"),
                                     QStringLiteral("File size:"), QStringLiteral("File date:"));
    QHBoxLayout* buttons = NewOkCancelRow(*this, OkBtn, CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    connect(OkBtn, &QPushButton::clicked, this, &TStegoDataForm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Runs last, once every widget the saved state may refer to exists.
    RestoreFormState(*this);
}

void TStegoDataForm::OkBtnClick() {
    SaveFormState(*this);
    accept();
}
