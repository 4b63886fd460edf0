// The bin's page headless: header clicks, the list file commands, the passes started from the
// menu and the adding commands, through the Ui seam.
#include "app/BinPage.h"

#include "app/BinListFile.h"
#include "platform/Clock.h"
#include "platform/General.h"
#include "platform/Progress.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLocale>
#include <QTest>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>
#include <new>

namespace {

// Fake host that hands the page its own Files, Selection and Tree values. It records each
// ShowInManager call as "folder|name", so one string comparison checks both arguments.
class TTestHost : public TBinHost {
public:
    TFileRecordList Files;
    std::vector<int> Selection;
    QString Tree;
    QStringList Shown;
    // Returns a pointer to Files, so records pushed into it later are what the page sees.
    const TFileRecordList* FileList() override { return &Files; }
    std::vector<int> FileListSelection() override { return Selection; }
    QString TreePath() override { return Tree; }
    void ShowInManager(const QString& folder, const QString& name) override {
        Shown << folder + "|" + name;
    }
};

class BinPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The C locale gives numbers without group separators in the page's texts. Settings is
        // reset so no option carries over between tests.
        QLocale::setDefault(QLocale::c());
        Settings = TSettings{};
        Settings.ImageFilter = 2; // every file
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
    // Names in the bin's current order, which is how sorts and moves are checked.
    QStringList Names() const {
        QStringList out;
        for (const auto& r : page_.Bin.Records) {
            out << r->Name;
        }
        return out;
    }
    // Records are made for paths inside the test folder whether or not the files exist, and only
    // Size is set. The model is reset after Append so the view's rows match the bin.
    void AddNamed(std::initializer_list<std::pair<const char*, int64_t>> entries) {
        TFileRecordList list;
        for (auto [name, size] : entries) {
            auto r = NewFileRecord(dir_.Path(name));
            r->Size = size;
            list.push_back(std::move(r));
        }
        page_.Bin.Append(std::move(list));
        page_.Model->Reset();
    }
    // Clicks the middle of the column's header section through the real header view, so the page's
    // own click handling runs. The page must be shown and sized first for the section to have a
    // position.
    void ClickHeader(int tag, Qt::KeyboardModifiers modifiers = {}) {
        QHeaderView* h = page_.IBListView->header();
        const QPoint at(h->sectionViewportPosition(tag) + h->sectionSize(tag) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, modifiers, at);
    }

    TScopedClock clock_; // installed for the fixture's lifetime
    TScriptedUi ui_;
    TTestDir dir_;
    TTestHost host_;
    // Declared after host_, so the host is built before the page and destroyed after it.
    TBinPage page_{&host_};
};

TEST_F(BinPageTest, HeaderClicksSortAndShowTheArrow) {
    page_.resize(800, 300);
    page_.show();
    AddNamed({{"b.png", 2}, {"a.jpg", 3}, {"c.gif", 1}});
    // The first click on Size sorts ascending by size: c 1, b 2, a 3.
    ClickHeader(kColSize);
    EXPECT_EQ(page_.Bin.SortMode, kBinSortSize);
    EXPECT_EQ(Names(), (QStringList{"c.gif", "b.png", "a.jpg"}));
    EXPECT_TRUE(page_.IBSortItems[kBinSortSize]->isChecked());
    // A second click on the same column makes the mode negative, meaning descending, and puts the
    // arrow on that column.
    ClickHeader(kColSize);
    EXPECT_EQ(page_.Bin.SortMode, -kBinSortSize);
    EXPECT_TRUE(page_.IBDescending->isChecked());
    EXPECT_FALSE(page_.Model->headerData(kColSize, Qt::Horizontal, Qt::DecorationRole).isNull());
    // Shift-clicking Name selects the extension sort, clears descending, renames the header and
    // takes the arrow off Size. gif, jpg, png is extension order.
    ClickHeader(kColName, Qt::ShiftModifier);
    EXPECT_EQ(page_.Bin.SortMode, kBinSortExtension);
    EXPECT_FALSE(page_.IBDescending->isChecked());
    EXPECT_EQ(page_.Model->headerData(kColName, Qt::Horizontal, Qt::DisplayRole).toString(),
              "Name (Ext)");
    EXPECT_TRUE(page_.Model->headerData(kColSize, Qt::Horizontal, Qt::DecorationRole).isNull());
    EXPECT_EQ(Names(), (QStringList{"c.gif", "a.jpg", "b.png"}));
    // Hidden columns: Group, the four details and CRC.
    for (int tag = 0; tag < kBinColumnCount; ++tag) {
        EXPECT_EQ(page_.IBListView->header()->isSectionHidden(tag),
                  tag == kColGroup || (tag >= kColWidth && tag <= kColCRC))
            << tag;
    }
}

TEST_F(BinPageTest, SaveAndLoadThroughTheDialogs) {
    // An empty bin is reported without asking for a file name.
    page_.IBSaveClick();
    EXPECT_EQ(ui_.Texts(), QStringList{"Image Bin is empty"});
    AddNamed({{"b.png", 2}, {"a.jpg", 3}});
    const QString list = dir_.Path("my.ibin");
    // The queued path answers the save dialog; the request's extension and caption are checked.
    ui_.SaveFiles.push_back(list);
    page_.IBSaveClick();
    EXPECT_EQ(ui_.Texts().last(), "Image Bin list saved to " + list);
    EXPECT_EQ(ui_.FileRequests.back().DefaultExt, "ibin");
    EXPECT_EQ(ui_.FileRequests.back().Caption, "Save Image Bin File");

    // Loading into a bin sorted by size places the entries among the old ones; twice doubles.
    page_.IBSortClick(kBinSortSize);
    // One load through the dialog and one direct call add both entries twice more. Sorted by size,
    // every b (2) goes before every a (3), and the first row is selected afterwards.
    ui_.OpenFiles.push_back(QStringList{list});
    page_.IBLoadClick();
    page_.LoadImageBinFile(list);
    EXPECT_EQ(Names(), (QStringList{"b.png", "b.png", "b.png", "a.jpg", "a.jpg", "a.jpg"}));
    EXPECT_EQ(page_.SelectedIndexes(), std::vector<int>{0});

    const QString old =
        dir_.Write("old.ibin", "<?xml version=\"1.0\"?>\r\n<Tavenor_Image_Bin>\r\n"
                               "  <Version>2.00</Version>\r\n</Tavenor_Image_Bin>\r\n");
    // A list with version 2.00 and a missing file each give their own message and leave the six
    // entries untouched.
    page_.LoadImageBinFile(old);
    EXPECT_EQ(ui_.Texts().last(), "File format not recognized in " + old);
    page_.LoadImageBinFile(dir_.Path("none.ibin"));
    EXPECT_EQ(ui_.Texts().last(), "Error loading " + dir_.Path("none.ibin"));
    EXPECT_EQ(page_.Bin.Count(), 6);

    // A path in a folder that does not exist gives a saving error.
    ui_.SaveFiles.push_back(dir_.Path("no/such/folder/x.ibin"));
    page_.IBSaveClick();
    EXPECT_EQ(ui_.Texts().last(), "Error saving to " + dir_.Path("no/such/folder/x.ibin"));
}

// Loading a list pumps no events: nothing queued behind the file dialog runs in the middle of
// the command.
TEST_F(BinPageTest, LoadingAListPumpsNoEvents) {
    AddNamed({{"a.jpg", 3}});
    const QString list = dir_.Path("one.ibin");
    ui_.SaveFiles.push_back(list);
    page_.IBSaveClick();
    int pumps = 0;
    // Counts every pump of events; loading the saved one-entry list must double the bin with none.
    ui_.OnProcessMessages = [&pumps] { ++pumps; };
    ui_.OpenFiles.push_back(QStringList{list});
    page_.IBLoadClick();
    EXPECT_EQ(page_.Bin.Count(), 2);
    EXPECT_EQ(pumps, 0);
}

TEST_F(BinPageTest, CancelledDetailsPassLeavesTheOptionOff) {
    // Three real 4×3 PNGs give the details pass something to read. The hook cancels at the second
    // pump, after the first file.
    QImage image(4, 3, QImage::Format_RGB888);
    image.fill(Qt::blue);
    TFileRecordList list;
    for (const char* n : {"1.png", "2.png", "3.png"}) {
        image.save(dir_.Path(n), "PNG");
        list.push_back(NewFileRecord(dir_.Path(n)));
    }
    page_.Bin.Append(std::move(list));
    int calls = 0;
    ui_.OnProcessMessages = [&] {
        if (++calls == 2) {
            ProgressCancelled = true;
        }
    };
    page_.IBImageDetailsClick();
    ui_.OnProcessMessages = nullptr;
    // A cancelled pass leaves the option and its menu item off but keeps what it read: the first
    // record has its width, and only it is no longer pending.
    EXPECT_FALSE(page_.Bin.ImageDetails);
    EXPECT_FALSE(page_.IBImageDetails->isChecked());
    EXPECT_EQ(page_.Bin.Records[0]->Width, 4);
    EXPECT_FALSE(page_.Bin.Records[0]->DetailsPending);
    EXPECT_TRUE(page_.Bin.Records[1]->DetailsPending);
    EXPECT_EQ(Progress().Message(), "Files Updated: 1");

    // With the hook removed, the next click finishes the pass, turns the option on, shows the
    // Width column and enables width sorting.
    page_.IBImageDetailsClick();
    EXPECT_TRUE(page_.Bin.ImageDetails);
    EXPECT_FALSE(page_.IBListView->header()->isSectionHidden(kColWidth));
    EXPECT_TRUE(page_.IBSortItems[kBinSortWidth]->isEnabled());
    EXPECT_EQ(page_.Bin.Records[2]->Type, "png");
}

// An error inside the folder scan or a pass (here at the second pump of events) ends it without
// a box; what was read before keeps its values and the progress window closes.
TEST_F(BinPageTest, AnErrorEndsTheScanAndThePassesSilently) {
    QImage image(4, 3, QImage::Format_RGB888);
    image.fill(Qt::blue);
    // Only 1.png and 3.png, found before the throw at the second pump, are expected in the bin;
    // sub/2.png is not.
    for (const char* n : {"1.png", "3.png", "sub/2.png"}) {
        QDir().mkpath(dir_.Path("tree/sub"));
        image.save(dir_.Path(QString("tree/") + n), "PNG");
    }
    int calls = 0;
    ui_.OnProcessMessages = [&calls] {
        if (++calls == 2) {
            throw std::bad_alloc();
        }
    };
    host_.Tree = dir_.Path("tree");
    EXPECT_NO_THROW(page_.DirAddAllSubsClick());
    QStringList names = Names();
    names.sort();
    EXPECT_EQ(names, (QStringList{"1.png", "3.png"})) << "the files found before are added";
    EXPECT_EQ(Progress().Message(), "Files Added: 2");
    EXPECT_FALSE(Progress().isVisible());

    struct TPass {
        const char* What;
        std::function<void()> Click;
        std::function<bool(const TFileRecord&)> Pending;
    };
    const TPass passes[] = {
        {"details", [this] { page_.IBImageDetailsClick(); },
         [](const TFileRecord& r) { return r.DetailsPending; }},
        {"CRC", [this] { page_.IBShowCRCClick(); },
         [](const TFileRecord& r) { return r.CRCPending; }},
    };
    for (const TPass& pass : passes) {
        SCOPED_TRACE(pass.What);
        // The counter is reset so each pass throws at its own second pump, after the first record.
        // The first record is done, the second is still pending, and no message box appears.
        calls = 0;
        EXPECT_NO_THROW(pass.Click());
        EXPECT_FALSE(pass.Pending(*page_.Bin.Records[0]));
        EXPECT_TRUE(pass.Pending(*page_.Bin.Records[1]));
        EXPECT_FALSE(Progress().isVisible());
    }
    EXPECT_TRUE(ui_.Boxes.empty());
    EXPECT_EQ(page_.Bin.Records[0]->Width, 4);
}

TEST_F(BinPageTest, AddingFromTheFolderListAndFromATree) {
    for (const char* n : {"x.jpg", "y.jpg"}) {
        host_.Files.push_back(NewFileRecord(dir_.Write(QString("list/") + n, "data")));
    }
    // With no selection the command only shows a text.
    page_.Addtobin1Click();
    EXPECT_EQ(ui_.Texts(), QStringList{"No files selected"});
    host_.Selection = {1};
    // Showing CRCs on an empty bin has nothing to read and only switches the option on.
    page_.IBShowCRCClick(); // empty bin: nothing pending, just switched on
    page_.Addtobin1Click();
    page_.Addtobin1Click();
    ASSERT_EQ(Names(), (QStringList{"y.jpg", "y.jpg"}));
    EXPECT_FALSE(page_.Bin.Records[0]->CRCPending); // read at once while CRCs are shown
    // The bin holds its own record, not the host's object.
    EXPECT_NE(page_.Bin.Records[0].get(), host_.Files[1].get());

    dir_.Write("tree/a.jpg", "a");
    dir_.Write("tree/sub/b.jpg", "b");
    host_.Tree = dir_.Path("tree");
    // Both a.jpg and sub/b.jpg are added, so the walk goes into subfolders.
    page_.DirAddAllSubsClick();
    EXPECT_EQ(Progress().Message(), "Files Added: 2");
    EXPECT_EQ(page_.Bin.Count(), 4);
    host_.Tree = dir_.Path("list/emptysub");
    QDir().mkpath(host_.Tree);
    // An empty folder adds nothing, and the message reports 0.
    page_.DirAddAllSubsClick();
    EXPECT_EQ(Progress().Message(), "Files Added: 0");
    page_.DirAddAllClick();
    EXPECT_EQ(page_.Bin.Count(), 6);
    // A virtual node of the tree has no folder: nothing is walked and nothing added.
    host_.Tree.clear();
    // The message is cleared first, so a message still empty afterwards shows that no scan
    // reported anything.
    Progress().SetMessage(QString());
    page_.DirAddAllSubsClick();
    EXPECT_EQ(page_.Bin.Count(), 6);
    EXPECT_EQ(Progress().Message(), QString());
}

TEST_F(BinPageTest, LocateNeedsOneExistingFile) {
    AddNamed({{"here.jpg", 1}, {"gone.jpg", 1}});
    dir_.Write("here.jpg", "x");
    // With no selection, and then with a missing file, the command only shows a text. An existing
    // file is passed to ShowInManager split into folder and name.
    page_.IBLocateClick();
    EXPECT_EQ(ui_.Texts().last(), "No file selected");
    page_.SelectIndexes({1}, 1);
    page_.IBLocateClick();
    EXPECT_EQ(ui_.Texts().last(), "File not found: " + dir_.Path("gone.jpg"));
    page_.SelectIndexes({0}, 0);
    page_.IBLocateClick();
    // chopped(8) drops "here.jpg", leaving the folder with its trailing separator.
    EXPECT_EQ(host_.Shown, QStringList{dir_.Path("here.jpg").chopped(8) + "|here.jpg"});
}

TEST_F(BinPageTest, ClearAndMoveFromTheMenu) {
    AddNamed({{"1", 1}, {"2", 2}, {"3", 3}});
    page_.IBMoveUpClick();
    EXPECT_EQ(ui_.Texts(), QStringList{"No files selected"});
    // Rows 1 and 2 are selected with 2 as the focus. Moving up puts "2" and "3" first and "1"
    // last, and the selection follows to rows 0 and 1.
    page_.SelectIndexes({1, 2}, 2);
    page_.IBMoveUpClick();
    EXPECT_EQ(Names(), (QStringList{"2", "3", "1"}));
    EXPECT_EQ(page_.SelectedIndexes(), (std::vector<int>{0, 1}));
    page_.IBClearSelectedClick();
    EXPECT_EQ(Names(), QStringList{"1"});
    // Clearing all also empties the model's rows.
    page_.IBClearAllClick();
    EXPECT_EQ(page_.Bin.Count(), 0);
    EXPECT_EQ(page_.Model->rowCount(), 0);
}

} // namespace

TEST_F(BinPageTest, AListTheReaderCouldNotLoadWholeIsNotSaved) {
    AddNamed({{"ok.jpg", 1}});
    // A 256-character name exceeds the reader's name limit, so the save is refused with an error
    // box before any file dialog.
    page_.Bin.Records[0]->Name = QString(256, QLatin1Char('n'));
    page_.IBSaveClick();
    EXPECT_TRUE(ui_.FileRequests.empty()) << "refused before the name is asked for";
    ASSERT_EQ(ui_.Boxes.size(), 1u);
    EXPECT_EQ(ui_.Boxes[0].Kind, TMsgDlgType::mtError);
    EXPECT_TRUE(ui_.Boxes[0].Text.startsWith("The entry ")) << ui_.Boxes[0].Text.toStdString();
}
