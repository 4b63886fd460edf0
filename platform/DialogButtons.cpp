/*
 * Makes the Ok and Cancel buttons as children of the form, with Ok as the default. It returns them
 * in a row with a stretch to their left, which the caller still has to add to a layout.
 */
#include "platform/DialogButtons.h"

#include <QHBoxLayout>
#include <QPushButton>

QHBoxLayout* NewOkCancelRow(QWidget& form, QPushButton*& okBtn, QPushButton*& cancelBtn) {
    okBtn = new QPushButton(QStringLiteral("Ok"), &form);
    okBtn->setObjectName(QStringLiteral("OkBtn"));
    okBtn->setDefault(true);
    cancelBtn = new QPushButton(QStringLiteral("Cancel"), &form);
    cancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(okBtn);
    row->addWidget(cancelBtn);
    return row;
}
