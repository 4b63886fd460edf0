// The main window's side of the folder commands and favourites: the host they work through and
// the items they attach to.
#include "app/FolderCommands.h"
#include "app/Main.h"
#include "app/ShellTree.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

void TMainForm::BuildFolderCommands() {
    folderHost_.Window = this;
    folderHost_.Tree = ShellTree;
    folderHost_.FavoriteDirs = &FavoriteDirs;
    folderHost_.FavMenu = menu(QStringLiteral("FavMenu"));
    folderHost_.RefreshFileList = [this] {
        // The refresh may have selected another folder without listing it.
        DirPanel->setText(ShellTree->Path());
        RefreshFileList(true);
    };
    folderHost_.AttachTreeChange = [this](bool attached) { treeChangeAttached_ = attached; };

    TFolderHost* host = &folderHost_;
    AttachHandler(QStringLiteral("DirCreate"), [host] { DirCreateClick(*host); });
    AttachHandler(QStringLiteral("DirRemove"), [host] { DirRemoveClick(*host); });
    AttachHandler(QStringLiteral("DirRename"), [host] { DirRenameClick(*host); });
    AttachHandler(QStringLiteral("DirRefresh"), [host] { DirRefreshClick(*host); });
    AttachHandler(QStringLiteral("FavAdd1"), [host] { FavAdd1Click(*host); });
    AttachHandler(QStringLiteral("FavEdit1"), [host] { FavEdit1Click(*host); });
    ShowItem(QStringLiteral("FavDirBtn"));
    BuildFavoritesMenu(folderHost_);
}
