#pragma once
// The folder tree: the namespace of ShellNamespace.h from the Desktop root down, folders only.
// Each level is read the first time it is expanded; the tree follows the file system through
// inotify and the mount table. `Path` is how the rest of the program reads and sets the current
// folder. Errors never leave the tree as exceptions: operations that can fail return the reason.
#include "app/ShellNamespace.h"

#include <QIcon>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <vector>

class QMenu;
struct TDirEvent;
class TShellTree;

// One folder of the tree. It owns its item list and its watch.
class TSubfolderProbe;

class TShellNode : public QTreeWidgetItem {
public:
    TShellNode(TShellTree* tree, TItemList list);
    ~TShellNode() override;
    const TItemList& List() const { return list_; }
    bool Loaded() const { return loaded_; }

private:
    friend class TShellTree;
    TShellTree* tree_;
    TItemList list_;
    bool loaded_ = false; // the children have been read
    int watch_ = -1;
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

signals:
    // The selection changed (delayed for the user's moves, at once for the program's own).
    void OnChange(TShellTree* sender, QTreeWidgetItem* node);
    // A node was renamed outside the program; its Path may have changed without an OnChange.
    void OnRenamed(TShellTree* sender, QTreeWidgetItem* node);

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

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
    void SortChildren(TShellNode* node);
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
    void Unwatch(TShellNode* node);
    void NodeGone(TShellNode* node);
    std::vector<TShellNode*> NodesOfWatch(int watch) const;
    TShellNode* ChildNamed(TShellNode* parent, const QByteArray& name) const;
    void AddFolder(TShellNode* parent, const QByteArray& name);
    void RenameInPlace(TShellNode* node, const QByteArray& newName);

    void OnCurrentItemChanged();
    void OnItemExpanded(QTreeWidgetItem* item);
    void OnDirEvents(const std::vector<TDirEvent>& events);
    void OnOverflow();
    void OnMountsChanged();

    QTimer changeTimer_;
    bool busy_ = false;
    bool rootBuilt_ = false;
    bool selectingNow_ = false;
    QTreeWidgetItem* contextNode_ = nullptr;
    QMenu* popup_ = nullptr;
    std::vector<TShellNode*> watched_;
    QIcon folderIcon_, openFolderIcon_, homeIcon_, desktopIcon_, computerIcon_, driveIcon_;
};
