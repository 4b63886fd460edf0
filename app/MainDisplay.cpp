// The main window's side of the display: the host it gives the preview and the strip, the items
// of the Image menu's view switches, zoom and selection mode, and the keys of the list views.
#include "app/CommandContext.h"
#include "app/Decrypt.h"
#include "app/Display.h"
#include "app/EditCommands.h"
#include "app/Encrypt.h"
#include "app/FileCommands.h"
#include "app/ImageFacts.h"
#include "app/Main.h"
#include "app/SaveCommands.h"
#include "app/ScanImport.h"
#include "app/SlideShow.h"
#include "app/StegoPreview.h"
#include "crypto/KnownPasswords.h"
#include "imagepack/ImageView.h"
#include "imagepack/ThumbView.h"
#include "imaging/FullView.h"
#include "imaging/Info.h"
#include "imaging/JpegTrans.h"
#include "imaging/Print.h"
#include "platform/General.h"
#include "platform/Sound.h"

#include <QAbstractItemView>
#include <QAction>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Backspace, Enter and Space on a list view step through the images and open the full view; the
// list view still gets the key.
class TListKeys : public QObject {
public:
    // The filter is parented to the main window, which deletes it; display_ is only borrowed, so
    // the TDisplay must outlive the list view the filter watches.
    TListKeys(QObject* parent, TDisplay* display) : QObject(parent), display_(display) {}

protected:
    // Acts only on key presses: Backspace steps to the previous image, Space to the next, and
    // Return or Enter opens the full view; other keys and event types pass through untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Backspace:
                display_->ShowPreviousImage();
                break;
            case Qt::Key_Space:
                display_->ShowNextImage();
                break;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                display_->OpenFullScreen();
                break;
            default:
                break;
            }
        }
        // QObject::eventFilter returns false, so the watched list view still handles the key after
        // the display has acted on it, for example to move its own current item.
        return QObject::eventFilter(watched, event);
    }

private:
    // Not owned; both list views' filters point at the same display.
    TDisplay* display_;
};

} // namespace

// The host's lambdas capture this and read CurrentList and CurrentListView each time they are
// called, not when they are built, so once PageSwitched points them at the bin list the display
// sees the bin's entries without being rebuilt. AttachEditCommands runs near the end because it
// needs Display->ImagePreview.
void TMainForm::BuildDisplay() {
    TDisplayHost host;
    host.CurrentListView = [this] { return CurrentListView; };
    host.Count = [this] { return int(CurrentList->size()); };
    // i is not range-checked here; the display must pass 0 to Count() - 1 of the current list.
    host.PathOf = [this](int i) { return (*CurrentList)[size_t(i)]->Path(); };
    host.NameOf = [this](int i) { return (*CurrentList)[size_t(i)]->Name; };
    // Runs the save through the main menu's item, the same path the user takes, rather than
    // calling Savetofile1Click directly.
    host.SaveToFile = [this] { ClickItem(action(QStringLiteral("Savetofile1"))); };
    host.SlideshowPlaying = [this] { return SlideshowPlaying; };
    host.SlideshowEffect = [this] { return SlideshowEffect; };
    // During a show a request only moves the show into the full view; its loop shows it.
    host.ShowFullScreen = [this] {
        // With a show running, only the flag is set; otherwise the modal full view opens, and
        // nothing happens if FullViewForm was never created.
        if (SlideshowPlaying)
            FullScreenRequested = true;
        else if (FullViewForm != nullptr)
            FullViewForm->ShowModalView();
    };
    // Null unless the full view exists and is on screen.
    host.TargetView = [] {
        return FullViewForm != nullptr && FullViewForm->isVisible() ? FullViewForm->FullView
                                                                    : nullptr;
    };
    // The display reads and writes these fields through the pointers, so ShownIndex is state
    // shared with the window; ReloadPreview below resets it.
    host.ShownIndex = &ShownIndex;
    host.ImageSizeText = &ImageSizeText;
    Display = new TDisplay(MainPanel, statusBar(), host);
    Display->UnknownPicture = UnknownPicture;
    Display->LockedPicture = LockedPicture;
    MainPanel->layout()->addWidget(Display->ThumbSplitter);
    // Only the starting view is attached here; PageSwitched attaches the view of each page it
    // switches to.
    Display->AttachListView(CurrentListView);
    // The folder list gets its filter here; the bin's list view gets its own in AttachBinListView.
    FileListView->installEventFilter(new TListKeys(this, Display));
    connect(FileListView, &QAbstractItemView::doubleClicked, Display, &TDisplay::OpenFullScreen);
    // The file popup on the strip (the list views add theirs; the preview's own opens with the
    // edit commands, which set its items).
    Display->ThumbView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The popup's position comes in viewport coordinates and is mapped to global coordinates for
    // exec.
    connect(Display->ThumbView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) {
                FilePopup->exec(Display->ThumbView->viewport()->mapToGlobal(pos));
            });
    AskSaveModified = [this] { return Display->AskSaveModified(); };

    LoadThumbnails = [this] { Display->LoadThumbnails(); };
    UpdateStatusBar = [this] { Display->UpdateStatusBar(); };
    StopSound = [] { Sound().Stop(); };
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageSwitched(); });
    // After Clear passwords nothing decrypted stays on screen: the preview is cleared and the
    // thumbnails are made again, so protected files show their placeholder.
    connect(&PasswordEvents(), &TPasswordEvents::PasswordsCleared, this, [this] {
        // Reading the folder again clears the preview of the File Manager page itself (and
        // makes the strip of the current list again); the question to save comes once.
        if (!IsFileManagerActive())
            Display->ClearDisplay();
        // Runs on either page; when the File Manager page is active it also takes the place of the
        // ClearDisplay skipped above.
        RefreshFileList(false);
        // A decrypted picture whose edits a refused save kept goes all the same.
        Display->ForgetSecretPicture();
        Display->UpdateStatusBar();
    });

    // The view switches: each item of a pair toggles its own check, copies it to its twin and
    // applies it.
    auto pair = [this](const QString& name, const QString& twin, auto apply) {
        AttachHandler(name, [this, name, twin, apply] {
            // The check is copied to the twin before apply runs, so apply may read either item:
            // clicking Viewimages2 from on to off sets Viewimages1 off first, and images then
            // reads false from Viewimages1.
            action(twin)->setChecked(action(name)->isChecked());
            apply();
        });
    };
    auto images = [this] {
        Display->ShowImages = Viewimages1->isChecked();
        Display->ApplyImageDisplay();
        // The slideshow's play items are usable only while images are shown.
        for (const char* item : {"PlayBtn", "SSPlay"}) {
            action(QString::fromLatin1(item))->setEnabled(Display->ShowImages);
        }
    };
    auto thumbs = [this] {
        Display->ShowThumbs = Viewthumbnails1->isChecked();
        Display->ApplyThumbnailDisplay();
    };
    // Both directions are registered, so whichever item is clicked keeps its twin in step.
    pair(QStringLiteral("Viewimages1"), QStringLiteral("Viewimages2"), images);
    pair(QStringLiteral("Viewimages2"), QStringLiteral("Viewimages1"), images);
    pair(QStringLiteral("Viewthumbnails1"), QStringLiteral("Viewthumbnails2"), thumbs);
    pair(QStringLiteral("Viewthumbnails2"), QStringLiteral("Viewthumbnails1"), thumbs);
    // Zoom and select mode: the tool button and the menu item share one check.
    pair(QStringLiteral("Zoommode1"), QStringLiteral("ZoomBtn"),
         [this] { Display->SetZoomMode(action(QStringLiteral("Zoommode1"))->isChecked()); });
    pair(QStringLiteral("ZoomBtn"), QStringLiteral("Zoommode1"),
         [this] { Display->SetZoomMode(action(QStringLiteral("ZoomBtn"))->isChecked()); });
    pair(QStringLiteral("Selectmode1"), QStringLiteral("SelectBtn"),
         [this] { Display->SetSelectMode(action(QStringLiteral("Selectmode1"))->isChecked()); });
    pair(QStringLiteral("SelectBtn"), QStringLiteral("Selectmode1"),
         [this] { Display->SetSelectMode(action(QStringLiteral("SelectBtn"))->isChecked()); });
    // QAction ignores setChecked on an item that is not checkable, so without this the check
    // copied from Zoommode1 or Selectmode1 would be lost on the tool buttons.
    for (const char* item : {"ZoomBtn", "SelectBtn"}) {
        action(QString::fromLatin1(item))->setCheckable(true);
    }
    // The commands that work on the preview's picture.
    AttachHandler(QStringLiteral("Savetofile1"), [this] { Savetofile1Click(*Display); });
    // The preview popup's save item shares the menu item's handler instead of forwarding to it.
    AttachHandler(QStringLiteral("ISave"), [this] { Savetofile1Click(*Display); });
    AttachHandler(QStringLiteral("StegoInsert1"),
                  [this] { RunStegoCommand(*Display, this, StegoInsert1Click); });
    AttachHandler(QStringLiteral("StegoExtract1"),
                  [this] { RunStegoCommand(*Display, this, StegoExtract1Click); });
    AttachHandler(QStringLiteral("StegoWipe1"),
                  [this] { RunStegoCommand(*Display, this, StegoWipe1Click); });
    // A fresh host is built on each run; SelectedPaths is a lambda, so the selection is read when
    // Convert1Click asks for it.
    AttachHandler(QStringLiteral("Convert1"), [this] {
        TConvertHost host;
        host.Window = this;
        host.SelectedPaths = [this] {
            QStringList paths;
            for (const TFileRecord* record : SelectedRecords())
                paths << record->Path();
            return paths;
        };
        host.IsFileManagerActive = [this] { return IsFileManagerActive(); };
        host.RefreshFileList = [this] { RefreshFileList(true); };
        Convert1Click(host, Display);
    });
    AttachHandler(QStringLiteral("Jpegtransform1"), [this] {
        TJpegTransHost host;
        host.Window = this;
        host.SelectedEntries = [this] {
            std::vector<TJpegTransEntry> entries;
            // Each path keeps its row, so DropThumbnail can discard exactly the strip cells of the
            // transformed files.
            for (int row : SelectedIndices()) {
                entries.push_back({(*CurrentList)[size_t(row)]->Path(), row});
            }
            return entries;
        };
        host.DropThumbnail = [this](int row) { Display->ThumbView->DropCell(row); };
        // ShownIndex is set to -1, an index no row has, before the selection is shown again, so
        // the transformed picture is loaded anew.
        host.ReloadPreview = [this] {
            ShownIndex = -1;
            Display->ShowSelectedImage(0);
        };
        Jpegtransform1Click(host);
    });
    AttachHandler(QStringLiteral("Information1"), [this] {
        TInfoHost host;
        host.Window = this;
        host.SelectedCount = [this] { return int(SelectedIndices().size()); };
        host.SelectedRecord = [this] {
            const std::vector<int> rows = SelectedIndices();
            // rows.front() needs at least one selected row; Information1Click must check
            // SelectedCount first.
            const TFileRecord& record = *(*CurrentList)[size_t(rows.front())];
            return TInfoRecord{record.Name, record.Folder, record.Date, record.Size};
        };
        Information1Click(host);
    });
    AttachHandler(QStringLiteral("Countcolors1"), [this] { Countcolors1Click(*Display); });
    // The file commands on the selected entries, taken once when the command starts.
    auto context = [this] {
        TCommandContext c;
        c.MainWindow = this;
        for (int row : SelectedIndices()) {
            const TFileRecord& record = *(*CurrentList)[size_t(row)];
            c.Selection.push_back({record.Folder, record.Name, row});
        }
        c.IsFileManagerActive = [this] { return IsFileManagerActive(); };
        c.RefreshFileList = [this] {
            // The preview and strip cells are cleared before the folder is read again.
            Display->ClearDisplay();
            Display->ThumbView->ClearCells();
            RefreshFileList(true);
        };
        c.RemoveEntries = [this](const std::vector<int>& rows, int first) {
            RemoveEntries(rows, first);
        };
        c.SetEntryName = [this](int row, const QString& name) {
            // Rows outside the list are ignored, e.g. row -1 or a row equal to size().
            if (row >= 0 && size_t(row) < CurrentList->size()) {
                (*CurrentList)[size_t(row)]->Name = name;
            }
        };
        c.RenamedInBin = [this](bool sort) {
            // The bin is sorted only when the command asks for it and a sort function has been
            // set; the view is repainted and its thumbnails reloaded in either case.
            if (sort && SortBin) {
                // The shown entry may move: the preview is cleared before the order changes.
                Display->ClearDisplay();
                SortBin();
            }
            CurrentListView->viewport()->update();
            Display->LoadThumbnails();
        };
        return c;
    };
    // Each handler holds its own copy of context, which itself captures this.
    AttachHandler(QStringLiteral("Encrypt1"), [context] {
        TCommandContext c = context();
        Encrypt1Click(c);
    });
    AttachHandler(QStringLiteral("Decrypt1"), [context] {
        TCommandContext c = context();
        Decrypt1Click(c);
    });
    AttachHandler(QStringLiteral("Delete1"), [context] {
        TCommandContext c = context();
        Delete1Click(c);
    });
    // With move false the loop attaches Copy1 and FCopy, with true Move1 and FMove; the popup item
    // and the menu item share one run.
    for (const bool move : {false, true}) {
        auto run = [context, move] {
            TCommandContext c = context();
            CopyMoveFiles(c, move);
        };
        AttachHandler(move ? QStringLiteral("Move1") : QStringLiteral("Copy1"), run);
        AttachHandler(move ? QStringLiteral("FMove") : QStringLiteral("FCopy"), run);
    }
    const std::pair<const char*, void (*)(TCommandContext&)> renames[] = {
        {"Clone1", Clone1Click},
        {"Single1", Single1Click},
        {"Serialize1", Serialize1Click},
        {"Casechange1", Casechange1Click},
        {"Extensionchange1", Extensionchange1Click},
    };
    for (const auto& [name, command] : renames) {
        // The init-capture copies the function pointer out of the structured binding into the
        // lambda.
        AttachHandler(QString::fromLatin1(name), [context, command = command] {
            TCommandContext c = context();
            command(c);
        });
    }
    AttachHandler(QStringLiteral("Selectall1"), [this] { Display->SelectAll(); });
    AttachHandler(QStringLiteral("SSCreate"), [this] {
        QStringList paths;
        for (const TFileRecord* record : SelectedRecords())
            paths << record->Path();
        SSCreateClick(this, paths);
    });
    AttachHandler(QStringLiteral("Print1"), [this] {
        TPrintHost host;
        host.MainWindow = this;
        // The print host takes the selection once, when Print1 starts, while Thumbnail reads the
        // strip's cell for a row when called.
        for (int row : SelectedIndices()) {
            const TFileRecord& record = *(*CurrentList)[size_t(row)];
            host.Selection.push_back({record.Folder, record.Name, row});
        }
        host.Thumbnail = [this](int row) { return Display->ThumbView->CellImage(row); };
        Print1Click(host);
    });
    AttachEditCommands();
    // The status bar is updated after the clear, so it does not keep describing the picture that
    // was removed.
    AttachHandler(QStringLiteral("Cleardisplay1"), [this] {
        // Blanking the picture takes its selection with it; a refused save keeps both.
        Display->ClearDisplay();
        Display->UpdateStatusBar();
    });
}

// Attaches the editing commands on the preview's picture, forwards the preview popup's items to
// the main menu, and sets the enabled items of the Image menu and the popup just before each
// opens.
void TMainForm::AttachEditCommands() {
    const std::pair<const char*, void (*)(TDisplay&)> commands[] = {
        {"Resize1", Resize1Click},
        {"RotateFlip1", RotateFlip1Click},
        {"GrayScale1", GrayScale1Click},
        {"Converttonegative1", Converttonegative1Click},
        {"RemoveRedEye1", RemoveRedEye1Click},
        {"ContrastBrightness1", ContrastBrightness1Click},
        {"HueSaturationLuminosity1", HueSaturationLuminosity1Click},
        {"RedGreenBlue1", RedGreenBlue1Click},
        {"Tint1", Tint1Click},
        {"Gammacorrection1", Gammacorrection1Click},
        {"Sharpen1", Sharpen1Click},
        {"Blur1", Blur1Click},
        {"Undolastchange1", Undolastchange1Click},
        {"Crop1", Crop1Click},
        {"Copytoclipboard1", Copytoclipboard1Click},
        {"Pastefromclipboard1", Pastefromclipboard1Click},
    };
    AttachHandler(QStringLiteral("ImportTWAINimage1"),
                  [this] { ImportTWAINimage1Click(*Display); });
    for (const auto& [name, command] : commands) {
        // Each lambda copies its command's function pointer; all of them act on the one Display.
        AttachHandler(QString::fromLatin1(name), [this, command] { command(*Display); });
    }
    // The preview's popup only clicks the main menu's items, which run only while enabled.
    const std::pair<const char*, const char*> forwarders[] = {
        {"IClear", "Cleardisplay1"},   {"IUndo", "Undolastchange1"},      {"IResize", "Resize1"},
        {"ICopy", "Copytoclipboard1"}, {"IPaste", "Pastefromclipboard1"}, {"ICrop", "Crop1"},
    };
    for (const auto& [item, target] : forwarders) {
        // The target's name is copied per item, and its action is looked up on each click.
        const QString targetName = QString::fromLatin1(target);
        AttachHandler(QString::fromLatin1(item),
                      [this, targetName] { ClickItem(action(targetName)); });
    }
    // Looks the six actions up again on each call, so the Image menu and the popup each get them
    // when opened.
    auto items = [this] {
        TEditMenuItems i;
        i.Undolastchange1 = action(QStringLiteral("Undolastchange1"));
        i.Crop1 = action(QStringLiteral("Crop1"));
        i.Pastefromclipboard1 = action(QStringLiteral("Pastefromclipboard1"));
        i.IUndo = action(QStringLiteral("IUndo"));
        i.ICrop = action(QStringLiteral("ICrop"));
        i.IPaste = action(QStringLiteral("IPaste"));
        return i;
    };
    // Image1Click sets the items from the display's state just before the Image menu shows.
    connect(menu(QStringLiteral("Image1")), &QMenu::aboutToShow, this,
            [this, items] { Image1Click(*Display, items()); });
    // The preview's popup: its one handler, which sets its items before it opens; it does not
    // open while a slideshow plays.
    Display->ImagePreview->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Display->ImagePreview, &QWidget::customContextMenuRequested, this,
            [this, items](const QPoint& pos) {
                // With ImagePopupEnabled false the request is ignored and no popup opens.
                if (!ImagePopupEnabled)
                    return;
                ImagePopupPopup(*Display, items());
                menu(QStringLiteral("ImagePopup"))
                    ->exec(Display->ImagePreview->viewport()->mapToGlobal(pos));
            });
}

// Does nothing if the bin page has no child named IBListView; otherwise that view gets the same
// key filter, double click and file popup as the folder list.
void TMainForm::AttachBinListView() {
    auto* bin = ImageBinPage->findChild<QAbstractItemView*>(QStringLiteral("IBListView"));
    if (bin == nullptr) {
        return;
    }
    // The same keys, double click and popup as the folder list.
    bin->installEventFilter(new TListKeys(this, Display));
    connect(bin, &QAbstractItemView::doubleClicked, Display, &TDisplay::OpenFullScreen);
    bin->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bin, &QWidget::customContextMenuRequested, this,
            [this, bin](const QPoint& pos) { FilePopup->exec(bin->viewport()->mapToGlobal(pos)); });
}

// Clears the preview first, then drops the removed entries: on the File Manager page by reading
// the folder again, in the bin by RemoveBinEntries when rows is non-empty and the function is set.
void TMainForm::RemoveEntries(const std::vector<int>& rows, int first) {
    Display->ClearDisplay();
    if (IsFileManagerActive()) {
        // The deleted files are gone from the folder: reading it again drops their entries.
        Display->ThumbView->ClearCells();
        RefreshFileList(false);
    } else if (!rows.empty() && RemoveBinEntries) {
        RemoveBinEntries(rows);
    }
    UpdatePageCaptions();
    const int count = int(CurrentList->size());
    // A negative first, an empty list, or a view without a selection model leaves nothing
    // selected.
    if (first < 0 || count == 0 || CurrentListView == nullptr ||
        CurrentListView->selectionModel() == nullptr) {
        return;
    }
    // The change event of the view shows the entry.
    const QModelIndex index = CurrentListView->model()->index(std::min(first, count - 1), 0);
    // ClearAndSelect with Rows replaces any earlier selection with the whole row of that index.
    CurrentListView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
    CurrentListView->scrollTo(index);
}

// Copies the Image menu's view checks to their popup twins, puts them into the display, turns zoom
// mode off and applies the settings to both views; the play items follow ShowImages as in the
// images switch.
void TMainForm::ApplyDisplaySettings() {
    action(QStringLiteral("Viewimages2"))->setChecked(Viewimages1->isChecked());
    action(QStringLiteral("Viewthumbnails2"))->setChecked(Viewthumbnails1->isChecked());
    Display->ShowImages = Viewimages1->isChecked();
    Display->ShowThumbs = Viewthumbnails1->isChecked();
    Display->ApplyPreviewResample();
    Display->SetZoomMode(false);
    Display->ApplyImageDisplay();
    Display->ApplyThumbnailDisplay();
    for (const char* item : {"PlayBtn", "SSPlay"}) {
        action(QString::fromLatin1(item))->setEnabled(Display->ShowImages);
    }
}

// Points CurrentList and CurrentListView at the page's list; if the bin page has no IBListView
// both keep the previous page's list.
void TMainForm::PageSwitched() {
    const bool manager = IsFileManagerActive();
    if (manager) {
        CurrentList = &FileList;
        CurrentListView = FileListView;
    } else if (auto* bin =
                   ImageBinPage->findChild<QAbstractItemView*>(QStringLiteral("IBListView"))) {
        CurrentList = &BinList;
        CurrentListView = bin;
    }
    // The old page's preview and strip cells are cleared before the new view is attached, so
    // nothing from the other list stays shown.
    Display->ClearDisplay();
    Display->ThumbView->ClearCells();
    UpdateBinButtons();
    EnableFolderMenus(manager);
    Display->AttachListView(CurrentListView);
    CurrentListView->setFocus();
    // The folder page reads its folder again; the bin only loads thumbnails for the entries it
    // already holds.
    if (manager) {
        RefreshFileList(true);
    } else {
        Display->LoadThumbnails();
    }
    // Shows the new page's current selection in the preview.
    Display->ShowSelectedImage(0);
}
