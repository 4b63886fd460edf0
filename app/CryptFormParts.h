#pragma once
// What the Encrypt and Decrypt dialogs share: the choice of wipe method and the target folder
// group (beside each file, or a folder typed or picked with the destination folder dialog).
#include <QGroupBox>
#include <QString>

class QLineEdit;
class QPushButton;
class QRadioButton;
class TRadioGroup;

// "Wipe method" with the four wipes, the first selected, disabled until a wipe is asked for.
TRadioGroup* NewWipeMethodGroup(QWidget* parent);

class TTargetFolderGroup : public QGroupBox {
    Q_OBJECT
public:
    // `browseCaption` is the destination folder dialog's caption.
    TTargetFolderGroup(const QString& browseCaption, QWidget* parent);

    QRadioButton* SourceDir = nullptr;
    QRadioButton* OtherDir = nullptr;
    QLineEdit* TargetDir = nullptr;
    QPushButton* BrowseBtn = nullptr;

    // The folder and its Browse button are enabled exactly while another folder is chosen; the
    // folder is emptied when the files' own folders are chosen.
    void UpdateEnabling();
    // Opens the destination folder dialog; on OK the folder it accepted is taken.
    void Browse();
    // True when another folder is chosen but none is given.
    bool FolderMissing() const;
    // The chosen folder, absolute with a trailing "/", or empty for the files' own folders.
    QString Folder() const;

private:
    QString browseCaption_;
};
