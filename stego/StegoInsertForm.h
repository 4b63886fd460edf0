#pragma once
// The dialog that asks what to hide (an image file, a data file or a text message) and under which
// password, showing how much of the picture's room it needs.
#include <QDialog>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TPasswordBlock;
class TRadioGroup;

class TStegoInsertForm : public QDialog {
    Q_OBJECT
public:
    explicit TStegoInsertForm(QWidget* parent = nullptr);

    // The picture's room for data in bytes, set before the dialog is shown.
    int64_t Capacity = 0;

    QLabel* CapPanel = nullptr;
    TRadioGroup* DataType = nullptr; // "Image file", "Data file", "Text message"
    QLabel* FileLabel = nullptr;
    QLineEdit* DataFile = nullptr;
    QPushButton* BrowseBtn = nullptr;
    QLabel* TextLabel = nullptr;
    QPlainTextEdit* TextMessage = nullptr;
    TPasswordBlock* Passwords = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The bytes the data will take: the named file's size when it exists (0 otherwise), or the
    // stored text's byte count.
    int64_t DataSize() const;
    // The typed message with every character as typed (no-break spaces included), lines
    // separated by "\n".
    QString MessageText() const;
    // The capacity line for the current data.
    void UpdateCapacity();

public slots:
    void DataTypeClick();
    void BrowseBtnClick();
    void OkBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The file controls for the two file types, the text controls for a message.
    void EnableForDataType();
};

// A message's lines joined with CR LF, as it is hidden (so texts and their CRCs are the same
// whichever line breaks the text box uses).
QString StegoMessageText(const QString& text);
