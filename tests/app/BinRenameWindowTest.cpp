// Renaming entries of the Image Bin from the main window: Serialize and Case change run through
// their menu items on the bin page rename the files, and the bin's records, its list and its
// thumbnail strip follow the new names (in the bin's sort order when that changes).
#include "app/CaseChange.h"
#include "app/Display.h"
#include "app/ImageBin.h"
#include "app/Main.h"
#include "app/RenameRules.h"
#include "app/Serialize.h"
#include "imagepack/ImageView.h"
#include "imagepack/ThumbView.h"
#include "platform/General.h"
#include "platform/RadioGroup.h"
#include "tests/app/MainWindowTestSupport.h"
#include "tests/app/ShellTestEnv.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// A window on a temporary home and settings folder; pictures of one colour each are handed over
// to its bin.
class BinRenameWindow : public ::testing::Test {
protected:
    TScopedSettingsFolder settingsFolder;
    TTempHome home;
    TScriptedUi ui;
    std::unique_ptr<TMainForm> form;

    void SetUp() override { Settings = TSettings(); }
    void TearDown() override {
        form.reset();
        Settings = TSettings();
    }

    QString Picture(const QString& name, QRgb colour) {
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = home.Path(name);
        EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
        return path;
    }

    void StartWithBin(const QStringList& paths) {
        form = StartMainWindow();
        HandOverFiles(*form, paths);
        ASSERT_FALSE(form->IsFileManagerActive());
        ASSERT_EQ(form->BinList.size(), size_t(paths.size()));
    }

    bool Click(const char* item) { return TMainForm::ClickItem(form->action(item)); }

    void Select(const std::vector<int>& rows) {
        QAbstractItemView* view = form->CurrentListView;
        view->selectionModel()->clearSelection();
        for (int row : rows) {
            view->selectionModel()->select(view->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        ASSERT_EQ(form->SelectedIndices(), rows);
    }

    QStringList BinNames() const {
        QStringList names;
        for (const auto& record : form->BinList) {
            names << record->Name;
        }
        return names;
    }

    // The names the bin's list view shows in its name column, top to bottom.
    QStringList ListedNames() const {
        QStringList names;
        const QAbstractItemModel* model = form->CurrentListView->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            names << model->index(row, kColName).data().toString();
        }
        return names;
    }

    // The colour in the middle of each thumbnail, once the strip has read its cells.
    std::vector<QRgb> ThumbnailColours() const {
        TThumbView* strip = form->Display->ThumbView;
        QApplication::processEvents();
        strip->grab();
        strip->WaitForReads();
        std::vector<QRgb> colours;
        for (int row = 0; row < strip->CellCount(); ++row) {
            const QImage cell = strip->CellImage(row);
            colours.push_back(
                cell.isNull() ? 0 : cell.pixel(cell.width() / 2, cell.height() / 2) | 0xff000000u);
        }
        return colours;
    }

    // The same after every cell forgot its picture: each is read again from the file it names.
    std::vector<QRgb> ThumbnailColoursReadAgain() const {
        TThumbView* strip = form->Display->ThumbView;
        for (int row = 0; row < strip->CellCount(); ++row) {
            strip->DropCell(row);
        }
        return ThumbnailColours();
    }

    QStringList FolderEntries() const {
        return QDir(home.Home()).entryList(QDir::Files, QDir::Name);
    }

    // The preview shows nothing, or the file of the entry it says it shows.
    void ExpectPreviewMatchesItsEntry() const {
        const QString shown = form->Display->ImagePreview->FileName();
        if (form->ShownIndex < 0 || form->Display->ImagePreview->IsEmpty()) {
            return;
        }
        ASSERT_LT(size_t(form->ShownIndex), form->BinList.size());
        EXPECT_EQ(shown, form->BinList[size_t(form->ShownIndex)]->Path());
    }
};

constexpr QRgb kRed = 0xffc80000u;
constexpr QRgb kGreen = 0xff00c800u;
constexpr QRgb kBlue = 0xff0000c8u;

TEST_F(BinRenameWindow, SerializeRenamesTheEntriesAndTheSortedBinFollows) {
    StartWithBin({Picture("c.png", kBlue), Picture("a10.png", kRed), Picture("b.png", kGreen)});
    ASSERT_TRUE(Click("IBSortName"));
    ASSERT_EQ(BinNames(), (QStringList{"a10.png", "b.png", "c.png"}));
    ASSERT_EQ(ThumbnailColours(), (std::vector<QRgb>{kRed, kGreen, kBlue}));

    ASSERT_TRUE(Click("Selectall1"));
    ASSERT_EQ(form->SelectedIndices(), (std::vector<int>{0, 1, 2}));
    QString caption;
    ui.Forms.push_back([&](QDialog& d) {
        auto& serialize = static_cast<TSerializeForm&>(d);
        caption = serialize.windowTitle();
        serialize.Prefix->setText("P");
        serialize.Suffix->setText("");
        serialize.Digits->setValue(1);
        serialize.Start->setValue(9);
        serialize.OkBtn->click();
    });
    ASSERT_TRUE(Click("Serialize1"));
    EXPECT_EQ(caption, QStringLiteral("Serialize 3 selected files"));
    EXPECT_EQ(ui.Texts(), QStringList{});

    // Numbered in list order (a10 -> P9, b -> P10, c -> P11), then sorted by name again.
    EXPECT_EQ(FolderEntries(), (QStringList{"P10.png", "P11.png", "P9.png"}));
    EXPECT_EQ(BinNames(), (QStringList{"P10.png", "P11.png", "P9.png"}));
    EXPECT_EQ(ListedNames(), BinNames());
    for (const auto& record : form->BinList) {
        EXPECT_EQ(record->Folder, home.Home() + "/");
    }
    // Each thumbnail is the picture of its entry's file, in the new order.
    EXPECT_EQ(ThumbnailColours(), (std::vector<QRgb>{kGreen, kBlue, kRed}));
    EXPECT_EQ(ThumbnailColoursReadAgain(), (std::vector<QRgb>{kGreen, kBlue, kRed}));
    ExpectPreviewMatchesItsEntry();
}

TEST_F(BinRenameWindow, CaseChangeRenamesTheSelectedEntriesInPlace) {
    StartWithBin(
        {Picture("holiday.Png", kRed), Picture("beach.png", kGreen), Picture("Sunset.PNG", kBlue)});
    ASSERT_EQ(ThumbnailColours(), (std::vector<QRgb>{kRed, kGreen, kBlue}));
    Select({0, 2});
    QString caption;
    ui.Forms.push_back([&](QDialog& d) {
        auto& cases = static_cast<TCaseForm&>(d);
        caption = cases.windowTitle();
        cases.NameChange->SetItemIndex(kCaseUpper);
        cases.ExtChange->SetItemIndex(kCaseLower);
        cases.OkBtn->click();
    });
    ASSERT_TRUE(Click("Casechange1"));
    EXPECT_EQ(caption, QStringLiteral("Case change for 2 selected files"));
    EXPECT_EQ(ui.Texts(), QStringList{});

    // The unselected entry keeps its name; the order of the bin stays.
    EXPECT_EQ(FolderEntries(), (QStringList{"HOLIDAY.png", "SUNSET.png", "beach.png"}));
    EXPECT_EQ(BinNames(), (QStringList{"HOLIDAY.png", "beach.png", "SUNSET.png"}));
    EXPECT_EQ(ListedNames(), BinNames());
    EXPECT_EQ(ThumbnailColours(), (std::vector<QRgb>{kRed, kGreen, kBlue}));
    EXPECT_EQ(ThumbnailColoursReadAgain(), (std::vector<QRgb>{kRed, kGreen, kBlue}));
    EXPECT_EQ(form->SelectedIndices(), (std::vector<int>{0, 2}));
    ExpectPreviewMatchesItsEntry();

    // Every entry still opens: selecting the renamed last one shows its file.
    form->CurrentListView->setCurrentIndex(form->CurrentListView->model()->index(2, 0));
    EXPECT_EQ(form->Display->ImagePreview->FileName(), home.Path("SUNSET.png"));
    EXPECT_EQ(ui.Texts(), QStringList{});
}

} // namespace
