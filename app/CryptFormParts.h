#pragma once
// What the Encrypt and Decrypt dialogs share: the options group that starts with the wipe of the
// source, the choice of wipe method, the target folder group (beside each file, or a folder typed
// or picked with the destination folder dialog), Ok and Cancel, and the handlers between them.
#include <QDialog>
#include <QGroupBox>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;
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

// The frame of both dialogs. A dialog adds its options to `OptionsLayout` below `WipeSource`,
// then calls AddWipeAndTarget, makes what follows the target folder, and ends with Arrange.
class TCryptForm : public QDialog {
    Q_OBJECT
public:
    QGroupBox* OptionsGroup = nullptr;
    QCheckBox* WipeSource = nullptr;
    TRadioGroup* WipeMethod = nullptr;
    TTargetFolderGroup* TargetGroup = nullptr;
    QRadioButton* SourceDir = nullptr;
    QRadioButton* OtherDir = nullptr;
    QLineEdit* TargetDir = nullptr;
    QPushButton* BrowseBtn = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

public slots:
    void WipeSourceClick();
    void SourceDirClick();
    void OtherDirClick();
    void BrowseBtnClick();
    virtual void OkBtnClick() = 0;

protected:
    // `caption` is the dialog's and its destination folder dialog's.
    TCryptForm(const QString& objectName, const QString& caption, QWidget* parent);
    QVBoxLayout* OptionsLayout = nullptr;
    void AddWipeAndTarget();
    // Lays the dialog out: `header` over the options and the wipe methods, `footer` between the
    // target folder and the buttons (either may be null); then restores the remembered values.
    void Arrange(QWidget* header, QWidget* footer);
    // The error box "No target directory selected" when another folder is chosen but none is
    // given; true when the target is fine.
    bool CheckTargetFolder();

private:
    QString caption_;
    void FormCreate();
};
