#pragma once
// The dialog that shows a hidden image file, with a thumbnail, before it is extracted to a file or
// into the preview.
#include "stego/StegoFileFields.h"

#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;

// The result of "Extract to Display".
constexpr int kStegoDisplayResult = 4;

class TStegoImageForm : public QDialog {
    Q_OBJECT
public:
    explicit TStegoImageForm(QWidget* parent = nullptr);

    // Shows the picture in StegoThumb, shrunk to fit with Lanczos-3.
    void SetThumbnail(const QImage& image);

    TStegoFileFields Fields;
    QLabel* StegoThumb = nullptr; // 132 x 99
    QPushButton* FileExtractBtn = nullptr;
    QPushButton* DisplayExtractBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

public slots:
    void FileExtractBtnClick();
};
