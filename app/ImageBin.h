#pragma once
// The Image Bin without its window: the records, the sort and view options of the Bin menu, the
// selection and focus of the list, and what each command of the menu and each header click does
// to them. The page (BinPage) shows this state and forwards the user's clicks here, so every rule
// can be tested without a widget.
#include "app/BinSort.h"

#include <QString>
#include <cstdint>
#include <vector>

class TRuntimeRandom;

// Logical columns of the bin's list, one per tag, always in this order.
enum TBinColumn : int {
    kColGroup = 0,
    kColName = 1,
    kColSize = 2,
    kColDate = 3,
    kColWidth = 4,
    kColHeight = 5,
    kColColors = 6,
    kColType = 7,
    kColCRC = 8,
    kColFolder = 9,
    kBinColumnCount = 10,
};

class TImageBin {
public:
    // A bin over its own list, or over a list that the main window owns (its BinList, which
    // the file commands also work on).
    explicit TImageBin(TFileRecordList* records = nullptr) : Records(records ? *records : own_) {}
    TImageBin(const TImageBin&) = delete;
    TImageBin& operator=(const TImageBin&) = delete;

private:
    TFileRecordList own_;

public:
    TFileRecordList& Records;
    // Sort key, negated for descending order; 0 unsorted. Changed only by SetSortIndicator.
    int SortMode = 0;
    // The check items of the Bin menu.
    bool Descending = false;
    bool Grouped = false;
    bool ImageDetails = false;
    bool ShowCRC = false;
    // Selection and focus of the list's items (one flag per record; focus -1 = none).
    std::vector<uint8_t> Selected;
    int Focus = -1;

    int Count() const { return int(Records.size()); }
    // The key whose sort item is checked (0 = "Unsorted").
    int CheckedKey() const { return BinSortKeyOf(SortMode); }
    int SelectedCount() const;
    std::vector<int> SelectedIndexes() const;
    void ClearSelection();
    void SelectOnly(int index);
    // Keeps Selected as long as Records after records were added or removed elsewhere.
    void SyncSelectionSize();

    // Sets the mode from the key and the Descending check.
    void SetSortIndicator(int key);
    // Sorts and groups by the mode, keeping the focused record (only it ends up selected).
    void SortBin();

    // Menu commands. Each returns whether it changed the records' order or content.
    bool SortItemClick(int key); // "by Name" ... "by Directory"; nothing when already checked
    void UnsortedClick();
    bool DescendingClick();
    bool GroupSortedClick();
    // A click on the header of the column with this tag.
    bool ColumnClick(int tag, bool shift);
    // After "Show image details" or "Show CRC values" changed: a key whose column is gone falls
    // back to unsorted.
    void ColumnsChanged();
    void Shuffle(TRuntimeRandom& random);
    // False when nothing moves (the first / last item is selected); sets unsorted otherwise.
    bool MoveUp();
    bool MoveDown();
    // Removes the selected records; returns the removed indexes, highest first.
    std::vector<int> ClearSelected();
    void ClearAll();

    // Whether an item of the Sort submenu can be chosen now.
    bool SortItemEnabled(int key) const;
    // Whether "Group sorted data" can be chosen (a key is chosen and the bin's page is shown).
    bool GroupSortedEnabled(bool binPageActive) const;
    bool ColumnShown(int tag) const;
    // The tag of the column that carries the sort arrow, -1 for none.
    int ArrowColumn() const;
    QString NameCaption() const;
    // The text of a record in a column.
    static QString CellText(const TFileRecord& record, int tag);

    // Appends records (taking them over) and keeps selection flags in step.
    void Append(TFileRecordList&& records);
};

// The record a located path stands for in a folder list: the first with exactly that name, else
// the first whose name the locale calls equal ignoring case; -1 when none.
int FindRecordForLocate(const TFileRecordList& list, const QString& name);
