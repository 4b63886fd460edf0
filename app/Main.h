#pragma once
// The main window: it owns what lives for the whole run (the file lists, the command-line names,
// the placeholder pictures), builds every menu item from the action table (MainActions.h), and
// loads and saves the settings.
//
// For the commands of other units, the window offers:
//   action(name) / menu(name)   every item and menu of the table, by object name
//   AttachHandler(name, fn)     connects a command and shows its items (see MainActions.h)
//   ClickItem(action)           a click from code: runs only while the item is enabled
//   CurrentList / CurrentListView / SelectedRecords() / SelectedIndices()
//                               the list of the active page and its selection
//   CurrentFolder()             the folder tree's path ("" for Desktop or Computer)
//   RefreshFileList(keep)       re-reads the folder list after a command changed files
//   ShellTree                   the folder tree (a dialog makes its own TShellTree)
#include "app/FileRecord.h"
#include "app/FolderCommands.h"

#include <QHash>
#include <QImage>
#include <QMainWindow>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QAbstractItemView;
class QAction;
class QLabel;
class QListView;
class QMenu;
class QSplitter;
class QTabWidget;
class QToolBar;
class QTreeWidgetItem;
class QWidget;
class TFileListModel;
class TDisplay;
class TShellTree;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    void LoadSettings();
    void SaveSettings();
    // Sets the page tabs to "File Manager: n" and "Image Bin: n".
    void UpdatePageCaptions();
    bool IsFileManagerActive() const;

    // ---- Commands ----
    // The item (QAction) or menu of the action table with this object name; null when none.
    QAction* action(const QString& name) const;
    QMenu* menu(const QString& name) const;
    // Connects a command to its item and shows the item, the items that only click it, and the
    // menus and drop-down buttons that hold them. Returns the item.
    QAction* AttachHandler(const QString& name, std::function<void()> handler);
    // Shows an item (and the menus that hold it) without connecting anything.
    void ShowItem(const QString& name);
    // A click from code behaves as the user's: the handler runs only while the item is enabled.
    // True when it ran.
    static bool ClickItem(QAction* item);

    // ---- Lists ----
    TFileRecordList FileList;
    TFileRecordList BinList;
    // The list and view of the active page: FileList/FileListView on the File Manager page. The
    // view's row i is record i of the list.
    TFileRecordList* CurrentList = &FileList;
    QAbstractItemView* CurrentListView = nullptr;
    QListView* FileListView = nullptr;
    TFileListModel* FileListModel = nullptr;
    // The selected records of the current list in list order, and their indices.
    std::vector<TFileRecord*> SelectedRecords() const;
    std::vector<int> SelectedIndices() const;
    // The folder listed on the File Manager page ("" when the tree shows a virtual node).
    QString CurrentFolder() const;
    // Re-reads the folder of the tree into FileList, sorted by name. With keepSelection the files
    // selected before (compared by exact path) are selected again. A call during a refresh does
    // nothing.
    void RefreshFileList(bool keepSelection);
    // After a command deleted files: their entries (these rows of the current list) leave the
    // list, the display is cleared and the entry now at row `first` (or the last one) is
    // selected; -1 selects nothing.
    void RemoveEntries(const std::vector<int>& rows, int first);
    void ClearFileList();
    void ClearBinList();
    // The previewed index of the current list; -1 makes the next selection reload the preview.
    int ShownIndex = -1;

    // ---- Start and hand-over ----
    // The names to open, from the command line or a second start.
    QStringList CmdLineFiles;
    // Opens CmdLineFiles: an ".ibin" first name is loaded into the bin, otherwise the names
    // replace the bin's contents. The Image Bin page's handler runs, also when it is shown already.
    void OpenCommandLineFiles();
    // Makes the Image Bin page the active one and runs the page handler in either case.
    void ShowBinPage();
    // A second start handed over its names (exact bytes, absolute): applied once no batch, modal
    // dialog or slideshow runs.
    void QueueHandOver(const std::vector<QByteArray>& names);
    // Applies the waiting hand-overs now, unless the window is busy (then it tries again later).
    void ApplyHandOvers();
    // What the waiting hand-overs hold in memory, as the hand-over server counts it.
    size_t QueuedHandOverBytes() const { return queuedHandOverBytes_; }
    // A request from outside to end the program (a terminate or hang-up signal): open boxes and
    // dialogs are dismissed, a batch is cancelled, and the window closes and saves the settings
    // without asking anything, since nobody may be there to answer.
    void Terminate();
    // Hooks of the Image Bin: how a list file is loaded, how the bin is sorted and laid out
    // after the names replaced it, and how its column widths reach the settings before they are
    // saved. Empty hooks are skipped.
    std::function<void(const QString&)> LoadImageBinFile;
    std::function<void()> SortBin;
    std::function<void()> RelayoutBinList;
    std::function<void()> StoreBinColumnWidths;
    // Sizes the bin's columns from the settings once they are read.
    std::function<void()> ApplyBinColumnWidths;
    // Replaces the bin's entries with these names (read as the bin's options say, sorted) and
    // selects and focuses the first one; with no names it only empties the bin.
    std::function<void(const QStringList&)> ReplaceBin;
    // Takes the entries at these rows out of the bin with their thumbnails.
    std::function<void(const std::vector<int>& rows)> RemoveBinEntries;
    // Where a thumbnail strip and status bar hook into list refreshes.
    std::function<void()> LoadThumbnails;
    std::function<void()> UpdateStatusBar;
    // Stops a playing sound (Esc when no slideshow plays).
    std::function<void()> StopSound;

    // The names given on this copy's command line (absolute, exact bytes), opened by WMStartUp.
    std::vector<QByteArray> CommandLine;
    // Takes names given as bytes into CmdLineFiles. A name that cannot stand for one file (not
    // valid UTF-8, a NUL, a part longer than a file system allows) would become an entry for
    // another file: it is left out and counted for the next OpenCommandLineFiles to report.
    void TakeCommandLineNames(const std::vector<QByteArray>& names);
    // Asked at exit when the previewed image has unsaved edits; false keeps the window open
    // (the user chose to save and the save did not complete).
    std::function<bool()> AskSaveModified;

    // Deferred start: lists the command-line files or the last folder.
    void WMStartUp();
    // The folder tree's selection changed (attached by WMStartUp): clears the display and the
    // strip and lists the folder, once no batch runs.
    void ShellTreeChange();

    // ---- In-window slideshow ----
    // Plays the current list in the preview (or the full-screen view) and returns when the show
    // has ended; clearing SlideshowPlaying stops it at its next step.
    void SSPlayClick();
    void SSStopClick();
    // Locks the window while a show plays (only the File menu, "Stop slideshow" and the Stop
    // button stay usable); at the end every control gets back the enabled state it had before.
    void UpdateSlideshowControls();
    // Whether the preview's popup menu may open (not during a show).
    bool ImagePopupEnabled = true;

    // ---- State of the run ----
    int IBSortMode = 0;
    bool SlideshowPlaying = false;
    int SlideshowEffect = 0;
    QString ImageSizeText;
    // Shown for a file that cannot be read, and for a protected file whose password is needed.
    QImage UnknownPicture;
    QImage LockedPicture;
    // Whether a batch, a modal dialog or a slideshow runs.
    bool IsBusy() const;

    // The size of the window when it was last neither maximised nor minimised.
    int NormalWidth = 0;
    int NormalHeight = 0;
    // The favourite folders, one per line, kept as stored so an exit writes them back unchanged.
    QString FavoriteDirs;

    QToolBar* ToolBar1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* FileMgrPage = nullptr;
    QWidget* ImageBinPage = nullptr;
    QWidget* LeftPanel = nullptr;
    // The right side of the window: the preview and the thumbnail strip go here.
    QWidget* MainPanel = nullptr;
    // The preview, its frame and zoom bars, the thumbnail strip and the status bar panels.
    TDisplay* Display = nullptr;
    // The File Manager or Image Bin page became the active one.
    void PageSwitched();
    // The Favorites button and the Bin button's items follow the active page: adding on the File
    // Manager page, clearing selected entries on the Image Bin page.
    void UpdateBinButtons();
    // "Add to bin" and the Folder menu work on the File Manager page only; the Bin menu on the
    // Image Bin page, but for "Clear all", which works on both.
    void EnableFolderMenus(bool fileManager);
    QLabel* DirPanel = nullptr;
    TShellTree* ShellTree = nullptr;
    QSplitter* Splitter1 = nullptr;
    QAction* Viewimages1 = nullptr;
    QAction* Viewthumbnails1 = nullptr;
    QMenu* FilePopup = nullptr;

public slots:
    void Exit1Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Builds the display in MainPanel and attaches the preview's and the view switches' items.
    void BuildDisplay();
    // Attaches the Folder menu's and the favourites' commands and builds the favourites menu.
    void BuildFolderCommands();
    // The commands that edit the previewed picture, with the enabling of their menus.
    void AttachEditCommands();
    // Gives the bin's list view the folder list's keys, double click and popup.
    void AttachBinListView();
    // Applies the view switches and the preview's filter once the settings are read.
    void ApplyDisplaySettings();
    void FormCreate();
    void BuildActions();
    // Preferences, help, the version check and About.
    void AttachHelpAndPreferences();
    void BuildLayout();
    void UpdateContainers();
    void FilePopupPopup();
    void FormKeyPress(int key);
    bool FormCloseQuery();
    // The slideshow's commands and the full-screen view's host.
    void BuildSlideshow();
    void ShowFullViewIfRequested();
    void OpenCommandLineNames();

    QHash<QString, QAction*> actions_;
    QHash<QString, QMenu*> menus_;
    QSet<QString> attached_;
    bool closing_ = false;
    bool closed_ = false;
    bool terminating_ = false;
    int leftOutNames_ = 0;
    size_t queuedHandOverBytes_ = 0;
    bool refreshing_ = false;
    bool started_ = false;
    // False while a refresh of the tree detaches ShellTreeChange.
    bool treeChangeAttached_ = true;
    TFolderHost folderHost_;
    std::vector<std::vector<QByteArray>> handOvers_;
    // What UpdateSlideshowControls disabled for a show, with the state each had before it.
    std::vector<std::pair<QObject*, bool>> slideshowLocked_;
};

extern TMainForm* MainForm;
// The show plays in the full-screen view: set at a show's start from the settings, and by a
// request for the full view while a show plays.
extern bool FullScreenRequested;
extern QString LastDir;
extern QString LastCopyDir;
