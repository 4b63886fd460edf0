#include "app/CopyMove.h"

#include "platform/Ui.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

QString LastCopyDir;

QString ExpandFolderText(const QString& text) {
    QString folder = text.trimmed();
    if (folder.isEmpty()) {
        return folder;
    }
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

    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    model_->setReadOnly(true);
    model_->setRootPath(QDir::rootPath());
    DestTree = new QTreeView(this);
    DestTree->setObjectName(QStringLiteral("DestTree"));
    DestTree->setModel(model_);
    DestTree->setIndentation(19);
    DestTree->setHeaderHidden(true);
    for (int c = 1; c < model_->columnCount(); ++c) {
        DestTree->hideColumn(c);
    }
    DestTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DestTree->setContextMenuPolicy(Qt::NoContextMenu);
    DestTree->setCurrentIndex(model_->index(QDir::homePath()));

    OkBtn = new QPushButton(QStringLiteral("Ok"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(DestFolder);
    layout->addWidget(DestTree, 1);
    layout->addLayout(buttons);

    connect(DestTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TCopyForm::DestTreeChange);
    connect(OkBtn, &QPushButton::clicked, this, &TCopyForm::OkBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

QString TCopyForm::TreePath() const {
    return model_->filePath(DestTree->currentIndex());
}

void TCopyForm::SetTreePath(const QString& path) {
    const QModelIndex index = model_->index(path);
    if (index.isValid()) {
        DestTree->setCurrentIndex(index);
        DestTree->scrollTo(index);
    }
}

void TCopyForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TCopyForm::FormShow() {
    if (!LastCopyDir.isEmpty() && QFileInfo(LastCopyDir).isDir()) {
        SetTreePath(LastCopyDir);
        DestFolder->setText(LastCopyDir);
    }
}

void TCopyForm::DestTreeChange() {
    DestFolder->setText(TreePath());
}

void TCopyForm::OkBtnClick() {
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
        if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
            ShowError(QStringLiteral("Error creating folder: ") + folder);
            return;
        }
    }
    LastCopyDir = folder;
    accept();
}
