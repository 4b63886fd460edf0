#pragma once
// The "Refresh Image Bin" dialog and the refresh it starts: drop entries whose files are gone,
// read sizes and dates again, and read image details and CRC values again.
#include <QDialog>
#include <vector>

class QCheckBox;
class QPushButton;
class TImageBin;
class TRadioGroup;

class TRefreshForm : public QDialog {
    Q_OBJECT
public:
    explicit TRefreshForm(QWidget* owner = nullptr);

    TRadioGroup* ProcessGroup;
    QCheckBox* RemoveBox;
    QCheckBox* SizeDateBox;
    QCheckBox* DetailsBox;
    QCheckBox* CRCBox;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

public slots:
    void OkBtnClick();

private:
    void FormCreate();
};

struct TRefreshOptions {
    bool All = true;
    bool Remove = true;
    bool SizeDate = true;
    bool Details = true;
    bool CRC = true;
};

// Whether the file of an entry is gone. Only "no such file" and "not a folder" on the way count:
// a permission or I/O error says nothing about the file, and must not empty the bin.
bool BinFileMissing(const QString& path);

// Runs the refresh over the bin (all entries or the selected ones) with the progress window and
// removes the entries found missing. Returns the removed indexes, highest first. An exception
// inside the loop ends it silently and removes nothing.
std::vector<int> RefreshBin(TImageBin& bin, const TRefreshOptions& options, QWidget* mainWindow);
