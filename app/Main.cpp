/*
 * Builds and runs the main window. Menus, items and tool buttons are made from MainActionTable and
 * stay hidden until a handler is attached. The window also lays out the File Manager and Image Bin
 * pages and reads and writes the window settings. It lists a folder's image files with readdir
 * into FileList, opens names from the command line or handed over later, and settles closing. Most
 * features reach the window through optional std::function members such as LoadThumbnails,
 * ReplaceBin and AskSaveModified, each checked before it is called. Construction order matters,
 * since the layout needs the menus and the settings need the widgets; the start-up work runs after
 * the event loop has shown the window.
 */
#include "app/Main.h"

#include "app/About.h"
#include "app/BinWindow.h"
#include "app/Display.h"
#include "app/FileListModel.h"
#include "app/HelpWindow.h"
#include "app/MainActions.h"
#include "app/Pref.h"
#include "app/ProgramVersion.h"
#include "app/ShellTree.h"
#include "app/Version.h"
#include "crypto/KnownPasswords.h"
#include "crypto/PrngEntropyHook.h"
#include "imagepack/ImageView.h"
#include "imagepack/ThumbView.h"
#include "platform/General.h"
#include "platform/Progress.h"
#include "platform/RawNames.h"
#include "platform/RuntimeRandom.h"
#include "platform/SettingsStore.h"
#include "platform/SingleInstance.h"
#include "platform/Ui.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// The destructor clears this only while it still points at the window being destroyed.
TMainForm* MainForm = nullptr;
// The folder last shown in the tree; it is saved only when the start-in-last-folder setting is on.
QString LastDir;

namespace {

constexpr const char* kHelpContext = kHelpContextProperty;
// The interval between retries of hand-overs and of a close that waits for a batch or dialog to
// end.
constexpr int kBusyRetryMs = 200;

// The tool bar's own picture of a button, drawn for this program: 32 x 32, and beside it the
// "@2x" picture of 64 x 64 that Qt takes on screens of twice the density.
QIcon ToolPicture(const QString& name) {
    // For example, "PlayBtn" gives ":/toolbar/PlayBtn.png".
    return QIcon(QStringLiteral(":/toolbar/%1.png").arg(name));
}

// Icons of the tool bar: the desktop theme's when it has them, our own pictures otherwise.
QIcon ToolIcon(const QString& name) {
    struct Entry {
        const char* Button;
        const char* Theme;
    };
    // A name missing from this table gets a null icon.
    static const Entry kIcons[] = {
        {"FavDirBtn", "bookmarks"},
        {"BinBtn", "folder-documents"},
        {"EncryptBtn", "security-high"},
        {"StegoBtn", "image-x-generic"},
        {"PrintBtn", "document-print"},
        {"PlayBtn", "media-playback-start"},
        {"StopBtn", "media-playback-stop"},
        {"Prefbtn", "preferences-system"},
        {"ZoomBtn", "zoom-in"},
        {"SelectBtn", "edit-select"},
        {"ViewBtn", "view-preview"},
    };
    for (const Entry& e : kIcons) {
        if (name == QLatin1String(e.Button)) {
            // The theme's icon is used when the theme has one, with the program's own picture as
            // the fallback.
            return QIcon::fromTheme(QString::fromLatin1(e.Theme), ToolPicture(name));
        }
    }
    return {};
}

} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainForm"));
    FormCreate();
}

// The filter installed in FormCreate is removed so the application stops passing events to a
// window being destroyed. The model is told before and after the lists are emptied, so views drop
// their rows before the records go.
TMainForm::~TMainForm() {
    qApp->removeEventFilter(this);
    // The passwords of this run never outlive the window that holds them.
    KnownPasswords.Clear();
    if (FileListModel != nullptr) {
        FileListModel->BeginChange();
    }
    FileList.clear();
    BinList.clear();
    if (FileListModel != nullptr) {
        FileListModel->EndChange();
    }
    if (MainForm == this) {
        MainForm = nullptr;
    }
}

// The order is required: BuildLayout takes the TreePopup menu made by BuildActions,
// CurrentListView can point at FileListView only once it exists, and LoadSettings sets the checks
// of actions and the sizes of panels made above.
void TMainForm::FormCreate() {
    // The run-time generator starts again from the clock with the window.
    RuntimeRandomize();
    setWindowTitle(QStringLiteral("Tavenor ") + QLatin1String(kProgramVersion));
    refreshing_ = false;
    UnknownPicture = QImage(QStringLiteral(":/pictures/Unknown.png"));
    LockedPicture = QImage(QStringLiteral(":/pictures/TVX.png"));
    CurrentList = &FileList;
    ::ModifiedCount = 0;
    IBSortMode = 0;

    BuildActions();
    BuildLayout();
    CurrentListView = FileListView;
    BuildDisplay();
    BuildSlideshow();
    InstallImageBin(*this);
    AttachBinListView();
    AttachHelpAndPreferences();
    UpdateBinButtons();

    LoadSettings();
    // The bin's columns take the widths just read.
    if (ApplyBinColumnWidths) {
        ApplyBinColumnWidths();
    }
    // The window starts on the File Manager page, so its Folder menu is enabled and the Bin menu
    // is disabled.
    EnableFolderMenus(true);
    BuildFolderCommands();
    ApplyDisplaySettings();
    ShownIndex = -1;
    ImageSizeText.clear();
    SlideshowPlaying = false;
    SlideshowEffect = 0;

    // Every event the application delivers stirs the random generator's pool; Esc is seen here
    // before the control that has the focus.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        InstallPrngEntropyHook(*app);
        app->installEventFilter(this);
    }
    // The deferred start runs once the event loop has shown the window.
    QMetaObject::invokeMethod(this, &TMainForm::WMStartUp, Qt::QueuedConnection);
}

// Makes three passes over the table: first all menus, then items, separators and buttons, then the
// forwarders that click another item.
void TMainForm::BuildActions() {
    ToolBar1 = new QToolBar(QStringLiteral("ToolBar1"), this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(32, 32));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    addToolBar(Qt::TopToolBarArea, ToolBar1);
    menuBar()->setObjectName(QStringLiteral("MainMenu1"));

    // Menus first, so that items and drop-down buttons find them whatever the row order.
    for (const TActionRow& row : MainActionTable()) {
        if ((row.Flags & kActionMenu) == 0) {
            continue;
        }
        const QString name = QString::fromLatin1(row.Name);
        auto* m = new QMenu(QString::fromLatin1(row.Caption ? row.Caption : ""), this);
        m->setObjectName(name);
        m->menuAction()->setObjectName(name);
        // A menu's own action carries its help context, which F1 falls back on when the
        // highlighted item has none.
        m->menuAction()->setProperty(kHelpContext, row.HelpContext);
        menus_.insert(name, m);
    }
    for (const TActionRow& row : MainActionTable()) {
        const QString name = QString::fromLatin1(row.Name);
        const QString parent = row.Parent ? QString::fromLatin1(row.Parent) : QString();
        QMenu* parentMenu = menus_.value(parent);
        if (name == QLatin1String("-")) {
            parentMenu->addSeparator();
            continue;
        }
        if ((row.Flags & kActionMenu) != 0) {
            QMenu* m = menus_.value(name);
            // A menu whose parent is MainMenu1 goes on the menu bar; any other parent nests it as
            // a submenu.
            if (parent == QLatin1String("MainMenu1")) {
                menuBar()->addMenu(m);
            } else if (parentMenu != nullptr) {
                parentMenu->addMenu(m);
            }
            continue;
        }
        auto* a = new QAction(QString::fromLatin1(row.Caption), this);
        a->setObjectName(name);
        a->setProperty(kHelpContext, row.HelpContext);
        if (row.Shortcut != nullptr) {
            a->setShortcut(QKeySequence(QString::fromLatin1(row.Shortcut)));
        }
        a->setCheckable((row.Flags & kActionCheckable) != 0);
        a->setChecked((row.Flags & kActionChecked) != 0);
        a->setEnabled((row.Flags & kActionDisabled) == 0);
        // Every item starts hidden, and UpdateContainers shows it once AttachHandler gives it or
        // its target a handler, so items without code never appear.
        a->setVisible(false);
        actions_.insert(name, a);
        if ((row.Flags & kActionButton) != 0) {
            a->setToolTip(QString::fromLatin1(row.Hint));
            a->setIcon(ToolIcon(name));
            if (row.DropDown != nullptr) {
                a->setMenu(menus_.value(QString::fromLatin1(row.DropDown)));
            }
            ToolBar1->addAction(a);
            if (auto* button = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(a))) {
                button->setObjectName(name);
                button->setFixedSize(58, 52);
                if (row.DropDown != nullptr) {
                    // A button that forwards to a target and also has a menu opens the menu from
                    // its arrow and forwards on a plain click; a button with only a menu opens it
                    // on any click.
                    button->setPopupMode(row.Target != nullptr ? QToolButton::MenuButtonPopup
                                                               : QToolButton::InstantPopup);
                }
            }
        } else if (parentMenu != nullptr) {
            parentMenu->addAction(a);
        }
    }
    // Forwarders click their target after both exist.
    for (const TActionRow& row : MainActionTable()) {
        if (row.Target == nullptr) {
            continue;
        }
        QAction* from = actions_.value(QString::fromLatin1(row.Name));
        QAction* to = actions_.value(QString::fromLatin1(row.Target));
        // ClickItem ignores a disabled target, so a forwarder does nothing while its target is
        // disabled.
        connect(from, &QAction::triggered, this, [to] { ClickItem(to); });
    }
    Viewimages1 = actions_.value(QStringLiteral("Viewimages1"));
    Viewthumbnails1 = actions_.value(QStringLiteral("Viewthumbnails1"));
    FilePopup = menus_.value(QStringLiteral("FilePopup"));
    // The file list's context menu sets its items' enabled state just before it opens.
    connect(FilePopup, &QMenu::aboutToShow, this, &TMainForm::FilePopupPopup);

    AttachHandler(QStringLiteral("Exit1"), [this] { Exit1Click(); });
    // The edits of the shown picture are settled first; a save that is cancelled or fails stops
    // the command, and the picture, its edits and the passwords stay.
    AttachHandler(QStringLiteral("Clearpasswords1"), [this] {
        // The edits of the shown picture are settled first: a save that is cancelled or fails
        // stops the command, and the picture, its edits and the passwords stay.
        if (AskSaveModified && !AskSaveModified())
            return;
        Clearpasswords1Click();
    });
}

void TMainForm::AttachHelpAndPreferences() {
    // F1 on a highlighted item of any menu opens that item's help topic.
    for (QMenu* m : std::as_const(menus_)) {
        InstallMenuHelp(*m, this);
    }
    // The host gives the preferences dialog callbacks into this window rather than the window
    // itself.
    AttachHandler(QStringLiteral("Preferences1"), [this] {
        TPrefHost host;
        host.Window = this;
        host.ApplyPreviewResample = [this] { Display->ApplyPreviewResample(); };
        host.SetExpandToFit = [this](bool expand) {
            Display->ImagePreview->SetAutoStretch(expand);
        };
        host.IsFileManagerActive = [this] { return IsFileManagerActive(); };
        host.RefreshFileList = [this] { RefreshFileList(true); };
        host.LoadThumbnails = [this] {
            if (LoadThumbnails) {
                LoadThumbnails();
            }
        };
        Preferences1Click(host);
    });
    AttachHandler(QStringLiteral("Contents1"), [this] { Contents1Click(this); });
    // The version form is made once and kept for the window's lifetime.
    if (VersionForm == nullptr) {
        VersionForm = new TVersionForm(this);
    }
    AttachHandler(QStringLiteral("Checkfornewerversion1"), [] { Checkfornewerversion1Click(); });
    AttachHandler(QStringLiteral("Website1"), [] { Website1Click(); });
    AttachHandler(QStringLiteral("About1"), [this] { About1Click(this); });
}

QAction* TMainForm::action(const QString& name) const {
    return actions_.value(name);
}

QMenu* TMainForm::menu(const QString& name) const {
    return menus_.value(name);
}

// An unknown name returns null and changes nothing. Otherwise the handler is connected and the
// item is shown, along with any menu or button that now has something to offer.
QAction* TMainForm::AttachHandler(const QString& name, std::function<void()> handler) {
    QAction* a = actions_.value(name);
    if (a == nullptr) {
        return nullptr;
    }
    connect(a, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    ShowItem(name);
    return a;
}

void TMainForm::ShowItem(const QString& name) {
    attached_.insert(name);
    UpdateContainers();
}

// An item shows when it or its forwarding target has a handler. A drop-down button also shows
// while its menu has a visible item that is not a separator.
void TMainForm::UpdateContainers() {
    for (const TActionRow& row : MainActionTable()) {
        if ((row.Flags & kActionMenu) != 0 || row.Name[0] == '-') {
            continue;
        }
        const QString name = QString::fromLatin1(row.Name);
        bool visible =
            attached_.contains(name) ||
            (row.Target != nullptr && attached_.contains(QString::fromLatin1(row.Target)));
        if (row.DropDown != nullptr && !visible) {
            // A drop-down button shows while its menu has something to offer.
            for (QAction* item : menus_.value(QString::fromLatin1(row.DropDown))->actions()) {
                visible = visible || (!item->isSeparator() && item->isVisible());
            }
        }
        actions_.value(name)->setVisible(visible);
    }
    // Submenus before the menus that hold them: repeat until nothing changes.
    for (bool changed = true; changed;) {
        changed = false;
        for (QMenu* m : std::as_const(menus_)) {
            bool any = false;
            for (QAction* item : m->actions()) {
                any = any || (!item->isSeparator() && item->isVisible());
            }
            // The favourites menu stays visible once FavDirBtn is attached, even while it holds no
            // visible item.
            if (m->objectName() == QLatin1String("FavMenu")) {
                any = any || attached_.contains(QStringLiteral("FavDirBtn"));
            }
            if (m->menuAction()->isVisible() != any) {
                m->menuAction()->setVisible(any);
                changed = true;
            }
        }
        if (changed) {
            // Drop-down buttons follow their menus.
            for (const TActionRow& row : MainActionTable()) {
                if (row.DropDown == nullptr) {
                    continue;
                }
                QAction* button = actions_.value(QString::fromLatin1(row.Name));
                const bool visible =
                    attached_.contains(QString::fromLatin1(row.Name)) ||
                    (row.Target != nullptr &&
                     attached_.contains(QString::fromLatin1(row.Target))) ||
                    menus_.value(QString::fromLatin1(row.DropDown))->menuAction()->isVisible();
                button->setVisible(visible);
            }
        }
    }
}

// Returns whether the item ran; a null or disabled item is refused.
bool TMainForm::ClickItem(QAction* item) {
    if (item == nullptr || !item->isEnabled()) {
        return false;
    }
    item->trigger();
    return true;
}

void TMainForm::BuildLayout() {
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    LeftPanel = new QWidget(Splitter1);
    LeftPanel->setObjectName(QStringLiteral("LeftPanel"));
    auto* leftLayout = new QVBoxLayout(LeftPanel);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(LeftPanel);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The two tabs share the bar's width.
    PageControl1->tabBar()->setExpanding(true);
    PageControl1->setDocumentMode(true);

    // The pages are made without a parent; addTab puts them into the tab widget.
    FileMgrPage = new QWidget;
    FileMgrPage->setObjectName(QStringLiteral("FileMgrPage"));
    auto* fileLayout = new QVBoxLayout(FileMgrPage);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->setSpacing(2);
    DirPanel = new QLabel(FileMgrPage);
    DirPanel->setObjectName(QStringLiteral("DirPanel"));
    DirPanel->setTextFormat(Qt::PlainText);
    DirPanel->setFrameShape(QFrame::StyledPanel);
    DirPanel->setMinimumWidth(1);
    ShellTree = new TShellTree(FileMgrPage);
    ShellTree->SetPopupMenu(menus_.value(QStringLiteral("TreePopup")));
    // The model reads FileList directly, so any change to that list must sit between BeginChange
    // and EndChange.
    FileListModel = new TFileListModel(&FileList, this);
    FileListView = new QListView(FileMgrPage);
    FileListView->setObjectName(QStringLiteral("FileListView"));
    FileListView->setModel(FileListModel);
    // Equal rows let a view of a hundred thousand files lay out at once.
    FileListView->setUniformItemSizes(true);
    FileListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FileListView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The File menu's popup also serves as the list's context menu, opened at the click position
    // mapped to screen coordinates.
    connect(FileListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        FilePopup->exec(FileListView->viewport()->mapToGlobal(pos));
    });
    fileLayout->addWidget(DirPanel);
    fileLayout->addWidget(ShellTree, 1);
    fileLayout->addWidget(FileListView, 1);

    ImageBinPage = new QWidget;
    ImageBinPage->setObjectName(QStringLiteral("ImageBinPage"));
    auto* binLayout = new QVBoxLayout(ImageBinPage);
    binLayout->setContentsMargins(0, 0, 0, 0);
    PageControl1->addTab(FileMgrPage, QStringLiteral("File Manager"));
    PageControl1->addTab(ImageBinPage, QStringLiteral("Image Bin"));
    leftLayout->addWidget(PageControl1);

    MainPanel = new QWidget(Splitter1);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    auto* mainLayout = new QVBoxLayout(MainPanel);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    // When the window is resized, the left panel keeps its width and the main panel takes the
    // difference.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    setCentralWidget(Splitter1);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
}

namespace {

// The area a window may take on the screen it is on; a hand-edited size larger than that would
// give a window nobody can use, which would then be saved back.
QSize AvailableSize(const QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    // Without any screen, INT_MAX leaves a size unbounded above.
    return screen ? screen->availableGeometry().size() : QSize(INT_MAX, INT_MAX);
}

int ClampToScreen(int value, int available) {
    // For example, 3000 on a 1920-wide area gives 1920; zero or less gives 1; an empty area also
    // gives 1.
    return std::clamp(value, 1, std::max(1, available));
}

} // namespace

// The normal sizes are taken before the window is maximised, so a later save writes the restored
// size, not the maximised one.
void TMainForm::LoadSettings() {
    TSettingsStore s;
    const QSize available = AvailableSize(*this);
    resize(ClampToScreen(s.ReadInteger("MainWidth", 800), available.width()), height());
    NormalWidth = width();
    resize(width(), ClampToScreen(s.ReadInteger("MainHeight", 570), available.height()));
    NormalHeight = height();
    if (s.ReadBool("MainMax", false)) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    // A width of 0 means none was saved, and the splitter keeps its own split.
    const int listWidth = s.ReadInteger("ListWidth", 0);
    if (listWidth > 0) {
        LeftPanel->resize(listWidth, LeftPanel->height());
        // For example, a window 800 wide with a list of 250 gives sizes 250 and 550.
        Splitter1->setSizes({listWidth, std::max(1, NormalWidth - listWidth)});
    }
    LastDir = s.ReadPath("LastDir");
    LastCopyDir = s.ReadPath("LastCopyDir");
    FavoriteDirs = s.ReadFolderLines("FavoriteDirs");
    LoadSettingsRecord(s, Settings);
    Viewimages1->setChecked(s.ReadBool("ShowImages", true));
    Viewthumbnails1->setChecked(s.ReadBool("ShowThumbs", true));
}

void TMainForm::SaveSettings() {
    TSettingsStore s;
    s.WriteString("ProgramPath", QCoreApplication::applicationFilePath());
    const QSize available = AvailableSize(*this);
    s.WriteInteger("MainWidth", ClampToScreen(NormalWidth, available.width()));
    s.WriteInteger("MainHeight", ClampToScreen(NormalHeight, available.height()));
    s.WriteInteger("ListWidth", LeftPanel->width());
    // A window minimised from maximised is not maximised at exit: it comes back normal.
    s.WriteBool("MainMax", isMaximized() && !isMinimized());
    // An empty LastDir is written when the program should not reopen the last folder.
    s.WriteString("LastDir", Settings.StartLastFolder ? LastDir : QString());
    s.WriteString("LastCopyDir", LastCopyDir);
    s.WriteString("FavoriteDirs", FavoriteDirs);
    // The bin page stores its own column widths when it has provided the callback.
    if (StoreBinColumnWidths) {
        StoreBinColumnWidths();
    }
    SaveSettingsRecord(s, Settings);
    s.WriteBool("ShowImages", Viewimages1->isChecked());
    s.WriteBool("ShowThumbs", Viewthumbnails1->isChecked());
    s.Flush();
}

void TMainForm::UpdatePageCaptions() {
    PageControl1->setTabText(0, QStringLiteral("File Manager: %1").arg(FileList.size()));
    PageControl1->setTabText(1, QStringLiteral("Image Bin: %1").arg(BinList.size()));
}

bool TMainForm::IsFileManagerActive() const {
    return PageControl1->currentWidget() == FileMgrPage;
}

// The rows are sorted and duplicates dropped, giving distinct ascending rows; rows beyond the end
// of CurrentList are skipped.
std::vector<int> TMainForm::SelectedIndices() const {
    std::vector<int> rows;
    if (CurrentListView == nullptr || CurrentListView->selectionModel() == nullptr) {
        return rows;
    }
    for (const QModelIndex& index : CurrentListView->selectionModel()->selectedIndexes()) {
        if (index.row() >= 0 && static_cast<size_t>(index.row()) < CurrentList->size()) {
            rows.push_back(index.row());
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// The pointers point into CurrentList and stay valid only until that list changes.
std::vector<TFileRecord*> TMainForm::SelectedRecords() const {
    std::vector<TFileRecord*> records;
    for (int row : SelectedIndices()) {
        records.push_back((*CurrentList)[static_cast<size_t>(row)].get());
    }
    return records;
}

QString TMainForm::CurrentFolder() const {
    return ShellTree->Path();
}

void TMainForm::ClearFileList() {
    FileList.clear();
    UpdatePageCaptions();
}

void TMainForm::ClearBinList() {
    BinList.clear();
    UpdatePageCaptions();
}

// refreshing_ blocks a nested refresh and also makes IsBusy true for the duration.
void TMainForm::RefreshFileList(bool keepSelection) {
    if (refreshing_) {
        return;
    }
    refreshing_ = true;
    QSet<QString> remembered;
    // The current list and view are switched to the File Manager for a moment, so its selection is
    // read even while the bin page is current; the selected records are remembered by path.
    if (keepSelection) {
        const TFileRecordList* saved = CurrentList;
        QAbstractItemView* savedView = CurrentListView;
        CurrentList = &FileList;
        CurrentListView = FileListView;
        for (const TFileRecord* r : SelectedRecords()) {
            remembered.insert(r->Path());
        }
        CurrentList = const_cast<TFileRecordList*>(saved);
        CurrentListView = savedView;
    }
    // The entry on display goes with the list it belongs to.
    if (IsFileManagerActive() && Display != nullptr) {
        Display->ClearDisplay();
    }
    ShownIndex = -1;
    // BeginChange comes before the clear, so the view never reads records already freed.
    FileListModel->BeginChange();
    ClearFileList();

    QString folder = ShellTree->Path();
    if (!folder.isEmpty()) {
        if (!folder.endsWith(QLatin1Char('/'))) {
            folder += QLatin1Char('/');
        }
        const QByteArray raw = QFile::encodeName(folder);
        // O_DIRECTORY makes the open fail on anything but a folder. After a successful fdopendir
        // the stream owns the descriptor and closedir closes it; otherwise it is closed here.
        const int fd = ::open(raw.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
        if (dir == nullptr && fd >= 0) {
            ::close(fd);
        }
        // A folder that cannot be read lists nothing, without a message.
        while (dir != nullptr) {
            const dirent* entry = ::readdir(dir);
            if (entry == nullptr) {
                break;
            }
            const char* name = entry->d_name;
            // The entry type is a quick first filter; DT_UNKNOWN passes because not every file
            // system reports types, and fstatat below decides.
            if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
                continue;
            }
            // "." and ".." are always skipped, and other dot names only show when ShowHidden is
            // on.
            if (name[0] == '.' &&
                (!Settings.ShowHidden || name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
                continue;
            }
            const size_t length = std::strlen(name);
            // Names that NameSurvivesDecoding rejects are not listed.
            if (!NameSurvivesDecoding(name, length)) {
                continue;
            }
            // Links count as the file they point to; directories, devices, FIFOs, sockets and
            // dangling links are not listed.
            struct stat st {};
            // Flag 0 makes fstatat follow links, so S_ISREG tests the file a link points to.
            if (::fstatat(::dirfd(dir), name, &st, 0) != 0 || !S_ISREG(st.st_mode)) {
                continue;
            }
            const QString fileName =
                QFile::decodeName(QByteArray::fromRawData(name, static_cast<qsizetype>(length)));
            if (!PassesImageFilter(fileName)) {
                continue;
            }
            FileList.push_back(NewFileRecord(folder, fileName, &st));
        }
        if (dir != nullptr) {
            ::closedir(dir);
        }
        SortRecordsByName(FileList);
    }
    FileListModel->EndChange();
    UpdatePageCaptions();

    // Files that are still present are selected again by path, and the last of them is scrolled
    // into view.
    if (keepSelection && !remembered.isEmpty()) {
        QItemSelection selection;
        int last = -1;
        for (size_t i = 0; i < FileList.size(); ++i) {
            if (remembered.contains(FileList[i]->Path())) {
                const QModelIndex index = FileListModel->index(static_cast<int>(i));
                selection.select(index, index);
                last = static_cast<int>(i);
            }
        }
        if (!selection.isEmpty()) {
            FileListView->selectionModel()->select(selection, QItemSelectionModel::Select);
            FileListView->scrollTo(FileListModel->index(last));
        }
    }
    if (LoadThumbnails) {
        LoadThumbnails();
    }
    if (UpdateStatusBar) {
        UpdateStatusBar();
    }
    refreshing_ = false;
}

// Unusable names are counted in leftOutNames_, which adds up across calls until
// OpenCommandLineFiles reports and resets it.
void TMainForm::TakeCommandLineNames(const std::vector<QByteArray>& names) {
    CmdLineFiles.clear();
    for (const QByteArray& name : names) {
        if (UsableFileName(name)) {
            CmdLineFiles.append(QFile::decodeName(name));
        } else {
            ++leftOutNames_;
        }
    }
}

void TMainForm::ShowBinPage() {
    if (IsFileManagerActive()) {
        // The switch runs the page handler.
        PageControl1->setCurrentWidget(ImageBinPage);
    } else {
        PageSwitched();
    }
}

void TMainForm::OpenCommandLineFiles() {
    OpenCommandLineNames();
    // std::exchange reads the count and zeroes it in one step, so each warning counts only names
    // not yet reported.
    if (leftOutNames_ > 0) {
        ShowWarning(QStringLiteral("%1 of the names given were left out: they do not name a file "
                                   "on this system.")
                        .arg(std::exchange(leftOutNames_, 0)));
    }
}

// A first name ending in "ibin" in any case, such as "Photos.IBIN", is loaded as a bin file and
// the other names are dropped. Otherwise the bin is emptied and filled with the given names.
void TMainForm::OpenCommandLineNames() {
    if (CmdLineFiles.isEmpty()) {
        return;
    }
    const QString first = CmdLineFiles.first();
    if (QFileInfo(first).suffix().compare(QLatin1String("ibin"), Qt::CaseInsensitive) == 0) {
        ShowBinPage();
        CmdLineFiles.clear();
        if (LoadImageBinFile) {
            LoadImageBinFile(first);
        }
        return;
    }
    const QStringList names = CmdLineFiles;
    CmdLineFiles.clear();
    // The bin is emptied before the page switch and filled after it.
    if (ReplaceBin) {
        ReplaceBin({});
    } else {
        ClearBinList();
    }
    ShowBinPage();
    if (ReplaceBin) {
        ReplaceBin(names);
        return;
    }
    for (const QString& name : names) {
        BinList.push_back(NewFileRecord(name));
    }
    UpdatePageCaptions();
    if (LoadThumbnails) {
        LoadThumbnails();
    }
}

bool TMainForm::IsBusy() const {
    // A batch disables the window; a modal dialog or a slideshow runs its own loop.
    return !isEnabled() || QApplication::activeModalWidget() != nullptr || SlideshowPlaying ||
           refreshing_;
}

// Every call queues its own zero-delay timer; later timers find the queue already emptied and
// return at once.
void TMainForm::QueueHandOver(const std::vector<QByteArray>& names) {
    // A slideshow stops at its next step; the names wait until the window is idle.
    SlideshowPlaying = false;
    handOvers_.push_back(names);
    queuedHandOverBytes_ += HandOverCost(names);
    QTimer::singleShot(0, this, &TMainForm::ApplyHandOvers);
}

// Before WMStartUp has run nothing happens, since WMStartUp applies the queue itself. While the
// window is busy, the attempt is retried every kBusyRetryMs.
void TMainForm::ApplyHandOvers() {
    if (handOvers_.empty() || !started_) {
        return;
    }
    if (IsBusy()) {
        QTimer::singleShot(kBusyRetryMs, this, &TMainForm::ApplyHandOvers);
        return;
    }
    // Each hand-over is applied whole, in the order they arrived.
    std::vector<std::vector<QByteArray>> pending;
    // Swapping the queue out means hand-overs that arrive while these are applied wait for the
    // next run.
    pending.swap(handOvers_);
    queuedHandOverBytes_ = 0;
    for (const auto& names : pending) {
        TakeCommandLineNames(names);
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
        OpenCommandLineFiles();
    }
}

// started_ makes this run only once. The tree's change signal is connected only from here on.
void TMainForm::WMStartUp() {
    if (started_) {
        return;
    }
    started_ = true;
    connect(ShellTree, &TShellTree::OnChange, this, &TMainForm::ShellTreeChange);
    if (!CommandLine.empty()) {
        TakeCommandLineNames(CommandLine);
        OpenCommandLineFiles();
    } else if (Settings.StartLastFolder && !LastDir.isEmpty() && QFileInfo(LastDir).isDir()) {
        ShellTree->SetPath(LastDir);
        if (ShellTree->currentItem() != nullptr) {
            ShellTree->scrollToItem(ShellTree->currentItem());
        }
    }
    ApplyHandOvers();
}

// Ignored until treeChangeAttached_ is set.
void TMainForm::ShellTreeChange() {
    if (!treeChangeAttached_) {
        return;
    }
    // A running batch walks its own snapshot, but the lists it shows stay as they are until it
    // ends.
    RunWhenNoBatch(QStringLiteral("ShellTreeChange"), [this] {
        // The previous folder's picture and thumbnails go first: a new list selects nothing.
        if (Display != nullptr) {
            Display->ClearDisplay();
            Display->ThumbView->ClearCells();
        }
        const QString path = ShellTree->Path();
        DirPanel->setText(path);
        if (!path.isEmpty()) {
            LastDir = path;
        }
        RefreshFileList(false);
    });
}

// The add buttons work only on the File Manager page, and ClearSelected works only on the bin
// page.
void TMainForm::UpdateBinButtons() {
    const bool manager = IsFileManagerActive();
    for (const char* item : {"FavDirBtn", "AddSelected", "AddAll", "AddAllSubs"}) {
        action(QString::fromLatin1(item))->setEnabled(manager);
    }
    action(QStringLiteral("ClearSelected"))->setEnabled(!manager);
}

// Folder menu items are enabled only on the File Manager page and Bin menu items only on the bin
// page, except IBClearAll, which is always enabled.
void TMainForm::EnableFolderMenus(bool fileManager) {
    action(QStringLiteral("Addtobin1"))->setEnabled(fileManager);
    for (const TActionRow& row : MainActionTable()) {
        if (row.Parent == nullptr || row.Name[0] == '-') {
            continue;
        }
        const QString name = QString::fromLatin1(row.Name);
        QAction* item = (row.Flags & kActionMenu) != 0 ? menus_.value(name)->menuAction()
                                                       : actions_.value(name);
        if (std::strcmp(row.Parent, "Folder1") == 0) {
            item->setEnabled(fileManager);
        } else if (std::strcmp(row.Parent, "Bin1") == 0) {
            item->setEnabled(!fileManager || name == QLatin1String("IBClearAll"));
        }
    }
}

void TMainForm::FilePopupPopup() {
    const bool manager = IsFileManagerActive();
    action(QStringLiteral("FAdd"))->setEnabled(manager);
    action(QStringLiteral("FAddAll"))->setEnabled(manager);
    action(QStringLiteral("FClear"))->setEnabled(!manager);
    action(QStringLiteral("FRefresh"))->setEnabled(manager);
}

// Esc stops a running slideshow through its menu item; otherwise it stops a sound when that
// callback is set.
void TMainForm::FormKeyPress(int key) {
    if (key != Qt::Key_Escape) {
        return;
    }
    if (SlideshowPlaying) {
        ClickItem(action(QStringLiteral("SSStop")));
    } else if (StopSound) {
        StopSound();
    }
}

// The filter sees key presses for every object in the application. It only observes them and
// returns the base result, so keys still reach their controls.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The key is seen once, where it is first delivered: the focused control of this window,
        // or the window itself when no control has the focus.
        QWidget* focus = QApplication::focusWidget();
        // A key that a child passes up to its parent is delivered more than once; matching only
        // the focused control counts it once.
        if (widget != nullptr && widget->window() == this &&
            (widget == focus || (focus == nullptr && widget == this))) {
            FormKeyPress(static_cast<QKeyEvent*>(event)->key());
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::Exit1Click() {
    close();
}

// At session end (terminating_) the save question is skipped, because nobody would answer it.
bool TMainForm::FormCloseQuery() {
    SlideshowPlaying = false;
    if (!terminating_ && AskSaveModified && !AskSaveModified()) {
        // The user chose to save and the save did not complete: the edits stay on screen.
        return false;
    }
    SaveSettings();
    return true;
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) {
        ShellTree->setFocus();
    }
}

// closed_ makes later close events pass without asking again, and closing_ keeps a close that
// arrives while the question is open from asking a second time.
void TMainForm::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    // The window is disabled during a batch, or a modal dialog is running its own loop. The close
    // is ignored for now and retried every kBusyRetryMs until both have ended.
    if (!isEnabled() || QApplication::activeModalWidget() != nullptr) {
        // A batch or dialog runs its own loop below this one: stop it and close when it is done.
        ProgressCancelled = true;
        SlideshowPlaying = false;
        if (terminating_) {
            // Nobody answers a box at the end of the session: dismiss it as Cancel or Esc would.
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            } else if (modal != nullptr) {
                modal->close();
            }
        }
        event->ignore();
        QTimer::singleShot(kBusyRetryMs, this, &QWidget::close);
        return;
    }
    if (!closing_) {
        closing_ = true;
        const bool proceed = FormCloseQuery();
        closing_ = false;
        if (!proceed) {
            event->ignore();
            return;
        }
        closed_ = true;
    }
    event->accept();
}

// terminating_ makes the close dismiss open dialogs and skip the save question.
void TMainForm::Terminate() {
    terminating_ = true;
    close();
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The normal size follows only while the window is neither maximised, minimised nor full
    // screen, so SaveSettings writes the restored size.
    if (!(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) {
        NormalWidth = width();
        NormalHeight = height();
    }
    if (Display != nullptr) {
        Display->FormResize();
    }
}
