#pragma once
// The destination folder dialog: the user types or picks the folder a batch writes to, and a
// folder that does not exist yet can be created on the spot. The folder accepted last is the
// start of the next one.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class TShellTree;

// The folder accepted last in the dialog (kept in the settings).
extern QString LastCopyDir;

// A typed folder as an absolute clean path: blanks trimmed, a leading "~" is the home folder,
// and relative text is taken against the home folder (the program's current folder means
// nothing to the user). Empty text stays empty.
QString ExpandFolderText(const QString& text);

class TCopyForm : public QDialog {
    Q_OBJECT
public:
    explicit TCopyForm(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* DestFolder = nullptr;
    TShellTree* DestTree = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The folder selected in the tree; writing it selects and shows that folder (or its nearest
    // listed ancestor).
    QString TreePath() const;
    void SetTreePath(const QString& path);

public slots:
    void FormShow();
    void DestTreeChange();
    void OkBtnClick();

protected:
    void showEvent(QShowEvent* event) override;
};
