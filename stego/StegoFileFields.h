#pragma once
// The rows the two extract dialogs share: name, size and date of the hidden file in read-only
// boxes, and the choice to give the extracted file its original date.
#include <QString>

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QWidget;

struct TStegoFileFields {
    QLineEdit* FileNameBox = nullptr;
    QLineEdit* FileSizeBox = nullptr;
    QLineEdit* FileDateBox = nullptr;
    QCheckBox* RestoreDate = nullptr; // "Restore original file date", checked

    // Creates the controls on `form` under the three captions ("Image name:" or "File name:", and
    // so on) and returns their grid.
    QGridLayout* Build(QWidget& form, const QString& nameCaption, const QString& sizeCaption,
                       const QString& dateCaption);
};
