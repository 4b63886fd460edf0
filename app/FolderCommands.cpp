/*
 * Runs the Folder menu commands and keeps the favourite-folder list for the window behind a
 * TFolderHost. Each folder command reads the selected path from the tree, changes the disk with
 * mkdir, rmdir or a rename, then reads tree nodes again and calls ScrollTreeToSelection. The
 * favourites live in the host as one CR LF-joined string: FavoriteLines and FavoriteText convert
 * it to and from a line list, and each change rewrites that string and then rebuilds the menu.
 * Each menu item carries its line index, which FavoriteClick looks up in the current text when the
 * item is triggered.
 */
#include "app/FolderCommands.h"

#include "app/FavDirs.h"
#include "app/ShellTree.h"
#include "platform/FileIo.h"
#include "platform/PlatformLimits.h"
#include "platform/Ui.h"

#include <QAction>
#include <QFile>
#include <QFontMetrics>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The viewport height is divided by this: a 320-pixel view keeps up to 10 rows above the
// selection.
constexpr int kTreeRowsPerScroll = 32; // pixels of tree height per row kept above the selection
// The widest caption in pixels before the middle of a long path is elided.
constexpr int kFavoriteCaptionWidth = 480;
// A dynamic property that tags the actions BuildFavoritesMenu adds, so a rebuild removes only
// those and leaves the menu's own items.
const char* const kFavoriteProperty = "tavenorFavorite";

QString BadFolderName() {
    return QStringLiteral("Cannot use / in folder name");
}

// A guard that attaches the tree's change handler again on every way out.
class TTreeChangeDetached {
public:
    // Detaching here and attaching in the destructor pair up on every exit from the scope; a host
    // without AttachTreeChange makes both do nothing.
    explicit TTreeChangeDetached(TFolderHost& host) : host_(host) {
        if (host_.AttachTreeChange) {
            host_.AttachTreeChange(false);
        }
    }
    ~TTreeChangeDetached() {
        if (host_.AttachTreeChange) {
            host_.AttachTreeChange(true);
        }
    }
    // Not copyable, since each copy would attach the handler once more when destroyed.
    TTreeChangeDetached(const TTreeChangeDetached&) = delete;
    TTreeChangeDetached& operator=(const TTreeChangeDetached&) = delete;

private:
    TFolderHost& host_;
};

// After the selected folder went or changed its name: its parent is selected (listed after the
// tree's usual delay) and read again.
void SelectParentAfterChange(TShellTree& tree) {
    TShellNode* node = tree.SelectedNode();
    // At the root there is no parent, so nothing is selected or read again.
    QTreeWidgetItem* parent = node != nullptr ? node->parent() : nullptr;
    if (parent != nullptr) {
        tree.setCurrentItem(parent);
        tree.RefreshNode(parent, false);
    }
}

} // namespace

void ScrollTreeToSelection(TShellTree& tree) {
    QTreeWidgetItem* selected = tree.currentItem();
    if (selected == nullptr) {
        return;
    }
    const QModelIndex index = tree.currentIndex();
    QModelIndex top = index;
    // Walks up as many rows as fit, stopping at the first row; putting that row at the top and
    // then ensuring the selection is visible leaves the selection about that many rows down.
    for (int i = tree.viewport()->height() / kTreeRowsPerScroll; i > 0; --i) {
        const QModelIndex above = tree.indexAbove(top);
        if (!above.isValid()) {
            break;
        }
        top = above;
    }
    tree.scrollTo(top, QAbstractItemView::PositionAtTop);
    tree.scrollTo(index, QAbstractItemView::EnsureVisible);
}

QString LastPathComponent(const QString& path) {
    // When there is no "/", lastIndexOf gives -1 and the whole path comes back.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool IsPlainFolderName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QChar(QChar::Null)) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

void DirCreateClick(TFolderHost& host) {
    TShellTree& tree = *host.Tree;
    const QString path = tree.Path();
    const QString component = LastPathComponent(path);
    // For "/" or an empty path there is no folder name to show in the prompt, so the command
    // stops.
    if (component.isEmpty()) {
        ShowError(QStringLiteral("Cannot create a subfolder at this location"));
        return;
    }
    QString name;
    // A false return from the prompt ends the command with nothing changed.
    if (!Ui().InputQuery(QStringLiteral("Create Folder"),
                         QStringLiteral("New subfolder for \"") + component + QLatin1Char('"'),
                         name)) {
        return;
    }
    // An empty name creates nothing and counts as done.
    if (!name.isEmpty()) {
        if (!IsPlainFolderName(name)) {
            ShowError(BadFolderName());
            return;
        }
        const QString folder = path + QLatin1Char('/') + name;
        // The 0777 mode is reduced by the process umask; an existing name or a lack of permission
        // makes mkdir fail and shows the error.
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0) {
            ShowError(QStringLiteral("Error creating folder ") + folder);
            return;
        }
    }
    // The node is read again even when no name was typed, and expanded so a new child shows.
    if (QTreeWidgetItem* node = tree.SelectedNode()) {
        tree.RefreshNode(node, false);
        node->setExpanded(true);
    }
    ScrollTreeToSelection(tree);
}

void DirRemoveClick(TFolderHost& host) {
    TShellTree& tree = *host.Tree;
    const QString path = tree.Path();
    // An empty path means no folder is selected.
    if (path.isEmpty()) {
        ShowError(QStringLiteral("Selected folder cannot be removed"));
        return;
    }
    if (MessageDlg(QStringLiteral("Remove folder ") + path + QStringLiteral(" ?"),
                   TMsgDlgType::mtConfirmation, mbOK | mbCancel) != TModalResult::mrOk) {
        return;
    }
    // Only an empty folder goes: nothing inside is ever deleted.
    if (::rmdir(QFile::encodeName(path).constData()) != 0) {
        ShowError(QStringLiteral("Error removing ") + path +
                  QStringLiteral(". Make sure folder is empty."));
        return;
    }
    SelectParentAfterChange(tree);
    ScrollTreeToSelection(tree);
}

void DirRenameClick(TFolderHost& host) {
    TShellTree& tree = *host.Tree;
    const QString path = tree.Path();
    const QString component = LastPathComponent(path);
    if (component.isEmpty()) {
        ShowError(QStringLiteral("Selected folder cannot be renamed"));
        return;
    }
    QString name = component;
    if (!Ui().InputQuery(QStringLiteral("Rename Folder"),
                         QStringLiteral("Rename ") + component + QStringLiteral(" to"), name)) {
        return;
    }
    // Checked before the equality test, so only a valid unchanged name returns quietly.
    if (!IsPlainFolderName(name)) {
        ShowError(BadFolderName());
        return;
    }
    if (name == component) {
        return; // the same name: nothing to do on disk
    }
    // Only the last component changes: "/a/old" renamed to "new" gives "/a/new".
    const QString newPath = path.left(path.size() - component.size()) + name;
    if (!RenameNoReplace(path, newPath)) {
        ShowError(QStringLiteral("Error renaming folder ") + path + QStringLiteral(" to ") +
                  newPath);
        return;
    }
    // The parent is read again first so the tree holds the new name; SetPath then moves the
    // selection onto it.
    SelectParentAfterChange(tree);
    tree.SetPath(newPath);
    ScrollTreeToSelection(tree);
}

void DirRefreshClick(TFolderHost& host) {
    TShellTree& tree = *host.Tree;
    {
        // Selections the refresh makes list nothing; the list is read once at the end.
        TTreeChangeDetached detached(host);
        tree.RefreshNode(tree.RootNode(), false);
        ScrollTreeToSelection(tree);
    }
    // This runs after the guard's scope has closed, so the tree handler is attached again when the
    // list is read.
    if (host.RefreshFileList) {
        host.RefreshFileList();
    }
}

QStringList FavoriteLines(const QString& text) {
    // An empty text means no favourites, not one empty line.
    if (text.isEmpty()) {
        return {};
    }
    // CR LF comes first in the pattern so it splits once, not as a CR and then an LF with an empty
    // line between them.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    // "a\r\nb\r\n" splits into "a", "b" and "" before the trailing empty entry is dropped.
    QStringList lines = text.split(lineBreak);
    // A final line break ends the last line; it starts no new one.
    if (lines.size() > 1 && lines.back().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

QString FavoriteText(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) {
        // Each line gets its own CR LF, so FavoriteLines reads back the same lines.
        text += line + QStringLiteral("\r\n");
    }
    return text;
}

QString FavoriteCaption(const QString& path) {
    QString caption = path;
    // A single "&" in an action text marks a shortcut letter; doubling it shows "A&B" as written.
    caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // Qt reads the text after a tab as a shortcut.
    caption.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return caption;
}

void BuildFavoritesMenu(TFolderHost& host) {
    QMenu* menu = host.FavMenu;
    if (menu == nullptr) {
        return;
    }
    // actions() returns a copy of the list, so removing actions inside the loop does not disturb
    // the loop.
    for (QAction* action : menu->actions()) {
        if (action->property(kFavoriteProperty).isValid()) {
            menu->removeAction(action);
            delete action;
        }
    }
    QAction* separator = menu->addSeparator();
    // The separator gets the tag as well, with -1, so the next rebuild removes it too.
    separator->setProperty(kFavoriteProperty, -1);
    const QStringList lines = FavoriteLines(host.FavoriteDirs ? *host.FavoriteDirs : QString());
    const QFontMetrics metrics(menu->font());
    for (int i = 0; i < lines.size(); ++i) {
        // Eliding comes before FavoriteCaption so a doubled "&&" is never cut to a single "&".
        const QString shown = metrics.elidedText(lines[i], Qt::ElideMiddle, kFavoriteCaptionWidth);
        QAction* item = menu->addAction(FavoriteCaption(shown));
        item->setProperty(kFavoriteProperty, i);
        item->setData(i);
        // The tooltip keeps the full path; escaping and white-space:pre keep its characters and
        // spaces as they are.
        item->setToolTip(QStringLiteral("<p style='white-space:pre'>") + lines[i].toHtmlEscaped() +
                         QStringLiteral("</p>"));
        // The lambda keeps host by reference, so host has to outlive the menu's actions; i is the
        // line number copied at build time.
        QObject::connect(item, &QAction::triggered, menu, [&host, i] { FavoriteClick(host, i); });
    }
}

void FavoriteClick(TFolderHost& host, int line) {
    // The text is read again at click time, so a line index past the current list does nothing.
    const QStringList lines = FavoriteLines(host.FavoriteDirs ? *host.FavoriteDirs : QString());
    if (line < 0 || line >= lines.size()) {
        return;
    }
    QString error;
    if (!host.Tree->SetPath(lines[line], &error)) {
        ShowError(error);
        return;
    }
    ScrollTreeToSelection(*host.Tree);
}

void FavAdd1Click(TFolderHost& host) {
    const QString path = host.Tree->Path();
    QStringList lines = FavoriteLines(*host.FavoriteDirs);
    if (path.contains(QLatin1Char('\r')) || path.contains(QLatin1Char('\n'))) {
        // The list is kept one folder per line: such a name would come back as two folders.
        ShowError(
            QStringLiteral("A folder whose name holds a line break cannot be a favorite:\r\r") +
            path);
        return;
    }
    // Names differing only in letter case are different folders here.
    if (lines.contains(path)) {
        ShowError(QStringLiteral("Folder already in favorites list:\r\r") + path);
        return;
    }
    // The settings keep no more than this many: a folder past it would be gone after a restart.
    if (lines.size() >= kSettingsMaxFolders) {
        ShowError(QStringLiteral("The favorites list is full: it holds %1 folders, the most it "
                                 "can keep. Remove one with \"Edit favorite folder list...\" "
                                 "to add:\r\r")
                      .arg(kSettingsMaxFolders) +
                  path);
        return;
    }
    lines.append(path);
    *host.FavoriteDirs = FavoriteText(lines);
    BuildFavoritesMenu(host);
    ShowInformation(QStringLiteral("New folder added to favorites list:\r\r") + path);
}

void FavEdit1Click(TFolderHost& host) {
    TFavForm form(host.Window);
    form.SetLines(FavoriteLines(*host.FavoriteDirs));
    // Any result other than Accepted leaves the stored list as it was.
    if (Ui().RunModal(form) != QDialog::Accepted) {
        return;
    }
    *host.FavoriteDirs = FavoriteText(form.Lines());
    BuildFavoritesMenu(host);
}
