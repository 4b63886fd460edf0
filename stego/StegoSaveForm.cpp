/*
 * Asks, after data has been hidden, whether to save the picture now, offering five formats with
 * PNG first. OK stores the form state, so the chosen format comes back next time through
 * RestoreFormState, then accepts. Cancel rejects without storing it.
 */
#include "stego/StegoSaveForm.h"

#include "platform/DialogButtons.h"
#include "platform/FormState.h"
#include "platform/RadioGroup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TStegoSaveForm::TStegoSaveForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("StegoSaveForm"));
    setWindowTitle(QStringLiteral("Save Stego Image"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    auto* label = new QLabel(
        QStringLiteral("The current image now contains steganographic data. You must save to a "
                       "true-color, lossless file format to prevent the corruption of this data. "
                       "Save image now?"),
        this);
    label->setWordWrap(true);
    label->setMinimumWidth(380);
    FileFormat = new TRadioGroup(QStringLiteral("Image file format"), this);
    FileFormat->setObjectName(QStringLiteral("FileFormat"));
    // The item order is the index SaveStegoImage uses into its format table, so these names and
    // that table must stay in the same order.
    FileFormat->SetItems({QStringLiteral("PNG"), QStringLiteral("TIF"), QStringLiteral("PCX"),
                          QStringLiteral("TGA"), QStringLiteral("BMP")});
    FileFormat->SetColumns(5);
    // PNG is the choice until RestoreFormState brings back a stored one.
    FileFormat->SetItemIndex(0);
    QHBoxLayout* buttons = NewOkCancelRow(*this, OkBtn, CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(FileFormat);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(OkBtn, &QPushButton::clicked, this, &TStegoSaveForm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The restore runs after the items exist, so a stored index has an item to select.
    RestoreFormState(*this);
}

void TStegoSaveForm::OkBtnClick() {
    SaveFormState(*this);
    accept();
}
