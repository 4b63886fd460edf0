/*
 * Builds the dialog for a hidden image: a fixed 132 x 99 thumbnail beside the shared file rows,
 * and three buttons. "Extract to File" is the default button; it saves the form state and accepts.
 * "Extract to Display" ends the dialog with kStegoDisplayResult and does not save the state.
 * Cancel rejects. SetThumbnail is called by the caller after construction.
 */
#include "stego/StegoImageForm.h"

#include "imagepack/Resample.h"
#include "platform/FormState.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QSize kThumbSize(132, 99);
}

TStegoImageForm::TStegoImageForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("StegoImageForm"));
    setWindowTitle(QStringLiteral("Steganography - Extract image file"));
    // The fixed-size hint matches the layout's SetFixedSize constraint, so the dialog cannot be
    // resized.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    QGridLayout* grid = Fields.Build(*this, QStringLiteral("Image name:"),
                                     QStringLiteral("Image size:"), QStringLiteral("Image date:"));
    StegoThumb = new QLabel(this);
    StegoThumb->setObjectName(QStringLiteral("StegoThumb"));
    StegoThumb->setFixedSize(kThumbSize);
    StegoThumb->setAlignment(Qt::AlignCenter);
    StegoThumb->setFrameShape(QFrame::StyledPanel);
    FileExtractBtn = new QPushButton(QStringLiteral("Extract to File"), this);
    FileExtractBtn->setObjectName(QStringLiteral("FileExtractBtn"));
    // Being the default button, it is the one Enter triggers.
    FileExtractBtn->setDefault(true);
    DisplayExtractBtn = new QPushButton(QStringLiteral("Extract to Display"), this);
    DisplayExtractBtn->setObjectName(QStringLiteral("DisplayExtractBtn"));
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto* top = new QHBoxLayout;
    top->addWidget(StegoThumb);
    top->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FileExtractBtn);
    buttons->addWidget(DisplayExtractBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // Fixes the dialog to its layout's size hint.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(FileExtractBtn, &QPushButton::clicked, this, &TStegoImageForm::FileExtractBtnClick);
    // 4 is neither Accepted (1) nor Rejected (0), so the caller can tell this choice apart from
    // both.
    connect(DisplayExtractBtn, &QPushButton::clicked, this, [this] { done(kStegoDisplayResult); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    RestoreFormState(*this);
}

void TStegoImageForm::SetThumbnail(const QImage& image) {
    // A picture that could not be decoded leaves the thumbnail empty instead of showing something
    // stale.
    if (image.isNull()) {
        StegoThumb->clear();
        return;
    }
    // The target size comes from FitWithin against 132 x 99 and is then resampled to it with
    // Lanczos-3.
    const QSize fit = FitWithin(image.size(), kThumbSize);
    StegoThumb->setPixmap(
        QPixmap::fromImage(ResampleImage(image, fit.width(), fit.height(), rfLanczos3)));
}

void TStegoImageForm::FileExtractBtnClick() {
    SaveFormState(*this);
    accept();
}
