/*
 * Builds the rows the extract dialogs share. AddRow appends a caption and a read-only box after
 * the rows already in the grid, so the rows appear in call order. Build adds three such rows, then
 * the date checkbox in the box column below them. The widgets belong to the form. The grid is
 * returned without a parent, so the caller must add it to a layout.
 */
#include "stego/StegoFileFields.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

QLineEdit* AddRow(QWidget& form, QGridLayout& grid, const QString& caption, const char* name) {
    // Taking the current row count places each new row below the ones added before it.
    const int row = grid.rowCount();
    auto* label = new QLabel(caption, &form);
    auto* box = new QLineEdit(&form);
    box->setObjectName(QLatin1String(name));
    box->setReadOnly(true);
    box->setMinimumWidth(260);
    label->setBuddy(box);
    grid.addWidget(label, row, 0);
    grid.addWidget(box, row, 1);
    return box;
}

} // namespace

QGridLayout* TStegoFileFields::Build(QWidget& form, const QString& nameCaption,
                                     const QString& sizeCaption, const QString& dateCaption) {
    auto* grid = new QGridLayout;
    FileNameBox = AddRow(form, *grid, nameCaption, "FileNameBox");
    FileSizeBox = AddRow(form, *grid, sizeCaption, "FileSizeBox");
    FileDateBox = AddRow(form, *grid, dateCaption, "FileDateBox");
    RestoreDate = new QCheckBox(QStringLiteral("Restore original file date"), &form);
    RestoreDate->setObjectName(QStringLiteral("RestoreDate"));
    // Checked by default; callers read it after the dialog closes to decide whether stored times
    // are restored.
    RestoreDate->setChecked(true);
    grid->addWidget(RestoreDate, grid->rowCount(), 1);
    return grid;
}
