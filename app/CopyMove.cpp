/*
 * Runs the destination folder dialog: a line edit and a folder tree, where picking a folder in the
 * tree writes its path into the edit, but only the edit's text is checked on Ok. Each time it is
 * shown it starts from LastCopyDir if that is still a folder. On Ok the text is expanded, a
 * missing folder may be created, and the result becomes the new LastCopyDir, which callers read
 * once the dialog is accepted.
 */
#include "app/CopyMove.h"

#include "app/ShellTree.h"
#include "platform/DialogButtons.h"
#include "platform/Ui.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

// Empty until the first accepted Ok; other dialogs read it after this one is accepted.
QString LastCopyDir;

QString ExpandFolderText(const QString& text) {
    QString folder = text.trimmed();
    if (folder.isEmpty()) {
        return folder;
    }
    // Examples with home /home/u: "~/a/" gives /home/u/a, "pics/../x" gives /home/u/x, and "~b" is
    // relative, so it gives /home/u/~b.
    if (folder == QLatin1String("~")) {
        folder = QDir::homePath();
    } else if (folder.startsWith(QLatin1String("~/"))) {
        folder = QDir::homePath() + folder.mid(1);
    } else if (!QDir::isAbsolutePath(folder)) {
        folder = QDir::homePath() + QLatin1Char('/') + folder;
    }
    return QDir::cleanPath(folder);
}

TCopyForm::TCopyForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CopyForm"));
    setWindowTitle(QStringLiteral("Copy"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(439, 343);

    Label1 = new QLabel(QStringLiteral("Destination folder:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    DestFolder = new QLineEdit(this);
    DestFolder->setObjectName(QStringLiteral("DestFolder"));
    Label1->setBuddy(DestFolder);

    // The main window's folder tree: names are not edited here and it has no popup menu.
    DestTree = new TShellTree(this);
    DestTree->setObjectName(QStringLiteral("DestTree"));
    DestTree->setIndentation(19);
    // The selected folder stays marked while the edit has the focus.
    QPalette palette = DestTree->palette();
    // Copies the active highlight colours into the inactive group, so the selection looks the same
    // while the tree lacks the focus.
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    DestTree->setPalette(palette);

    QHBoxLayout* buttons = NewOkCancelRow(*this, OkBtn, CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(DestFolder);
    layout->addWidget(DestTree, 1);
    layout->addLayout(buttons);

    connect(DestTree, &TShellTree::OnChange, this, &TCopyForm::DestTreeChange);
    connect(OkBtn, &QPushButton::clicked, this, &TCopyForm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

QString TCopyForm::TreePath() const {
    return DestTree->Path();
}

void TCopyForm::SetTreePath(const QString& path) {
    if (DestTree->SetPath(path) && DestTree->currentItem() != nullptr) {
        DestTree->scrollToItem(DestTree->currentItem());
    }
}

void TCopyForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TCopyForm::FormShow() {
    // Runs on every show; a remembered folder deleted since is ignored and the edit keeps its
    // text.
    if (!LastCopyDir.isEmpty() && QFileInfo(LastCopyDir).isDir()) {
        SetTreePath(LastCopyDir);
        DestFolder->setText(LastCopyDir);
    }
}

void TCopyForm::DestTreeChange() {
    DestFolder->setText(TreePath());
}

void TCopyForm::OkBtnClick() {
    // The edit, not the tree, decides: typed text wins over the last pick in the tree.
    const QString folder = ExpandFolderText(DestFolder->text());
    if (folder.isEmpty()) {
        ShowError(QStringLiteral("No destination folder selected"));
        return;
    }
    if (!QFileInfo(folder).isDir()) {
        const TModalResult answer =
            MessageDlg(QStringLiteral("Folder \"") + folder +
                           QStringLiteral("\" does not exist. Would you like to create it?"),
                       TMsgDlgType::mtConfirmation, mbOK | mbCancel);
        if (answer != TModalResult::mrOk) {
            return;
        }
        // mkpath also makes any missing parents; on failure the dialog stays open.
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
            ShowError(QStringLiteral("Error creating folder: ") + folder);
            return;
        }
    }
    // Stored only here, right before accept, so a cancelled or failed dialog leaves the previous
    // folder.
    LastCopyDir = folder;
    accept();
}
