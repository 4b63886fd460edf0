// The hidden-data commands on the real preview: what they change reaches the view, and a hidden
// picture extracted to the display is shown there as an image without a file.
#include "app/StegoPreview.h"

#include "app/Display.h"
#include "crypto/KnownPasswords.h"
#include "crypto/PasswordStrength.h"
#include "imagepack/ImageView.h"
#include "platform/FormState.h"
#include "platform/General.h"
#include "platform/RadioGroup.h"
#include "stego/StegoInsertForm.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStatusBar>
#include <gtest/gtest.h>

namespace {

// The fixture builds a real TDisplay inside a window. Its host reports an empty list, no show
// playing, and counts save requests in saves. Settings are saved and restored around each test,
// and ModifiedWarnings is set so that extracting asks about unsaved edits first.
class StegoPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Settings;
        Settings.ModifiedWarnings = true;
        KnownPasswords.Clear();
        ClearFormState();
        ModifiedCount = 0;
        TDisplayHost host;
        host.CurrentListView = [] { return nullptr; };
        host.Count = [] { return 0; };
        host.PathOf = [](int) { return QString(); };
        host.NameOf = [](int) { return QString(); };
        host.SaveToFile = [this] { ++saves; };
        host.SlideshowPlaying = [] { return false; };
        auto* central = new QWidget(&window);
        window.setCentralWidget(central);
        display = std::make_unique<TDisplay>(central, window.statusBar(), host);
        QImage picture(80, 60, QImage::Format_RGB888);
        // The pixels are filled from PatternBytes rather than one colour, so the byte-by-byte
        // comparisons after an insert or a wipe check real varying data.
        const QByteArray bytes = PatternBytes(picture.sizeInBytes(), 3);
        std::memcpy(picture.bits(), bytes.constData(), size_t(bytes.size()));
        display->ImagePreview->SetImage(picture);
        // ShownIndex starts at 2, so each test can see whether a command keeps it or clears it to
        // -1.
        display->ShownIndex = 2;
    }
    void TearDown() override {
        display.reset();
        KnownPasswords.Clear();
        ModifiedCount = 0;
        Settings = saved_;
    }

    // Runs the insert with these data; `next` answers the dialog that follows (the save question).
    void Insert(int type, const QString& fileOrText, std::function<void(QDialog&)> next = nullptr) {
        // The handler is queued before the command runs and fills in the insert dialog when it
        // opens. Type 2 takes the text as a message, and any other type takes it as a data file
        // path; the same password is typed twice before OK.
        ui.Forms.push_back([=](QDialog& d) {
            auto& form = static_cast<TStegoInsertForm&>(d);
            form.DataType->Button(type)->click();
            if (type == 2) {
                form.TextMessage->setPlainText(fileOrText);
            } else {
                form.DataFile->setText(fileOrText);
            }
            form.Passwords->Password1->setText(QStringLiteral("pw"));
            form.Passwords->Password2->setText(QStringLiteral("pw"));
            ClickButton(form, QStringLiteral("OkBtn"));
        });
        // An optional second handler answers the next dialog, queued behind the insert form's
        // handler so the two open in order.
        if (next) {
            ui.Forms.push_back(std::move(next));
        }
        RunStegoCommand(*display, &window, StegoInsert1Click);
    }

    TTestDir dir;
    TScriptedUi ui;
    QMainWindow window;
    std::unique_ptr<TDisplay> display;
    int saves = 0;
    TSettings saved_;
};

} // namespace

TEST_F(StegoPreviewTest, InsertAndWipeReachTheViewAndExtractShowsTheHiddenPicture) {
    // The picture is copied before the insert, so the comparison afterwards is made against the
    // old pixels.
    const QImage original = display->ImagePreview->Image().copy();
    Insert(2, QStringLiteral("note"));
    EXPECT_NE(display->ImagePreview->Image(), original);
    EXPECT_EQ(ModifiedCount, 1);
    // An insert counts as one edit and keeps the shown entry.
    EXPECT_EQ(display->ShownIndex, 2);

    const QImage inserted = display->ImagePreview->Image().copy();
    RunStegoCommand(*display, &window, StegoWipe1Click);
    EXPECT_EQ(ModifiedCount, 2);
    // A wipe counts as a second edit and clears ShownIndex to -1.
    EXPECT_EQ(display->ShownIndex, -1);
    const QImage wiped = display->ImagePreview->Image();
    for (int y = 0; y < wiped.height(); ++y) {
        // The picture is RGB888, three bytes per pixel, so each row has 3 × width bytes. Each
        // wiped byte must equal the inserted byte with its lowest bit cleared (& 0xFE).
        for (int i = 0; i < 3 * wiped.width(); ++i) {
            ASSERT_EQ(wiped.constScanLine(y)[i], inserted.constScanLine(y)[i] & 0xFE);
        }
    }

    // A hidden PNG extracted to the display, after the question about the unsaved edits.
    QImage picture(8, 6, QImage::Format_RGB888);
    picture.fill(QColor(10, 200, 30));
    const QByteArray png = WritePngFixture(picture, 2, 8, false); // colour type 2: RGB
    Insert(0, dir.Write(QStringLiteral("hidden.png"), png));
    // The earlier boxes are dropped so that the count below sees only the question raised by the
    // extract.
    ui.Boxes.clear();
    ui.Answers.push_back(TModalResult::mrNo); // do not save the edits
    ui.Forms.push_back([](QDialog& d) { ClickButton(d, QStringLiteral("DisplayExtractBtn")); });
    RunStegoCommand(*display, &window, StegoExtract1Click);
    ASSERT_EQ(ui.Boxes.size(), 1u);
    EXPECT_EQ(ui.Boxes[0].Kind, TMsgDlgType::mtWarning);
    // Answering No to the save question must neither save nor keep the edit count, and the
    // extracted picture replaces the preview without taking a list entry.
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(ModifiedCount, 0);
    EXPECT_EQ(display->ShownIndex, -1);
    EXPECT_EQ(display->ImagePreview->Image().size(), QSize(8, 6));
    // The shown name is only the hidden file's name, without a folder.
    EXPECT_EQ(display->ImagePreview->FileName(), QStringLiteral("hidden.png"));
}

TEST_F(StegoPreviewTest, ACancelledOrRefusedInsertLeavesThePictureAsItWas) {
    // A picture with transparency: the insert works on a 24-bit copy, and the preview keeps its
    // alpha unless data were actually hidden.
    QImage translucent(40, 30, QImage::Format_ARGB32);
    translucent.fill(QColor(200, 100, 50, 128));
    display->ImagePreview->SetImage(translucent);
    const QImage before = display->ImagePreview->Image().copy();
    // The first dialog is cancelled outright; the second insert names a file that does not exist,
    // so it is refused.
    ui.Forms.push_back([](QDialog& d) { d.reject(); });
    RunStegoCommand(*display, &window, StegoInsert1Click);
    Insert(1, dir.Path(QStringLiteral("missing.dat"))); // refused: the file cannot be read
    // The check covers both the ARGB format and every pixel, so a 24-bit copy left in the preview
    // would fail it.
    EXPECT_EQ(display->ImagePreview->Image().format(), before.format());
    EXPECT_EQ(display->ImagePreview->Image(), before);
    EXPECT_EQ(ModifiedCount, 0);
}

TEST_F(StegoPreviewTest, TheSaveAfterAnInsertProposesTheShownFilesFolder) {
    const QString shown = dir.Write(QStringLiteral("photos/shown.png"), "x");
    display->ImagePreview->SetFileName(shown);
    // The queued save answer is a cancel, so the insert stays unsaved and the edit count stays at
    // 1.
    ui.SaveFiles.push_back(std::nullopt); // the user cancels the save dialog
    // The second handler presses OK on the save question, which leads to the save-file request
    // checked below.
    Insert(2, QStringLiteral("note"), [](QDialog& d) { ClickButton(d, QStringLiteral("OkBtn")); });
    ASSERT_EQ(ui.FileRequests.size(), 1u);
    EXPECT_EQ(ui.FileRequests[0].Caption, QStringLiteral("Save Image File"));
    // The initial folder of the request is the folder of the shown file, dir/photos.
    EXPECT_EQ(ui.FileRequests[0].InitialDir, dir.Path(QStringLiteral("photos")));
    EXPECT_EQ(ModifiedCount, 1);
}
