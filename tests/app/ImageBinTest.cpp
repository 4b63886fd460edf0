// The Bin menu's rules on the bin without a window: the cases a user meets, as one table.
#include "app/ImageBin.h"

#include "platform/RuntimeRandom.h"

#include <QLocale>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Builds a record with only the fields the cases sort on. The date's day comes from the size's
// last digit, so for sizes below 10 date order follows size order: size 3 gives day 3, size 1
// gives day 1. CRC defaults to 0.
std::unique_ptr<TFileRecord> Rec(const QString& folder, const QString& name, int64_t size = 0,
                                 uint32_t crc = 0) {
    auto r = std::make_unique<TFileRecord>();
    r->Folder = folder;
    r->Name = name;
    r->Size = size;
    r->CRC = crc;
    r->Date = QStringLiteral("2024-01-0") + QString::number(size % 10) + "  00:00:00";
    return r;
}

// Folder and name are joined, giving /p/A.jpg, the form in which each case's Order is written.
QStringList Names(const TImageBin& bin) {
    QStringList out;
    for (const auto& r : bin.Records) {
        out << r->Folder + r->Name;
    }
    return out;
}

// The group column text of each record; a record with kNoGroup gives an empty string, as the last
// check in ArrowColumnAndCellTexts shows.
QStringList Groups(const TImageBin& bin) {
    QStringList out;
    for (const auto& r : bin.Records) {
        out << TImageBin::CellText(*r, kColGroup);
    }
    return out;
}

// One row of the table. Fill builds the bin, Act clicks through menu items or headers, and the
// other fields describe the bin afterwards. SortMode is signed: a negative mode means descending,
// as -kBinSortSize after two clicks on the Size header.
struct TBinCase {
    const char* What;
    std::function<void(TImageBin&)> Fill;
    std::function<void(TImageBin&)> Act;
    QStringList Order;
    int SortMode;
    QStringList GroupTexts;         // empty: not checked
    // An empty list skips the check, so only cases whose Act sets a selection give one.
    std::vector<int> Selected = {}; // checked when Act selects
    QString NameCaption = "Name";
};

class ImageBinTest : public ::testing::Test {
protected:
    // The C locale keeps number texts ungrouped, so a size of 3221225472 prints as plain digits;
    // TearDown puts the system locale back.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(ImageBinTest, MenuAndHeaderCases) {
    // Filled in the order b, A, a with sizes 3, 1, 2, so sorting by size and sorting by date both
    // give A, a, b.
    auto threeNames = [](TImageBin& b) {
        b.Records.push_back(Rec("/p/", "b.jpg", 3));
        b.Records.push_back(Rec("/p/", "A.jpg", 1));
        b.Records.push_back(Rec("/p/", "a.JPG", 2));
        b.SyncSelectionSize();
    };
    // Both copy.jpg records share size 7 and CRC 0xABCD. The other two records have CRCs of their
    // own. Each CRC is marked as no longer pending and CRCs are shown, which the CRC case relies
    // on.
    auto copies = [](TImageBin& b) {
        b.Records.push_back(Rec("/p/", "x.jpg", 5, 0x1111));
        b.Records.push_back(Rec("/p/", "copy.jpg", 7, 0xABCD));
        b.Records.push_back(Rec("/q/", "y.jpg", 6, 0x2222));
        b.Records.push_back(Rec("/q/", "copy.jpg", 7, 0xABCD));
        for (auto& r : b.Records) {
            r->CRCPending = false;
        }
        b.ShowCRC = true;
        b.SyncSelectionSize();
    };
    const std::vector<TBinCase> cases = {
        {"name: equal ignoring case keep their order; grouping by name keeps case apart",
         threeNames,
         [](TImageBin& b) {
             // A.jpg and a.JPG compare equal when case is ignored, so they keep their fill order.
             // The group texts are all empty, so grouping by name does not join names that differ
             // only in case.
             b.SortItemClick(kBinSortName);
             b.GroupSortedClick();
         },
         {"/p/A.jpg", "/p/a.JPG", "/p/b.jpg"},
         kBinSortName,
         {"", "", ""}},
        {"copies by CRC, grouped: group 1 first",
         copies,
         [](TImageBin& b) {
             // The two copies form group 1 and come first, even though 0xABCD is above 0x1111 and
             // 0x2222. The records with unique CRCs get no group text.
             b.SortItemClick(kBinSortCRC);
             b.GroupSortedClick();
         },
         {"/p/copy.jpg", "/q/copy.jpg", "/p/x.jpg", "/q/y.jpg"},
         kBinSortCRC,
         {"1", "1", "", ""}},
        {"Size header twice: ascending, then descending",
         threeNames,
         [](TImageBin& b) {
             // A second click on the same header flips the direction. Sizes 3, 2, 1 give b, a, A
             // and the mode -kBinSortSize.
             b.ColumnClick(kColSize, false);
             b.ColumnClick(kColSize, false);
         },
         {"/p/b.jpg", "/p/a.JPG", "/p/A.jpg"},
         -kBinSortSize,
         {}},
        {"then Date header: date ascending",
         threeNames,
         [](TImageBin& b) {
             b.ColumnClick(kColSize, false);
             b.ColumnClick(kColSize, false);
             // Clicking a different header starts ascending again, whatever the previous direction
             // was.
             b.ColumnClick(kColDate, false);
         },
         {"/p/A.jpg", "/p/a.JPG", "/p/b.jpg"},
         kBinSortDate,
         {}},
        {"Shift on Name sorts by extension",
         threeNames,
         [](TImageBin& b) { b.ColumnClick(kColName, true); },
         {"/p/A.jpg", "/p/a.JPG", "/p/b.jpg"},
         kBinSortExtension,
         {},
         {},
         "Name (Ext)"},
        {"by Width, then details off: unsorted",
         threeNames,
         [](TImageBin& b) {
             // Turning the details off while sorted by Width falls back to unsorted. The order
             // Width left behind is kept; with no widths set it is A, a, b, the fill order b, A, a
             // being changed by the earlier size sort.
             b.ImageDetails = true;
             b.SortItemClick(kBinSortWidth);
             b.ImageDetails = false;
             b.ColumnsChanged();
         },
         {"/p/A.jpg", "/p/a.JPG", "/p/b.jpg"},
         kBinUnsorted,
         {}},
        {"by Width is not offered without details",
         threeNames,
         [](TImageBin& b) { b.SortItemClick(kBinSortWidth); },
         {"/p/b.jpg", "/p/A.jpg", "/p/a.JPG"},
         kBinUnsorted,
         {}},
        {"Move up with the first selected: nothing",
         threeNames,
         [](TImageBin& b) {
             b.SortItemClick(kBinSortSize);
             // With the first record selected there is nowhere to move. MoveUp returns false, and
             // the size sort and its mode stay as they were.
             b.Selected = {1, 0, 0};
             EXPECT_FALSE(b.MoveUp());
         },
         {"/p/A.jpg", "/p/a.JPG", "/p/b.jpg"},
         kBinSortSize,
         {},
         {0}},
        {"Move up of entries 2 and 3: both move, stay selected, unsorted",
         threeNames,
         [](TImageBin& b) {
             b.SortItemClick(kBinSortSize);
             // Rows 1 and 2 each move up one place and stay selected as rows 0 and 1. Focus
             // follows from 2 to 1, and any move leaves the bin unsorted.
             b.Selected = {0, 1, 1};
             b.Focus = 2;
             EXPECT_TRUE(b.MoveUp());
             EXPECT_EQ(b.Focus, 1);
         },
         {"/p/a.JPG", "/p/b.jpg", "/p/A.jpg"},
         kBinUnsorted,
         {},
         {0, 1}},
        {"Move down of entry 1",
         threeNames,
         [](TImageBin& b) {
             // b at row 0 swaps with A below it; b ends at row 1 and stays selected there.
             b.Selected = {1, 0, 0};
             EXPECT_TRUE(b.MoveDown());
         },
         {"/p/A.jpg", "/p/b.jpg", "/p/a.JPG"},
         kBinUnsorted,
         {},
         {1}},
        {"shuffle of one entry: unchanged, but unsorted",
         [](TImageBin& b) {
             b.Records.push_back(Rec("/p/", "only.jpg"));
             b.SyncSelectionSize();
         },
         [](TImageBin& b) {
             b.SortItemClick(kBinSortName);
             // Even when there is a single record and nothing can change, a shuffle marks the bin
             // unsorted.
             TRuntimeRandom random(1);
             b.Shuffle(random);
         },
         {"/p/only.jpg"},
         kBinUnsorted,
         {}},
        {"Unsorted turns grouping off and keeps the order",
         copies,
         [](TImageBin& b) {
             b.SortItemClick(kBinSortCRC);
             b.GroupSortedClick();
             // Choosing Unsorted clears grouping but leaves the records in their CRC-grouped
             // order.
             b.UnsortedClick();
             EXPECT_FALSE(b.Grouped);
         },
         {"/p/copy.jpg", "/q/copy.jpg", "/p/x.jpg", "/q/y.jpg"},
         kBinUnsorted,
         {}},
        {"Descending while unsorted applies to the next sort",
         threeNames,
         [](TImageBin& b) {
             // The descending flag is stored while unsorted and used by the next sort. b comes
             // first, and A and a, being equal, keep their fill order.
             b.DescendingClick();
             b.SortItemClick(kBinSortName);
         },
         {"/p/b.jpg", "/p/A.jpg", "/p/a.JPG"},
         -kBinSortName,
         {}},
        {"clear selected",
         threeNames,
         [](TImageBin& b) {
             b.Selected = {1, 0, 1};
             // The removed indexes come back highest first, {2, 0}, so removing them one after
             // another never shifts an index not yet removed. Only A, at row 1, remains.
             EXPECT_EQ(b.ClearSelected(), (std::vector<int>{2, 0}));
         },
         {"/p/A.jpg"},
         kBinUnsorted,
         {}},
    };
    // Each case gets a fresh bin, so no case depends on the state another case left behind.
    for (const auto& c : cases) {
        TImageBin bin;
        c.Fill(bin);
        c.Act(bin);
        EXPECT_EQ(Names(bin), c.Order) << c.What;
        EXPECT_EQ(bin.SortMode, c.SortMode) << c.What;
        if (!c.GroupTexts.isEmpty()) {
            EXPECT_EQ(Groups(bin), c.GroupTexts) << c.What;
        }
        if (!c.Selected.empty()) {
            EXPECT_EQ(bin.SelectedIndexes(), c.Selected) << c.What;
        }
        // Checked in every case. The caption is "Name" except under the extension sort, where it
        // reads "Name (Ext)".
        EXPECT_EQ(bin.NameCaption(), c.NameCaption) << c.What;
    }
}

TEST_F(ImageBinTest, SortKeepsOnlyTheFocusedRecordSelected) {
    TImageBin bin;
    for (const char* n : {"c", "a", "b"}) {
        bin.Records.push_back(Rec("/p/", n));
    }
    bin.SyncSelectionSize();
    // c and a are selected, with focus on c. After sorting to a, b, c, only c stays selected, now
    // at row 2, and focus follows it there.
    bin.Selected = {1, 1, 0};
    bin.Focus = 0; // "c"
    bin.SortItemClick(kBinSortName);
    EXPECT_EQ(bin.SelectedIndexes(), std::vector<int>{2});
    EXPECT_EQ(bin.Focus, 2);
}

TEST_F(ImageBinTest, ShuffleIsTheRunTimeGeneratorsFisherYates) {
    TImageBin bin;
    for (int i = 0; i < 5; ++i) {
        bin.Records.push_back(Rec("/p/", QString::number(i)));
    }
    TRuntimeRandom random(12345);
    bin.Shuffle(random);
    // The same draws by hand: j below i for i = 5 .. 2, exchanging i - 1 and j.
    QStringList expected = {"0", "1", "2", "3", "4"};
    TRuntimeRandom check(12345);
    // For i from 5 down to 2, Below(i) draws j with 0 <= j < i and rows i - 1 and j are exchanged.
    // Both generators use seed 12345, so both give the same draws in the same order.
    for (int i = 5; i >= 2; --i) {
        expected.swapItemsAt(i - 1, int(check.Below(uint32_t(i))));
    }
    QStringList got;
    for (const auto& r : bin.Records) {
        got << r->Name;
    }
    EXPECT_EQ(got, expected);
}

TEST_F(ImageBinTest, ArrowColumnAndCellTexts) {
    TImageBin bin;
    // Pairs of sort key and arrow column. Key 0 (unsorted) shows no arrow, so it maps to -1. Keys
    // 1 and 2 both put the arrow on Name. The modes are negated, so descending sorts must map to
    // the same columns.
    const std::pair<int, int> arrows[] = {{0, -1},       {1, kColName}, {2, kColName},
                                          {3, kColSize}, {4, kColDate}, {5, kColWidth},
                                          {8, kColType}, {9, kColCRC},  {10, kColFolder}};
    for (auto [key, column] : arrows) {
        bin.SortMode = -key;
        EXPECT_EQ(bin.ArrowColumn(), column) << key;
    }
    TFileRecord r;
    r.Group = 3;
    // 3221225472 is 3 × 2^30, above any 32-bit signed value, and must print in full.
    r.Size = 3221225472;
    r.Colors = 24;
    // The CRC prints as eight upper-case hex digits, so 0xAB gives 000000AB.
    r.CRC = 0xAB;
    EXPECT_EQ(TImageBin::CellText(r, kColGroup), "3");
    EXPECT_EQ(TImageBin::CellText(r, kColSize), "3221225472");
    EXPECT_EQ(TImageBin::CellText(r, kColColors), "24 bit");
    EXPECT_EQ(TImageBin::CellText(r, kColCRC), "000000AB");
    r.Group = kNoGroup;
    EXPECT_EQ(TImageBin::CellText(r, kColGroup), "");
}

TEST_F(ImageBinTest, LocatePrefersTheExactName) {
    TFileRecordList list;
    list.push_back(Rec("/p/", "A.JPG"));
    list.push_back(Rec("/p/", "a.jpg"));
    // An exact match wins over one that matches only when case is ignored: a.jpg gives 1 even
    // though row 0 also matches without case. A name that matches nothing gives -1.
    EXPECT_EQ(FindRecordForLocate(list, "a.jpg"), 1);
    EXPECT_EQ(FindRecordForLocate(list, "A.jpg"), 0);
    EXPECT_EQ(FindRecordForLocate(list, "b.jpg"), -1);
}

} // namespace
