/*
 * Builds the parts the Encrypt and Decrypt dialogs share. A subclass calls the protected
 * constructor, adds its options, then AddWipeAndTarget and Arrange; Arrange wires the handlers and
 * ends with FormCreate, which restores saved values and syncs the enabling. The wipe method group
 * follows the wipe checkbox, and the target edit and Browse button follow the "Specified below"
 * radio. Browse reuses the destination folder dialog and takes the LastCopyDir it accepted.
 */
#include "app/CryptFormParts.h"

#include "app/CopyMove.h"
#include "platform/DialogButtons.h"
#include "platform/FormState.h"
#include "platform/RadioGroup.h"
#include "platform/Ui.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup* NewWipeMethodGroup(QWidget* parent) {
    auto* group = new TRadioGroup(QStringLiteral("Wipe method"), parent);
    group->setObjectName(QStringLiteral("WipeMethod"));
    group->SetItems({QStringLiteral("1-Pass Wipe"), QStringLiteral("3-Pass Wipe"),
                     QStringLiteral("7-Pass Wipe"), QStringLiteral("35-Pass Wipe")});
    // Two columns lay the four wipes out two by two.
    group->SetColumns(2);
    group->SetItemIndex(0);
    group->setEnabled(false);
    return group;
}

TTargetFolderGroup::TTargetFolderGroup(const QString& browseCaption, QWidget* parent)
    : QGroupBox(QStringLiteral("Target folder"), parent), browseCaption_(browseCaption) {
    setObjectName(QStringLiteral("TargetGroup"));
    SourceDir = new QRadioButton(QStringLiteral("Same as source file"), this);
    SourceDir->setObjectName(QStringLiteral("SourceDir"));
    // The files' own folders are the default, so Folder() is empty until the other radio is
    // chosen.
    SourceDir->setChecked(true);
    OtherDir = new QRadioButton(QStringLiteral("Specified below"), this);
    OtherDir->setObjectName(QStringLiteral("OtherDir"));
    TargetDir = new QLineEdit(this);
    TargetDir->setObjectName(QStringLiteral("TargetDir"));
    TargetDir->setEnabled(false);
    BrowseBtn = new QPushButton(QStringLiteral("Browse"), this);
    BrowseBtn->setObjectName(QStringLiteral("BrowseBtn"));
    BrowseBtn->setEnabled(false);
    auto* layout = new QGridLayout(this);
    layout->addWidget(SourceDir, 0, 0, 1, 2);
    layout->addWidget(OtherDir, 1, 0, 1, 2);
    layout->addWidget(TargetDir, 2, 0);
    layout->addWidget(BrowseBtn, 2, 1);
}

void TTargetFolderGroup::UpdateEnabling() {
    const bool other = OtherDir->isChecked();
    TargetDir->setEnabled(other);
    BrowseBtn->setEnabled(other);
    // Leaving "Specified below" discards the typed folder instead of keeping it hidden.
    if (!other) {
        TargetDir->clear();
    }
}

void TTargetFolderGroup::Browse() {
    TCopyForm form(window());
    form.setWindowTitle(browseCaption_);
    if (Ui().RunModal(form) == QDialog::Accepted) {
        // TCopyForm stores its accepted folder in LastCopyDir just before accepting, so it is read
        // from there.
        TargetDir->setText(LastCopyDir);
    }
}

bool TTargetFolderGroup::FolderMissing() const {
    // Text of blanks only counts as missing; whether the folder exists is not checked here.
    return OtherDir->isChecked() && TargetDir->text().trimmed().isEmpty();
}

QString TTargetFolderGroup::Folder() const {
    if (!OtherDir->isChecked()) {
        return QString();
    }
    QString folder = ExpandFolderText(TargetDir->text());
    // Example with home /home/u: "docs" expands to /home/u/docs and becomes /home/u/docs/; a bare
    // "/" already ends with the slash and stays as is.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return folder;
}

TCryptForm::TCryptForm(const QString& objectName, const QString& caption, QWidget* parent)
    : QDialog(parent), caption_(caption) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    OptionsGroup = new QGroupBox(QStringLiteral("Options"), this);
    OptionsGroup->setObjectName(QStringLiteral("OptionsGroup"));
    WipeSource = new QCheckBox(QStringLiteral("Wipe source file"), OptionsGroup);
    WipeSource->setObjectName(QStringLiteral("WipeSource"));
    OptionsLayout = new QVBoxLayout(OptionsGroup);
    OptionsLayout->addWidget(WipeSource);
}

void TCryptForm::AddWipeAndTarget() {
    WipeMethod = NewWipeMethodGroup(this);
    TargetGroup = new TTargetFolderGroup(caption_, this);
    // Copies of the group's pointers so subclasses and Arrange's connects reach the controls
    // directly; Arrange uses them, so this must run before it.
    SourceDir = TargetGroup->SourceDir;
    OtherDir = TargetGroup->OtherDir;
    TargetDir = TargetGroup->TargetDir;
    BrowseBtn = TargetGroup->BrowseBtn;
}

void TCryptForm::Arrange(QWidget* header, QWidget* footer) {
    QHBoxLayout* buttons = NewOkCancelRow(*this, OkBtn, CancelBtn);
    auto* layout = new QVBoxLayout(this);
    if (header) {
        layout->addWidget(header);
    }
    auto* middle = new QHBoxLayout;
    middle->addWidget(OptionsGroup);
    middle->addWidget(WipeMethod);
    layout->addLayout(middle);
    layout->addWidget(TargetGroup);
    if (footer) {
        layout->addWidget(footer);
    }
    layout->addLayout(buttons);
    // Fixes the dialog to its layout's size, so added options grow it and the user cannot resize
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(WipeSource, &QCheckBox::clicked, this, &TCryptForm::WipeSourceClick);
    connect(SourceDir, &QRadioButton::clicked, this, &TCryptForm::SourceDirClick);
    connect(OtherDir, &QRadioButton::clicked, this, &TCryptForm::OtherDirClick);
    connect(BrowseBtn, &QPushButton::clicked, this, &TCryptForm::BrowseBtnClick);
    connect(OkBtn, &QPushButton::clicked, this, &TCryptForm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Runs after the connects, once every control sits in its layout.
    FormCreate();
}

void TCryptForm::FormCreate() {
    RestoreFormState(*this);
    // The remembered values bring the enabling of their controls with them.
    WipeMethod->setEnabled(WipeSource->isChecked());
    TargetGroup->UpdateEnabling();
}

void TCryptForm::WipeSourceClick() {
    WipeMethod->setEnabled(WipeSource->isChecked());
}

void TCryptForm::SourceDirClick() {
    TargetGroup->UpdateEnabling();
}

void TCryptForm::OtherDirClick() {
    // UpdateEnabling reads which radio is checked, so one handler serves both.
    SourceDirClick();
}

void TCryptForm::BrowseBtnClick() {
    TargetGroup->Browse();
}

bool TCryptForm::CheckTargetFolder() {
    // With the files' own folders chosen this always passes.
    if (TargetGroup->FolderMissing()) {
        ShowError(QStringLiteral("No target directory selected"));
        return false;
    }
    return true;
}
