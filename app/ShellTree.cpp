/*
 * Builds a folder tree widget over the shell namespace and keeps it in step with the file system.
 * Nodes are created when their branch is first expanded and are placed among their siblings in one
 * sort order. Directory watches report changes; the changes are batched, renames are paired, and
 * the batch is applied under a BusyGuard, which marks the tree busy and suspends repainting. Watch
 * events, overflows and mount changes that arrive while the tree is busy are kept and replayed,
 * queued, once the guard ends. A selection changed by the user reaches OnChange after a delay,
 * while one made by the code fires at once. The tree also handles the copy, cut, paste, trash and
 * new-folder keys, greys out cut folders, and acts as a drag source and a drop target whose
 * transfers go to a batch runner.
 */
#include "app/ShellTree.h"

#include "app/SubfolderProbe.h"
#include "platform/Clock.h"
#include "platform/FileClipboard.h"
#include "platform/NameCollation.h"
#include "platform/RawNames.h"
#include "platform/ShellWatcher.h"
#include "platform/TransferBatch.h"
#include "platform/Trash.h"
#include "platform/Ui.h"
#include "platform/WaitCursor.h"

#include <QApplication>
#include <QClipboard>
#include <QCollator>
#include <QContextMenuEvent>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/inotify.h>
#include <sys/stat.h>

namespace {

// Delay after a user's selection change before OnChange fires: moving through the rows with the
// arrow keys fires once, 500 ms after the moves stop.
constexpr int kChangeDelayMs = 500;

// Sibling order: the virtual items in their fixed order, the root file system first among the
// volumes, folders by name as people read them ("img2" before "img10"), ties by exact bytes.
int KindRank(const TItem& item) {
    // Ranks 0 to 2 are the virtual items, 3 is the root volume "/", 4 the other volumes and 5
    // named folders, so "/" comes before every other volume.
    switch (item.Kind) {
    case TItemKind::Home:
        return 0;
    case TItemKind::DesktopFolder:
        return 1;
    case TItemKind::Computer:
        return 2;
    case TItemKind::Volume:
        return item.Bytes == "/" ? 3 : 4;
    case TItemKind::Name:
        return 5;
    }
    // Reached only for a kind outside the enumerators.
    return 6;
}

// Returns -1, 0 or 1. Example: for "img2" against "img10" the text before the digits matches, the
// digit runs "2" and "10" are taken whole, and the shorter run is the smaller number, so the
// result is -1.
int NaturalCompare(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a[ei].isDigit()) {
                ++ei;
            }
            while (ej < b.size() && b[ej].isDigit()) {
                ++ej;
            }
            // Compare the numbers by value: strip leading zeros, then length, then digits.
            QStringView na = QStringView(a).mid(i, ei - i);
            QStringView nb = QStringView(b).mid(j, ej - j);
            // Leading zeros are dropped but one digit is kept, so "000" becomes "0" and "007"
            // equals "7"; callers break that tie by bytes.
            while (na.size() > 1 && na.front() == QLatin1Char('0')) {
                na = na.mid(1);
            }
            while (nb.size() > 1 && nb.front() == QLatin1Char('0')) {
                nb = nb.mid(1);
            }
            // With no leading zeros, the longer run is the larger number. The runs are never
            // converted to integers, so runs of any length compare without overflow.
            if (na.size() != nb.size()) {
                return na.size() < nb.size() ? -1 : 1;
            }
            // For runs of equal length, comparing the digits in order gives the numeric order.
            const int c = na.compare(nb);
            if (c != 0) {
                return c < 0 ? -1 : 1;
            }
            i = ei;
            j = ej;
            continue;
        }
        // Other characters are compared case-folded, so "Img" and "img" tie here; the callers'
        // byte comparison then separates them.
        const QChar ca = a[i].toCaseFolded();
        const QChar cb = b[j].toCaseFolded();
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        ++i;
        ++j;
    }
    // All compared text matched, so the string with text left over sorts after the other one:
    // "img" comes before "imgA".
    if (i < a.size()) {
        return 1;
    }
    return j < b.size() ? -1 : 0;
}

// Avoids a double slash under the root: "/" and "usr" give "/usr", and "/home" and "a" give
// "/home/a".
QByteArray JoinRaw(const QByteArray& folder, const QByteArray& name) {
    if (folder.endsWith('/')) {
        return folder + name;
    }
    return folder + '/' + name;
}

// Applies to a single name reported by a watch the same filter that EnumFolders applies when
// listing: no empty, hidden or undecodable names.
bool IsListedFolder(const QByteArray& raw, const QByteArray& name) {
    if (name.isEmpty() || name.startsWith('.') || !NameSurvivesDecoding(name)) {
        return false;
    }
    // stat follows symbolic links, so a link to a directory counts as a folder here.
    struct stat st {};
    return ::stat(raw.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// Scoped busy state: while a guard lives, busy_ is set, repainting is off and the tree's entry
// points return early or keep their work for later.
class TShellTree::BusyGuard {
public:
    explicit BusyGuard(TShellTree& tree) : tree_(tree) {
        tree_.busy_ = true;
        tree_.setUpdatesEnabled(false);
    }
    // Repainting resumes before busy_ is cleared, and BusyEnded runs after that, so the follow-up
    // it posts sees a tree that is no longer busy.
    ~BusyGuard() {
        tree_.setUpdatesEnabled(true);
        tree_.busy_ = false;
        tree_.BusyEnded();
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    TShellTree& tree_;
};

// The node keeps its tree so that it can report its own deletion; list_ is its absolute item list.
TShellNode::TShellNode(TShellTree* tree, TItemList list)
    : QTreeWidgetItem(), tree_(tree), list_(std::move(list)) {}

// Every way a node can go (delete, takeChildren followed by delete, clear) passes through here, so
// the tree drops the node's watch and any pointer it holds to the node.
TShellNode::~TShellNode() {
    if (tree_ != nullptr) {
        tree_->NodeGone(this);
    }
}

TShellTree::TShellTree(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("ShellTree"));
    setHeaderHidden(true);
    setColumnCount(1);
    setIndentation(19);
    setRootIsDecorated(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);

    // Icons come from the icon theme, with the style's standard icons as fallbacks.
    QStyle* s = style();
    folderIcon_ =
        QIcon::fromTheme(QStringLiteral("folder"), s->standardIcon(QStyle::SP_DirClosedIcon));
    openFolderIcon_ =
        QIcon::fromTheme(QStringLiteral("folder-open"), s->standardIcon(QStyle::SP_DirOpenIcon));
    homeIcon_ =
        QIcon::fromTheme(QStringLiteral("user-home"), s->standardIcon(QStyle::SP_DirHomeIcon));
    desktopIcon_ =
        QIcon::fromTheme(QStringLiteral("user-desktop"), s->standardIcon(QStyle::SP_DesktopIcon));
    computerIcon_ =
        QIcon::fromTheme(QStringLiteral("computer"), s->standardIcon(QStyle::SP_ComputerIcon));
    driveIcon_ =
        QIcon::fromTheme(QStringLiteral("drive-harddisk"), s->standardIcon(QStyle::SP_DriveHDIcon));

    // A single-shot timer that each user selection change restarts, so only the last change of a
    // quick run fires.
    changeTimer_.setSingleShot(true);
    changeTimer_.setInterval(kChangeDelayMs);
    connect(&changeTimer_, &QTimer::timeout, this, &TShellTree::FirePendingChange);
    connect(this, &QTreeWidget::currentItemChanged, this, &TShellTree::OnCurrentItemChanged);
    connect(this, &QTreeWidget::itemExpanded, this, &TShellTree::OnItemExpanded);

    // The watcher is a shared instance; its signals carry change events, queue overflows and mount
    // changes.
    TShellWatcher& watcher = TShellWatcher::Instance();
    connect(&watcher, &TShellWatcher::DirEvents, this, &TShellTree::OnDirEvents);
    connect(&watcher, &TShellWatcher::Overflow, this, &TShellTree::OnOverflow);
    connect(&watcher, &TShellWatcher::MountsChanged, this, &TShellTree::OnMountsChanged);

    // Folders are dragged out and files dropped in; the tree scrolls itself during a drag (its
    // drag handlers replace the view's, whose timed scrolling never starts). The view's
    // auto-scroll stays on: it is also what brings the current folder into view when the keys,
    // a typed name or SetPath reach it.
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    // Clipboard changes drive the greyed-out display of cut folders.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        connect(clipboard, &QClipboard::dataChanged, this, &TShellTree::ClipboardChanged);
    }
}

TShellTree::~TShellTree() {
    changeTimer_.stop();
    // The nodes release their watches through this tree, so they go while it is whole.
    busy_ = true;
    blockSignals(true);
    clear();
}

// CreateRoot clears the tree before it adds a top-level item, so there is one at most; this is
// null until EnsureRoot has built it.
TShellNode* TShellTree::RootNode() const {
    return static_cast<TShellNode*>(topLevelItem(0));
}

// While the context menu is open, the right-clicked node stands in for the selection, so the
// popup's commands and the verbs act on it.
TShellNode* TShellTree::SelectedNode() const {
    if (contextNode_ != nullptr) {
        return static_cast<TShellNode*>(contextNode_);
    }
    return static_cast<TShellNode*>(currentItem());
}

// Builds the tree if needed, so reading the path before the widget is shown still answers;
// PidlToPath gives empty for the Desktop root and Computer.
QString TShellTree::Path() {
    EnsureRoot();
    const TShellNode* node = SelectedNode();
    return node == nullptr ? QString() : PidlToPath(node->List());
}

// The root is built the first time the tree is shown, so a Root value set before that is the one
// used.
void TShellTree::showEvent(QShowEvent* event) {
    EnsureRoot();
    QTreeWidget::showEvent(event);
}

void TShellTree::EnsureRoot() {
    if (rootBuilt_ || busy_) {
        return;
    }
    // Set before building, so a signal reaching EnsureRoot during the build does not start a
    // second build.
    rootBuilt_ = true;
    {
        BusyGuard guard(*this);
        CreateRoot();
    }
    // Selected after the guard has ended; SelectNodeNow emits OnChange at once, and the tree is no
    // longer busy when it does.
    SelectNodeNow(RootNode());
}

void TShellTree::CreateRoot() {
    TItemList list;
    TRootSpecial special;
    // Root holds either the text name of a special folder (for example "rsPersonal") or a path
    // (for example "/tmp"); a name or path that cannot be resolved falls back to the empty list,
    // the Desktop root.
    if (RootSpecialFromName(Root, special)) {
        const TPidlResult r = SpecialFolderPidl(special);
        list = r.Ok() ? r.List : TItemList();
    } else {
        const TPidlResult r = PathToPidl(Root);
        list = r.Ok() ? r.List : TItemList();
    }
    // Cleared before clear() deletes the node it might point to.
    contextNode_ = nullptr;
    clear();
    // A Desktop root shows no expand button of its own; any other root does, so it can be
    // collapsed.
    setRootIsDecorated(!PidlIsDesktop(list));
    auto* root = new TShellNode(this, list);
    addTopLevelItem(root);
    // Before the root is read, its button comes from the namespace's subfolder attribute; it is
    // then opened and read, and PopulateNode leaves a node that is already loaded as it is.
    SetupNode(root, PidlHasAttributes(list, kSfgaoHasSubfolder));
    root->setExpanded(true);
    PopulateNode(root);
}

// Sets the text, the icon chosen by the kind of the last item, the cut state and the expand
// button.
void TShellTree::SetupNode(TShellNode* node, bool hasSubfolders) {
    const TItemList& list = node->List();
    node->setText(0, PidlDisplayName(list));
    QIcon icon = folderIcon_;
    // The empty list is the Desktop root, so it takes the desktop icon.
    if (list.empty()) {
        icon = desktopIcon_;
    } else {
        switch (list.back().Kind) {
        case TItemKind::Home:
            icon = homeIcon_;
            break;
        case TItemKind::DesktopFolder:
            icon = desktopIcon_;
            break;
        case TItemKind::Computer:
            icon = computerIcon_;
            break;
        case TItemKind::Volume:
            icon = driveIcon_;
            break;
        case TItemKind::Name:
            break;
        }
    }
    node->setIcon(0, icon);
    ApplyCutState(node);
    // Once loaded, Qt's own child count decides the button.
    if (node->Loaded()) {
        node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    } else {
        node->setChildIndicatorPolicy(hasSubfolders
                                          ? QTreeWidgetItem::ShowIndicator
                                          : QTreeWidgetItem::DontShowIndicatorWhenChildless);
        // An unread folder without subfolders gets a watch, so that a subfolder created later can
        // give it a button through AddFolder.
        if (!hasSubfolders) {
            WatchForButton(node);
        }
    }
}

// The subfolder guess has three sources: the probe opened on the parent while a folder is read, a
// direct check for a single added name, and the namespace attributes for virtual items and
// volumes. Computer gets a button without a check.
TShellNode* TShellTree::MakeChild(TShellNode* parent, const TItem& item,
                                  const QByteArray& parentRaw, TSubfolderProbe* probe) {
    auto* child = new TShellNode(this, PidlConcat(parent->List(), {item}));
    bool hasSubfolders = true;
    if (item.Kind == TItemKind::Name && probe != nullptr) {
        hasSubfolders = probe->HasSubfolders(item.Bytes);
    } else if (item.Kind == TItemKind::Name && !parentRaw.isEmpty()) {
        hasSubfolders = FolderHasSubfolders(JoinRaw(parentRaw, item.Bytes));
    } else if (item.Kind != TItemKind::Computer) {
        hasSubfolders = PidlHasAttributes(child->List(), kSfgaoHasSubfolder);
    }
    SetupNode(child, hasSubfolders);
    return child;
}

// parentRaw is empty for virtual parents such as Computer, whose children then take their guess
// from attributes.
TShellNode* TShellTree::AddChild(TShellNode* parent, const TItem& item,
                                 const QByteArray& parentRaw) {
    TShellNode* child = MakeChild(parent, item, parentRaw);
    // Put in its place among the others, which keep their open branches and the selection.
    parent->insertChild(SortedPlace(parent, item, nullptr), child);
    return child;
}

// Reads a folder once; on failure the node stays unloaded, so a later expansion tries again.
bool TShellTree::PopulateNode(TShellNode* node) {
    if (node->Loaded()) {
        return true;
    }
    TWaitCursor wait;
    std::vector<TItem> items;
    if (!EnumFolders(node->List(), items)) {
        return false;
    }
    // Empty for virtual items, which then get no probe.
    const QByteArray parentRaw = PidlToRawPath(node->List());
    std::optional<TSubfolderProbe> probe;
    if (!parentRaw.isEmpty()) {
        probe.emplace(parentRaw);
    }
    QList<QTreeWidgetItem*> children;
    children.reserve(static_cast<qsizetype>(items.size()));
    for (const TItem& item : items) {
        children.append(MakeChild(node, item, parentRaw, probe ? &*probe : nullptr));
    }
    // Sorted before they go in, so the view takes them in one insertion.
    SortSiblings(children);
    node->addChildren(children);
    // Set before SetupNode, so the node takes the loaded branch: the button follows the real
    // children and no button watch is added.
    node->loaded_ = true;
    SetupNode(node, node->childCount() > 0);
    // A node that already held a button watch keeps that watch, which from now on counts as a
    // normal one.
    Watch(node);
    return true;
}

namespace {

// Without a collation of its own (the C locale) the back end compares plain text: then plain text
// with numbers is compared by value.
bool CollatorIsPlain(const QCollator& collator) {
    // Example: byte order puts "B" before "a" and "10" before "2", so a collator that returns >= 0
    // on either pair is treated as plain, and NaturalCompare supplies the case-insensitive and
    // numeric ordering instead.
    return collator.sortKey(QStringLiteral("a")).compare(collator.sortKey(QStringLiteral("B"))) >=
               0 ||
           collator.sortKey(QStringLiteral("2")).compare(collator.sortKey(QStringLiteral("10"))) >=
               0;
}

// The sibling order of two items: below 0 when `a` goes first, 0 for the virtual items (whose
// order is fixed by where they were put). `plain` is CollatorIsPlain of the collator.
int CompareSiblings(const TItem& a, const TItem& b, const QCollator& collator, bool plain) {
    // Example: "Photos" and "photos" tie by name under NaturalCompare; the byte comparison then
    // puts "Photos" first, because "P" is below "p".
    const int rankA = KindRank(a);
    const int rankB = KindRank(b);
    if (rankA != rankB) {
        return rankA < rankB ? -1 : 1;
    }
    // Ranks 0 to 2 are the virtual items, which keep the order they were inserted in.
    if (rankA < 3) {
        return 0;
    }
    const QString nameA = QFile::decodeName(a.Bytes);
    const QString nameB = QFile::decodeName(b.Bytes);
    const int byName = plain ? NaturalCompare(nameA, nameB) : collator.compare(nameA, nameB);
    if (byName != 0) {
        return byName < 0 ? -1 : 1;
    }
    return a.Bytes < b.Bytes ? -1 : (a.Bytes == b.Bytes ? 0 : 1);
}

} // namespace

// Compares order_, the positions that MoveToSortedPlace assigns just before it calls sortChildren.
bool TShellNode::operator<(const QTreeWidgetItem& other) const {
    return order_ < static_cast<const TShellNode&>(other).order_;
}

int TShellTree::SortedPlace(const TShellNode* parent, const TItem& item,
                            const TShellNode* skip) const {
    // The siblings are in order: the place is after every sibling that does not go after it.
    int low = 0;
    // Binary search for the upper bound: an item equal to some siblings goes after all of them.
    // The node in skip is left out of the range, so its own current position does not count.
    int high = parent->childCount();
    const int skipIndex =
        skip == nullptr ? -1 : parent->indexOfChild(const_cast<TShellNode*>(skip));
    if (skipIndex >= 0) {
        --high;
    }
    const QCollator& collator = NumericNameCollator();
    const bool plain = CollatorIsPlain(collator);
    while (low < high) {
        const int mid = low + (high - low) / 2;
        // Maps the search index to a real child index around the skipped node. Example: with
        // children [A, B, X, D] and X skipped at index 2, the search indices 0, 1, 2 map to
        // children 0, 1, 3.
        const int index = skipIndex >= 0 && mid >= skipIndex ? mid + 1 : mid;
        const auto* sibling = static_cast<const TShellNode*>(parent->child(index));
        if (CompareSiblings(sibling->List().back(), item, collator, plain) <= 0) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

void TShellTree::MoveToSortedPlace(TShellNode* node) {
    auto* parent = static_cast<TShellNode*>(node->parent());
    if (parent == nullptr) {
        return;
    }
    const int from = parent->indexOfChild(node);
    const int to = SortedPlace(parent, node->List().back(), node);
    if (from == to) {
        return;
    }
    // Taking the node out and putting it back would close it and its open subfolders and drop a
    // selection inside it. The view's own sort moves rows in place, keeping both: it is handed
    // the order wanted, which differs from the present one only by this node.
    const int count = parent->childCount();
    // `to` is the place among the other siblings, which is also the node's final index. Example:
    // for [N, A, B] with to = 1, A gets 0, place 1 is jumped over, B gets 2, and N gets 1.
    int place = 0;
    for (int i = 0; i < count; ++i) {
        auto* sibling = static_cast<TShellNode*>(parent->child(i));
        if (sibling == node) {
            continue;
        }
        if (place == to) {
            ++place;
        }
        sibling->order_ = place++;
    }
    // Every order_ value is distinct, so the sort's result does not depend on its stability.
    node->order_ = to;
    // sortChildren moves the rows in place, so the node's expanded branches and any selection
    // inside it survive the move.
    parent->sortChildren(0, Qt::AscendingOrder);
}

void TShellTree::SortSiblings(QList<QTreeWidgetItem*>& children) {
    struct Key {
        int Rank;
        QString Name;
        QCollatorSortKey Collation;
        QByteArray Bytes;
        QTreeWidgetItem* Item;
    };
    // One key per child is built before the sort, so the collator and the name decoding run once
    // per folder rather than once per comparison.
    std::vector<Key> keys;
    keys.reserve(static_cast<size_t>(children.size()));
    // The order of CompareSiblings, through one sort key per folder (much faster on long lists).
    const QCollator& collator = NumericNameCollator();
    const bool plain = CollatorIsPlain(collator);
    for (QTreeWidgetItem* child : children) {
        const TItem& last = static_cast<TShellNode*>(child)->List().back();
        const QString name = QFile::decodeName(last.Bytes);
        // In plain mode the collation key is built from an empty string and never read;
        // NaturalCompare on the name is used instead.
        keys.push_back(
            {KindRank(last), name, collator.sortKey(plain ? QString() : name), last.Bytes, child});
    }
    // stable_sort keeps the virtual items (ranks 0 to 2) in the order EnumFolders gave them; the
    // other ranks follow CompareSiblings, so folders read in bulk and folders added one at a time
    // share the same order.
    std::stable_sort(keys.begin(), keys.end(), [plain](const Key& a, const Key& b) {
        if (a.Rank != b.Rank) {
            return a.Rank < b.Rank;
        }
        if (a.Rank < 3) {
            return false; // fixed order
        }
        const int byName =
            plain ? NaturalCompare(a.Name, b.Name) : a.Collation.compare(b.Collation);
        if (byName != 0) {
            return byName < 0;
        }
        return a.Bytes < b.Bytes;
    });
    children.clear();
    for (const Key& key : keys) {
        children.append(key.Item);
    }
}

TShellNode* TShellTree::Descend(const TItemList& target, bool expand) const {
    TShellNode* node = RootNode();
    // If the target is not under the root, the walk cannot start, and the root is returned.
    if (node == nullptr || !PidlIsPrefix(node->List(), target)) {
        return node;
    }
    // Example: with root [] and target [Home, "a", "b"], the walk visits the Home node, then "a",
    // then "b"; if "b" is not found, the walk stops and returns the node of "a".
    for (int n = PidlCount(node->List()) + 1; n <= PidlCount(target); ++n) {
        // Each parent is read before its children are searched; the final node itself is not read.
        if (expand) {
            const_cast<TShellTree*>(this)->PopulateNode(node);
        }
        TItemList prefix = target;
        PidlTruncate(prefix, n);
        TShellNode* next = nullptr;
        for (int i = 0; i < node->childCount(); ++i) {
            auto* child = static_cast<TShellNode*>(node->child(i));
            if (PidlEqual(child->List(), prefix)) {
                next = child;
                break;
            }
        }
        // The target is deeper than the tree can go, so the walk returns the deepest node it
        // found.
        if (next == nullptr) {
            break;
        }
        node = next;
    }
    return node;
}

// Reads nothing: only items inside branches that are already loaded can be found.
TShellNode* TShellTree::FindNode(const TItemList& list) const {
    TShellNode* node = Descend(list, false);
    return node != nullptr && PidlEqual(node->List(), list) ? node : nullptr;
}

void TShellTree::ExpandToPidl(const TItemList& target) {
    TShellNode* node = Descend(target, true);
    // Opens every ancestor so the node is visible; if the target could not be reached, the deepest
    // node found is the one opened and selected.
    for (QTreeWidgetItem* up = node == nullptr ? nullptr : node->parent(); up != nullptr;
         up = up->parent()) {
        up->setExpanded(true);
    }
    // Selected through SelectNodeNow, so OnChange fires at once rather than after the delay.
    SelectNodeNow(node);
    if (node != nullptr) {
        scrollToItem(node);
    }
}

bool TShellTree::SetPath(const QString& path, QString* error) {
    // While the tree is busy the request is dropped but reported as success; error is written only
    // on failure.
    if (busy_) {
        return true;
    }
    const TPidlResult r = PathToPidl(path);
    if (!r.Ok()) {
        if (error != nullptr) {
            *error = r.Error;
        }
        return false;
    }
    SelectPidl(r.List);
    return true;
}

void TShellTree::SelectPidl(const TItemList& target) {
    EnsureRoot();
    if (busy_) {
        return;
    }
    BusyGuard guard(*this);
    // The current item is compared directly: contextNode_ does not count here.
    const TShellNode* selected = static_cast<TShellNode*>(currentItem());
    if (selected != nullptr && PidlEqual(selected->List(), target)) {
        return;
    }
    // A target outside the present root rebuilds the tree from Desktop, and Root itself changes to
    // "rsDesktop".
    if (RootNode() == nullptr || !PidlIsPrefix(RootNode()->List(), target)) {
        Root = QStringLiteral("rsDesktop");
        CreateRoot();
    }
    ExpandToPidl(target);
}

// Stops any pending delayed change, so a stale OnChange for an earlier selection does not follow.
void TShellTree::SelectNodeNow(QTreeWidgetItem* node) {
    changeTimer_.stop();
    if (node == nullptr) {
        return;
    }
    if (currentItem() == node) {
        return;
    }
    // Makes OnCurrentItemChanged emit OnChange at once. If the node is already current, no signal
    // fires at all.
    selectingNow_ = true;
    setCurrentItem(node);
    selectingNow_ = false;
}

void TShellTree::OnCurrentItemChanged() {
    if (selectingNow_) {
        changeTimer_.stop();
        emit OnChange(this, currentItem());
        return;
    }
    // Changes made by the user (keys, clicks) restart the timer.
    changeTimer_.start();
}

void TShellTree::FirePendingChange() {
    // Runs on the timer's timeout, where the sender is the timer and the timer is no longer
    // active, or on a direct call while a change is pending; otherwise nothing is waiting.
    if (!changeTimer_.isActive() && sender() != &changeTimer_) {
        return;
    }
    changeTimer_.stop();
    emit OnChange(this, currentItem());
}

void TShellTree::mousePressEvent(QMouseEvent* event) {
    // The pending selection's OnChange fires before the click is handled, so it comes before
    // whatever the click starts.
    if (changeTimer_.isActive()) {
        FirePendingChange();
    }
    QTreeWidget::mousePressEvent(event);
}

void TShellTree::contextMenuEvent(QContextMenuEvent* event) {
    // Without a popup menu the tree shows no menu at all.
    if (popup_ == nullptr) {
        return;
    }
    // The popup's commands act on the folder that was right-clicked.
    contextNode_ = itemAt(event->pos());
    if (contextNode_ == nullptr) {
        contextNode_ = currentItem();
    }
    popup_->exec(event->globalPos());
    // exec blocks until the menu closes; NodeGone clears contextNode_ earlier if the node is
    // deleted while the menu is open.
    contextNode_ = nullptr;
}

void TShellTree::OnItemExpanded(QTreeWidgetItem* item) {
    auto* node = static_cast<TShellNode*>(item);
    if (node->Loaded()) {
        return;
    }
    // A failed read leaves the node unloaded; the blocker keeps the collapse from emitting
    // signals.
    if (!PopulateNode(node)) {
        // The folder cannot be read now: keep the button so the user can try again.
        const QSignalBlocker blocker(this);
        node->setExpanded(false);
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
}

void TShellTree::RefreshNode(QTreeWidgetItem* item, bool discard) {
    if (busy_ || item == nullptr) {
        return;
    }
    TWaitCursor wait;
    bool rebuilt = false;
    {
        BusyGuard guard(*this);
        auto* node = static_cast<TShellNode*>(item);
        // The node refreshed is the nearest ancestor that can still be reached; a folder that was
        // removed is handled by refreshing its parent.
        while (node != nullptr && !ItemExists(node->List())) {
            node = static_cast<TShellNode*>(node->parent());
        }
        // Not even the root exists any more, so the whole tree is rebuilt from Desktop, aiming
        // again at the item's old list.
        if (node == nullptr) {
            rebuilt = true;
        } else {
            RefreshChildren(node, discard);
        }
    }
    // The item has not been deleted on this path, so its list can still be read; the rebuild runs
    // under a second guard of its own.
    if (rebuilt) {
        const TItemList list = static_cast<TShellNode*>(item)->List();
        BusyGuard guard(*this);
        RebuildFromDesktop(&list);
    }
}

void TShellTree::RefreshChildren(TShellNode* node, bool discard) {
    const bool collapsed = !node->isExpanded();
    // A closed branch being discarded loses its children and its watch and becomes unloaded, so it
    // is read afresh the next time it opens. A selection inside it first moves to the node.
    if (collapsed && discard) {
        if (node->childCount() > 0 || node->Loaded()) {
            for (QTreeWidgetItem* child : node->takeChildren()) {
                if (child == currentItem() || child->isSelected()) {
                    SelectNodeNow(node);
                }
                delete child;
            }
            Unwatch(node);
            node->loaded_ = false;
        }
    } else if (node->Loaded() && !(collapsed && node->childCount() == 0)) {
        std::vector<QByteArray> remembered;
        // Walks backwards, so a removal does not shift the children not visited yet.
        for (int i = node->childCount() - 1; i >= 0; --i) {
            auto* child = static_cast<TShellNode*>(node->child(i));
            // The child's last item is put on the node's current list, so a rename higher up
            // carries down to every descendant.
            TItemList rebased = PidlConcat(node->List(), PidlLastItem(child->List()));
            if (ItemExists(rebased)) {
                child->list_ = rebased;
                remembered.push_back(rebased.back().Bytes);
                RefreshChildren(child, discard);
            } else {
                RemoveChildNode(node, child);
            }
        }
        std::vector<TItem> items;
        if (EnumFolders(node->List(), items)) {
            const QByteArray parentRaw = PidlToRawPath(node->List());
            for (const TItem& item : items) {
                // Only names not matched by a surviving child are added; names are compared by
                // their exact bytes.
                if (std::find(remembered.begin(), remembered.end(), item.Bytes) ==
                    remembered.end()) {
                    AddChild(node, item, parentRaw);
                }
            }
        }
    }
    // Sets the text, icon, cut state and button again in every case.
    SetupNode(node, PidlHasAttributes(node->List(), kSfgaoHasSubfolder));
}

void TShellTree::RemoveChildNode(TShellNode* parent, TShellNode* child) {
    QTreeWidgetItem* current = currentItem();
    bool selectedInside = false;
    // Looks for the current item in the child or anywhere below it.
    for (QTreeWidgetItem* up = current; up != nullptr; up = up->parent()) {
        if (up == child) {
            selectedInside = true;
            break;
        }
    }
    // The parent is selected before the delete, so the selection lands on the parent with an
    // immediate OnChange.
    if (selectedInside) {
        SelectNodeNow(parent);
    }
    // Only this node goes: its siblings keep their places, open branches and selection. The
    // last child takes the parent's expand button with it.
    delete child;
}

void TShellTree::RebuildFromDesktop(const TItemList* list) {
    // The target is copied before CreateRoot deletes every node.
    const TItemList target = list != nullptr ? *list : TItemList();
    Root = QStringLiteral("rsDesktop");
    CreateRoot();
    if (list != nullptr) {
        ExpandToPidl(target);
    } else {
        SelectNodeNow(RootNode());
    }
}

void TShellTree::Watch(TShellNode* node) {
    // One watch per node: a node that is already watched only stops counting as a button watch.
    if (node->watch_ >= 0) {
        // Read now: its watch follows its children from here on.
        if (node->buttonWatch_) {
            node->buttonWatch_ = false;
            --buttonWatches_;
        }
        return;
    }
    const QByteArray raw = PidlToRawPath(node->List());
    // Virtual items have no path, so they get no watch.
    if (raw.isEmpty()) {
        return;
    }
    node->watch_ = TShellWatcher::Instance().AddWatch(raw);
    // A negative number means the watch failed; the node then stays unwatched and is left out of
    // watched_.
    if (node->watch_ >= 0) {
        watched_.push_back(node);
    }
}

void TShellTree::WatchForButton(TShellNode* node) {
    // Watches are a limited resource of the user's, shared with the folders that are open.
    constexpr int kButtonWatchLimit = 1024;
    // Watches for unread folders without subfolders stop at 1024; past that limit such a folder
    // gains its button only from a refresh or from being read.
    if (node->watch_ >= 0 || buttonWatches_ >= kButtonWatchLimit) {
        return;
    }
    Watch(node);
    if (node->watch_ >= 0) {
        node->buttonWatch_ = true;
        ++buttonWatches_;
    }
}

// Keeps the button-watch count in step, releases the watch and drops the node from watched_.
void TShellTree::Unwatch(TShellNode* node) {
    if (node->watch_ < 0) {
        return;
    }
    if (node->buttonWatch_) {
        node->buttonWatch_ = false;
        --buttonWatches_;
    }
    TShellWatcher::Instance().RemoveWatch(node->watch_);
    node->watch_ = -1;
    watched_.erase(std::remove(watched_.begin(), watched_.end(), node), watched_.end());
}

void TShellTree::NodeGone(TShellNode* node) {
    Unwatch(node);
    if (contextNode_ == node) {
        contextNode_ = nullptr;
    }
    // The drag hover timing restarts, since the node being timed is gone.
    if (dropNode_ == node) {
        dropNode_ = nullptr;
        hoverStart_ = -1;
    }
}

// Every node carrying this watch number gets the event. A copy is returned, so callers can remove
// watches (and so change watched_) while they loop over it.
std::vector<TShellNode*> TShellTree::NodesOfWatch(int watch) const {
    std::vector<TShellNode*> nodes;
    for (TShellNode* node : watched_) {
        if (node->watch_ == watch) {
            nodes.push_back(node);
        }
    }
    return nodes;
}

TShellNode* TShellTree::ChildNamed(TShellNode* parent, const QByteArray& name) const {
    for (int i = 0; i < parent->childCount(); ++i) {
        auto* child = static_cast<TShellNode*>(parent->child(i));
        const TItem& last = child->List().back();
        // Matches named folders by their exact bytes, so "A" and "a" are separate children.
        if (last.Kind == TItemKind::Name && last.Bytes == name) {
            return child;
        }
    }
    return nullptr;
}

// Brings a new subfolder into the tree: a loaded parent gains a child node, and an unread parent
// gains its expand button.
void TShellTree::AddFolder(TShellNode* parent, const QByteArray& name) {
    const QByteArray parentRaw = PidlToRawPath(parent->List());
    if (!parent->Loaded()) {
        // A folder shown but not read yet gets its expand button; its children are read when it
        // is expanded, and its watch is no longer needed.
        if (IsListedFolder(JoinRaw(parentRaw, name), name)) {
            parent->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
            Unwatch(parent);
        }
        return;
    }
    // Duplicate events for a name already shown are ignored.
    if (ChildNamed(parent, name) != nullptr) {
        return;
    }
    if (!IsListedFolder(JoinRaw(parentRaw, name), name)) {
        return;
    }
    // The name is checked on disk first, so events for files and for hidden or undecodable names
    // add nothing.
    AddChild(parent, {TItemKind::Name, name}, parentRaw);
}

void TShellTree::RenameInPlace(TShellNode* node, const QByteArray& newName) {
    auto* parent = static_cast<TShellNode*>(node->parent());
    // Renamed to a name the tree does not list, such as ".old", the node is removed.
    if (newName.startsWith('.') || !NameSurvivesDecoding(newName)) {
        // Renamed to a name the tree does not list: it is gone from the tree.
        RemoveChildNode(parent, node);
        return;
    }
    TItemList list = node->List();
    list.back().Bytes = newName;
    node->list_ = list;
    node->setText(0, PidlDisplayName(list));
    // Rewrites the descendants' lists onto the new name; the node keeps its expanded branches and
    // the selection.
    RefreshChildren(node, false);
    // Moved after the list has changed, since its place depends on the new name.
    MoveToSortedPlace(node);
    emit OnRenamed(this, node);
}

void TShellTree::OnDirEvents(const std::vector<TDirEvent>& events) {
    // Before the tree is built there is nothing to update; building reads the folders afresh.
    if (!rootBuilt_) {
        return;
    }
    if (busy_) {
        // The tree is in the middle of its own work (a handler of its signals may have read the
        // notifications): the events are kept, in order, and applied once it is done.
        pendingEvents_.insert(pendingEvents_.end(), events.begin(), events.end());
        return;
    }
    if (pendingEvents_.empty()) {
        ApplyDirEvents(events);
        return;
    }
    // Kept events go first, so the original order of the changes is preserved.
    std::vector<TDirEvent> all = std::move(pendingEvents_);
    pendingEvents_.clear();
    all.insert(all.end(), events.begin(), events.end());
    ApplyDirEvents(all);
}

void TShellTree::BusyEnded() {
    // Posts at most one follow-up, and only when something is waiting.
    if (applyPosted_ || (pendingEvents_.empty() && !pendingOverflow_ && !pendingMounts_)) {
        return;
    }
    applyPosted_ = true;
    // Queued, so it runs after the current call stack has unwound and the busy state is over.
    QMetaObject::invokeMethod(this, &TShellTree::ApplyPendingChanges, Qt::QueuedConnection);
}

void TShellTree::ApplyPendingChanges() {
    applyPosted_ = false;
    if (busy_) {
        return; // the guard that ends this busy spell posts again
    }
    // Order matters: the overflow refresh runs first, then the kept events, then the mount check.
    if (pendingOverflow_) {
        // A full refresh covers every event kept before it.
        pendingOverflow_ = false;
        pendingEvents_.clear();
        OnOverflow();
    }
    if (!pendingEvents_.empty()) {
        const std::vector<TDirEvent> events = std::move(pendingEvents_);
        pendingEvents_.clear();
        OnDirEvents(events);
    }
    if (pendingMounts_) {
        pendingMounts_ = false;
        OnMountsChanged();
    }
}

void TShellTree::ApplyDirEvents(const std::vector<TDirEvent>& events) {
    BusyGuard guard(*this);
    std::vector<bool> used(events.size(), false);
    for (size_t i = 0; i < events.size(); ++i) {
        const TDirEvent& e = events[i];
        // Events without a name concern the watched folder itself and are skipped.
        if (used[i] || e.Name.isEmpty()) {
            continue;
        }
        const bool isDir = (e.Mask & IN_ISDIR) != 0;
        if ((e.Mask & IN_MOVED_FROM) != 0) {
            // Pair with the other half of the rename, when it happened where we watch.
            size_t other = events.size();
            // Pairs this event with the first later unused MOVED_TO that has the same cookie; a
            // move whose other half fell outside the watched folders has no pair.
            for (size_t j = i + 1; j < events.size(); ++j) {
                if (!used[j] && (events[j].Mask & IN_MOVED_TO) != 0 &&
                    events[j].Cookie == e.Cookie) {
                    other = j;
                    break;
                }
            }
            const TDirEvent* to = other < events.size() ? &events[other] : nullptr;
            if (to != nullptr) {
                used[other] = true;
            }
            // There is no directory check here: ChildNamed only finds folders shown in the tree,
            // so a moved file changes nothing.
            for (TShellNode* parent : NodesOfWatch(e.Watch)) {
                TShellNode* node = ChildNamed(parent, e.Name);
                // Both halves came from the same watch, so this is a rename within one folder.
                if (to != nullptr && to->Watch == e.Watch && node != nullptr) {
                    // Same folder: a rename, also when only the case changed. The node stays.
                    RenameInPlace(node, to->Name);
                } else if (node != nullptr) {
                    RemoveChildNode(parent, node);
                }
            }
            // Moved between two watched folders: it was removed from the old parent above and is
            // added under the new one.
            if (to != nullptr && to->Watch != e.Watch) {
                for (TShellNode* parent : NodesOfWatch(to->Watch)) {
                    AddFolder(parent, to->Name);
                }
            } else if (to != nullptr) {
                // Covers a same-folder rename where no node existed under the old name. Example:
                // ".cache" renamed to "cache" had no node, so "cache" is added here.
                for (TShellNode* parent : NodesOfWatch(e.Watch)) {
                    if (ChildNamed(parent, to->Name) == nullptr) {
                        AddFolder(parent, to->Name);
                    }
                }
            }
            continue;
        }
        // AddFolder checks on disk, so the mask needs no directory bit here.
        if ((e.Mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
            for (TShellNode* parent : NodesOfWatch(e.Watch)) {
                AddFolder(parent, e.Name);
            }
        } else if ((e.Mask & IN_DELETE) != 0 && isDir) {
            // A delete is acted on only when the event carries the directory bit.
            for (TShellNode* parent : NodesOfWatch(e.Watch)) {
                if (TShellNode* node = ChildNamed(parent, e.Name)) {
                    RemoveChildNode(parent, node);
                }
            }
        }
    }
}

void TShellTree::OnOverflow() {
    if (busy_) {
        pendingOverflow_ = true;
        return;
    }
    // Events were lost, so every branch from the root is checked again; closed branches keep their
    // children.
    if (RootNode() != nullptr) {
        RefreshNode(RootNode(), false);
    }
}

void TShellTree::OnMountsChanged() {
    if (!rootBuilt_) {
        return;
    }
    if (busy_) {
        pendingMounts_ = true;
        return;
    }
    // Found only when Computer is a loaded child of a Desktop root; FindNode reads nothing.
    TShellNode* computer = FindNode({{TItemKind::Computer, {}}});
    if (computer == nullptr || !computer->Loaded()) {
        return;
    }
    BusyGuard guard(*this);
    const QStringList volumes = MountedVolumes();
    // Walks backwards, so removals do not shift the children not yet checked; volumes are compared
    // as decoded paths.
    for (int i = computer->childCount() - 1; i >= 0; --i) {
        auto* child = static_cast<TShellNode*>(computer->child(i));
        if (!volumes.contains(QFile::decodeName(child->List().back().Bytes))) {
            RemoveChildNode(computer, child);
        }
    }
    // Missing volumes are added at their sorted place, "/" first among them.
    for (const QString& volume : volumes) {
        const TItem item{TItemKind::Volume, QFile::encodeName(volume)};
        bool present = false;
        for (int i = 0; i < computer->childCount() && !present; ++i) {
            present = static_cast<TShellNode*>(computer->child(i))->List().back() == item;
        }
        if (!present) {
            AddChild(computer, item, {});
        }
    }
}

// Lets a caller drain the watcher at once; the results arrive through the signals connected in the
// constructor.
void TShellTree::ProcessNotifications() {
    TShellWatcher::Instance().ProcessPending();
    TShellWatcher::Instance().CheckMounts();
}

// ---- Keys, clipboard, new folders, drag and drop ----

namespace {

// The item data role that stores the cut flag, so IsCut does not depend on the text color.
constexpr int kCutRole = Qt::UserRole + 1;
// How long a drag must hover over a closed folder before it opens, compared with
// Clock().TickCount() differences.
constexpr uint64_t kHoverExpandMs = 1000;
// Minimum gap between two auto-scroll steps during a drag.
constexpr uint64_t kAutoScrollMs = 200;
// Width of the band along the viewport's edges that scrolls the view during a drag.
constexpr int kScrollMarginX = 26;
constexpr int kScrollMarginY = 20;
// The upper bound on the numbered "New Folder (n)" names that are tried.
constexpr int kNewFolderTries = 10000;

// The folder a paste or drop on the node goes into: its own, and the desktop folder for the
// Desktop node; empty for Computer.
QString TargetFolderOf(const TShellNode* node) {
    if (node == nullptr) {
        return QString();
    }
    if (PidlIsDesktop(node->List())) {
        return SpecialFolderPath(TRootSpecial::rsDesktopDirectory);
    }
    return PidlToPath(node->List());
}

// Virtual nodes, the home and desktop folders and mount points are never trashed.
bool MayTrash(const TShellNode* node) {
    // MountPoints is read afresh on each call, and the node's raw path is compared against it.
    if (node == nullptr || node->List().empty() || node->List().back().Kind != TItemKind::Name) {
        return false;
    }
    const QString path = PidlToPath(node->List());
    return !path.isEmpty() && path != QDir::homePath() &&
           path != SpecialFolderPath(TRootSpecial::rsDesktopDirectory) &&
           !MountPoints().contains(PidlToRawPath(node->List()));
}

std::vector<TTransferEntry> EntriesOf(const QStringList& paths) {
    std::vector<TTransferEntry> entries;
    for (const QString& path : paths) {
        // Each path is paired with its own file name as the name it takes in the target folder.
        entries.push_back({path, QFileInfo(path).fileName()});
    }
    return entries;
}

} // namespace

// Besides the audible beep, the signal lets other code react.
void TShellTree::Beep() {
    QApplication::beep();
    emit Beeped();
}

void TShellTree::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    const bool alt = (event->modifiers() & Qt::AltModifier) != 0;
    switch (event->key()) {
    case Qt::Key_F2:
        // Names are not edited in this tree.
        event->accept();
        return;
    case Qt::Key_F5:
        // F5 refreshes the whole tree and Ctrl+F5 only the selected folder. With Alt, closed
        // branches are also discarded, so they are read again when opened.
        RefreshNode(ctrl ? static_cast<QTreeWidgetItem*>(SelectedNode()) : RootNode(), alt);
        event->accept();
        return;
    case Qt::Key_Delete:
        InvokeShellVerb(QStringLiteral("delete"));
        event->accept();
        return;
    case Qt::Key_Backspace:
        // Ctrl+Backspace does nothing; Backspace selects the parent folder.
        if (!ctrl && currentItem() != nullptr && currentItem()->parent() != nullptr) {
            setCurrentItem(currentItem()->parent());
        }
        event->accept();
        return;
    case Qt::Key_Insert:
        NewFolder(SelectedNode());
        event->accept();
        return;
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_X:
        // Other letter keys reach QTreeWidget, which uses them for navigation and keyboard search.
        if (ctrl) {
            InvokeShellVerb(event->key() == Qt::Key_C   ? QStringLiteral("copy")
                            : event->key() == Qt::Key_V ? QStringLiteral("paste")
                                                        : QStringLiteral("cut"));
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTreeWidget::keyPressEvent(event);
}

void TShellTree::InvokeShellVerb(const QString& verb) {
    TShellNode* node = SelectedNode();
    if (node == nullptr || busy_) {
        return;
    }
    // Verb names are matched without case; names other than the four below do nothing.
    const QString name = verb.toLower();
    // Paste is handled before the Desktop check, because pasting onto the Desktop node goes into
    // the desktop folder.
    if (name == QLatin1String("paste")) {
        const QString folder = TargetFolderOf(node);
        TFileClipboard clip;
        // Computer has no target folder, and a clipboard without files has nothing to paste.
        if (folder.isEmpty() || !ReadFilesToPaste(QGuiApplication::clipboard()->mimeData(), clip)) {
            return;
        }
        // A cut is pasted in move-or-copy mode, a copy in copy mode.
        const TTransferReport report =
            RunTransferBatch(window(), clip.Cut ? TTransferMode::MoveOrCopy : TTransferMode::Copy,
                             EntriesOf(clip.Paths), folder, clip.Cut ? MoveTexts() : CopyTexts());
        // A cut is pasted once: what was moved is not there to move again.
        if (clip.Cut && !report.Failed && !report.Cancelled) {
            QGuiApplication::clipboard()->clear();
        }
        return;
    }
    if (PidlIsDesktop(node->List())) {
        // The Desktop node itself is no folder to copy, cut or delete.
        if (name == QLatin1String("delete")) {
            Beep();
        }
        return;
    }
    const QString path = PidlToPath(node->List());
    if (name == QLatin1String("copy") || name == QLatin1String("cut")) {
        if (path.isEmpty()) {
            return;
        }
        // setMimeData hands ownership of the data to the clipboard.
        auto* data = new QMimeData;
        WriteFileClipboard(*data, {path}, name == QLatin1String("cut"));
        QGuiApplication::clipboard()->setMimeData(data);
    } else if (name == QLatin1String("delete")) {
        if (!MayTrash(node)) {
            Beep();
            return;
        }
        if (MessageDlg(QStringLiteral("Move folder ") + path + QStringLiteral(" to the trash?"),
                       TMsgDlgType::mtConfirmation, mbOK | mbCancel) != TModalResult::mrOk) {
            return;
        }
        QString error;
        // A failure with no message of its own gets a generic one naming the path.
        if (!MoveToTrash(path, &error)) {
            ShowError(error.isEmpty()
                          ? QStringLiteral("Error moving ") + path + QStringLiteral(" to the trash")
                          : error);
            return;
        }
        // Refreshing the parent removes the trashed node now, without waiting for a watch event;
        // the node is not used after this.
        if (QTreeWidgetItem* parent = node->parent()) {
            RefreshNode(parent, false);
        }
    }
}

void TShellTree::NewFolder(QTreeWidgetItem* item) {
    auto* node = static_cast<TShellNode*>(item);
    if (busy_ || node == nullptr) {
        return;
    }
    // Virtual items cannot hold a new folder.
    if (!IsFileSystemFolder(node->List())) {
        Beep();
        return;
    }
    // Opening first loads the node, so the refresh below finds a loaded folder and adds the new
    // child to it.
    node->setExpanded(true);
    const QByteArray base = JoinRaw(PidlToRawPath(node->List()), "New Folder");
    QByteArray candidate;
    // Starts as EEXIST, so if every number is taken, the error reports that the name exists.
    int error = EEXIST;
    bool made = false;
    {
        BusyGuard guard(*this);
        // Made, not looked for: a name that appears meanwhile, or a file of that name, only moves
        // on to the next number.
        for (int n = 1; n <= kNewFolderTries && !made; ++n) {
            // Example: with "New Folder (1)" and "New Folder (2)" present, the first mkdir that
            // succeeds makes "New Folder (3)".
            candidate = base + " (" + QByteArray::number(n) + ")";
            if (::mkdir(candidate.constData(), 0777) == 0) {
                made = true;
            } else if (errno != EEXIST) {
                error = errno;
                break;
            }
        }
    }
    if (!made) {
        ShowError(QStringLiteral("Error creating folder ") + QFile::decodeName(candidate) +
                  QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
        return;
    }
    // Shows the new folder; the second expand keeps the node open after the refresh.
    RefreshNode(node, false);
    node->setExpanded(true);
}

bool TShellTree::IsCut(const QTreeWidgetItem* node) const {
    return node != nullptr && node->data(0, kCutRole).toBool();
}

void TShellTree::ApplyCutState(QTreeWidgetItem* item) {
    const auto* node = static_cast<const TShellNode*>(item);
    // Compared with the canonical raw paths of the cut folders, so a node matches only through its
    // exact path bytes.
    const bool cut = !cutPaths_.isEmpty() && cutPaths_.contains(PidlToRawPath(node->List()));
    // Unchanged nodes are left alone, so walking the whole tree rewrites only the nodes whose
    // state changed.
    if (IsCut(item) == cut) {
        return;
    }
    item->setData(0, kCutRole, cut);
    if (cut) {
        item->setForeground(0, palette().brush(QPalette::Disabled, QPalette::Text));
    } else {
        // Clearing the role brings back the palette's normal text color.
        item->setData(0, Qt::ForegroundRole, QVariant());
    }
}

void TShellTree::ClipboardChanged() {
    if (busy_) {
        return;
    }
    // A copy, an empty clipboard or a list that cannot be read leaves nothing greyed.
    cutPaths_.clear();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    TFileClipboard clip;
    // Only a cut is shown: a copied folder stays as it is. Another program's list would be
    // fetched whole, however large, on every change: it is read when it is pasted instead.
    if (data != nullptr && OfferIsHeld(*data) && ReadFileClipboard(*data, clip) && clip.Cut) {
        for (const QString& path : clip.Paths) {
            QString canonical;
            if (CanonicalSource(path, canonical)) {
                // Cleaned, so the path has no trailing slash and can match a node's raw path.
                cutPaths_.insert(QFile::encodeName(QDir::cleanPath(canonical)));
            }
        }
    }
    // Every node is updated, including nodes inside closed branches.
    for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it) {
        ApplyCutState(*it);
    }
}

QMimeData* TShellTree::MakeDragMimeData(const QTreeWidgetItem* item) const {
    const auto* node = static_cast<const TShellNode*>(item);
    const QString path = node == nullptr ? QString() : PidlToPath(node->List());
    if (path.isEmpty()) {
        return nullptr;
    }
    auto* data = new QMimeData;
    // Offers the folder both as a URI list and as plain text.
    data->setData(QString::fromLatin1(kUriListFormat), UriListBytes({path}));
    data->setText(path);
    return data;
}

Qt::DropActions TShellTree::DragActions(const QTreeWidgetItem* item) const {
    const auto* node = static_cast<const TShellNode*>(item);
    Qt::DropActions actions;
    if (node == nullptr) {
        return actions;
    }
    // Each attribute bit that the item has turns on the matching drop action.
    const uint32_t a = PidlAttributes(node->List(), kSfgaoCanCopy | kSfgaoCanMove | kSfgaoCanLink);
    if (a & kSfgaoCanCopy) {
        actions |= Qt::CopyAction;
    }
    if (a & kSfgaoCanMove) {
        actions |= Qt::MoveAction;
    }
    if (a & kSfgaoCanLink) {
        actions |= Qt::LinkAction;
    }
    return actions;
}

void TShellTree::startDrag(Qt::DropActions) {
    // The current item is dragged; the actions that Qt passes in are replaced by the node's own.
    QTreeWidgetItem* node = currentItem();
    QMimeData* data = MakeDragMimeData(node);
    if (data == nullptr) {
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // Highlights the source during the drag; exec blocks until the drop or the cancel.
    SetDropNode(node);
    // The program that takes the drop does the work.
    drag->exec(DragActions(node), Qt::CopyAction);
    SetDropNode(nullptr);
}

void TShellTree::SetDropNode(QTreeWidgetItem* node) {
    if (dropNode_ == node) {
        return;
    }
    if (dropNode_ != nullptr) {
        dropNode_->setData(0, Qt::BackgroundRole, QVariant());
    }
    dropNode_ = node;
    if (dropNode_ != nullptr) {
        // The highlight is a lightened version of the palette's highlight color.
        dropNode_->setBackground(0, palette().brush(QPalette::Highlight).color().lighter(160));
    }
}

QTreeWidgetItem* TShellTree::DropTargetAt(const QPoint& pos) {
    // At most two rounds: the second one picks again the node under the pointer after a hover has
    // opened a folder.
    for (int round = 0; round < 2; ++round) {
        QTreeWidgetItem* node = itemAt(pos);
        if (node != dropNode_) {
            SetDropNode(node);
            // Hover timing starts only over a closed folder that has children or shows a button.
            const bool expandable = node != nullptr && !node->isExpanded() &&
                                    (node->childCount() > 0 || node->childIndicatorPolicy() ==
                                                                   QTreeWidgetItem::ShowIndicator);
            hoverStart_ = expandable ? int64_t(Clock().TickCount()) : -1;
            return node;
        }
        // Not held long enough over the same folder: it stays the target.
        if (node == nullptr || hoverStart_ < 0 ||
            Clock().TickCount() - uint64_t(hoverStart_) <= kHoverExpandMs) {
            return node;
        }
        // Held long enough over a closed folder: it opens, and what is under the mouse now
        // counts.
        node->setExpanded(true);
        // Clearing the target makes the next round treat the node under the pointer as new, so it
        // is highlighted again and its timing restarts (an opened folder gets none).
        hoverStart_ = -1;
        SetDropNode(nullptr);
    }
    return dropNode_;
}

void TShellTree::AutoScrollDrag(const QPoint& pos) {
    const uint64_t now = Clock().TickCount();
    // At most one step every 200 ms; lastScroll_ is set on drag enter, so the first step also
    // waits.
    if (now - lastScroll_ <= kAutoScrollMs) {
        return;
    }
    // Steps only a scroll bar that has a range to move through.
    auto step = [](QScrollBar* bar, bool up) {
        if (bar->maximum() > bar->minimum()) {
            bar->triggerAction(up ? QAbstractSlider::SliderSingleStepSub
                                  : QAbstractSlider::SliderSingleStepAdd);
        }
    };
    const QSize size = viewport()->size();
    if (pos.x() < kScrollMarginX) {
        step(horizontalScrollBar(), true);
    } else if (pos.x() > size.width() - kScrollMarginX) {
        step(horizontalScrollBar(), false);
    }
    if (pos.y() < kScrollMarginY) {
        step(verticalScrollBar(), true);
    } else if (pos.y() > size.height() - kScrollMarginY) {
        step(verticalScrollBar(), false);
    }
    lastScroll_ = now;
}

Qt::DropAction TShellTree::DropActionFor(const QStringList& paths, const QString& folder,
                                         Qt::KeyboardModifiers modifiers) {
    // Ctrl forces a copy and Shift a move; otherwise the choice depends on the file systems.
    if (modifiers & Qt::ControlModifier) {
        return Qt::CopyAction;
    }
    if (modifiers & Qt::ShiftModifier) {
        return Qt::MoveAction;
    }
    // As file managers do: a move on one file system, a copy across.
    struct stat target {};
    // A target folder that cannot be checked gives a copy.
    if (::stat(QFile::encodeName(folder).constData(), &target) != 0) {
        return Qt::CopyAction;
    }
    for (const QString& path : paths) {
        struct stat source {};
        // lstat judges a link by itself, not by what it points to. Example: a drag from the home
        // folder to a folder on another device, or any source that cannot be checked, gives a
        // copy.
        if (::lstat(QFile::encodeName(path).constData(), &source) != 0 ||
            source.st_dev != target.st_dev) {
            return Qt::CopyAction;
        }
    }
    return Qt::MoveAction;
}

namespace {

// Device and inode together identify one file, whatever path or link reaches it.
QPair<quint64, quint64> FileKey(const struct stat& st) {
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

} // namespace

const TShellTree::TDragFiles& TShellTree::DragFiles(const QMimeData* data) {
    // The list is read once per mime data object; dragEnterEvent resets the cache, so a new drag
    // is not matched against an old one.
    if (data != nullptr && data == drag_.Data) {
        return drag_;
    }
    drag_ = TDragFiles();
    drag_.Data = data;
    TFileClipboard clip;
    if (data == nullptr || !ReadFileClipboard(*data, clip)) {
        return drag_;
    }
    // Valid once the list is read, even when no path in it could be checked.
    drag_.Valid = true;
    drag_.Paths = clip.Paths;
    for (const QString& path : clip.Paths) {
        QString canonical;
        struct stat st {};
        if (!CanonicalSource(path, canonical) ||
            ::lstat(QFile::encodeName(canonical).constData(), &st) != 0) {
            continue; // the batch reports it
        }
        // Entries holds the dragged items; Parents holds the folders they are in.
        drag_.Entries.insert(FileKey(st));
        if (::stat(QFile::encodeName(QFileInfo(canonical).absolutePath()).constData(), &st) == 0) {
            drag_.Parents.insert(FileKey(st));
        }
    }
    return drag_;
}

bool TShellTree::IsNoPlaceForDrag(const QString& folder) const {
    // A folder that cannot be resolved is not ruled out here.
    QString current = QFileInfo(folder).canonicalFilePath();
    struct stat st {};
    if (current.isEmpty() || ::stat(QFile::encodeName(current).constData(), &st) != 0) {
        return false;
    }
    // Dropping into the folder the items are already in is refused.
    if (drag_.Parents.contains(FileKey(st))) {
        return true;
    }
    // Walks up to "/" and refuses a folder that is a dragged item or lies inside one. Example:
    // dragging /a/b rules out /a (its parent) and /a/b/c (found at /a/b), but not /x.
    for (;;) {
        if (drag_.Entries.contains(FileKey(st))) {
            return true;
        }
        if (current == QLatin1String("/")) {
            return false;
        }
        current = QFileInfo(current).absolutePath();
        if (::stat(QFile::encodeName(current).constData(), &st) != 0) {
            return false;
        }
    }
}

bool TShellTree::AnswerDrag(QDropEvent* event) {
    const QString folder = TargetFolderOf(static_cast<TShellNode*>(dropNode_));
    const TDragFiles& files = DragFiles(event->mimeData());
    // The drop is refused when the data holds no files, the target has no folder (Computer), or
    // the folder is ruled out.
    if (!files.Valid || folder.isEmpty() || IsNoPlaceForDrag(folder)) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        return false;
    }
    event->setDropAction(DropActionFor(files.Paths, folder, event->modifiers()));
    event->accept();
    return true;
}

void TShellTree::dragEnterEvent(QDragEnterEvent* event) {
    // Starts the scroll timing, so the first auto-scroll step waits its interval.
    lastScroll_ = Clock().TickCount();
    hoverStart_ = -1;
    DropTargetAt(event->position().toPoint());
    // Entered anywhere: later moves decide per folder. The list is read once for the drag.
    drag_ = TDragFiles();
    // Accepted wherever the pointer enters if the data holds files; each later move decides per
    // folder.
    if (DragFiles(event->mimeData()).Valid) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TShellTree::dragMoveEvent(QDragMoveEvent* event) {
    // Scrolls first, so the target is picked from the view as it is after the step.
    AutoScrollDrag(event->position().toPoint());
    DropTargetAt(event->position().toPoint());
    AnswerDrag(event);
}

// Clears the highlight, the cached list and the hover timing.
void TShellTree::dragLeaveEvent(QDragLeaveEvent* event) {
    SetDropNode(nullptr);
    drag_ = TDragFiles();
    hoverStart_ = -1;
    event->accept();
}

void TShellTree::dropEvent(QDropEvent* event) {
    // Reset before and after picking the target, so a drop never opens a folder on the way.
    hoverStart_ = -1;
    DropTargetAt(event->position().toPoint());
    hoverStart_ = -1;
    const QString folder = TargetFolderOf(static_cast<TShellNode*>(dropNode_));
    const bool ok = AnswerDrag(event);
    const Qt::DropAction action = event->dropAction();
    // The paths are copied before the cached list is cleared below.
    const QStringList paths = drag_.Paths;
    SetDropNode(nullptr);
    drag_ = TDragFiles();
    if (!ok) {
        return;
    }
    // The work runs after the drag has ended, so the program that dragged is not held up.
    QMetaObject::invokeMethod(
        this,
        [this, paths, folder, action] {
            // The lambda works on copies of the paths, folder and action, since the drag state has
            // been cleared by the time it runs.
            const bool move = action == Qt::MoveAction;
            RunTransferBatch(window(), move ? TTransferMode::MoveOrCopy : TTransferMode::Copy,
                             EntriesOf(paths), folder, move ? MoveTexts() : CopyTexts());
        },
        Qt::QueuedConnection);
}
