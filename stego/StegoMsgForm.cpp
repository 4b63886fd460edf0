#include "stego/StegoMsgForm.h"

#include "platform/FileIo.h"
#include "platform/Ui.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

TStegoMsgForm::TStegoMsgForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("StegoMsgForm"));
    setWindowTitle(QStringLiteral("Steganography - Extract text message"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    StegoText = new QPlainTextEdit(this);
    StegoText->setObjectName(QStringLiteral("StegoText"));
    StegoText->setReadOnly(true);
    StegoText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StegoText->setMinimumSize(420, 240);
    SaveBtn = new QPushButton(QStringLiteral("Save to file"), this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    ClipBoardBtn = new QPushButton(QStringLiteral("Copy to clipboard"), this);
    ClipBoardBtn->setObjectName(QStringLiteral("ClipBoardBtn"));
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    auto* panel = new QHBoxLayout;
    panel->addWidget(SaveBtn);
    panel->addWidget(ClipBoardBtn);
    panel->addStretch();
    panel->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(StegoText, 1);
    layout->addLayout(panel);
    connect(SaveBtn, &QPushButton::clicked, this, &TStegoMsgForm::SaveBtnClick);
    connect(ClipBoardBtn, &QPushButton::clicked, this, &TStegoMsgForm::ClipBoardBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
}

QByteArray StegoMessageFileBytes(const QString& text) {
    if (text.isEmpty()) {
        return {};
    }
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // A final line break ends the last line; it starts no empty line of its own.
    if (lines.size() > 1 && lines.last().isEmpty()) {
        lines.removeLast();
    }
    QByteArray out;
    for (const QString& line : lines) {
        out += line.toUtf8();
        out += "\r\n";
    }
    return out;
}

void TStegoMsgForm::SaveBtnClick() {
    TFileDialogRequest request;
    request.Filter = QStringLiteral("Text files (*.txt);;All files (*)");
    request.DefaultExt = QStringLiteral("txt");
    request.OverwritePrompt = true;
    QString path;
    if (!Ui().SaveFileDialog(request, path)) {
        return;
    }
    const QByteArray bytes = StegoMessageFileBytes(StegoText->toPlainText());
    if (!WriteFileSafely(path, bytes.constData(), size_t(bytes.size()))) {
        ShowError(QStringLiteral("Error saving message to ") + path);
        return;
    }
    ShowInformation(QStringLiteral("Message saved to ") + path);
}

void TStegoMsgForm::ClipBoardBtnClick() {
    QApplication::clipboard()->setText(StegoText->toPlainText());
}
