#pragma once
// The main window's two commands that write image files: "Save to file..." on the preview and
// "Convert..." on the selected files.
#include <QStringList>
#include <functional>

class QWidget;
class TDisplay;

// The Image menu's "Save to file...": the preview's picture through the format dialog (on the
// page of the type it was read as) and the save dialog. A successful save clears ModifiedCount;
// the shown entry stays as it is.
void Savetofile1Click(TDisplay& display);

// What the convert command needs of the window.
struct TConvertHost {
    QWidget* Window = nullptr;
    // The selected entries of the current list in list order, as full paths.
    std::function<QStringList()> SelectedPaths;
    std::function<bool()> IsFileManagerActive;
    // Re-reads the folder list, keeping the selection.
    std::function<void()> RefreshFileList;
};

// The File menu's "Convert...": converts the selected files beside themselves, then, when any
// was converted and the folder list is on show, clears the display and the strip (when the window
// has them) and re-reads the list. Returns the number of files converted.
int Convert1Click(const TConvertHost& host, TDisplay* display);
