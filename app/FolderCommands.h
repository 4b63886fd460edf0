#pragma once
// The Folder menu's commands on the folder selected in the tree (create a subfolder, remove an
// empty folder, rename, refresh) and the favourite folders (the favourites menu, adding the
// current folder, the editing dialog). They reach the window through TFolderHost.
#include <QString>
#include <QStringList>
#include <functional>

class QMenu;
class QWidget;
class TShellTree;

struct TFolderHost {
    QWidget* Window = nullptr;
    TShellTree* Tree = nullptr;
    // The favourite folders as stored: one per line, lines joined by CR LF.
    QString* FavoriteDirs = nullptr;
    // The favourites drop-down: its own items first, then one item per favourite.
    QMenu* FavMenu = nullptr;
    // Reads the folder list again, keeping the selection.
    std::function<void()> RefreshFileList;
    // Detaches (false) or attaches (true) the window's handler of the tree's selection changes.
    std::function<void(bool attached)> AttachTreeChange;
};

// Scrolls the tree so that the selected folder stands well inside the view.
void ScrollTreeToSelection(TShellTree& tree);

// The text after the last "/" of a path ("" for "/" and for an empty path).
QString LastPathComponent(const QString& path);
// A typed folder name that stays in its parent: not empty, no "/" and no NUL, not "." or "..".
bool IsPlainFolderName(const QString& name);

void DirCreateClick(TFolderHost& host);
void DirRemoveClick(TFolderHost& host);
void DirRenameClick(TFolderHost& host);
void DirRefreshClick(TFolderHost& host);

// The lines of the stored favourites text and back (each line ends with CR LF).
QStringList FavoriteLines(const QString& text);
QString FavoriteText(const QStringList& lines);
// A favourite's menu caption: "&" shown as itself, a tab as a blank.
QString FavoriteCaption(const QString& path);

void BuildFavoritesMenu(TFolderHost& host);
// Selects the favourite of this line in the tree; a folder that is gone gives an error box.
void FavoriteClick(TFolderHost& host, int line);
void FavAdd1Click(TFolderHost& host);
void FavEdit1Click(TFolderHost& host);
