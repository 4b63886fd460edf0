#pragma once
// What a file command needs from the main window, so it runs (and is tested) without one: the
// selected entries taken once when the command starts, the window to disable during the batch,
// and what to do when files changed.
#include <QString>
#include <functional>
#include <vector>

class QWidget;

struct TSelectedEntry {
    QString Folder; // with a trailing "/"
    QString Name;
    int Index = -1; // the entry's row in the current list
    QString Path() const { return Folder + Name; }
};

struct TCommandContext {
    QWidget* MainWindow = nullptr;
    // The selected entries of the current list, in list order. A batch walks this copy, so a
    // list that is read again meanwhile cannot pull entries from under it.
    std::vector<TSelectedEntry> Selection;
    // Whether the File Manager page is shown.
    std::function<bool()> IsFileManagerActive;
    // Clears the display and the thumbnail strip and reads the folder list again.
    std::function<void()> RefreshFileList;
    // After files were deleted: takes the entries at these rows out of the current list with
    // their thumbnails, clears the display and, when `first` is not -1, selects the entry now at
    // that row (the last one when fewer remain).
    std::function<void(const std::vector<int>& rows, int first)> RemoveEntries;
    // After a rename: the entry at this row takes its new name.
    std::function<void(int row, const QString& name)> SetEntryName;
    // After renames on the Image Bin page: repaints the list, sorts the bin again when asked and
    // reloads the thumbnails.
    std::function<void(bool sort)> RenamedInBin;
};
