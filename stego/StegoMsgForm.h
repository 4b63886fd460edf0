#pragma once
// The dialog that shows a hidden text message, with saving it to a file and copying it.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TStegoMsgForm : public QDialog {
    Q_OBJECT
public:
    explicit TStegoMsgForm(QWidget* parent = nullptr);

    QPlainTextEdit* StegoText = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* ClipBoardBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

public slots:
    // Writes the message to a chosen text file, each line followed by CR LF.
    void SaveBtnClick();
    void ClipBoardBtnClick();
};

// A message's text as its lines, each followed by CR LF (a text file's bytes, UTF-8).
QByteArray StegoMessageFileBytes(const QString& text);
