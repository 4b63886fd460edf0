/*
 * FormCreate fills the dialog's four fields from Settings. The Range line is recomputed through
 * SerialRangeText whenever a field changes, when the file count is set and each time the dialog is
 * shown. The fields are written back to Settings only on OK; Cancel rejects and leaves Settings as
 * they were.
 */
#include "app/Serialize.h"

#include "app/RenameRules.h"
#include "platform/DialogButtons.h"
#include "platform/General.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TSerializeForm::TSerializeForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SerializeForm"));
    setWindowTitle(QStringLiteral("Serialize"));
    // CustomizeWindowHint with only the title hint leaves the title bar without its system
    // buttons, so OK or Cancel ends the dialog.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    Prefix = new QLineEdit(this);
    Prefix->setObjectName(QStringLiteral("Prefix"));
    Suffix = new QLineEdit(this);
    Suffix->setObjectName(QStringLiteral("Suffix"));
    Digits = new QSpinBox(this);
    Digits->setObjectName(QStringLiteral("Digits"));
    Digits->setRange(1, 10);
    Start = new QSpinBox(this);
    Start->setObjectName(QStringLiteral("Start"));
    // Example: the largest start, 1000000000, already has 10 digits, so no Digits value adds
    // padding to it.
    Start->setRange(0, 1000000000);
    Range = new QLabel(this);
    Range->setObjectName(QStringLiteral("Range"));
    Range->setAlignment(Qt::AlignCenter);
    Range->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Plain text keeps a prefix such as "<b>" from being read as markup.
    Range->setTextFormat(Qt::PlainText);
    Range->setMinimumWidth(320);

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Prefix:"), Prefix);
    fields->addRow(QStringLiteral("Suffix:"), Suffix);
    fields->addRow(QStringLiteral("Digits:"), Digits);
    fields->addRow(QStringLiteral("Start:"), Start);
    QHBoxLayout* buttons = NewOkCancelRow(*this, OkBtn, CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(Range);
    layout->addLayout(buttons);

    // The fields are filled before the signals are connected, so the four setText and setValue
    // calls do not each recompute the range; FormCreate does that once at its end.
    FormCreate();
    connect(Prefix, &QLineEdit::textChanged, this, &TSerializeForm::UpdateSerialRange);
    connect(Suffix, &QLineEdit::textChanged, this, &TSerializeForm::UpdateSerialRange);
    connect(Digits, &QSpinBox::valueChanged, this, &TSerializeForm::UpdateSerialRange);
    connect(Start, &QSpinBox::valueChanged, this, &TSerializeForm::UpdateSerialRange);
    connect(OkBtn, &QPushButton::clicked, this, &TSerializeForm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TSerializeForm::FormCreate() {
    Prefix->setText(Settings.SerialPrefix);
    Suffix->setText(Settings.SerialSuffix);
    Digits->setValue(Settings.SerialDigits);
    Start->setValue(Settings.SerialStart);
    UpdateSerialRange();
}

void TSerializeForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TSerializeForm::FormShow() {
    UpdateSerialRange();
}

void TSerializeForm::UpdateSerialRange() {
    // Until SetFileCount is called, fileCount_ is 0 and the line shows only the first name.
    Range->setText(SerialRangeText(Prefix->text(), Suffix->text(), Digits->value(), Start->value(),
                                   fileCount_));
}

void TSerializeForm::OkBtnClick() {
    Settings.SerialPrefix = Prefix->text();
    Settings.SerialSuffix = Suffix->text();
    Settings.SerialDigits = Digits->value();
    Settings.SerialStart = Start->value();
    accept();
}
