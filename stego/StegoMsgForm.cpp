/*
 * Shows an extracted text message read-only, with buttons to save it to a file or copy it.
 * SetMessage keeps the whole text in message_ and gives the view only the part ShownMessagePart
 * cuts out. It shows a label with the count of characters left out when the cut drops any. Saving
 * and copying both use message_, never the view's text. StegoMessageFileBytes turns the message
 * into UTF-8 lines, each ending in CR LF, for the file.
 */
#include "stego/StegoMsgForm.h"

#include "platform/FileIo.h"
#include "platform/Ui.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>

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
    // No undo history is kept for a view that is only ever filled by setPlainText.
    StegoText->setUndoRedoEnabled(false);
    MoreLabel = new QLabel(this);
    MoreLabel->setObjectName(QStringLiteral("MoreLabel"));
    // Plain text format keeps the label from reading its text as rich text.
    MoreLabel->setTextFormat(Qt::PlainText);
    MoreLabel->setWordWrap(true);
    MoreLabel->hide();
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
    layout->addWidget(MoreLabel);
    layout->addLayout(panel);
    connect(SaveBtn, &QPushButton::clicked, this, &TStegoMsgForm::SaveBtnClick);
    connect(ClipBoardBtn, &QPushButton::clicked, this, &TStegoMsgForm::ClipBoardBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
}

QString ShownMessagePart(const QString& text, qsizetype& covered) {
    // The walk never goes past kShownCharacters characters of the input, however few lines it has
    // produced.
    const qsizetype end = std::min(text.size(), kShownCharacters);
    QString shown;
    // The reservation gives room for the kept characters plus one inserted '\n' for each cut at
    // kShownLineLength.
    shown.reserve(end + end / kShownLineLength + 1);
    int lines = 1;
    qsizetype lineLength = 0;
    qsizetype pos = 0;
    for (; pos < end; ++pos) {
        const QChar c = text.at(pos);
        const bool newline = c == QLatin1Char('\n');
        // A long line is cut between characters, never inside a surrogate pair.
        if (newline || (lineLength >= kShownLineLength && !c.isLowSurrogate())) {
            // Breaking leaves pos on the character that would start the line past the limit, so
            // covered counts only what was taken into the view.
            if (lines >= kShownLines) {
                break;
            }
            ++lines;
            shown += QLatin1Char('\n');
            lineLength = 0;
            if (newline) {
                // A real line break is copied once, as the '\n' just added, and is not appended
                // again below.
                continue;
            }
        }
        shown += c;
        ++lineLength;
    }
    covered = pos;
    return shown;
}

void TStegoMsgForm::SetMessage(const QString& text) {
    // The whole text is kept for Save and Copy, whatever the view shows.
    message_ = text;
    qsizetype covered = 0;
    StegoText->setPlainText(ShownMessagePart(text, covered));
    // For example, a 2,000,000-character message with few lines is cut at 1,048,576 characters,
    // leaving 951,424 reported as not shown.
    const qsizetype rest = text.size() - covered;
    // The label is hidden again when a later, shorter message fits completely.
    MoreLabel->setVisible(rest > 0);
    if (rest > 0) {
        MoreLabel->setText(QStringLiteral("%1 more characters are not shown. \"Save to file\" and "
                                          "\"Copy to clipboard\" give the whole message.")
                               .arg(QLocale().toString(qlonglong(rest))));
    }
}

QByteArray StegoMessageFileBytes(const QString& text) {
    // An empty message gives an empty file rather than a lone CR LF.
    if (text.isEmpty()) {
        return {};
    }
    // Any break style splits, with CR LF tried first so it counts as one break.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // A final line break ends the last line; it starts no empty line of its own.
    if (lines.size() > 1 && lines.last().isEmpty()) {
        // For example, "a\nb\n" splits into "a", "b", "" and ends as "a\r\nb\r\n", while "a" alone
        // gives "a\r\n".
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
    // A cancelled file dialog writes nothing and shows no message.
    if (!Ui().SaveFileDialog(request, path)) {
        return;
    }
    const QByteArray bytes = StegoMessageFileBytes(message_);
    // On a failed write the user gets an error naming the path, and the success message is
    // skipped.
    if (!WriteFileSafely(path, bytes.constData(), size_t(bytes.size()))) {
        ShowError(QStringLiteral("Error saving message to ") + path);
        return;
    }
    ShowInformation(QStringLiteral("Message saved to ") + path);
}

void TStegoMsgForm::ClipBoardBtnClick() {
    // The clipboard gets the whole stored message, not the possibly shortened view.
    QApplication::clipboard()->setText(message_);
}
