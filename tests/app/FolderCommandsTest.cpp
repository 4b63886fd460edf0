/*
 * Tests for the commands behind the folder tree and the favourites menu: creating, removing,
 * renaming and refreshing the selected folder, and adding, editing and opening favourites. Each
 * command takes a TFolderHost that ties together the shell tree, the favourites text, its menu and
 * two callbacks. One callback reads the file list and the other attaches the tree's change
 * handler. Dialogs and message boxes go through TScriptedUi, which supplies queued inputs, answers
 * and form scripts and records every box shown. The tests can therefore check both the disk and
 * the texts the user would see.
 */
#include "app/FolderCommands.h"

#include "app/FavDirs.h"
#include "app/ShellTree.h"
#include "platform/PlatformLimits.h"
#include "platform/SettingsStore.h"
#include "tests/app/ShellTestEnv.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestScopes.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace {

// Builds a temporary home holding pics/old and pics/sibling, selects pics, and counts file-list
// reads and tree changes.
class FolderCommands : public ::testing::Test {
protected:
    void SetUp() override {
        home.Mkdir("pics/old");
        home.Mkdir("pics/sibling");
        // These two fixed items come first, and FavoriteItems skips them and the separator after
        // them.
        menu.addAction(QStringLiteral("Add current folder to favorites"));
        menu.addAction(QStringLiteral("Edit favorite folder list..."));
        host.Tree = &tree;
        host.FavoriteDirs = &favorites;
        host.FavMenu = &menu;
        // Stands in for the file list: counts each read and records which folder was listed.
        host.RefreshFileList = [this] {
            ++refreshes;
            listed = tree.Path();
        };
        // OnChange is counted only while the commands leave the handler attached, so a change
        // fired while detached is not counted.
        host.AttachTreeChange = [this](bool attached) { attached_ = attached; };
        QObject::connect(&tree, &TShellTree::OnChange, [this] {
            if (attached_) {
                ++changes;
            }
        });
        ASSERT_TRUE(tree.SetPath(home.Path("pics")));
        // Clears the change caused by the initial selection so each test counts only its own.
        changes = 0;
    }
    QStringList Children(const QString& path) {
        QStringList names;
        // Gives an empty list when the path has no node in the tree, so a removed folder and an
        // unloaded one look alike here.
        const TPidlResult r = PathToPidl(path);
        TShellNode* node = r.Ok() ? tree.FindNode(r.List) : nullptr;
        for (int i = 0; node != nullptr && i < node->childCount(); ++i) {
            names << node->child(i)->text(0);
        }
        return names;
    }
    // What is really on disk, sorted by name, to compare with what the tree shows.
    QStringList Disk(const QString& rel) {
        return QDir(home.Path(rel)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The favourite items of the menu, after its two own items and the separator.
    QList<QAction*> FavoriteItems() { return menu.actions().mid(3); }

    TScopedClock clock;
    TTempHome home;
    TScriptedUi ui;
    TShellTree tree;
    QMenu menu;
    QString favorites;
    TFolderHost host;
    int refreshes = 0;
    int changes = 0;
    bool attached_ = true;
    QString listed;
};

} // namespace

TEST_F(FolderCommands, CreateTable) {
    // Each row holds the name typed at the prompt (nullopt for a cancelled prompt), the message
    // boxes expected, and the contents of pics afterwards.
    const struct {
        std::optional<QString> Name;
        QStringList Boxes;
        QStringList After;
    } rows[] = {
        {"new", {}, {"new", "old", "sibling"}},
        {"", {}, {"old", "sibling"}},
        {std::nullopt, {}, {"old", "sibling"}},
        {"x/y", {"Cannot use / in folder name"}, {"old", "sibling"}},
        {"../out", {"Cannot use / in folder name"}, {"old", "sibling"}},
        {"..", {"Cannot use / in folder name"}, {"old", "sibling"}},
        {".", {"Cannot use / in folder name"}, {"old", "sibling"}},
        {QString("a") + QChar(0) + "b", {"Cannot use / in folder name"}, {"old", "sibling"}},
        {"back\\slash", {}, {"back\\slash", "old", "sibling"}},
        {"old", {"Error creating folder " + home.Path("pics/old")}, {"old", "sibling"}},
    };
    // An empty name makes nothing and shows no box; any name that could leave pics, including "."
    // and ".." and one with a NUL, gets the slash message, while a backslash is a plain character.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name.value_or("(cancel)").toStdString());
        ui.Boxes.clear();
        ui.Inputs = {row.Name};
        DirCreateClick(host);
        EXPECT_EQ(ui.Texts(), row.Boxes);
        EXPECT_EQ(Disk("pics"), row.After);
        EXPECT_EQ(tree.Path(), home.Path("pics")) << "the selection stays on the parent";
        // Each new folder is removed again and its notification read, so the next row starts from
        // the same two folders.
        for (const QString& made : row.After) {
            if (made != "old" && made != "sibling") {
                EXPECT_TRUE(Children(home.Path("pics")).contains(made));
                ASSERT_EQ(::rmdir(QFile::encodeName(home.Path("pics/" + made)).constData()), 0);
                tree.ProcessNotifications();
            }
        }
    }
    EXPECT_EQ(Children(home.Path("pics")), (QStringList{"old", "sibling"}));
    // Creating a folder adds a node under the selection but never calls RefreshFileList.
    EXPECT_EQ(refreshes, 0) << "the file list is not read again";

    // The prompt names the folder; a folder without a last component is refused before it.
    ui.Inputs = {std::nullopt};
    ui.Boxes.clear();
    // The root has no last component, so the command refuses it before prompting and the queued
    // input is left unread.
    ASSERT_TRUE(tree.SetPath("/"));
    DirCreateClick(host);
    EXPECT_EQ(ui.Texts(), QStringList{"Cannot create a subfolder at this location"});
    EXPECT_EQ(ui.Inputs.size(), 1u) << "no prompt";
}

TEST_F(FolderCommands, RemoveOnlyEmptyFolders) {
    home.Mkdir("pics/full");
    QFile file(home.Path("pics/full/keep.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Rereads the selected node so the tree knows the new folder before it is selected.
    tree.RefreshNode(tree.SelectedNode(), false);
    ASSERT_TRUE(tree.SetPath(home.Path("pics/full")));
    // The answer confirms the removal, which then fails because the folder holds a file, and a
    // second box says so.
    ui.Answers = {TModalResult::mrOk};
    DirRemoveClick(host);
    EXPECT_EQ(ui.Texts(), (QStringList{"Remove folder " + home.Path("pics/full") + " ?",
                                       "Error removing " + home.Path("pics/full") +
                                           ". Make sure folder is empty."}));
    EXPECT_TRUE(QFileInfo::exists(home.Path("pics/full/keep.jpg")));

    ASSERT_TRUE(tree.SetPath(home.Path("pics/old")));
    ui.Boxes.clear();
    // Cancel at the confirmation leaves the folder in place.
    ui.Answers = {TModalResult::mrCancel};
    DirRemoveClick(host);
    EXPECT_TRUE(QFileInfo(home.Path("pics/old")).isDir());

    ui.Answers = {TModalResult::mrOk};
    changes = 0;
    DirRemoveClick(host);
    EXPECT_FALSE(QFileInfo::exists(home.Path("pics/old")));
    // After a removal the parent is selected and the removed node is gone from it.
    EXPECT_EQ(tree.Path(), home.Path("pics"));
    EXPECT_EQ(Children(home.Path("pics")), (QStringList{"full", "sibling"}));
    // The change from selecting the parent is held until fired, then counted once.
    tree.FirePendingChange();
    EXPECT_EQ(changes, 1) << "the parent is listed";

    // Desktop and Computer have no path.
    tree.setCurrentItem(tree.RootNode());
    // The root node cannot be removed, so the command shows only this box.
    ui.Boxes.clear();
    DirRemoveClick(host);
    EXPECT_EQ(ui.Texts(), QStringList{"Selected folder cannot be removed"});
}

TEST_F(FolderCommands, Rename) {
    ASSERT_TRUE(tree.SetPath(home.Path("pics/old")));
    // Onto an existing (empty) sibling: refused, both stay.
    ui.Inputs = {QStringLiteral("sibling")};
    DirRenameClick(host);
    EXPECT_EQ(ui.Texts(), QStringList{"Error renaming folder " + home.Path("pics/old") + " to " +
                                      home.Path("pics/sibling")});
    EXPECT_EQ(Disk("pics"), (QStringList{"old", "sibling"}));
    // Out of its parent: refused before the disk is touched.
    for (const QString& bad : {QString("../moved"), QString(".."), QString("a/b")}) {
        // Boxes are cleared on each pass so each name is shown to give exactly one box.
        ui.Boxes.clear();
        ui.Inputs = {bad};
        DirRenameClick(host);
        EXPECT_EQ(ui.Texts(), QStringList{"Cannot use / in folder name"});
    }
    // The home still holds only pics, so no refused name moved the folder up a level.
    EXPECT_EQ(Disk(""), QStringList{"pics"});
    // Its own name: nothing happens.
    ui.Boxes.clear();
    ui.Inputs = {QStringLiteral("old")};
    DirRenameClick(host);
    EXPECT_TRUE(ui.Boxes.empty());
    // A new name: the renamed folder is selected and listed.
    changes = 0;
    ui.Inputs = {QStringLiteral("new")};
    DirRenameClick(host);
    EXPECT_TRUE(ui.Boxes.empty());
    EXPECT_EQ(Disk("pics"), (QStringList{"new", "sibling"}));
    // The renamed folder becomes the selection, and its new node replaces the old one under pics.
    EXPECT_EQ(tree.Path(), home.Path("pics/new"));
    EXPECT_EQ(Children(home.Path("pics")), (QStringList{"new", "sibling"}));
    // At least one change is counted, so the renamed folder is listed through the change handler.
    EXPECT_GE(changes, 1);
}

TEST_F(FolderCommands, RefreshFindsTheNearestFolderLeft) {
    home.Mkdir("pics/old/deep");
    // Loads the new child into the tree before it is selected.
    tree.RefreshNode(tree.SelectedNode(), false);
    ASSERT_TRUE(tree.SetPath(home.Path("pics/old/deep")));
    // Removed behind the tree's back, with its notifications never read.
    ASSERT_EQ(::rmdir(QFile::encodeName(home.Path("pics/old/deep")).constData()), 0);
    ASSERT_EQ(::rmdir(QFile::encodeName(home.Path("pics/old")).constData()), 0);
    changes = 0;
    // The selected folder and its parent are both gone, so refresh climbs to pics, the nearest
    // folder still on disk.
    DirRefreshClick(host);
    EXPECT_EQ(tree.Path(), home.Path("pics"));
    EXPECT_EQ(listed, home.Path("pics"));
    // The file list is read exactly once, for pics, by the refresh itself.
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(attached_) << "the change handler is attached again";
    // Any change the refresh queued while selecting is fired here, and none may be counted, since
    // the list was already read.
    tree.FirePendingChange();
    EXPECT_EQ(changes, 0) << "the refresh's own selection lists nothing twice";
}

TEST_F(FolderCommands, FavouritesAreComparedExactly) {
    home.Mkdir("Pics");
    home.Mkdir("a&b");
    tree.ProcessNotifications();
    // "pics" and "Pics" are different folders here and both are added, because favourites compare
    // paths exactly.
    for (const QString& rel : {QString("pics"), QString("Pics"), QString("a&b")}) {
        ASSERT_TRUE(tree.SetPath(home.Path(rel)));
        FavAdd1Click(host);
    }
    ASSERT_TRUE(tree.SetPath(home.Path("pics")));
    FavAdd1Click(host);
    const QString added = QStringLiteral("New folder added to favorites list:\r\r");
    EXPECT_EQ(
        ui.Texts(),
        (QStringList{added + home.Path("pics"), added + home.Path("Pics"), added + home.Path("a&b"),
                     "Folder already in favorites list:\r\r" + home.Path("pics")}));
    // The favourites text ends each path with "\r\n", including the last one.
    EXPECT_EQ(favorites,
              home.Path("pics") + "\r\n" + home.Path("Pics") + "\r\n" + home.Path("a&b") + "\r\n");
    ASSERT_EQ(FavoriteItems().size(), 3);
    // Menu captions double '&', which Qt would otherwise take as a mnemonic marker.
    EXPECT_EQ(FavoriteItems()[2]->text(), home.Path("a&&b"));
    EXPECT_TRUE(menu.actions()[2]->isSeparator());

    // A name with a line break would come back as two favourites.
    home.Mkdir("two\nlines");
    // Lets the tree see the new folder before SetPath looks for it.
    tree.ProcessNotifications();
    ASSERT_TRUE(tree.SetPath(home.Path("two\nlines")));
    ASSERT_EQ(tree.Path(), home.Path("two\nlines"));
    ui.Boxes.clear();
    // The newline would split the stored line, so the add is refused with an error box and the
    // list keeps its three entries.
    FavAdd1Click(host);
    ASSERT_EQ(ui.Boxes.size(), 1u);
    EXPECT_EQ(ui.Boxes[0].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(FavoriteLines(favorites).size(), 3);
}

TEST_F(FolderCommands, EveryFavouriteOfALongListSelectsItsFolder) {
    QStringList lines;
    // Only f256 and f299 are created, and the rest are missing folders.
    for (int i = 0; i < 300; ++i) {
        lines << home.Path("pics/f" + QString::number(i));
    }
    QDir().mkpath(lines[299]);
    QDir().mkpath(lines[256]);
    favorites = FavoriteText(lines);
    BuildFavoritesMenu(host);
    // Building again replaces the menu's favourite items instead of appending to them.
    BuildFavoritesMenu(host); // built again, not added twice
    ASSERT_EQ(FavoriteItems().size(), 300);
    // Items far down the list, past index 255, still each select their own folder.
    FavoriteItems()[299]->trigger();
    EXPECT_EQ(tree.Path(), lines[299]);
    FavoriteItems()[256]->trigger();
    EXPECT_EQ(tree.Path(), lines[256]);
    EXPECT_TRUE(ui.Boxes.empty());
    // One that is gone: an error box, and the tree stays.
    FavoriteItems()[3]->trigger();
    // f3 was never created, so triggering it shows an error and leaves the selection on f256.
    ASSERT_EQ(ui.Boxes.size(), 1u);
    EXPECT_EQ(ui.Boxes[0].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(tree.Path(), lines[256]);
}

TEST_F(FolderCommands, AFullFavouritesListRefusesTheNextFolder) {
    QStringList lines;
    // One place short of the limit.
    for (int i = 0; i < kSettingsMaxFolders - 1; ++i) {
        lines << "/f/" + QString::number(i);
    }
    favorites = FavoriteText(lines);
    BuildFavoritesMenu(host);
    // The current folder, pics from SetUp, fills the last place and gets an information box.
    FavAdd1Click(host); // the last place
    ASSERT_EQ(ui.Boxes.size(), 1u);
    EXPECT_EQ(ui.Boxes[0].Kind, TMsgDlgType::mtInformation);
    ASSERT_EQ(FavoriteLines(favorites).size(), kSettingsMaxFolders);
    const QString full = favorites;

    ASSERT_TRUE(tree.SetPath(home.Path("pics/old")));
    ui.Boxes.clear();
    // A further folder is refused with an error box naming it, and neither the text nor the menu
    // changes.
    FavAdd1Click(host);
    ASSERT_EQ(ui.Boxes.size(), 1u);
    EXPECT_EQ(ui.Boxes[0].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(ui.Boxes[0].Text,
              "The favorites list is full: it holds 1000 folders, the most it can keep. Remove "
              "one with \"Edit favorite folder list...\" to add:\r\r" +
                  home.Path("pics/old"));
    EXPECT_EQ(favorites, full) << "nothing added";
    EXPECT_EQ(FavoriteItems().size(), kSettingsMaxFolders);
    // All of them come back from the settings after a restart.
    TScopedSettingsFolder settings;
    // Writes the full list to a temporary settings folder and reads it back whole, so a restart
    // keeps every entry.
    TSettingsStore().WriteString("FavoriteDirs", favorites);
    EXPECT_EQ(TSettingsStore().ReadFolderLines("FavoriteDirs"), full);
}

TEST_F(FolderCommands, FavouritesDialog) {
    favorites = "/a\r\n/b\r\n/c\r\n";
    // Row is the selection before the click and RowAfter the one after, with -1 meaning no
    // selection.
    const struct {
        int Row; // selected before the click (-1: none)
        const char* Button;
        QStringList After;
        int RowAfter;
    } rows[] = {
        {1, "UpBtn", {"/b", "/a", "/c"}, 0},     {0, "UpBtn", {"/a", "/b", "/c"}, 0},
        {1, "DownBtn", {"/a", "/c", "/b"}, 2},   {2, "DownBtn", {"/a", "/b", "/c"}, 2},
        {-1, "DownBtn", {"/a", "/b", "/c"}, -1}, {1, "RemoveBtn", {"/a", "/c"}, 1},
        {2, "RemoveBtn", {"/a", "/b"}, 1},       {-1, "RemoveBtn", {"/a", "/b", "/c"}, -1},
    };
    // Up on the first row, Down on the last, and any button with no selection leave the list as it
    // was; Remove keeps the row index, or moves to the new last row.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.Button) + std::to_string(row.Row));
        // A fresh form for each row, loaded from the same three favourites.
        TFavForm form;
        form.SetLines(FavoriteLines(favorites));
        if (row.Row >= 0) {
            form.FavListBox->setCurrentRow(row.Row);
        }
        ClickButton(form, row.Button);
        EXPECT_EQ(form.Lines(), row.After);
        EXPECT_EQ(form.FavListBox->currentRow(), row.RowAfter);
    }
    // OK keeps the dialog's order; Cancel changes nothing.
    ui.Forms.push_back([](QDialog& d) {
        // Each script in ui.Forms runs on the next dialog the command shows.
        auto& form = static_cast<TFavForm&>(d);
        form.FavListBox->setCurrentRow(2);
        form.RemoveBtnClick();
        // Rejecting drops the removal, so the favourites text is unchanged.
        form.reject();
    });
    FavEdit1Click(host);
    EXPECT_EQ(favorites, "/a\r\n/b\r\n/c\r\n");
    ui.Forms.push_back([](QDialog& d) {
        auto& form = static_cast<TFavForm&>(d);
        form.FavListBox->setCurrentRow(2);
        form.UpBtnClick();
        // OK writes the moved order back, and the menu is rebuilt to match.
        form.OkBtn->click();
    });
    FavEdit1Click(host);
    EXPECT_EQ(favorites, "/a\r\n/c\r\n/b\r\n");
    ASSERT_EQ(FavoriteItems().size(), 3);
    EXPECT_EQ(FavoriteItems()[1]->text(), "/c");
}

TEST(FavoriteText, LinesAndCaptions) {
    // An empty text gives no lines, while a lone "\r\n" gives one empty line.
    EXPECT_EQ(FavoriteLines(""), QStringList{});
    EXPECT_EQ(FavoriteLines("\r\n"), QStringList{""});
    EXPECT_EQ(FavoriteLines("/a\r\n/b"), (QStringList{"/a", "/b"}));
    // A bare "\n" also ends a line.
    EXPECT_EQ(FavoriteLines("/a\n/b\r\n"), (QStringList{"/a", "/b"}));
    // Writing adds "\r\n" after every line, including empty ones.
    EXPECT_EQ(FavoriteText({"", "/x"}), "\r\n/x\r\n");
    // Captions double '&' and turn a tab into a space.
    EXPECT_EQ(FavoriteCaption("/p&q\tr"), "/p&&q r");
    EXPECT_EQ(LastPathComponent("/media/usb"), "usb");
    // A path with no last component, the root or an empty path, gives an empty name.
    EXPECT_EQ(LastPathComponent("/"), "");
    EXPECT_EQ(LastPathComponent(""), "");
}
