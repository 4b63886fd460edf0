/*
 * Implements the Image Bin's state changes over Records, the per-record Selected flags and Focus.
 * Records may belong to the main window and change elsewhere, so methods that index Selected call
 * SyncSelectionSize first. Every sort command sets SortMode through SetSortIndicator and then
 * reorders through SortBin. Leaving a key, moving items or shuffling falls back to unsorted
 * through UnsortedClick. The const queries tell the page which menu items, columns and captions to
 * show.
 */
#include "app/ImageBin.h"

#include "platform/NameCollation.h"
#include "platform/RuntimeRandom.h"

#include <algorithm>
#include <utility>

// Counts flags equal to 1; every method here sets a flag only to 0 or 1, so this is the number of
// selected records.
int TImageBin::SelectedCount() const {
    return int(std::count(Selected.begin(), Selected.end(), uint8_t{1}));
}

// Indexes come out in ascending order.
std::vector<int> TImageBin::SelectedIndexes() const {
    std::vector<int> out;
    for (size_t i = 0; i < Selected.size(); ++i) {
        if (Selected[i]) {
            out.push_back(int(i));
        }
    }
    return out;
}

// assign both zeroes the flags and gives them the current record count, so it also brings a stale
// vector back in step.
void TImageBin::ClearSelection() {
    Selected.assign(Records.size(), 0);
    Focus = -1;
}

// An index out of range leaves nothing selected and no focus.
void TImageBin::SelectOnly(int index) {
    ClearSelection();
    if (index >= 0 && index < Count()) {
        Selected[size_t(index)] = 1;
        Focus = index;
    }
}

// Flags already present keep their places and new records start unselected, so records appended at
// the end do not disturb the selection; a focus past the new end is dropped.
void TImageBin::SyncSelectionSize() {
    Selected.resize(Records.size(), 0);
    if (Focus >= Count()) {
        Focus = -1;
    }
}

// The records are moved out one by one, and the caller's list is then emptied so it holds no
// moved-from entries.
void TImageBin::Append(TFileRecordList&& records) {
    for (auto& r : records) {
        Records.push_back(std::move(r));
    }
    records.clear();
    SyncSelectionSize();
}

// For example, key 3 with Descending set gives mode -3; key 0 gives 0 in either direction.
void TImageBin::SetSortIndicator(int key) {
    SortMode = Descending ? -key : key;
}

// An unsorted bin keeps both its order and its selection.
void TImageBin::SortBin() {
    if (SortMode == 0) {
        return;
    }
    // Syncing first makes Focus < Count(), so the Records[Focus] read below stays in range.
    SyncSelectionSize();
    // The focus follows its record, not its place; nothing else stays selected.
    const TFileRecord* focused = Focus >= 0 ? Records[size_t(Focus)].get() : nullptr;
    ClearSelection();
    // The focused record is found again by comparing pointers, so it is followed even when another
    // record has an equal sort value.
    SortBinRecords(Records, SortMode, Grouped);
    if (focused) {
        for (size_t i = 0; i < Records.size(); ++i) {
            if (Records[i].get() == focused) {
                SelectOnly(int(i));
                break;
            }
        }
    }
}

// Keys outside the Sort submenu's range, the key already checked and a disabled key change nothing
// and return false.
bool TImageBin::SortItemClick(int key) {
    if (key < kBinSortName || key > kBinSortDir || CheckedKey() == key || !SortItemEnabled(key)) {
        return false;
    }
    SetSortIndicator(key);
    SortBin();
    return true;
}

// Leaving a key also turns grouping off; GroupSortedClick then calls SortBin, which returns early
// at mode 0, so the records keep their current order.
void TImageBin::UnsortedClick() {
    if (CheckedKey() == 0) {
        return;
    }
    SetSortIndicator(0);
    if (Grouped) {
        GroupSortedClick();
    }
}

// The check flips even while unsorted; SetSortIndicator picks it up at the next sort.
bool TImageBin::DescendingClick() {
    Descending = !Descending;
    if (SortMode == 0) {
        return false; // applies to the next sort
    }
    SetSortIndicator(CheckedKey());
    SortBin();
    return true;
}

// Returns whether a sort ran, since SortBin does nothing at mode 0.
bool TImageBin::GroupSortedClick() {
    Grouped = !Grouped;
    ColumnsChanged();
    SortBin();
    return SortMode != 0;
}

// The group column and unknown tags give no sort. The name column gives the name key, or the
// extension key with Shift; every other tag maps to key tag + 1, so tag 2 gives key 3. Clicking
// the column of the key already checked flips the direction instead.
bool TImageBin::ColumnClick(int tag, bool shift) {
    if (tag <= kColGroup || tag >= kBinColumnCount) {
        return false;
    }
    const int key = tag == kColName ? (shift ? kBinSortExtension : kBinSortName) : tag + 1;
    if (key == CheckedKey()) {
        return DescendingClick();
    }
    // A new key always starts ascending.
    Descending = false;
    return SortItemClick(key);
}

// A key stays only while its column is shown. SetSortIndicator then derives the mode again from
// the (possibly new) key and the Descending check.
void TImageBin::ColumnsChanged() {
    const int key = CheckedKey();
    if ((!ImageDetails && key >= kBinSortWidth && key <= kBinSortType) ||
        (!ShowCRC && key == kBinSortCRC)) {
        UnsortedClick();
    }
    SetSortIndicator(CheckedKey());
}

// Shuffles from the end: each place i - 1 is swapped with a place drawn by random.Below(i). Going
// unsorted first keeps SortMode from claiming an order the records no longer have.
void TImageBin::Shuffle(TRuntimeRandom& random) {
    UnsortedClick();
    ClearSelection();
    for (size_t i = Records.size(); i >= 2; --i) {
        const uint32_t j = random.Below(uint32_t(i));
        std::swap(Records[i - 1], Records[j]);
    }
}

// Rising through the list moves a run of selected records up as a block: with 2 and 3 selected, 2
// goes to 1 and then 3 goes to 2. Refusing when record 0 is selected keeps a block from splitting.
bool TImageBin::MoveUp() {
    SyncSelectionSize();
    if (Records.empty() || SelectedCount() == 0 || Selected[0]) {
        return false;
    }
    UnsortedClick();
    for (size_t i = 1; i < Records.size(); ++i) {
        if (Selected[i]) {
            std::swap(Records[i], Records[i - 1]);
            Selected[i - 1] = 1;
            Selected[i] = 0;
            if (Focus == int(i)) {
                Focus = int(i) - 1;
            }
        }
    }
    return true;
}

// The mirror of MoveUp. It scans downward from the second-to-last record, so a selected block
// moves down together, and it refuses when the last record is selected.
bool TImageBin::MoveDown() {
    SyncSelectionSize();
    if (Records.empty() || SelectedCount() == 0 || Selected.back()) {
        return false;
    }
    UnsortedClick();
    for (size_t i = Records.size() - 1; i-- > 0;) {
        if (Selected[i]) {
            std::swap(Records[i], Records[i + 1]);
            Selected[i + 1] = 1;
            Selected[i] = 0;
            if (Focus == int(i)) {
                Focus = int(i) + 1;
            }
        }
    }
    return true;
}

// The indexes are gathered highest first, so deleting rows one by one in that order never shifts a
// row not yet deleted.
std::vector<int> TImageBin::ClearSelected() {
    SyncSelectionSize();
    std::vector<int> removed;
    for (size_t i = Records.size(); i-- > 0;) {
        if (Selected[i]) {
            removed.push_back(int(i));
        }
    }
    // One pass keeps the removal linear in the bin's size.
    size_t out = 0;
    // Kept records slide down into the first free place, so their order is unchanged.
    for (size_t i = 0; i < Records.size(); ++i) {
        if (!Selected[i]) {
            Records[out++] = std::move(Records[i]);
        }
    }
    Records.resize(out);
    ClearSelection();
    return removed;
}

void TImageBin::ClearAll() {
    Records.clear();
    ClearSelection();
}

// The width, height, colors and type keys need ImageDetails, and the CRC key needs ShowCRC; every
// other key is always available.
bool TImageBin::SortItemEnabled(int key) const {
    if (key >= kBinSortWidth && key <= kBinSortType) {
        return ImageDetails;
    }
    if (key == kBinSortCRC) {
        return ShowCRC;
    }
    return true;
}

bool TImageBin::GroupSortedEnabled(bool binPageActive) const {
    return CheckedKey() != 0 && binPageActive;
}

// The name, size, date and folder tags are always shown; any tag outside 0 .. kBinColumnCount - 1
// is not.
bool TImageBin::ColumnShown(int tag) const {
    switch (tag) {
    case kColGroup:
        return Grouped;
    case kColWidth:
    case kColHeight:
    case kColColors:
    case kColType:
        return ImageDetails;
    case kColCRC:
        return ShowCRC;
    default:
        return tag >= 0 && tag < kBinColumnCount;
    }
}

// This inverts ColumnClick's mapping. The name and extension keys both mark the name column, and
// any other key k marks tag k - 1.
int TImageBin::ArrowColumn() const {
    const int key = CheckedKey();
    if (key <= 0 || key > kBinSortDir) {
        return -1;
    }
    return key <= kBinSortExtension ? int(kColName) : key - 1;
}

QString TImageBin::NameCaption() const {
    return CheckedKey() == kBinSortExtension ? QStringLiteral("Name (Ext)")
                                             : QStringLiteral("Name");
}

// The CRC is shown as eight upper-case hex digits, padded with zeros, so 0x1a2b shows as 00001A2B.
// A record without a group shows an empty cell.
QString TImageBin::CellText(const TFileRecord& r, int tag) {
    switch (tag) {
    case kColGroup:
        return r.Group == kNoGroup ? QString() : QString::number(r.Group);
    case kColName:
        return r.Name;
    case kColSize:
        return QString::number(r.Size);
    case kColDate:
        return r.Date;
    case kColWidth:
        return QString::number(r.Width);
    case kColHeight:
        return QString::number(r.Height);
    case kColColors:
        return QString::number(r.Colors) + QStringLiteral(" bit");
    case kColType:
        return r.Type;
    case kColCRC:
        return QStringLiteral("%1").arg(r.CRC, 8, 16, QLatin1Char('0')).toUpper();
    case kColFolder:
        return r.Folder;
    default:
        return QString();
    }
}

int FindRecordForLocate(const TFileRecordList& list, const QString& name) {
    // Linux folders can hold a.jpg and A.JPG side by side: the exact name wins.
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->Name == name) {
            return int(i);
        }
    }
    // The second pass is used only when no name matched exactly, and it takes the first name that
    // NameCollator's comparison calls equal.
    const QCollator& collator = NameCollator();
    for (size_t i = 0; i < list.size(); ++i) {
        if (collator.compare(list[i]->Name, name) == 0) {
            return int(i);
        }
    }
    return -1;
}
