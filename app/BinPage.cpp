/*
 * Shows the image bin, a list of file records, as a ten-column tree view and turns the bin's menu
 * commands into calls on TImageBin. TBinModel is a thin table model: it reads every cell straight
 * from the bin's records and is only told by the page when to reset or re-read its layout.
 * TBinPage owns the view, the model and the actions. Most handlers follow one order: ReadSelection
 * copies the view's selection into the bin, the bin does the work, the model is reset or
 * reordered, WriteSelection puts the bin's selection back, and the host is told. Column widths
 * live in Settings fields and are stored from the header before the set of shown columns changes.
 */
#include "app/BinPage.h"

#include "app/BinFill.h"
#include "app/BinListFile.h"
#include "app/BinRefresh.h"
#include "platform/FileIo.h"
#include "platform/General.h"
#include "platform/Progress.h"
#include "platform/RadioGroup.h"
#include "platform/RuntimeRandom.h"
#include "platform/Ui.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Fixed captions, indexed by column tag; the Name column's caption is taken from the bin instead
// (see headerData).
const char* const kCaptions[kBinColumnCount] = {"Group",  "Name",   "Size", "Date", "Width",
                                                "Height", "Colors", "Type", "CRC",  "Folder"};

// Maps a column tag to the Settings field that keeps its width; the array is indexed without a
// check, so the tag must lie in 0 to kBinColumnCount - 1.
int32_t* WidthField(int tag) {
    int32_t* fields[kBinColumnCount] = {&Settings.IBGroup,  &Settings.IBName,  &Settings.IBSize,
                                        &Settings.IBDate,   &Settings.IBWidth, &Settings.IBHeight,
                                        &Settings.IBColors, &Settings.IBType,  &Settings.IBCrc,
                                        &Settings.IBDir};
    return fields[tag];
}

// The numeric columns are right-aligned, in the cells and in the header alike.
bool RightAligned(int tag) {
    return tag == kColSize || tag == kColWidth || tag == kColHeight || tag == kColColors;
}

// The sort arrows: an 11 x 7 triangle pointing up (ascending) or down (descending).
QIcon Arrow(bool down) {
    // The pixmap starts transparent so only the triangle is drawn over the header.
    QPixmap p(11, 7);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(96, 96, 96));
    const QPolygonF up({QPointF(0.5, 6.5), QPointF(10.5, 6.5), QPointF(5.5, 0.5)});
    const QPolygonF dn({QPointF(0.5, 0.5), QPointF(10.5, 0.5), QPointF(5.5, 6.5)});
    painter.drawPolygon(down ? dn : up);
    return QIcon(p);
}

// A command that clicks another item runs it only while that item is enabled.
void ClickItem(QAction* item) {
    if (item->isEnabled()) {
        item->trigger();
    }
}

} // namespace

// Both arrows are drawn once: index 0 points up, index 1 points down, and headerData picks between
// them by the sign of SortMode.
TBinModel::TBinModel(TImageBin& bin, QObject* parent) : QAbstractTableModel(parent), bin_(bin) {
    arrows_[0] = Arrow(false);
    arrows_[1] = Arrow(true);
}

// A flat table: only the invisible root has rows, so any valid parent gets 0 and the view shows no
// children.
int TBinModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : bin_.Count();
}

int TBinModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(kBinColumnCount);
}

// A row past the bin's current count gets an empty value instead of an out-of-range record.
QVariant TBinModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= bin_.Count()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        // Cell text comes from TImageBin::CellText on each request; the model caches nothing.
        return TImageBin::CellText(*bin_.Records[size_t(index.row())], index.column());
    }
    if (role == Qt::TextAlignmentRole) {
        return int((RightAligned(index.column()) ? Qt::AlignRight : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    }
    return {};
}

QVariant TBinModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kBinColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return section == kColName ? bin_.NameCaption() : QString::fromLatin1(kCaptions[section]);
    }
    // Only the column the bin names in ArrowColumn gets an arrow: a negative SortMode shows the
    // down arrow, otherwise the up arrow.
    if (role == Qt::DecorationRole && section == bin_.ArrowColumn()) {
        return arrows_[bin_.SortMode < 0 ? 1 : 0];
    }
    if (role == Qt::TextAlignmentRole) {
        return int((RightAligned(section) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    return {};
}

// Callers change the bin first and then call this; the empty begin/end pair makes views drop every
// index and re-read the row count and cells.
void TBinModel::Reset() {
    beginResetModel();
    endResetModel();
}

// For a change of order with the same rows. This model moves no persistent indexes, so the page
// writes the selection back from the bin afterwards (AfterReorder, LoadImageBinFile).
void TBinModel::Reordered() {
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

// Repaints every header section, so a changed Name caption or arrow shows.
void TBinModel::HeadersChanged() {
    emit headerDataChanged(Qt::Horizontal, 0, kBinColumnCount - 1);
}

// The model reads Bin, so Bin is built before the model; the actions are made before
// BuildBinColumns because its SyncMenu sets their checked and enabled states.
TBinPage::TBinPage(TBinHost* host, TFileRecordList* records, QWidget* parent)
    : QWidget(parent), Bin(records), host_(host) {
    setObjectName(QStringLiteral("IBPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    IBListView = new QTreeView(this);
    IBListView->setObjectName(QStringLiteral("IBListView"));
    IBListView->setRootIsDecorated(false);
    IBListView->setUniformRowHeights(true);
    IBListView->setItemsExpandable(false);
    IBListView->setAllColumnsShowFocus(true);
    IBListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    IBListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    IBListView->setTextElideMode(Qt::ElideRight);
    Model = new TBinModel(Bin, this);
    IBListView->setModel(Model);
    QHeaderView* header = IBListView->header();
    // Matches the smallest width of 5 that SyncMenu and ApplyBinColumns enforce when they restore
    // a stored width.
    header->setMinimumSectionSize(5);
    header->setSectionsMovable(false);
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // A click on a header section sorts by that column (IBListViewColumnClick).
    connect(header, &QHeaderView::sectionClicked, this, &TBinPage::IBListViewColumnClick);
    layout->addWidget(IBListView);
    CreateActions();
    BuildBinColumns();
}

TBinPage::~TBinPage() {
    // The view and the model read the records: they go before the bin does.
    delete IBListView;
    delete Model;
}

// The page does not own a host set here; TakeHost is the owning form.
void TBinPage::SetHost(TBinHost* host) {
    host_ = host;
}

// Resetting ownedHost_ deletes any host the page owned before.
void TBinPage::TakeHost(TBinHost* host) {
    ownedHost_.reset(host);
    host_ = host;
}

// With no host, calls go to noHost_, so handlers can call Host() without checking for null.
TBinHost& TBinPage::Host() {
    return host_ ? *host_ : noHost_;
}

QWidget* TBinPage::MainWindow() {
    return Host().MainWindow();
}

void TBinPage::CreateActions() {
    // Builds one action with its object name; a null slot leaves it unconnected, which the sort
    // items use to connect their own handlers.
    auto make = [this](const char* name, const QString& caption, void (TBinPage::*slot)()) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        if (slot) {
            connect(a, &QAction::triggered, this, slot);
        }
        return a;
    };
    Bin1 = new QMenu(QStringLiteral("&Bin"), this);
    Bin1->setObjectName(QStringLiteral("Bin1"));
    // Each time the Bin menu opens, Bin1Click refreshes whether "Group sorted data" is enabled.
    connect(Bin1, &QMenu::aboutToShow, this, &TBinPage::Bin1Click);
    IBLoad = make("IBLoad", QStringLiteral("Load from file..."), &TBinPage::IBLoadClick);
    IBSave = make("IBSave", QStringLiteral("Save to file..."), &TBinPage::IBSaveClick);
    IBRefresh = make("IBRefresh", QStringLiteral("Refresh..."), &TBinPage::IBRefreshClick);
    IBClearSelected =
        make("IBClearSelected", QStringLiteral("Clear selected"), &TBinPage::IBClearSelectedClick);
    IBClearAll = make("IBClearAll", QStringLiteral("Clear all"), &TBinPage::IBClearAllClick);
    IBMoveUp = make("IBMoveUp", QStringLiteral("Move up"), &TBinPage::IBMoveUpClick);
    IBMoveUp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    IBMoveDown = make("IBMoveDown", QStringLiteral("Move down"), &TBinPage::IBMoveDownClick);
    IBMoveDown->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));

    IBSort = new QMenu(QStringLiteral("Sort"), this);
    IBSort->setObjectName(QStringLiteral("IBSort"));
    // An exclusive group makes the sort items act as radio items: checking one unchecks the rest.
    auto* radio = new QActionGroup(this);
    radio->setExclusive(true);
    // One name and one caption per sort key, read for keys 0 to kBinSortDir; key 0 is Unsorted.
    const char* const sortNames[11] = {"IBUnsorted",   "IBSortName",   "IBSortExtension",
                                       "IBSortSize",   "IBSortDate",   "IBSortWidth",
                                       "IBSortHeight", "IBSortColors", "IBSortType",
                                       "IBSortCRC",    "IBSortDir"};
    const char* const sortCaptions[11] = {"Unsorted", "by Name",  "by Extension", "by Size",
                                          "by Date",  "by Width", "by Height",    "by Colors",
                                          "by Type",  "by CRC",   "by Directory"};
    for (int k = 0; k <= kBinSortDir; ++k) {
        QAction* a = make(sortNames[k], QString::fromLatin1(sortCaptions[k]), nullptr);
        a->setCheckable(true);
        radio->addAction(a);
        IBSort->addAction(a);
        IBSortItems[k] = a;
        // Key 0 has its own handler; every other key passes its number to IBSortClick.
        if (k == 0) {
            connect(a, &QAction::triggered, this, &TBinPage::IBUnsortedClick);
        } else {
            connect(a, &QAction::triggered, this, [this, k] { IBSortClick(k); });
        }
    }
    // IBUnsorted is another name for item 0.
    IBUnsorted = IBSortItems[0];
    IBUnsorted->setChecked(true);
    IBSort->addSeparator();
    IBDescending =
        make("IBDescending", QStringLiteral("Descending order"), &TBinPage::IBDescendingClick);
    IBDescending->setCheckable(true);
    IBSort->addAction(IBDescending);
    IBShuffle = make("IBShuffle", QStringLiteral("Random shuffle"), &TBinPage::IBShuffleClick);
    IBSort->addAction(IBShuffle);
    IBGroupSorted =
        make("IBGroupSorted", QStringLiteral("Group sorted data"), &TBinPage::IBGroupSortedClick);
    IBGroupSorted->setCheckable(true);
    IBImageDetails = make("IBImageDetails", QStringLiteral("Show image details"),
                          &TBinPage::IBImageDetailsClick);
    IBImageDetails->setCheckable(true);
    IBShowCRC = make("IBShowCRC", QStringLiteral("Show CRC values"), &TBinPage::IBShowCRCClick);
    IBShowCRC->setCheckable(true);
    IBLocate = make("IBLocate", QStringLiteral("Locate file in manager"), &TBinPage::IBLocateClick);

    Bin1->addAction(IBLoad);
    Bin1->addAction(IBSave);
    Bin1->addSeparator();
    Bin1->addAction(IBRefresh);
    Bin1->addAction(IBClearSelected);
    Bin1->addAction(IBClearAll);
    Bin1->addSeparator();
    Bin1->addAction(IBMoveUp);
    Bin1->addAction(IBMoveDown);
    Bin1->addMenu(IBSort);
    Bin1->addAction(IBGroupSorted);
    Bin1->addAction(IBImageDetails);
    Bin1->addAction(IBShowCRC);
    Bin1->addSeparator();
    Bin1->addAction(IBLocate);

    Addtobin1 = make("Addtobin1", QStringLiteral("Add to bin"), &TBinPage::Addtobin1Click);
    Addtobin1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    DirAddAll =
        make("DirAddAll", QStringLiteral("Add all files to bin"), &TBinPage::DirAddAllClick);
    DirAddAllSubs = make("DirAddAllSubs", QStringLiteral("Add all files + subfolders to bin"),
                         &TBinPage::DirAddAllSubsClick);

    BinMenu = new QMenu(this);
    BinMenu->setObjectName(QStringLiteral("BinMenu"));
    // Each context menu item forwards to a Bin menu action through ClickItem, which checks the
    // target's enabled state at the moment of the click.
    auto forward = [this](const char* name, const QString& caption, QAction* target) {
        QAction* a = BinMenu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [target] { ClickItem(target); });
    };
    forward("AddSelected", QStringLiteral("Add selected files"), Addtobin1);
    forward("AddAll", QStringLiteral("Add all files"), DirAddAll);
    forward("AddAllSubs", QStringLiteral("Add all files + subfolders"), DirAddAllSubs);
    forward("ClearSelected", QStringLiteral("Clear selected files"), IBClearSelected);
    forward("ClearAll", QStringLiteral("Clear all files"), IBClearAll);

    // The view's shortcuts work while it has the focus, also without a menu bar.
    IBListView->addActions({IBMoveUp, IBMoveDown});
    // With this context the move shortcuts fire only while the focus is in the view or its
    // children.
    for (QAction* a : {IBMoveUp, IBMoveDown}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
}

// Lets a window supply its own menu items: for each action, attach gets the object name and the
// handler to run and may return the window's item for it. When it returns another item, that item
// takes the checkability, replaces the page's action in its field and the page's action is
// deleted; a null or the same item keeps the page's own. Afterwards the window's Bin menu gets the
// same aboutToShow hook, and SyncMenu copies the bin's state into whichever items are now in use.
void TBinPage::UseWindowItems(const TAttachItem& attach, QMenu* binMenu) {
    struct TItem {
        QAction** Field;
        std::function<void()> Handler;
    };
    std::vector<TItem> items = {
        {&IBLoad, [this] { IBLoadClick(); }},
        {&IBSave, [this] { IBSaveClick(); }},
        {&IBRefresh, [this] { IBRefreshClick(); }},
        {&IBClearSelected, [this] { IBClearSelectedClick(); }},
        {&IBClearAll, [this] { IBClearAllClick(); }},
        {&IBMoveUp, [this] { IBMoveUpClick(); }},
        {&IBMoveDown, [this] { IBMoveDownClick(); }},
        {&IBDescending, [this] { IBDescendingClick(); }},
        {&IBShuffle, [this] { IBShuffleClick(); }},
        {&IBGroupSorted, [this] { IBGroupSortedClick(); }},
        {&IBImageDetails, [this] { IBImageDetailsClick(); }},
        {&IBShowCRC, [this] { IBShowCRCClick(); }},
        {&IBLocate, [this] { IBLocateClick(); }},
        {&Addtobin1, [this] { Addtobin1Click(); }},
        {&DirAddAll, [this] { DirAddAllClick(); }},
        {&DirAddAllSubs, [this] { DirAddAllSubsClick(); }},
    };
    // The sort items are keyed by index, so they are added in a loop after the named items.
    items.push_back({&IBSortItems[0], [this] { IBUnsortedClick(); }});
    for (int k = 1; k <= kBinSortDir; ++k) {
        items.push_back({&IBSortItems[k], [this, k] { IBSortClick(k); }});
    }
    for (TItem& item : items) {
        QAction* own = *item.Field;
        QAction* theirs = attach(own->objectName(), item.Handler);
        if (!theirs || theirs == own) {
            continue;
        }
        theirs->setCheckable(own->isCheckable());
        // The replaced action's shortcuts leave the view along with it.
        IBListView->removeAction(own);
        *item.Field = theirs;
        // Deleted once control returns to the event loop, not at once.
        own->deleteLater();
    }
    // Item 0 may just have been replaced, so IBUnsorted is pointed at the current one.
    IBUnsorted = IBSortItems[0];
    if (binMenu) {
        connect(binMenu, &QMenu::aboutToShow, this, &TBinPage::Bin1Click);
    }
    SyncMenu();
}

// Row numbers of fully selected rows; the selection model gives them in no set order, so they are
// sorted, for example rows 7, 2, 5 become 2, 5, 7.
std::vector<int> TBinPage::SelectedIndexes() const {
    std::vector<int> out;
    for (const QModelIndex& i : IBListView->selectionModel()->selectedRows()) {
        out.push_back(i.row());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Indexes outside the bin are dropped, and a focus outside it becomes -1 (no current row).
void TBinPage::SelectIndexes(const std::vector<int>& indexes, int focus) {
    Bin.ClearSelection();
    for (int i : indexes) {
        if (i >= 0 && i < Bin.Count()) {
            Bin.Selected[size_t(i)] = 1;
        }
    }
    Bin.Focus = focus >= 0 && focus < Bin.Count() ? focus : -1;
    WriteSelection();
}

// Copies the view's selection and current row into the bin before a bin operation, so the bin can
// carry them along when it moves entries; rows past the bin's count are ignored.
void TBinPage::ReadSelection() {
    Bin.ClearSelection();
    for (int i : SelectedIndexes()) {
        if (i < Bin.Count()) {
            Bin.Selected[size_t(i)] = 1;
        }
    }
    const QModelIndex current = IBListView->selectionModel()->currentIndex();
    Bin.Focus = current.isValid() && current.row() < Bin.Count() ? current.row() : -1;
}

// Puts the bin's selection back into the view, one range per run of adjacent selected rows: flags
// 0,1,1,0,1 give rows 1 to 2 and row 4 to 4, two ranges instead of three single rows. Each range
// spans every column so selectedRows reports whole rows.
void TBinPage::WriteSelection() {
    // Gives Selected one flag per record before it is indexed below.
    Bin.SyncSelectionSize();
    QItemSelection selection;
    const int last = kBinColumnCount - 1;
    for (int i = 0; i < Bin.Count();) {
        if (!Bin.Selected[size_t(i)]) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 < Bin.Count() && Bin.Selected[size_t(j + 1)]) {
            ++j;
        }
        selection.select(Model->index(i, 0), Model->index(j, last));
        i = j + 1;
    }
    QItemSelectionModel* sm = IBListView->selectionModel();
    if (Bin.Focus >= 0) {
        // NoUpdate moves the current row without touching the selection; the selection is then
        // replaced whole by ClearAndSelect.
        sm->setCurrentIndex(Model->index(Bin.Focus, 0), QItemSelectionModel::NoUpdate);
        IBListView->scrollTo(Model->index(Bin.Focus, 0));
    } else {
        sm->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    sm->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Copies the bin's state into the menu and the header. Item 0 is never disabled here; keys 1 and
// up are enabled as SortItemEnabled says. A section changes only when its hidden state disagrees
// with ColumnShown (hidden equals shown means they differ), and a section being shown gets its
// stored width, at least 5. The host learns the sort mode last.
void TBinPage::SyncMenu() {
    for (int k = 0; k <= kBinSortDir; ++k) {
        IBSortItems[k]->setChecked(k == Bin.CheckedKey());
    }
    IBDescending->setChecked(Bin.Descending);
    IBGroupSorted->setChecked(Bin.Grouped);
    IBImageDetails->setChecked(Bin.ImageDetails);
    IBShowCRC->setChecked(Bin.ShowCRC);
    for (int k = 1; k <= kBinSortDir; ++k) {
        IBSortItems[k]->setEnabled(Bin.SortItemEnabled(k));
    }
    QHeaderView* header = IBListView->header();
    for (int tag = 0; tag < kBinColumnCount; ++tag) {
        const bool shown = Bin.ColumnShown(tag);
        if (header->isSectionHidden(tag) == shown) {
            header->setSectionHidden(tag, !shown);
            if (shown) {
                header->resizeSection(tag, std::max(5, *WidthField(tag)));
            }
        }
    }
    Model->HeadersChanged();
    Host().SortModeChanged(Bin.SortMode);
}

// The order matters: menu state first, then the model re-reads the rows, then the bin's selection
// goes onto the reordered rows, then a repaint.
void TBinPage::AfterReorder() {
    SyncMenu();
    Model->Reordered();
    WriteSelection();
    IBListView->viewport()->update();
}

// After a wholesale change the old row numbers mean nothing, so the selection is cleared before
// the model is reset.
void TBinPage::ListChanged() {
    Bin.SyncSelectionSize();
    Bin.ClearSelection();
    Model->Reset();
    SyncMenu();
}

// Writes each shown column's current width into its Settings field.
void TBinPage::StoreBinColumnWidths() {
    QHeaderView* header = IBListView->header();
    for (int tag = 0; tag < kBinColumnCount; ++tag) {
        // A hidden column has no width of its own to keep.
        if (!header->isSectionHidden(tag)) {
            *WidthField(tag) = header->sectionSize(tag);
        }
    }
}

// Widths are stored first, so a column that ApplyBinColumns is about to hide keeps the width the
// user gave it.
void TBinPage::BuildBinColumns() {
    StoreBinColumnWidths();
    ApplyBinColumns();
}

// Unlike SyncMenu, sets the hidden state and width of every section, whether it changed or not.
void TBinPage::ApplyBinColumns() {
    Bin.ColumnsChanged();
    QHeaderView* header = IBListView->header();
    for (int tag = 0; tag < kBinColumnCount; ++tag) {
        header->setSectionHidden(tag, !Bin.ColumnShown(tag));
        if (Bin.ColumnShown(tag)) {
            header->resizeSection(tag, std::max(5, *WidthField(tag)));
        }
    }
    SyncMenu();
    RelayoutBinList();
}

void TBinPage::RelayoutBinList() {
    IBListView->header()->updateGeometry();
    IBListView->viewport()->update();
}

// The bin returns the indexes it removed; the host gets them before captions and display are
// refreshed.
void TBinPage::IBClearSelectedClick() {
    ReadSelection();
    const std::vector<int> removed = Bin.ClearSelected();
    Model->Reset();
    Host().BinEntriesRemoved(removed);
    Host().UpdatePageCaptions();
    Host().ClearDisplay();
}

// Nothing is left to select, so the view's selection is not read first.
void TBinPage::IBClearAllClick() {
    Bin.ClearAll();
    Model->Reset();
    Host().UpdatePageCaptions();
    Host().ClearDisplay();
    Host().LoadThumbnails();
}

// Returns without change when NoneSelected reports no selection; the view is reordered and
// thumbnails reloaded only when MoveUp reports that something moved.
void TBinPage::IBMoveUpClick() {
    ReadSelection();
    if (NoneSelected(Bin.SelectedCount())) {
        return;
    }
    if (Bin.MoveUp()) {
        AfterReorder();
        Host().LoadThumbnails();
    }
}

void TBinPage::IBMoveDownClick() {
    ReadSelection();
    if (NoneSelected(Bin.SelectedCount())) {
        return;
    }
    if (Bin.MoveDown()) {
        AfterReorder();
        Host().LoadThumbnails();
    }
}

// When UnsortedClick changes Grouped, the widths are stored while the header still shows the old
// columns, before SyncMenu hides or shows sections.
void TBinPage::IBUnsortedClick() {
    const bool grouped = Bin.Grouped;
    Bin.UnsortedClick();
    if (grouped != Bin.Grouped) {
        StoreBinColumnWidths();
    }
    SyncMenu();
}

// SortItemClick returns true only when the order changed; otherwise just the menu's checks and
// enabled states are brought back in line with the bin.
void TBinPage::IBSortClick(int key) {
    ReadSelection();
    if (Bin.SortItemClick(key)) {
        AfterReorder();
        Host().LoadThumbnails();
    } else {
        SyncMenu();
    }
}

void TBinPage::IBDescendingClick() {
    ReadSelection();
    if (Bin.DescendingClick()) {
        AfterReorder();
        Host().LoadThumbnails();
    } else {
        SyncMenu();
    }
}

void TBinPage::IBShuffleClick() {
    Bin.Shuffle(RuntimeRandom());
    AfterReorder();
    Host().LoadThumbnails();
}

// Widths are stored before the toggle, so the widths the user set survive if the grouping changes
// which columns are shown.
void TBinPage::IBGroupSortedClick() {
    ReadSelection();
    StoreBinColumnWidths();
    Bin.GroupSortedClick();
    AfterReorder();
    RelayoutBinList();
    Host().LoadThumbnails();
}

// Turning details on first loads them for every record that still has them pending; when that load
// returns false the option stays off and the model is reset to show whatever records were updated.
// Turning them off needs no work.
void TBinPage::IBImageDetailsClick() {
    if (!Bin.ImageDetails) {
        const bool pending = std::any_of(Bin.Records.begin(), Bin.Records.end(),
                                         [](const auto& r) { return r->DetailsPending; });
        if (pending && !LoadBinDetails(Bin, MainWindow())) {
            Model->Reset();
            SyncMenu(); // stays unchecked
            return;
        }
        Bin.ImageDetails = true;
    } else {
        Bin.ImageDetails = false;
    }
    ReadSelection();
    BuildBinColumns();
    AfterReorder();
}

// Same scheme as the details option: pending CRCs are computed before the column is shown, and a
// false result from CalcBinCRCs leaves the option off.
void TBinPage::IBShowCRCClick() {
    if (!Bin.ShowCRC) {
        const bool pending = std::any_of(Bin.Records.begin(), Bin.Records.end(),
                                         [](const auto& r) { return r->CRCPending; });
        if (pending && !CalcBinCRCs(Bin, MainWindow())) {
            Model->Reset();
            SyncMenu();
            return;
        }
        Bin.ShowCRC = true;
    } else {
        Bin.ShowCRC = false;
    }
    ReadSelection();
    BuildBinColumns();
    AfterReorder();
}

// Only exactly one selected entry can be located.
void TBinPage::IBLocateClick() {
    const std::vector<int> selected = SelectedIndexes();
    if (!RequireSingleSelection(int(selected.size()))) {
        return;
    }
    LocateFileInManager(Bin.Records[size_t(selected.front())]->Path());
}

// Splits the path at its last "/": "/home/u/a.png" gives folder "/home/u/" and name "a.png"; a
// path with no "/" gives an empty folder and the whole path as the name.
void TBinPage::LocateFileInManager(const QString& path) {
    if (!QFileInfo::exists(path)) {
        ShowError(QStringLiteral("File not found: ") + path);
        return;
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    Host().ShowInManager(path.left(slash + 1), path.mid(slash + 1));
}

// Evaluated each time the menu opens, with whether the bin page is the active page.
void TBinPage::Bin1Click() {
    IBGroupSorted->setEnabled(Bin.GroupSortedEnabled(Host().BinPageActive()));
}

// The Shift state is read at the moment of the click and handed to ColumnClick.
void TBinPage::IBListViewColumnClick(int section) {
    const bool shift = QGuiApplication::keyboardModifiers() & Qt::ShiftModifier;
    ReadSelection();
    const bool reordered = Bin.ColumnClick(section, shift);
    if (reordered) {
        AfterReorder();
        Host().LoadThumbnails();
    } else {
        SyncMenu();
    }
}

// The bin is emptied and the view refreshed first, so an empty list of names leaves an empty bin.
// Each name becomes a new record, with details and CRC computed only for the columns that are on;
// the bin is then sorted and its first entry selected.
void TBinPage::ReplaceWithNames(const QStringList& names) {
    Bin.ClearAll();
    ListChanged();
    Host().UpdatePageCaptions();
    if (names.isEmpty()) {
        return;
    }
    TFileRecordList records;
    for (const QString& name : names) {
        auto r = NewFileRecord(name);
        if (Bin.ImageDetails) {
            LoadRecordDetails(*r);
        }
        if (Bin.ShowCRC) {
            CalcRecordCRC(*r);
        }
        records.push_back(std::move(r));
    }
    Bin.Append(std::move(records));
    Bin.SortBin();
    ListChanged();
    Host().UpdatePageCaptions();
    RelayoutBinList();
    Host().LoadThumbnails();
    // The first entry is selected and focused: the change event shows it.
    Bin.SelectOnly(0);
    WriteSelection();
    IBListView->setFocus();
}

// The selection is read before the append so the existing entries keep it after the model reset.
void TBinPage::AddRecords(TFileRecordList&& records) {
    ReadSelection();
    Bin.Append(std::move(records));
    Bin.SortBin();
    Model->Reset();
    WriteSelection();
    Host().UpdatePageCaptions();
}

// Copies the entries selected in the host's file list; indexes outside that list are skipped, and
// the wait cursor covers the details and CRC work.
void TBinPage::Addtobin1Click() {
    const TFileRecordList* list = Host().FileList();
    const std::vector<int> selected = Host().FileListSelection();
    if (NoneSelected(int(selected.size())) || !list) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TFileRecordList added;
    for (int i : selected) {
        if (i < 0 || size_t(i) >= list->size()) {
            continue;
        }
        // A copy: the bin's entry never refers back to the folder list.
        auto r = std::make_unique<TFileRecord>(*(*list)[size_t(i)]);
        if (Bin.ImageDetails) {
            LoadRecordDetails(*r);
        }
        if (Bin.ShowCRC) {
            CalcRecordCRC(*r);
        }
        added.push_back(std::move(r));
    }
    AddRecords(std::move(added));
    QApplication::restoreOverrideCursor();
}

// Copies every entry of the host's file list, with details and CRC as for selected files.
void TBinPage::DirAddAllClick() {
    const TFileRecordList* list = Host().FileList();
    if (!list) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TFileRecordList added;
    for (const auto& source : *list) {
        auto r = std::make_unique<TFileRecord>(*source);
        if (Bin.ImageDetails) {
            LoadRecordDetails(*r);
        }
        if (Bin.ShowCRC) {
            CalcRecordCRC(*r);
        }
        added.push_back(std::move(r));
    }
    AddRecords(std::move(added));
    QApplication::restoreOverrideCursor();
}

// The batch lives in its own scope, so it is finished and gone before the main window is activated
// and the view refreshed.
void TBinPage::DirAddAllSubsClick() {
    // A virtual node of the tree (the desktop root, the computer) has no folder to walk.
    const QString folder = Host().TreePath();
    if (folder.isEmpty()) {
        return;
    }
    size_t count = 0;
    {
        TBatch batch(MainWindow(), QString());
        TFileRecordList added;
        // An error in the scan ends it silently; the files found before it are added.
        batch.Work([&] {
            AddFolderToBin(folder, Bin, added);
            return true;
        });
        // Counted before the records are moved into the bin, since added is moved from next.
        count = added.size();
        ReadSelection();
        Bin.Append(std::move(added));
        Bin.SortBin();
        batch.Finish(QStringLiteral("Files Added: ") + QString::number(count));
    }
    if (QWidget* w = MainWindow()) {
        w->activateWindow();
    }
    Model->Reset();
    WriteSelection();
    Host().UpdatePageCaptions();
}

// The details and CRC boxes are unchecked and disabled while their columns are off, so a refresh
// never computes data for a hidden column. The options are read while the form still exists;
// process group item 0 means All.
void TBinPage::IBRefreshClick() {
    TRefreshOptions options;
    {
        TRefreshForm form(MainWindow());
        if (!Bin.ImageDetails) {
            form.DetailsBox->setChecked(false);
            form.DetailsBox->setEnabled(false);
        }
        if (!Bin.ShowCRC) {
            form.CRCBox->setChecked(false);
            form.CRCBox->setEnabled(false);
        }
        if (Ui().RunModal(form) != QDialog::Accepted) {
            return;
        }
        options.All = form.ProcessGroup->ItemIndex() == 0;
        options.Remove = form.RemoveBox->isChecked();
        options.SizeDate = form.SizeDateBox->isChecked();
        options.Details = form.DetailsBox->isChecked();
        options.CRC = form.CRCBox->isChecked();
    }
    ReadSelection();
    // The model and captions change only when RefreshBin removed entries; otherwise a repaint
    // shows the updated cells.
    const std::vector<int> removed = RefreshBin(Bin, options, MainWindow());
    if (!removed.empty()) {
        Model->Reset();
        Host().BinEntriesRemoved(removed);
        Host().UpdatePageCaptions();
    }
    IBListView->viewport()->update();
}

// An empty bin and a list that BinListSaveRefusal rejects are refused before the dialog, so no
// file name is asked for a list that cannot be saved.
void TBinPage::IBSaveClick() {
    if (Bin.Count() == 0) {
        ShowError(QStringLiteral("Image Bin is empty"));
        return;
    }
    if (const QString refusal = BinListSaveRefusal(Bin.Records); !refusal.isEmpty()) {
        ShowError(refusal);
        return;
    }
    TFileDialogRequest request;
    request.Caption = QStringLiteral("Save Image Bin File");
    request.Filter = QStringLiteral("Image Bin files (*.ibin);;All files (*)");
    request.DefaultExt = QStringLiteral("ibin");
    request.OverwritePrompt = true;
    QString file;
    if (!Ui().SaveFileDialog(request, file)) {
        return;
    }
    // Written beside the old list and renamed over it, so a failed save never loses a list.
    if (WriteBinListFile(file, Bin.Records)) {
        ShowInformation(QStringLiteral("Image Bin list saved to ") + file);
    } else {
        ShowError(QStringLiteral("Error saving to ") + file);
    }
}

// Only the first chosen file is loaded.
void TBinPage::IBLoadClick() {
    TFileDialogRequest request;
    request.Caption = QStringLiteral("Load Image Bin File");
    request.Filter = QStringLiteral("Image Bin files (*.ibin);;All files (*)");
    request.DefaultExt = QStringLiteral("ibin");
    QStringList files;
    if (!Ui().OpenFileDialog(request, files) || files.isEmpty()) {
        return;
    }
    LoadImageBinFile(files.front());
}

// Appends the list's entries to the bin, keeping the entries already there. The cursor is restored
// before any message. Pending details and CRCs are computed only for the columns that are on, and
// their results are not checked. The bin is sorted, its first entry selected, and Reordered makes
// the view re-read the sorted rows before the selection is written.
void TBinPage::LoadImageBinFile(const QString& fileName) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TBinListContent content = ReadBinListFile(fileName);
    QApplication::restoreOverrideCursor();
    if (content.Status == TBinListStatus::ReadError) {
        ShowError(QStringLiteral("Error loading ") + fileName);
        return;
    }
    if (content.Status == TBinListStatus::NotRecognized) {
        ShowError(QStringLiteral("File format not recognized in ") + fileName);
        return;
    }
    ReadSelection();
    Bin.Append(std::move(content.Records));
    Model->Reset();
    if (Bin.ImageDetails && std::any_of(Bin.Records.begin(), Bin.Records.end(),
                                        [](const auto& r) { return r->DetailsPending; })) {
        LoadBinDetails(Bin, MainWindow());
    }
    if (Bin.ShowCRC && std::any_of(Bin.Records.begin(), Bin.Records.end(),
                                   [](const auto& r) { return r->CRCPending; })) {
        CalcBinCRCs(Bin, MainWindow());
    }
    Bin.SortBin();
    Host().UpdatePageCaptions();
    RelayoutBinList();
    Host().LoadThumbnails();
    if (Bin.Count() > 0) {
        Bin.SelectOnly(0);
    }
    Model->Reordered();
    WriteSelection();
    if (content.Skipped > 0) {
        ShowWarning(QString::number(content.Skipped) +
                    QStringLiteral(" entries of %1 were left out: their names do not name a file "
                                   "in their folder.")
                        .arg(fileName));
    }
    // The counts are formatted in the user's locale, with its digit grouping.
    if (content.OverCap > 0) {
        ShowWarning(QStringLiteral("%1 holds more than %2 entries: only the first %2 were loaded, "
                                   "%3 were left out.")
                        .arg(fileName, QLocale().toString(qulonglong(kMaxBinListEntries)),
                             QLocale().toString(qlonglong(content.OverCap))));
    }
}
