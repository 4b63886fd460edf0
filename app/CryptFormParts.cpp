#include "app/CryptFormParts.h"

#include "app/CopyMove.h"
#include "platform/RadioGroup.h"
#include "platform/Ui.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

TRadioGroup* NewWipeMethodGroup(QWidget* parent) {
    auto* group = new TRadioGroup(QStringLiteral("Wipe method"), parent);
    group->setObjectName(QStringLiteral("WipeMethod"));
    group->SetItems({QStringLiteral("1-Pass Wipe"), QStringLiteral("3-Pass Wipe"),
                     QStringLiteral("7-Pass Wipe"), QStringLiteral("35-Pass Wipe")});
    group->SetItemIndex(0);
    group->setEnabled(false);
    return group;
}

TTargetFolderGroup::TTargetFolderGroup(const QString& browseCaption, QWidget* parent)
    : QGroupBox(QStringLiteral("Target folder"), parent), browseCaption_(browseCaption) {
    setObjectName(QStringLiteral("TargetGroup"));
    SourceDir = new QRadioButton(QStringLiteral("Same as source file"), this);
    SourceDir->setObjectName(QStringLiteral("SourceDir"));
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
    if (!other) {
        TargetDir->clear();
    }
}

void TTargetFolderGroup::Browse() {
    TCopyForm form(window());
    form.setWindowTitle(browseCaption_);
    if (Ui().RunModal(form) == QDialog::Accepted) {
        TargetDir->setText(LastCopyDir);
    }
}

bool TTargetFolderGroup::FolderMissing() const {
    return OtherDir->isChecked() && TargetDir->text().trimmed().isEmpty();
}

QString TTargetFolderGroup::Folder() const {
    if (!OtherDir->isChecked()) {
        return QString();
    }
    QString folder = ExpandFolderText(TargetDir->text());
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return folder;
}
