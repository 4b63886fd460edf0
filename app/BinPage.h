#pragma once
// The Image Bin page: the list view over the bin's records, the Bin menu's actions and the
// commands behind them, the adding commands of the File and Folder menus and the Bin button's
// drop-down menu. The rules of each command live in TImageBin; this class shows the state,
// asks through the Ui seam and calls the window around it through TBinHost.
#include "app/ImageBin.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QTreeView;

// What the bin needs from the main window. Every call has a harmless default, so the page also
// runs on its own (tests, and until the window provides more).
class TBinHost {
public:
    virtual ~TBinHost() = default;
    // The window to disable while a pass runs.
    virtual QWidget* MainWindow() { return nullptr; }
    virtual bool BinPageActive() { return true; }
    virtual void UpdatePageCaptions() {}
    virtual void LoadThumbnails() {}
    virtual void ClearDisplay() {}
    // Entries left the bin (indexes before the removal, highest first): their thumbnails go too,
    // and the preview reloads on the next selection.
    virtual void BinEntriesRemoved(const std::vector<int>& removed) { (void)removed; }
    // The File Manager page's list and its selected indexes, and the folder tree's path.
    virtual const TFileRecordList* FileList() { return nullptr; }
    virtual std::vector<int> FileListSelection() { return {}; }
    virtual QString TreePath() { return QString(); }
    // Shows an existing file in the File Manager: its folder in the tree, the page, the item.
    virtual void ShowInManager(const QString& folder, const QString& name) {
        (void)folder;
        (void)name;
    }
    // The sort mode after a command (the window keeps it for other commands).
    virtual void SortModeChanged(int mode) { (void)mode; }
};

// The bin's records as rows, the ten tags as columns. Texts are made on demand, so sorting and
// moving only exchange record pointers.
class TBinModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TBinModel(TImageBin& bin, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // After records were added or removed.
    void Reset();
    // After the order changed.
    void Reordered();
    void HeadersChanged();

private:
    TImageBin& bin_;
    QIcon arrows_[2];
};

class TBinPage : public QWidget {
    Q_OBJECT
public:
    // With `records`, the bin works on that list (the main window's BinList).
    explicit TBinPage(TBinHost* host = nullptr, TFileRecordList* records = nullptr,
                      QWidget* parent = nullptr);
    ~TBinPage() override;

    TImageBin Bin;
    QTreeView* IBListView;
    TBinModel* Model;

    // Bin menu.
    QMenu* Bin1;
    QAction* IBLoad;
    QAction* IBSave;
    QAction* IBRefresh;
    QAction* IBClearSelected;
    QAction* IBClearAll;
    QAction* IBMoveUp;
    QAction* IBMoveDown;
    QMenu* IBSort;
    QAction* IBUnsorted;
    QAction* IBSortItems[11]; // by key; [0] is IBUnsorted
    QAction* IBDescending;
    QAction* IBShuffle;
    QAction* IBGroupSorted;
    QAction* IBImageDetails;
    QAction* IBShowCRC;
    QAction* IBLocate;
    // File and Folder menu items that fill the bin.
    QAction* Addtobin1;
    QAction* DirAddAll;
    QAction* DirAddAllSubs;
    // The Bin button's drop-down menu.
    QMenu* BinMenu;

    void SetHost(TBinHost* host);
    // Sets the host and deletes it with the page.
    void TakeHost(TBinHost* host);
    // Moves the commands onto the window's own items: `attach` connects a handler to the item of
    // that object name and returns it (null when the window has none, which keeps the page's
    // own). `binMenu` is the window's Bin menu, whose opening runs Bin1Click.
    using TAttachItem = std::function<QAction*(const QString& name, std::function<void()> handler)>;
    void UseWindowItems(const TAttachItem& attach, QMenu* binMenu);

    // Selection of the view as indexes; selecting replaces it.
    std::vector<int> SelectedIndexes() const;
    void SelectIndexes(const std::vector<int>& indexes, int focus = -1);

    // After the records changed outside the page (the window's commands renamed, moved or removed
    // entries, or replaced the bin): the view shows the list again.
    void ListChanged();

    void BuildBinColumns();
    // The columns as the bin's options say, each with its width from the settings (without first
    // keeping the widths on show, as BuildBinColumns does).
    void ApplyBinColumns();
    // Replaces the entries with records of these names (details and CRC read as the options
    // say), sorted, and selects and focuses the first; no names only empties the bin.
    void ReplaceWithNames(const QStringList& names);
    void StoreBinColumnWidths();
    void RelayoutBinList();
    void LocateFileInManager(const QString& path);
    void LoadImageBinFile(const QString& fileName);

public slots:
    void IBLoadClick();
    void IBSaveClick();
    void IBRefreshClick();
    void IBClearSelectedClick();
    void IBClearAllClick();
    void IBMoveUpClick();
    void IBMoveDownClick();
    void IBUnsortedClick();
    void IBSortClick(int key);
    void IBDescendingClick();
    void IBShuffleClick();
    void IBGroupSortedClick();
    void IBImageDetailsClick();
    void IBShowCRCClick();
    void IBLocateClick();
    void Bin1Click();
    void IBListViewColumnClick(int section);
    void Addtobin1Click();
    void DirAddAllClick();
    void DirAddAllSubsClick();

private:
    void CreateActions();
    // Copies the view's selection into the bin, and the bin's state back to view and menu.
    void ReadSelection();
    void WriteSelection();
    void SyncMenu();
    void AfterReorder();
    void AddRecords(TFileRecordList&& records);
    QWidget* MainWindow();
    TBinHost& Host();

    TBinHost* host_;
    std::unique_ptr<TBinHost> ownedHost_;
    TBinHost noHost_;
};
