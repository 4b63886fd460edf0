#pragma once
// "Lossless JPEG transform...": the dialog that picks a turn, and the batch that turns every
// selected file in place without loss.
#include "imagepack/JpegTransform.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class TRadioGroup;

class TJpegForm : public QDialog {
    Q_OBJECT
public:
    explicit TJpegForm(QWidget* parent = nullptr);

    QLabel* header;
    TRadioGroup* Transformation;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

public slots:
    void OkBtnClick();
};

// One selected entry of the current list.
struct TJpegTransEntry {
    QString Path;
    int Index = -1; // its row in the list, which is also its cell in the thumbnail strip
};

// What the command needs of the main window.
struct TJpegTransHost {
    QWidget* Window = nullptr;
    // The selected entries in list order, taken once when the command starts.
    std::function<std::vector<TJpegTransEntry>()> SelectedEntries;
    // Forgets the strip's picture of the entry at this row, so it is read again from the file.
    std::function<void(int index)> DropThumbnail;
    // Makes the preview show the selected entry's (turned) file again.
    std::function<void()> ReloadPreview;
};

// The error box of a file that cannot be turned: for a refusal by the system (a file that
// cannot be read or written, a full disk) what failed and why, else that only valid JPEG files
// can be turned.
QString JpegTransformErrorText(const QString& path, TJpegRefusal refusal = TJpegRefusal::NotJpeg,
                               int systemError = 0);

// The batch alone: turns each file in order with the dialog item `item`; the first refusal shows
// its box and ends the batch, Cancel stops before the next file. Returns the number turned.
int TransformJpegFiles(const TJpegTransHost& host, const std::vector<TJpegTransEntry>& entries,
                       int item);

// The command: "No files selected" when nothing is, then the dialog (stop unless OK), the batch,
// and the preview shown again. Returns the number of files turned.
int Jpegtransform1Click(const TJpegTransHost& host);
