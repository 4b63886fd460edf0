#pragma once
// The dialog that shows a hidden text message, with saving it to a file and copying it.
#include <QDialog>

#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// What the dialog shows of a message: laying out text takes time with its length and far more
// with its number of lines, and a huge message would freeze the window or crash inside the
// layout. The view gets the first kShownCharacters characters, at most kShownLines lines, and
// lines longer than kShownLineLength in pieces of that length.
constexpr qsizetype kShownCharacters = 1024 * 1024;
constexpr int kShownLines = 10000;
constexpr qsizetype kShownLineLength = 1000;

// The shown part of `text` and, in `covered`, how many of its characters that part holds.
QString ShownMessagePart(const QString& text, qsizetype& covered);

class TStegoMsgForm : public QDialog {
    Q_OBJECT
public:
    explicit TStegoMsgForm(QWidget* parent = nullptr);

    // Puts the message in the dialog: the view shows its first part, a line under it says how
    // much is not shown, and saving or copying always takes the whole message as it was stored.
    void SetMessage(const QString& text);
    const QString& Message() const { return message_; }

    QPlainTextEdit* StegoText = nullptr;
    QLabel* MoreLabel = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* ClipBoardBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

public slots:
    // Writes the message to a chosen text file, each line followed by CR LF.
    void SaveBtnClick();
    void ClipBoardBtnClick();

private:
    QString message_;
};

// A message's text as its lines, each followed by CR LF (a text file's bytes, UTF-8).
QByteArray StegoMessageFileBytes(const QString& text);
