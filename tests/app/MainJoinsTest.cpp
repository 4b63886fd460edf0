// Where the commands meet the main window: each row drives the real window through its items,
// keys and popups with a scripted Ui, and checks what the preview, the strip, the status bar and
// the lists show afterwards.
#include "app/BinListFile.h"
#include "app/Display.h"
#include "app/FileRecord.h"
#include "app/Main.h"
#include "app/ShellTree.h"
#include "crypto/KnownPasswords.h"
#include "crypto/ProtectedWriter.h"
#include "imagepack/ImageView.h"
#include "imagepack/ThumbView.h"
#include "platform/General.h"
#include "platform/SettingsStore.h"
#include "tests/app/MainWindowTestSupport.h"
#include "tests/app/ShellTestEnv.h"
#include "tests/crypto/ProtectedTestUtil.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

// Used both to protect the copy and to remember it, so showing the copy needs no prompt.
const QByteArray kPassword = "Tr0mbone!";

// Builds a solid one-colour picture of the given size and returns it encoded in the named format
// (PNG or JPG here), so the cases get real image bytes.
QByteArray Encoded(int width, int height, QRgb colour, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A window on a temporary home and settings folder, with two pictures and an unreadable file in
// the home folder.
struct TJoinEnv {
    // Declared before Form, so the settings folder and home are built first and outlive the
    // window, which reads and writes settings.
    TScopedSettingsFolder SettingsFolder;
    TTempHome Home;
    // Gives the window its scripted answers, save and open choices and form handlers in order; the
    // cases clear Boxes before counting Texts() again for a new step.
    TScriptedUi Ui;
    QString A, B, Bad;
    std::unique_ptr<TMainForm> Form;

    TJoinEnv() {
        // Globals are reset here and in the destructor, so each table row starts from default
        // settings with protected types on, modified warnings on and no remembered passwords,
        // whatever the previous row left.
        Settings = TSettings();
        Settings.EncryptedTypes = DefaultEncryptedTypes;
        Settings.ModifiedWarnings = true;
        KnownPasswords.Clear();
        // A is red and B green, so the first pixel of the preview tells which file it holds, as
        // the list-load case checks.
        A = Write("a.png", Encoded(30, 20, qRgb(200, 0, 0), "PNG"));
        B = Write("b.png", Encoded(20, 30, qRgb(0, 200, 0), "PNG"));
        // A picture cut short: recognised, but it cannot be read.
        Bad = Write("bad.png", Encoded(40, 40, qRgb(1, 2, 3), "PNG").left(60));
    }
    ~TJoinEnv() {
        // The window is destroyed first, while the folders still exist; then the globals it may
        // have changed are put back.
        Form.reset();
        ModifiedCount = 0;
        KnownPasswords.Clear();
        Settings = TSettings();
    }
    QString Write(const QString& name, const QByteArray& bytes) {
        QFile f(Home.Path(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return Home.Path(name);
    }
    // Shows the window before its start-up handler runs; every case calls this before touching
    // Form.
    TMainForm& Start() {
        Form = std::make_unique<TMainForm>();
        Form->show();
        Form->WMStartUp();
        return *Form;
    }
    TDisplay& Display() { return *Form->Display; }
    // Looks up the bin's list view by object name inside the bin page; keys and popup requests are
    // sent straight to it.
    QAbstractItemView* BinView() {
        return Form->ImageBinPage->findChild<QAbstractItemView*>(QStringLiteral("IBListView"));
    }
    // A second start hands these files over.
    void HandOver(const QStringList& paths) {
        // Paths go over as encoded file-name bytes. The queue is then applied right away, so its
        // effects can be checked on the next line.
        std::vector<QByteArray> names;
        for (const QString& p : paths) {
            names.push_back(QFile::encodeName(p));
        }
        Form->QueueHandOver(names);
        Form->ApplyHandOvers();
    }
    // Triggers the named action through the window's own click path; the result is false when the
    // item did not run, as for the disabled undo in the F12 case.
    bool Click(const char* item) { return TMainForm::ClickItem(Form->action(item)); }
    QString Shown() { return Display().ImagePreview->FileName(); }
    // True when the status bar still describes an entry of the list.
    bool StatusDescribesAnEntry() {
        // An emptied bar fails both tests: panel 0 holds no text and panel 4 holds no path with a
        // slash.
        return !Display().Panels[0]->text().isEmpty() || Display().Panels[4]->text().contains('/');
    }
    // Emits a widget's context menu request and returns the object name of the popup that
    // opened (closing it again).
    QString PopupOf(QWidget* widget) {
        QString opened;
        // This works only while the popup runs its own event loop: the zero timer fires inside it,
        // reads and closes the popup, and then the emit returns with the name set.
        QTimer::singleShot(0, [&opened] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                opened = popup->objectName();
                popup->close();
            }
        });
        emit widget->customContextMenuRequested(QPoint(2, 2));
        return opened;
    }
};

// The question asked before unsaved edits are dropped; the cases count it in Texts().
const QString kSaveQuestion =
    "Current image has been modified. Would you like to save it before proceeding?";

// Protects a.png as x.tvx in the home folder with kPassword, remembered, and shows it from the
// folder list; `row` (when given) gets its row there.
void ShowProtectedCopy(TJoinEnv& e, int* shownRow = nullptr) {
    // The protected copy carries a small blue JPG thumbnail and the original name a.png.
    TProtectedWriteRequest r;
    r.Source = e.A;
    r.Target = e.Home.Path("x.tvx");
    r.Thumbnail = Encoded(12, 9, qRgb(0, 0, 200), "JPG");
    r.Name = "a.png";
    QString error;
    // A fatal assertion here only leaves this helper, so callers check HasFatalFailure to stop
    // their case.
    ASSERT_TRUE(WriteProtectedFile(r, Secret(kPassword), error)) << error.toStdString();
    // Remembering the same password lets x.tvx be shown without asking for it.
    TSecretBytes known = Secret(kPassword);
    KnownPasswords.Add(known);
    TMainForm& form = e.Start();
    ASSERT_TRUE(form.ShellTree->SetPath(e.Home.Home()));
    // The row of x.tvx is found by name, so the test does not depend on the order of the listing.
    form.RefreshFileList(false);
    int row = -1;
    for (size_t i = 0; i < form.FileList.size(); ++i) {
        if (form.FileList[i]->Name == "x.tvx") {
            row = int(i);
        }
    }
    ASSERT_GE(row, 0);
    // Selecting the row shows the protected file itself, so the preview names x.tvx, not a.png.
    form.CurrentListView->setCurrentIndex(form.CurrentListView->model()->index(row, 0));
    ASSERT_EQ(e.Shown(), r.Target);
    if (shownRow != nullptr) {
        *shownRow = row;
    }
}

// Every picture the view zeroed while a hook is installed: its size and whether it was all zeros.
std::vector<std::pair<qsizetype, bool>> gWiped;

// Every byte of the buffer is checked, so a buffer that was only partly cleared is recorded as
// false.
void RecordWipe(const uchar* bits, qsizetype size) {
    gWiped.emplace_back(size, std::all_of(bits, bits + size, [](uchar b) { return b == 0; }));
}

// One row of the table: a description for the failure trace, and a body run against a fresh
// environment.
struct TJoinCase {
    const char* What;
    std::function<void(TJoinEnv&)> Run;
};

const TJoinCase kJoins[] = {
    {"close with unsaved edits offers to save; a cancelled save keeps the window open",
     [](TJoinEnv& e) {
         TMainForm& form = e.Start();
         e.Display().ImagePreview->SetImage(QImage(QSize(8, 8), QImage::Format_RGB32));
         ModifiedCount = 1;
         // Yes to the save question, then a cancelled save dialog: the close is refused and the
         // window stays up.
         e.Ui.Answers = {TModalResult::mrYes};
         e.Ui.SaveFiles = {std::nullopt};
         EXPECT_FALSE(form.close());
         EXPECT_TRUE(form.isVisible());
         // Set again so the second close meets the same unsaved state; answering No then lets it
         // close without saving.
         ModifiedCount = 1;
         e.Ui.Answers = {TModalResult::mrNo};
         EXPECT_TRUE(form.close());
         const QString question =
             "Current image has been modified. Would you like to save it before proceeding?";
         // Each of the two closes asked the question exactly once.
         EXPECT_EQ(e.Ui.Texts(), (QStringList{question, question}));
     }},
    {"a hand-over runs the page handler also when the bin is shown, and shows the first entry",
     [](TJoinEnv& e) {
         TMainForm& form = e.Start();
         // Handing over two files switches the window from the folder list to the bin.
         e.HandOver({e.B, e.A});
         ASSERT_FALSE(form.IsFileManagerActive());
         // The later hand-over leaves only A in the bin, dropping from two entries to one. A is
         // selected, shown and alone in the strip, though the bin page was already active.
         e.HandOver({e.A});
         ASSERT_EQ(form.BinList.size(), 1u);
         EXPECT_EQ(form.SelectedIndices(), std::vector<int>{0});
         EXPECT_EQ(form.ShownIndex, 0);
         EXPECT_EQ(e.Shown(), e.A);
         EXPECT_EQ(e.Display().ThumbView->CellCount(), 1);
     }},
    {"Clear all empties the preview, the strip and the status bar",
     [](TJoinEnv& e) {
         TMainForm& form = e.Start();
         e.HandOver({e.A, e.B});
         ASSERT_EQ(e.Shown(), e.A);
         // Clearing everything must also reach the views tied to the list, not just the list.
         EXPECT_TRUE(e.Click("IBClearAll"));
         EXPECT_TRUE(form.BinList.empty());
         EXPECT_TRUE(e.Display().ImagePreview->IsEmpty());
         EXPECT_EQ(e.Display().ThumbView->CellCount(), 0);
         EXPECT_FALSE(e.StatusDescribesAnEntry());
     }},
    {"Clear selected takes the shown entry off the preview, the strip and the status bar",
     [](TJoinEnv& e) {
         TMainForm& form = e.Start();
         e.HandOver({e.A, e.B});
         ASSERT_EQ(e.Shown(), e.A);
         // The selected and shown entry A goes and B stays. ShownIndex -1 means nothing is shown,
         // and B is not shown in A's place.
         EXPECT_TRUE(e.Click("IBClearSelected"));
         ASSERT_EQ(form.BinList.size(), 1u);
         EXPECT_TRUE(e.Display().ImagePreview->IsEmpty());
         EXPECT_EQ(form.ShownIndex, -1);
         EXPECT_EQ(e.Display().ThumbView->CellCount(), 1);
         EXPECT_FALSE(e.StatusDescribesAnEntry());
     }},
    {"a re-sort keeps the shown file with its entry and says nothing twice",
     [](TJoinEnv& e) {
         TMainForm& form = e.Start();
         // The broken file is first, so it is the one loaded, and it reports one load error.
         e.HandOver({e.Bad, e.A});
         ASSERT_EQ(form.BinList[0]->Path(), e.Bad);
         EXPECT_EQ(e.Ui.Texts(), QStringList{"Error loading " + e.Bad});
         // Sorting by name puts a.png before bad.png, so the selection and ShownIndex follow
         // bad.png to row 1, and the error is not reported a second time.
         EXPECT_TRUE(e.Click("IBSortName"));
         ASSERT_EQ(form.BinList[1]->Path(), e.Bad);
         EXPECT_EQ(form.SelectedIndices(), std::vector<int>{1});
         EXPECT_EQ(form.ShownIndex, 1);
         EXPECT_EQ(e.Ui.Texts(), QStringList{"Error loading " + e.Bad});
         // The entry now in the old row is another file: selecting it shows that file.
         form.CurrentListView->setCurrentIndex(form.CurrentListView->model()->index(0, 0));
         EXPECT_EQ(e.Shown(), e.A);
     }},
    {"the bin list steps with Space and Backspace like the folder list",
     [](TJoinEnv& e) {
         TMainForm& form = e.Start();
         e.HandOver({e.A, e.B});
         // Space steps from A at row 0 to B at row 1; Backspace then steps back to A.
         QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
         QApplication::sendEvent(e.BinView(), &space);
         EXPECT_EQ(form.SelectedIndices(), std::vector<int>{1});
         EXPECT_EQ(e.Shown(), e.B);
         QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
         QApplication::sendEvent(e.BinView(), &back);
         EXPECT_EQ(e.Shown(), e.A);
     }},
    {"the file popup opens on the bin list and the strip, the image popup on the preview",
     [](TJoinEnv& e) {
         e.Start();
         e.HandOver({e.A});
         // The popup's object name tells which menu each widget opened.
         EXPECT_EQ(e.PopupOf(e.BinView()), "FilePopup");
         EXPECT_EQ(e.PopupOf(e.Display().ThumbView), "FilePopup");
         EXPECT_EQ(e.PopupOf(e.Display().ImagePreview), "ImagePopup");
     }},
    {"the bin's column widths read at start are the ones saved at exit",
     [](TJoinEnv& e) {
         {
             // Kept in its own scope, so the store is flushed and closed before the window reads
             // the width.
             TSettingsStore s;
             s.WriteInteger("IBName", 321);
             s.Flush();
         }
         TMainForm& form = e.Start();
         auto* view = qobject_cast<QTreeView*>(e.BinView());
         ASSERT_NE(view, nullptr);
         bool found = false;
         for (int i = 0; i < view->header()->count(); ++i) {
             // Any section may hold the name column, so the stored 321 is looked for in all of
             // them.
             found = found || view->header()->sectionSize(i) == 321;
         }
         EXPECT_TRUE(found) << "the name column has the stored width";
         // Closing saves the widths again; reading back 321 shows that the value saved at exit is
         // the one read at start.
         form.close();
         EXPECT_EQ(TSettingsStore().ReadInteger("IBName", 0), 321);
     }},
    {"a folder made inside a shown, unexpanded folder of the tree gives it its expand button",
     [](TJoinEnv& e) {
         TMainForm& form = e.Start();
         // trips is made empty, so once the tree lists the home folder the trips node has no
         // expand button.
         e.Home.Mkdir("trips");
         ASSERT_TRUE(form.ShellTree->SetPath(e.Home.Home()));
         TShellNode* home = form.ShellTree->FindNode(PathToPidl(e.Home.Home()).List);
         ASSERT_NE(home, nullptr);
         home->setExpanded(true);
         TShellNode* trips = form.ShellTree->FindNode(PathToPidl(e.Home.Path("trips")).List);
         ASSERT_NE(trips, nullptr);
         ASSERT_NE(trips->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
         // The subfolder appears after the node exists, so it reaches the tree only through change
         // notifications. Processing them and then the posted events lets the node update.
         e.Home.Mkdir("trips/2026");
         form.ShellTree->ProcessNotifications();
         QCoreApplication::sendPostedEvents(form.ShellTree);
         EXPECT_EQ(trips->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
         EXPECT_EQ(form.ShellTree->Path(), e.Home.Home()) << "the selection stays";
     }},
    {"one right click on the preview opens its popup once, its items set for the picture",
     [](TJoinEnv& e) {
         TMainForm& form = e.Start();
         e.HandOver({e.A});
         ASSERT_EQ(e.Shown(), e.A);
         // An empty clipboard keeps Paste disabled for the first reading.
         QGuiApplication::clipboard()->clear();
         const char* const items[] = {"IClear", "IUndo",  "IResize", "ISave",
                                      "ICopy",  "IPaste", "ICrop"};
         std::map<std::string, bool> enabled;
         // Takes the enabled state of all seven items into enabled; it is handed to
         // RightClickShowings with the popup, which must report one showing per right click.
         auto read = [&] {
             for (const char* item : items) {
                 enabled[item] = form.action(item)->isEnabled();
             }
         };
         QWidget* preview = e.Display().ImagePreview->viewport();
         QMenu* popup = form.menu("ImagePopup");
         EXPECT_EQ(RightClickShowings(preview, popup, read), 1);
         // Nothing to undo, no selection, nothing on the clipboard.
         const std::map<std::string, bool> plain = {
             {"IClear", true}, {"IUndo", false},  {"IResize", true}, {"ISave", true},
             {"ICopy", true},  {"IPaste", false}, {"ICrop", false}};
         EXPECT_EQ(enabled, plain);
         // After an edit, with a selection and a picture on the clipboard, all of them.
         ASSERT_TRUE(e.Click("Converttonegative1"));
         e.Display().ImagePreview->SetSelection(QRect(2, 2, 5, 5));
         QImage clip(4, 4, QImage::Format_RGB32);
         clip.fill(Qt::white);
         QGuiApplication::clipboard()->setImage(clip);
         enabled.clear();
         EXPECT_EQ(RightClickShowings(preview, popup, read), 1);
         for (const char* item : items) {
             EXPECT_TRUE(enabled[item]) << item;
         }
         QGuiApplication::clipboard()->clear();
     }},
    {"a save that does not complete keeps the edited picture: moving on, clearing, the full view",
     [](TJoinEnv& e) {
         TMainForm& form = e.Start();
         e.HandOver({e.A, e.B});
         ASSERT_EQ(e.Shown(), e.A);
         ASSERT_TRUE(e.Click("Converttonegative1"));
         const QImage edited = e.Display().ImagePreview->Image();
         // The negative of red (200,0,0) is 255 minus each channel, (55,255,255), which confirms
         // the edit took.
         ASSERT_EQ(edited.pixel(0, 0), qRgb(55, 255, 255));
         // The forms that opened (the save's own, cancelled, and the full view's), by class.
         QStringList forms;
         // Every form the scripted Ui opens is recorded by class name and then rejected, which
         // cancels it.
         auto record = [&forms](QDialog& form) {
             forms << form.metaObject()->className();
             form.reject();
         };
         struct TLeave {
             const char* How;
             std::function<void()> Run;
         };
         // Four ways to leave the edited picture; each must stop once the save is cancelled.
         const TLeave ways[] = {
             {"the next entry",
              [&] {
                  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
                  QApplication::sendEvent(e.BinView(), &space);
              }},
             {"another entry selected in the list",
              [&] {
                  form.CurrentListView->setCurrentIndex(form.CurrentListView->model()->index(1, 0));
              }},
             {"Clear", [&] { e.Click("Cleardisplay1"); }},
             {"the full view",
              [&] {
                  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                  QApplication::sendEvent(e.BinView(), &enter);
              }},
         };
         for (const TLeave& way : ways) {
             SCOPED_TRACE(way.How);
             // Reset for each way, so the question count covers only this way. Forms gets four
             // copies of record, so each form opened is recorded and rejected.
             e.Ui.Boxes.clear();
             // Yes, then the save is cancelled.
             e.Ui.Answers = {TModalResult::mrYes};
             e.Ui.Forms.assign(4, record);
             e.Ui.SaveFiles = {std::nullopt};
             forms.clear();
             way.Run();
             EXPECT_EQ(e.Ui.Texts().count(kSaveQuestion), 1);
             EXPECT_FALSE(e.Display().ImagePreview->IsEmpty());
             EXPECT_EQ(e.Display().ImagePreview->Image(), edited);
             // The selection stays on row 0, which is A, whichever way was tried.
             EXPECT_EQ(form.SelectedIndices(), std::vector<int>{0});
             EXPECT_EQ(ModifiedCount, 1) << "the edits are still unsaved";
             // The full view must not open while the unsaved edits are kept.
             EXPECT_FALSE(forms.contains("TFullViewForm")) << forms.join(',').toStdString();
         }
         // Answered No, the edits go and the next entry shows.
         e.Ui.Answers = {TModalResult::mrNo};
         QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
         QApplication::sendEvent(e.BinView(), &space);
         EXPECT_EQ(e.Shown(), e.B);
         EXPECT_EQ(ModifiedCount, 0);
     }},
    {"loading a list into a bin sorted by name shows the entry that comes first",
     [](TJoinEnv& e) {
         TMainForm& form = e.Start();
         // m.png sorts after a.png, so loading a list holding a.png into the name-sorted bin puts
         // a.png at row 0, ahead of the shown m.
         const QString m = e.Write("m.png", Encoded(10, 10, qRgb(0, 0, 200), "PNG"));
         e.HandOver({m});
         ASSERT_TRUE(e.Click("IBSortName"));
         ASSERT_EQ(e.Shown(), m);
         ASSERT_EQ(form.ShownIndex, 0);
         TFileRecordList listed;
         listed.push_back(NewFileRecord(e.A));
         const QString list = e.Write("more.ibin", BinListFileBytes(listed));
         e.Ui.OpenFiles = {QStringList{list}};
         // The list file comes from the scripted open dialog set above.
         ASSERT_TRUE(e.Click("IBLoad"));
         ASSERT_EQ(form.BinList.size(), 2u);
         ASSERT_EQ(form.BinList[0]->Path(), e.A);
         EXPECT_EQ(form.SelectedIndices(), std::vector<int>{0});
         EXPECT_EQ(e.Shown(), e.A);
         // The red first pixel shows that the preview holds A's picture, not just its name.
         EXPECT_EQ(e.Display().ImagePreview->Image().pixel(0, 0), qRgb(200, 0, 0));
         EXPECT_EQ(form.ShownIndex, 0);
     }},
    {"F12 leaves no undo step of the decrypted picture, and zeroes it and its undo copy",
     [](TJoinEnv& e) {
         ShowProtectedCopy(e);
         // A fatal failure in the helper only returned from the helper, so the case stops here.
         if (testing::Test::HasFatalFailure()) {
             return;
         }
         TMainForm& form = *e.Form;
         ASSERT_TRUE(e.Click("Converttonegative1"));
         // The edit keeps the format, so this is also the size of the decrypted picture's undo
         // copy; a wipe of this size must be recorded later.
         const qsizetype pictureBytes = e.Display().ImagePreview->Image().sizeInBytes();
         // F12 is sent as a key to the window, so the window must be active first.
         form.activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
         QImage edited = e.Display().ImagePreview->Image();
         // Asked to save, Yes, and the save is cancelled: the command stops, and the picture,
         // its edit and the passwords stay.
         e.Ui.Answers = {TModalResult::mrYes};
         e.Ui.SaveFiles = {std::nullopt};
         QTest::keyClick(form.windowHandle(), Qt::Key_F12);
         EXPECT_EQ(e.Ui.Texts().count(kSaveQuestion), 1);
         EXPECT_EQ(KnownPasswords.Count(), 1u);
         EXPECT_EQ(ModifiedCount, 1);
         EXPECT_FALSE(e.Display().ImagePreview->IsEmpty());
         EXPECT_EQ(e.Display().ImagePreview->Image(), edited);
         EXPECT_TRUE(e.Display().ImagePreview->CanUndo());
         // QImage shares its data, so releasing this copy leaves the view with the last reference;
         // the buffer is then freed, and wiped, by the view.
         edited = QImage(); // the view holds the last copy again
         // The next F12 asks again; answered No, the edit is given up and the picture goes.
         e.Ui.Boxes.clear();
         e.Ui.Answers = {TModalResult::mrNo};
         form.activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
         gWiped.clear();
         // The hook is set only around the key press, so only wipes caused by this F12 are
         // recorded.
         SetImageWipeHook(RecordWipe);
         QTest::keyClick(form.windowHandle(), Qt::Key_F12);
         SetImageWipeHook(nullptr);
         EXPECT_EQ(KnownPasswords.Count(), 0u);
         EXPECT_EQ(e.Ui.Texts().count(kSaveQuestion), 1);
         EXPECT_TRUE(e.Display().ImagePreview->IsEmpty());
         EXPECT_EQ(ModifiedCount, 0);
         // The Image menu offers no undo, and undo brings nothing back.
         emit form.menu("Image1")->aboutToShow();
         EXPECT_FALSE(form.action("Undolastchange1")->isEnabled());
         EXPECT_FALSE(e.Click("Undolastchange1"));
         EXPECT_FALSE(e.Display().ImagePreview->CanUndo());
         EXPECT_TRUE(e.Display().ImagePreview->IsEmpty());
         // The edited picture and the undo copy of the decrypted one were zeroed before they
         // were freed.
         ASSERT_GE(gWiped.size(), 2u);
         for (const auto& [size, zeroed] : gWiped) {
             EXPECT_TRUE(zeroed) << size;
         }
         // One of the wipes must have the size of the picture shown before F12.
         EXPECT_TRUE(std::any_of(gWiped.begin(), gWiped.end(),
                                 [&](const auto& w) { return w.first == pictureBytes; }));
     }},
    {"Clear passwords clears the preview and locks the protected thumbnails again",
     [](TJoinEnv& e) {
         int row = -1;
         ShowProtectedCopy(e, &row);
         if (testing::Test::HasFatalFailure()) {
             return;
         }
         TMainForm& form = *e.Form;
         // Flag 0 at the row means its thumbnail is unlocked while the password is known.
         ASSERT_EQ(e.Display().LockedThumbFlags.value(row), 0);
         EXPECT_TRUE(e.Click("Clearpasswords1"));
         EXPECT_EQ(KnownPasswords.Count(), 0u);
         EXPECT_TRUE(e.Display().ImagePreview->IsEmpty());
         // After clearing, flag 1 marks the row locked again, and its strip cell shows the
         // window's locked picture.
         EXPECT_EQ(e.Display().LockedThumbFlags.value(row), 1);
         EXPECT_EQ(e.Display().ThumbView->CellImage(row), form.LockedPicture);
     }},
};

} // namespace

// Each row gets a fresh TJoinEnv, and SCOPED_TRACE attaches the row's description to any failure
// inside it.
TEST(MainWindowJoins, Table) {
    for (const TJoinCase& c : kJoins) {
        SCOPED_TRACE(c.What);
        TJoinEnv env;
        c.Run(env);
    }
}
