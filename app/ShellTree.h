#pragma once
// The folder tree: the namespace of ShellNamespace.h from the Desktop root down, folders only.
// Each level is read the first time it is expanded; the tree follows the file system through
// inotify and the mount table; a change that arrives while the tree is busy with its own work is
// kept and applied right after. `Path` is how the rest of the program reads and sets the current
// folder. Errors never leave the tree as exceptions: operations that can fail return the reason.
#include "app/ShellNamespace.h"
#include "platform/ShellWatcher.h"

#include <QIcon>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <cstdint>
#include <vector>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QMenu;
class QMimeData;
class TShellTree;

// One folder of the tree. It owns its item list and its watch.
class TSubfolderProbe;

class TShellNode : public QTreeWidgetItem {
public:
    TShellNode(TShellTree* tree, TItemList list);
    ~TShellNode() override;
    const TItemList& List() const { return list_; }
    bool Loaded() const { return loaded_; }
    // Used only while a node is moved to its place among its siblings (`order_`).
    bool operator<(const QTreeWidgetItem& other) const override;

private:
    friend class TShellTree;
    TShellTree* tree_;
    TItemList list_;
    bool loaded_ = false; // the children have been read
    int watch_ = -1;
    // Watched only so that a subfolder made in it gives it its expand button.
    bool buttonWatch_ = false;
    int order_ = 0; // the place wanted while the view's sort moves this node
};

class TShellTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TShellTree(QWidget* parent = nullptr);
    ~TShellTree() override;

    // The file-system path of the selected node ("/" keeps its slash, other folders have none);
    // empty when nothing is selected or the node has no path (Desktop, Computer). While the
    // tree's popup menu is open, the node that was right-clicked.
    QString Path();
    // Selects the folder, or its nearest listed ancestor (hidden folders and files are not
    // listed). False with the reason when the path cannot be parsed; the tree is then unchanged.
    // Selecting the node already selected changes nothing and fires no OnChange.
    bool SetPath(const QString& path, QString* error = nullptr);

    // "rsDesktop" (default), another special folder's name, or a path; read at the next rebuild.
    QString Root = QStringLiteral("rsDesktop");
    bool Busy() const { return busy_; }

    // Brings a node's subtree in line with the file system. `discard` drops the children of
    // collapsed nodes (they are read again at the next expansion).
    void RefreshNode(QTreeWidgetItem* node, bool discard);

    TShellNode* SelectedNode() const;
    TShellNode* RootNode() const;
    // The loaded node of a list, or null; nothing is read.
    TShellNode* FindNode(const TItemList& list) const;

    // A selection made by the user fires OnChange this long after the last change.
    void SetChangeDelay(int milliseconds) { changeTimer_.setInterval(milliseconds); }
    bool ChangePending() const { return changeTimer_.isActive(); }
    // Fires a pending OnChange now.
    void FirePendingChange();
    // Reads the queued change notifications now (they arrive on their own in the event loop).
    void ProcessNotifications();

    void SetPopupMenu(QMenu* menu) { popup_ = menu; }

    // ---- Keys, clipboard, new folders, drag and drop ----
    // The tree's own verbs on the selected folder: "delete" (to the trash, after a question),
    // "copy" and "cut" (the folder onto the clipboard), "paste" (the clipboard's files into the
    // folder; the Desktop node stands for the desktop folder). Nothing without a selection.
    void InvokeShellVerb(const QString& verb);
    // A subfolder "New Folder (n)" under the node, n from 1; a beep where no folder can be made.
    void NewFolder(QTreeWidgetItem* node);
    // Whether the node's folder is on the clipboard as cut (shown dimmed).
    bool IsCut(const QTreeWidgetItem* node) const;
    // Reads the clipboard again and marks the folders it holds as cut.
    void ClipboardChanged();
    // What a drag of the node carries and allows; null when the node has no folder of its own.
    QMimeData* MakeDragMimeData(const QTreeWidgetItem* node) const;
    Qt::DropActions DragActions(const QTreeWidgetItem* node) const;
    // The node shown as the drop target during a drag over the tree.
    QTreeWidgetItem* DropNode() const { return dropNode_; }

signals:
    // The selection changed (delayed for the user's moves, at once for the program's own).
    void OnChange(TShellTree* sender, QTreeWidgetItem* node);
    // A node was renamed outside the program; its Path may have changed without an OnChange.
    void OnRenamed(TShellTree* sender, QTreeWidgetItem* node);
    // A key or verb had nothing to act on (the default beep sounded).
    void Beeped();

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class TShellNode;
    class BusyGuard;

    void EnsureRoot();
    void CreateRoot();
    // A set-up node for a child item, not yet in the tree.
    TShellNode* MakeChild(TShellNode* parent, const TItem& item, const QByteArray& parentRaw,
                          TSubfolderProbe* probe = nullptr);
    TShellNode* AddChild(TShellNode* parent, const TItem& item, const QByteArray& parentRaw);
    void SetupNode(TShellNode* node, bool hasSubfolders);
    bool PopulateNode(TShellNode* node);
    // The index at which an item goes among the parent's children (leaving out `skip`).
    int SortedPlace(const TShellNode* parent, const TItem& item, const TShellNode* skip) const;
    // Moves a renamed node to its place; it, its open subfolders and the selection stay as they
    // were.
    void MoveToSortedPlace(TShellNode* node);
    // Sibling nodes in tree order.
    static void SortSiblings(QList<QTreeWidgetItem*>& children);
    void ExpandToPidl(const TItemList& target);
    TShellNode* Descend(const TItemList& target, bool expand) const;
    void SelectPidl(const TItemList& target);
    void SelectNodeNow(QTreeWidgetItem* node);
    void RefreshChildren(TShellNode* node, bool discard);
    void RemoveChildNode(TShellNode* parent, TShellNode* child);
    void RebuildFromDesktop(const TItemList* list);
    void Watch(TShellNode* node);
    // A shown folder without subfolders is watched too (up to a limit), so that a subfolder made
    // in it gives it its expand button before it is ever expanded.
    void WatchForButton(TShellNode* node);
    void Unwatch(TShellNode* node);
    void NodeGone(TShellNode* node);
    std::vector<TShellNode*> NodesOfWatch(int watch) const;
    TShellNode* ChildNamed(TShellNode* parent, const QByteArray& name) const;
    void AddFolder(TShellNode* parent, const QByteArray& name);
    void RenameInPlace(TShellNode* node, const QByteArray& newName);

    void OnCurrentItemChanged();
    void OnItemExpanded(QTreeWidgetItem* item);
    void OnDirEvents(const std::vector<TDirEvent>& events);
    void ApplyDirEvents(const std::vector<TDirEvent>& events);
    void OnOverflow();
    void OnMountsChanged();
    // Called as the tree stops being busy: what arrived meanwhile is applied from the event loop.
    void BusyEnded();
    void ApplyPendingChanges();

    void Beep();
    void ApplyCutState(QTreeWidgetItem* node);
    void SetDropNode(QTreeWidgetItem* node);
    // The node under a point of a drag; a closed folder held under it for more than a second
    // opens.
    QTreeWidgetItem* DropTargetAt(const QPoint& pos);
    // Near an edge, one line every 200 ms while there is something to scroll.
    void AutoScrollDrag(const QPoint& pos);
    // What a drag over the tree carries, read once per drag: its file list, and the device and
    // inode of each entry and of the folder each entry is in.
    struct TDragFiles {
        const QMimeData* Data = nullptr;
        bool Valid = false; // the drag carries local files
        QStringList Paths;
        QSet<QPair<quint64, quint64>> Entries;
        QSet<QPair<quint64, quint64>> Parents;
    };
    const TDragFiles& DragFiles(const QMimeData* data);
    // A folder that an entry of the drag is in, or that is an entry or lies below one: dropping
    // there would move or copy an entry onto itself or into itself.
    bool IsNoPlaceForDrag(const QString& folder) const;
    // Sets the drop's action for the folder under it; false (no drop) where nothing can go.
    bool AnswerDrag(QDropEvent* event);
    static Qt::DropAction DropActionFor(const QStringList& paths, const QString& folder,
                                        Qt::KeyboardModifiers modifiers);

    QTimer changeTimer_;
    bool busy_ = false;
    bool rootBuilt_ = false;
    bool selectingNow_ = false;
    QTreeWidgetItem* contextNode_ = nullptr;
    QMenu* popup_ = nullptr;
    std::vector<TShellNode*> watched_;
    int buttonWatches_ = 0;
    // Changes that arrived while the tree was busy, in the order they came.
    std::vector<TDirEvent> pendingEvents_;
    bool pendingOverflow_ = false;
    bool pendingMounts_ = false;
    bool applyPosted_ = false;
    // The raw paths the clipboard holds as cut.
    QSet<QByteArray> cutPaths_;
    QTreeWidgetItem* dropNode_ = nullptr;
    TDragFiles drag_;
    int64_t hoverStart_ = -1; // tick count since a closed folder is under the drag, or -1
    uint64_t lastScroll_ = 0;
    QIcon folderIcon_, openFolderIcon_, homeIcon_, desktopIcon_, computerIcon_, driveIcon_;
};
