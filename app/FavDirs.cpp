/*
 * A modal dialog for reordering and pruning a list of folder lines. SetLines fills the list and
 * Lines reads the rows back in their shown order. The Up, Down and Remove buttons edit the list in
 * place, so the list widget holds the only copy of the edits. Ok and Cancel only accept or reject,
 * so the caller reads Lines after an accepted run and drops the edits otherwise.
 */
#include "app/FavDirs.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TFavForm::TFavForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FavForm"));
    setWindowTitle(QStringLiteral("Favorite Folders"));
    // The title bar keeps its title but gets no system buttons, so the dialog is left through its
    // own Ok and Cancel buttons or the dialog's keyboard handling.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(544, 288);
    FavListBox = new QListWidget(this);
    FavListBox->setObjectName(QStringLiteral("FavListBox"));
    // Builds one button into the member passed by reference; a null hint leaves the tooltip unset,
    // as for Ok and Cancel.
    auto button = [this](QPushButton*& b, const char* name, const char* caption, const char* hint) {
        b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        if (hint != nullptr) {
            b->setToolTip(QString::fromLatin1(hint));
        }
    };
    button(UpBtn, "UpBtn", "Move Up", "Move selected folder up in list");
    button(DownBtn, "DownBtn", "Move Down", "Move selected folder down in list");
    button(RemoveBtn, "RemoveBtn", "Remove", "Remove selected folder from favorites list");
    button(OkBtn, "OkBtn", "Ok", nullptr);
    button(CancelBtn, "CancelBtn", "Cancel", nullptr);
    OkBtn->setDefault(true);

    auto* row = new QHBoxLayout;
    row->addWidget(UpBtn);
    row->addWidget(DownBtn);
    row->addWidget(RemoveBtn);
    row->addStretch();
    row->addWidget(OkBtn);
    row->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FavListBox, 1);
    layout->addLayout(row);

    connect(UpBtn, &QPushButton::clicked, this, &TFavForm::UpBtnClick);
    connect(DownBtn, &QPushButton::clicked, this, &TFavForm::DownBtnClick);
    connect(RemoveBtn, &QPushButton::clicked, this, &TFavForm::RemoveBtnClick);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TFavForm::SetLines(const QStringList& lines) {
    FavListBox->clear();
    FavListBox->addItems(lines);
}

QStringList TFavForm::Lines() const {
    QStringList lines;
    for (int i = 0; i < FavListBox->count(); ++i) {
        lines << FavListBox->item(i)->text();
    }
    return lines;
}

void TFavForm::UpBtnClick() {
    const int i = FavListBox->currentRow();
    // Acts only when the current row is also selected, so a row that merely holds the focus is not
    // moved; row 0 cannot move up.
    if (i > 0 && FavListBox->currentItem()->isSelected()) {
        // takeItem lifts the item out and insertItem puts it back one row higher; keeping it
        // current lets repeated clicks carry it further.
        FavListBox->insertItem(i - 1, FavListBox->takeItem(i));
        FavListBox->setCurrentRow(i - 1);
    }
}

void TFavForm::DownBtnClick() {
    const int i = FavListBox->currentRow();
    // A current row of -1 means there is none, and the last row (count - 1) cannot move down.
    if (i >= 0 && i < FavListBox->count() - 1 && FavListBox->currentItem()->isSelected()) {
        FavListBox->insertItem(i + 1, FavListBox->takeItem(i));
        FavListBox->setCurrentRow(i + 1);
    }
}

void TFavForm::RemoveBtnClick() {
    const int i = FavListBox->currentRow();
    if (i < 0 || !FavListBox->currentItem()->isSelected()) {
        return;
    }
    // takeItem hands ownership of the item to the caller, so it is deleted here.
    delete FavListBox->takeItem(i);
    if (FavListBox->count() > 0) {
        // The current row stays at the same position: removing row 1 of 3 makes the old row 2
        // current at row 1, while removing row 2 of 3 clamps to the new last row 1.
        FavListBox->setCurrentRow(std::min(i, FavListBox->count() - 1));
    }
}
