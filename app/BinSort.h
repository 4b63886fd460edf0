#pragma once
// Ordering of the Image Bin: the ten sort keys, descending order, and the numbered groups of equal
// neighbours that bring duplicates together. Every comparison is three-way (values loaded from a
// list file may be anything, so nothing is subtracted), and sorting is stable, so records the
// keys call equal keep their relative order and one bin always sorts the same way.
#include "app/FileRecord.h"

// The sort keys; a sort mode is a key, negated for descending order, 0 for unsorted.
enum TBinSortKey : int {
    kBinUnsorted = 0,
    kBinSortName = 1,
    kBinSortExtension = 2,
    kBinSortSize = 3,
    kBinSortDate = 4,
    kBinSortWidth = 5,
    kBinSortHeight = 6,
    kBinSortColors = 7,
    kBinSortType = 8,
    kBinSortCRC = 9,
    kBinSortDir = 10,
};

// The key of a mode: its absolute value, safe for any int.
int BinSortKeyOf(int sortMode);

// The extension as the bin compares it: from the last "." of the name, with the "."; empty when
// there is none.
QString BinExtension(const QString& name);

// -1, 0 or 1: the key's order, ties broken by folder and name (locale, case ignored), the whole
// result negated for a negative mode.
int CompareFileRecords(const TFileRecord& a, const TFileRecord& b, int sortMode);
// Group number first (records in no group last), then CompareFileRecords.
int CompareGroupedRecords(const TFileRecord& a, const TFileRecord& b, int sortMode);

// Whether two neighbours belong to one group under the key: exact equality of the key's value.
// A CRC that is not known (pending or unreadable) is equal to nothing.
bool SameGroupValue(const TFileRecord& a, const TFileRecord& b, int key);

// Sorts the records by the mode (nothing for mode 0). With `grouped`, numbers the runs of equal
// neighbours 1, 2, ... and sorts again so that the groups come first; every other record gets
// kNoGroup. Sort keys are built once per record.
void SortBinRecords(TFileRecordList& records, int sortMode, bool grouped);
