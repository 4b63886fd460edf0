// The bin's comparators and its sort: every key in both directions, extreme values that a list
// file can carry, ties, and the fast sort against a plain stable sort with the comparator.
#include "app/BinSort.h"

#include <QLocale>
#include <climits>
#include <gtest/gtest.h>
#include <random>

namespace {

// Rec builds a record from folder and name only and clears DetailsPending and CRCPending, so the
// comparators see settled values; every other field keeps its default, which is why many cases
// below tie on the keys they don't set.
TFileRecord Rec(const QString& folder, const QString& name) {
    TFileRecord r;
    r.Folder = folder;
    r.Name = name;
    r.DetailsPending = false;
    r.CRCPending = false;
    return r;
}

class BinSortTest : public ::testing::Test {
protected:
    // The C locale makes case folding and string order the same on every machine; TearDown puts
    // the system locale back so later tests don't inherit it.
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

// One row of the comparator table: Set fills both records, Key is the ascending mode, and
// Ascending is the sign expected from comparing a with b.
struct TCompareCase {
    const char* What;
    int Key;
    std::function<void(TFileRecord&, TFileRecord&)> Set;
    int Ascending; // sign of compare(a, b) for the ascending key
};

TEST_F(BinSortTest, ComparatorTableEveryKeyBothDirections) {
    const std::vector<TCompareCase> cases = {
        {"name ignores case, tie by folder", kBinSortName,
         [](auto& a, auto& b) {
             // The names are equal ignoring case, so the folder decides: "/y/" after "/x/" gives
             // 1.
             a = Rec("/y/", "PIC.jpg");
             b = Rec("/x/", "pic.JPG");
         },
         1},
        {"name order", kBinSortName,
         [](auto& a, auto& b) {
             a = Rec("/x/", "a.jpg");
             b = Rec("/x/", "B.jpg");
         },
         -1},
        {"same path but case: a full tie", kBinSortName,
         [](auto& a, auto& b) {
             // Same folder and names that differ only in case compare equal all the way down, so
             // the expected answer is 0 rather than any tie-break.
             a = Rec("/x/", "A.jpg");
             b = Rec("/x/", "a.JPG");
         },
         0},
        {"extension with its dot", kBinSortExtension,
         [](auto& a, auto& b) {
             // Only the extension counts here: ".gif" sorts before ".jpg" ignoring case, although
             // "z" would come after "a" by name.
             a = Rec("/x/", "z.GIF");
             b = Rec("/x/", "a.jpg");
         },
         -1},
        {"no extension sorts first", kBinSortExtension,
         [](auto& a, auto& b) {
             // "zz" has no extension, so its empty extension sorts before ".b".
             a = Rec("/x/", "zz");
             b = Rec("/x/", "a.b");
         },
         -1},
        {"size extremes", kBinSortSize,
         [](auto& a, auto& b) {
             a = Rec("/x/", "a");
             b = Rec("/x/", "b");
             // The full int64 range must still give -1, so the size comparison can't rely on
             // subtracting one size from the other.
             a.Size = INT64_MIN;
             b.Size = INT64_MAX;
         },
         -1},
        {"date letters fold, ? after digits", kBinSortDate,
         [](auto& a, auto& b) {
             a = Rec("/x/", "a");
             b = Rec("/x/", "b");
             // "?" is the date text of a record with no date; it is expected after a date that
             // starts with digits.
             a.Date = "?";
             b.Date = "2024-01-01  10:00:00";
         },
         1},
        {"date a-z folded", kBinSortDate,
         [](auto& a, auto& b) {
             a = Rec("/x/", "b");
             b = Rec("/x/", "a");
             a.Date = "x";
             b.Date = "X";
         },
         1}, // equal dates: tie by name b > a
        {"width INT_MIN against 1", kBinSortWidth,
         [](auto& a, auto& b) {
             a = Rec("/x/", "a");
             b = Rec("/x/", "b");
             // INT_MIN minus 1 would not fit in an int, so a correct -1 shows the widths are
             // compared without subtraction.
             a.Width = INT_MIN;
             b.Width = 1;
         },
         -1},
        {"width INT_MAX against INT_MIN", kBinSortWidth,
         [](auto& a, auto& b) {
             a = Rec("/x/", "a");
             b = Rec("/x/", "b");
             a.Width = INT_MAX;
             b.Width = INT_MIN;
         },
         1},
        {"height", kBinSortHeight,
         [](auto& a, auto& b) {
             a = Rec("/x/", "a");
             b = Rec("/x/", "b");
             a.Height = -5;
             b.Height = -6;
         },
         1},
        {"colors", kBinSortColors,
         [](auto& a, auto& b) {
             a = Rec("/x/", "a");
             b = Rec("/x/", "b");
             a.Colors = INT_MIN;
             b.Colors = INT_MAX;
         },
         -1},
        {"type folds letters", kBinSortType,
         [](auto& a, auto& b) {
             a = Rec("/x/", "a");
             b = Rec("/x/", "b");
             a.Type = "jpeg";
             b.Type = "PNG";
         },
         -1},
        {"CRC is unsigned", kBinSortCRC,
         [](auto& a, auto& b) {
             a = Rec("/x/", "a");
             b = Rec("/x/", "b");
             // As unsigned values 0xFFFFFFFF is the largest CRC; read as signed it would be -1 and
             // sort first.
             a.CRC = 0xFFFFFFFFu;
             b.CRC = 0;
         },
         1},
        {"equal key: tie-break by folder + name", kBinSortSize,
         [](auto& a, auto& b) {
             // Both sizes keep their default, so the tie-break decides: "/a/" before "/b/" gives
             // -1.
             a = Rec("/a/", "z");
             b = Rec("/b/", "a");
         },
         -1},
        {"directory: folder then name", kBinSortDir,
         [](auto& a, auto& b) {
             // The folders are equal ignoring case, so the name decides: "z" after "Y" ignoring
             // case gives 1.
             a = Rec("/a/", "z");
             b = Rec("/A/", "Y");
         },
         1},
    };
    // Each row is checked four ways: a against b, the same pair swapped, the descending mode (the
    // negated key), and a record against itself.
    for (const auto& c : cases) {
        TFileRecord a, b;
        c.Set(a, b);
        EXPECT_EQ(CompareFileRecords(a, b, c.Key), c.Ascending) << c.What;
        EXPECT_EQ(CompareFileRecords(b, a, c.Key), -c.Ascending) << c.What;
        EXPECT_EQ(CompareFileRecords(a, b, -c.Key), -c.Ascending) << c.What << " descending";
        EXPECT_EQ(CompareFileRecords(a, a, c.Key), 0) << c.What;
    }
    // Any mode, also one no menu can set, gives a defined answer.
    TFileRecord a = Rec("/x/", "a"), b = Rec("/x/", "b");
    // Neither mode is one the sort menu offers; both must still give an answer: 1 for INT_MIN and
    // -1 (by name) for 0.
    EXPECT_EQ(CompareFileRecords(a, b, INT_MIN), 1);
    EXPECT_EQ(CompareFileRecords(a, b, 0), -1);
}

// A record with a group comes before one without in both directions; descending reverses the key
// but not the place of the ungrouped records.
TEST_F(BinSortTest, GroupedComparatorOrdersGroupsFirstInBothDirections) {
    TFileRecord a = Rec("/x/", "a"), b = Rec("/x/", "b");
    a.Group = kNoGroup;
    b.Group = 1;
    EXPECT_EQ(CompareGroupedRecords(a, b, kBinSortName), 1);
    EXPECT_EQ(CompareGroupedRecords(a, b, -kBinSortName), 1);
    b.Group = kNoGroup;
    // With neither in a group, the descending name key decides: "a" after "b" gives 1.
    EXPECT_EQ(CompareGroupedRecords(a, b, -kBinSortName), 1);
}

// Records whose CRC is unreadable or still pending must never share a group, though their CRC
// fields equal the default; two settled records with equal CRCs in different folders do.
TEST_F(BinSortTest, UnreadableOrPendingCrcJoinsNoGroup) {
    TFileRecord empty = Rec("/x/", "empty.jpg");
    TFileRecord unreadable = Rec("/x/", "locked.jpg");
    unreadable.CRCUnreadable = true;
    TFileRecord pending = Rec("/x/", "new.jpg");
    pending.CRCPending = true;
    TFileRecord emptyToo = Rec("/y/", "empty.jpg");
    EXPECT_FALSE(SameGroupValue(empty, unreadable, kBinSortCRC));
    EXPECT_FALSE(SameGroupValue(empty, pending, kBinSortCRC));
    EXPECT_TRUE(SameGroupValue(empty, emptyToo, kBinSortCRC));
}

// Random records, with many equal keys, sorted by the fast sort and by a plain stable sort with
// the comparator: both must give one order, in the C locale and in one with real collation.
TEST_F(BinSortTest, FastSortAgreesWithComparatorOnEveryKey) {
    // A fixed seed makes every run build the same records, so a failing mode and position can be
    // repeated.
    std::mt19937 rng(7);
    // Mixed case, "Ä", "ß" against "ss", a leading dot and several dots test case folding,
    // collation and extension splitting.
    const QStringList names = {"a.jpg",  "A.JPG", "b.png",  "Äpfel.gif", "zebra", "a-b.jpg",
                               "ab.jpg", "ß.tif", "ss.tif", ".hidden",   "x.y.z"};
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        QLocale::setDefault(locale);
        for (int mode = -kBinSortDir; mode <= kBinSortDir; ++mode) {
            for (bool grouped : {false, true}) {
                TFileRecordList list;
                for (int i = 0; i < 60; ++i) {
                    auto r = std::make_unique<TFileRecord>(
                        Rec(i % 3 ? "/p/" : "/P/", names[int(rng() % names.size())]));
                    // Every key draws from two to four values, so most records tie on the key and
                    // the tie-breaks decide the order.
                    r->Size = int64_t(rng() % 4) - 2;
                    r->Width = (rng() % 2) ? INT_MIN : int32_t(rng() % 3);
                    r->Height = int32_t(rng() % 3);
                    r->Colors = int32_t(rng() % 2) * 24;
                    r->Type = (rng() % 2) ? "jpeg" : "JPEG";
                    r->Date = (rng() % 2) ? "?" : "2020-01-01  00:00:00";
                    r->CRC = uint32_t(rng() % 3);
                    list.push_back(std::move(r));
                }
                std::vector<const TFileRecord*> expected;
                for (const auto& r : list) {
                    expected.push_back(r.get());
                }
                // The stable sort keeps ties in list order, so agreeing entry for entry also
                // requires the fast sort to leave records that compare equal in their original
                // order.
                std::stable_sort(expected.begin(), expected.end(), [&](auto* x, auto* y) {
                    return CompareFileRecords(*x, *y, mode) < 0;
                });
                SortBinRecords(list, mode, grouped);
                // Mode 0 is sorted to show it runs, but its order is not checked.
                if (mode == 0) {
                    continue;
                }
                if (!grouped) {
                    for (size_t i = 0; i < list.size(); ++i) {
                        ASSERT_EQ(list[i].get(), expected[i]) << "mode " << mode << " at " << i;
                    }
                    continue;
                }
                // Grouped: groups numbered 1.. along the list, then the rest in sort order.
                int32_t last = 0;
                bool inRest = false;
                for (size_t i = 0; i < list.size(); ++i) {
                    if (list[i]->Group == kNoGroup) {
                        inRest = true;
                    } else {
                        ASSERT_FALSE(inRest);
                        ASSERT_GE(list[i]->Group, last);
                        last = list[i]->Group;
                    }
                    if (i > 0) {
                        ASSERT_LE(CompareGroupedRecords(*list[i - 1], *list[i], mode), 0);
                    }
                }
            }
        }
    }
}

TEST_F(BinSortTest, HundredThousandHostileRecordsSortWithoutFault) {
    TFileRecordList list;
    // Widths alternate: odd i gets INT_MIN and even i gets INT_MAX - i, so half the widths are
    // equal and the rest are distinct and near the top of the int range.
    for (int i = 0; i < 100000; ++i) {
        auto r = std::make_unique<TFileRecord>(Rec("/x/", QString::number(i % 977)));
        r->Width = (i % 2) ? INT_MIN : INT_MAX - i;
        list.push_back(std::move(r));
    }
    SortBinRecords(list, -kBinSortWidth, true);
    ASSERT_EQ(list.size(), 100000u);
    // The equal INT_MIN widths form the one group and come first; the rest descend.
    EXPECT_EQ(list.front()->Width, INT_MIN);
    EXPECT_EQ(list.front()->Group, 1);
    // The smallest even-i width belongs to i = 99998, so it comes last in descending order, and as
    // a width no other record shares it joins no group.
    EXPECT_EQ(list.back()->Width, INT_MAX - 99998);
    EXPECT_EQ(list.back()->Group, kNoGroup);
}

} // namespace
