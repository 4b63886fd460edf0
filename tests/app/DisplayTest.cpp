// The preview, the strip, the frame bar, zoom and the status bar, driven headless over a real
// folder through the scripted Ui and a recording sound.
#include "app/Display.h"

#include "crypto/KnownPasswords.h"
#include "crypto/Password.h"
#include "crypto/ProtectedWriter.h"
#include "imagepack/ImageView.h"
#include "imagepack/ThumbView.h"
#include "platform/General.h"
#include "platform/PulseSound.h"
#include "tests/crypto/ProtectedTestUtil.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/RecordingSound.h"
#include "tests/support/RecordingSoundStream.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/SecretReleaseLog.h"
#include "tests/support/SoundFileOracle.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WavBuilder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QSplitter>
#include <QStatusBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTimer>

#include <sndfile.h>

#include <gtest/gtest.h>

namespace {

const QByteArray kPassword = "Tr0ub4dor";

QByteArray Encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

QImage Filled(QSize size, QColor colour) {
    QImage img(size, QImage::Format_RGB888);
    img.fill(colour);
    return img;
}

// A window with a list view over the files of a folder and the display beside it.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Settings;
        Settings.PlaySound = true;
        Settings.EncryptedTypes = DefaultEncryptedTypes;
        Settings.ModifiedWarnings = true;
        KnownPasswords.Clear();
        ModifiedCount = 0;
    }
    void TearDown() override {
        display.reset();
        KnownPasswords.Clear();
        ModifiedCount = 0;
        Settings = saved_;
    }

    void Open(const QStringList& names) {
        model.setStringList(names);
        list = new QListView(&window);
        list->setModel(&model);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        TDisplayHost host;
        host.CurrentListView = [this] { return list; };
        host.Count = [this] { return model.rowCount(); };
        host.PathOf = [this](int i) { return dir.Path(model.index(i).data().toString()); };
        host.NameOf = [this](int i) { return model.index(i).data().toString(); };
        // A save that completes clears the count of unsaved edits.
        host.SaveToFile = [this] {
            ++saves;
            ModifiedCount = 0;
        };
        host.SlideshowPlaying = [] { return false; };
        host.TargetView = [this] { return targetView; };
        auto* central = new QWidget(&window);
        window.setCentralWidget(central);
        display = std::make_unique<TDisplay>(central, window.statusBar(), host);
        display->UnknownPicture = Filled(QSize(120, 90), Qt::gray);
        display->LockedPicture = Filled(QSize(120, 90), Qt::darkYellow);
        display->ThumbSplitter->resize(600, 400);
        display->AttachListView(list);
        window.resize(800, 600);
        window.show();
        QCoreApplication::processEvents();
    }

    void Select(int row) { display->SelectOnly(row); }
    void SelectRows(std::initializer_list<int> rows) {
        list->selectionModel()->clearSelection();
        for (int row : rows) {
            list->selectionModel()->select(model.index(row), QItemSelectionModel::Select);
        }
    }
    QString Panel(int i) const { return display->Panels[i]->text(); }

    TTestDir dir;
    TScriptedUi ui;
    TRecordingSound sound;
    QMainWindow window;
    QStringListModel model;
    QListView* list = nullptr;
    std::unique_ptr<TDisplay> display;
    TImageView* targetView = nullptr; // the full-screen view, while one is on
    int saves = 0;
    TSettings saved_;
};

TEST_F(DisplayTest, StatusBarDescribesTheShownImageOrTheSelection) {
    QImage mono(2, 2, QImage::Format_Mono);
    mono.fill(0);
    dir.Write("a.bmp", Encoded(mono, "BMP"));
    dir.Write("b.jpg", Encoded(TestPicture(640, 480), "JPEG"));
    dir.Write("c.png", Encoded(QImage(3, 3, QImage::Format_ARGB32), "PNG"));
    dir.Write("d.jpg", QByteArray(10240, 'x'));
    Open({"a.bmp", "b.jpg", "c.png", "d.jpg"});

    Select(0);
    EXPECT_EQ(Panel(0), "1 of 4");
    EXPECT_EQ(Panel(1), "2x2x2 bmp");
    EXPECT_EQ(Panel(4), dir.Path("a.bmp"));
    Select(1);
    EXPECT_EQ(Panel(1), "640x480x16m jpeg");
    EXPECT_EQ(Panel(3).size(), 10);
    Select(2);
    EXPECT_EQ(Panel(1), "3x3x32bit png");
    // A file no reader knows shows the placeholder and no box.
    Select(3);
    EXPECT_EQ(Panel(4), "Unknown format");
    EXPECT_EQ(display->ImagePreview->Image().size(), QSize(120, 90));
    EXPECT_TRUE(ui.Boxes.empty());
    SelectRows({0, 2});
    EXPECT_EQ(Panel(4), "Selected: 2 of 4");
    EXPECT_TRUE(display->ImagePreview->IsEmpty());
}

TEST_F(DisplayTest, ShowSelectedImageOutcomes) {
    dir.Write("a.jpg", Encoded(TestPicture(64, 48), "JPEG"));
    dir.Write("a.wav", BuildWav({}, QByteArray(100, '\0')));
    dir.Write("gone.jpg", Encoded(TestPicture(64, 48), "JPEG"));
    QByteArray damaged = Encoded(TestPicture(64, 48), "JPEG");
    damaged.truncate(damaged.size() / 3);
    dir.Write("damaged.jpg", damaged);
    Open({"a.jpg", "gone.jpg", "damaged.jpg"});

    Select(0);
    EXPECT_FALSE(display->ImagePreview->IsEmpty());
    EXPECT_EQ(sound.Calls, QStringList({"stop", "file:" + dir.Path("a.wav")}));
    // Selecting the shown entry again neither reloads nor restarts the sound.
    display->ShowSelectedImage(0);
    EXPECT_EQ(sound.Calls.size(), 2);

    QFile::remove(dir.Path("gone.jpg"));
    Select(1);
    EXPECT_EQ(ui.Texts(), QStringList({dir.Path("gone.jpg") +
                                       " not found. You may need to refresh the file list."}));
    EXPECT_TRUE(display->ImagePreview->IsEmpty());
    Select(2);
    ASSERT_EQ(ui.Boxes.size(), 2u);
    EXPECT_EQ(ui.Boxes[1].Text, "Error loading " + dir.Path("damaged.jpg"));
    EXPECT_EQ(ui.Boxes[1].Kind, TMsgDlgType::mtError);
}

TEST_F(DisplayTest, ModifiedImageIsOfferedForSavingOnceBeforeItIsReplaced) {
    dir.Write("a.jpg", Encoded(TestPicture(64, 48), "JPEG"));
    dir.Write("b.jpg", Encoded(TestPicture(32, 48), "JPEG"));
    Open({"a.jpg", "b.jpg"});
    Select(0);
    ModifiedCount = 1;
    ui.Answers = {TModalResult::mrYes};
    Select(1);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(ModifiedCount, 0);
    ASSERT_EQ(ui.Boxes.size(), 1u);
    EXPECT_EQ(ui.Boxes[0].Text,
              "Current image has been modified. Would you like to save it before proceeding?");
    Select(0);
    EXPECT_EQ(ui.Boxes.size(), 1u);
}

TEST_F(DisplayTest, ProtectedFilesShowLockedUntilOnePasswordOpensThemAll) {
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        TProtectedWriteRequest r;
        r.Source = dir.Write(QStringLiteral("src%1.jpg").arg(i),
                             Encoded(Filled(QSize(40, 30), Qt::red), "JPEG"));
        r.Target = dir.Path(QStringLiteral("p%1.tvx").arg(i));
        r.Thumbnail = Encoded(Filled(QSize(40, 30), Qt::green), "JPEG");
        QString error;
        ASSERT_TRUE(WriteProtectedFile(r, Secret(kPassword), error)) << error.toStdString();
        names << QStringLiteral("p%1.tvx").arg(i);
    }
    Open(names);
    display->LoadThumbnails();
    EXPECT_TRUE(ui.Forms.empty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(display->LockedThumbFlags[i], 1);
        EXPECT_EQ(display->ThumbView->CellImage(i), display->LockedPicture);
    }
    // A cancelled prompt leaves the preview blank, without a box.
    ui.Forms = {[](QDialog& d) { ClickButton(d, "CancelBtn"); }};
    Select(0);
    EXPECT_TRUE(display->ImagePreview->IsEmpty());
    EXPECT_TRUE(ui.Boxes.empty());
    // The password given once opens the other two as well, with no further prompt.
    ui.Forms = {[](QDialog& d) {
        static_cast<TPWForm&>(d).PWEdit->setText(QString::fromLatin1(kPassword));
        ClickButton(d, "OkBtn");
    }};
    Select(1);
    EXPECT_FALSE(display->ImagePreview->IsEmpty());
    EXPECT_TRUE(Panel(4).endsWith("  (src1.jpg)"));
    QCoreApplication::processEvents();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(display->LockedThumbFlags[i], 0);
        EXPECT_EQ(QColor(display->ThumbView->CellImage(i).pixel(20, 15)).green() > 200, true);
    }
    Select(2);
    EXPECT_FALSE(display->ImagePreview->IsEmpty());
    EXPECT_TRUE(ui.Forms.empty());
    EXPECT_TRUE(ui.Boxes.empty());
}

TEST_F(DisplayTest, DecryptedBytesAreZeroedBeforeTheirMemoryIsFreed) {
    // A protected animation with a sound: its picture, thumbnail, name and sound are each
    // decrypted into memory of their own, and every such buffer must be zeroed before it is freed.
    const QByteArray picture =
        WriteGifFixture(8, 8, {{0, 0, 8, 8, 1, 20}, {0, 0, 8, 8, 2, 30}, {0, 0, 8, 8, 3, 40}});
    const QByteArray thumbnail = Encoded(Filled(QSize(40, 30), Qt::green), "JPEG");
    const QByteArray wav = BuildWav({1, 1, 8000, 8}, QByteArray(1601, char(0x5A)));
    TProtectedWriteRequest r;
    r.Source = dir.Write("anim.gif", picture);
    r.Sound = dir.Write("anim.wav", wav);
    r.Target = dir.Path("anim.tvx");
    r.Thumbnail = thumbnail;
    QString error;
    ASSERT_TRUE(WriteProtectedFile(r, Secret(kPassword), error)) << error.toStdString();
    dir.Write("plain.png", Encoded(Filled(QSize(4, 4), Qt::blue), "PNG"));
    TSecretBytes known = Secret(kPassword);
    KnownPasswords.Add(known);
    Open({"anim.tvx", "plain.png"});

    // Each stream is smaller than the reader's piece, so the piece buffer has the stream's size
    // too: a stream read gives back two buffers of its size.
    const TSecretReleaseLog log;
    display->LoadThumbnails();
    EXPECT_EQ(display->LockedThumbFlags[0], 0);
    EXPECT_EQ(log.CountOfSize(size_t(thumbnail.size())), 2u) << "the thumbnail's stream";

    Select(0);
    ASSERT_FALSE(display->ImagePreview->IsEmpty());
    EXPECT_EQ(display->ImagePreview->Image().pixel(4, 4), kGifPalette[1]);
    EXPECT_TRUE(Panel(4).endsWith("  (anim.gif)"));
    const size_t pictureReads = log.CountOfSize(size_t(picture.size()));
    EXPECT_EQ(pictureReads, 2u) << "the picture's stream";
    EXPECT_GE(log.CountOfSize(TSourceFileInfo::kSize), 2u) << "the name block";
    // The display's sound goes as soon as it is handed over; the sound keeps a copy of its own.
    EXPECT_EQ(sound.LastMemory, wav);
    EXPECT_EQ(log.CountOfSize(size_t(wav.size())), 2u) << "the sound's stream";

    // The animation's reader keeps a copy of the picture for its next frames until another
    // picture is shown.
    Select(1);
    EXPECT_EQ(display->ImagePreview->FileName(), dir.Path("plain.png"));
    EXPECT_EQ(log.CountOfSize(size_t(picture.size())), pictureReads + 1)
        << "the frame reader's copy";
    EXPECT_TRUE(log.AllZero()) << "decrypted bytes were freed without being zeroed";
}

TEST_F(DisplayTest, AProtectedPictureWithAnAdpcmSoundPlaysItFromMemoryOnly) {
    const QByteArray picture = Encoded(Filled(QSize(16, 12), Qt::red), "PNG");
    const QString soundPath = dir.Path("voice.wav");
    const QByteArray wav =
        WriteCodedWav(soundPath, SF_FORMAT_IMA_ADPCM, 1, 11025, TestSignal(11025 / 2 + 33, 1));
    ASSERT_FALSE(wav.isEmpty());
    const QByteArray decoded = LibraryDecode(soundPath);
    ASSERT_FALSE(decoded.isEmpty());
    TProtectedWriteRequest r;
    r.Source = dir.Write("pic.png", picture);
    r.Sound = soundPath;
    r.Target = dir.Path("pic.tvx");
    r.Thumbnail = Encoded(Filled(QSize(8, 6), Qt::red), "JPEG");
    QString error;
    ASSERT_TRUE(WriteProtectedFile(r, Secret(kPassword), error)) << error.toStdString();
    TSecretBytes known = Secret(kPassword);
    KnownPasswords.Add(known);
    Open({"pic.tvx"});

    // The real backend, with its samples recorded where a sound server would hear them.
    TRecordedSound heard;
    TPulseSound backend(heard.Opener());
    SetSound(&backend);
    // A private temporary folder, where a decoder that spilled to a file would leave it.
    const QTemporaryDir privateTemp;
    const bool hadTemp = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", privateTemp.path().toLocal8Bit());
    const auto restore = qScopeGuard([&] {
        SetSound(&sound);
        if (hadTemp)
            qputenv("TMPDIR", oldTemp);
        else
            qunsetenv("TMPDIR");
    });
    const QStringList before = QDir(dir.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const TSecretReleaseLog log;

    Select(0);
    ASSERT_FALSE(display->ImagePreview->IsEmpty());
    ASSERT_TRUE(TRecordedSound::WaitUntilEnded(backend));
    EXPECT_EQ(backend.LastOutcome(), TPulseSound::TOutcome::Played);
    EXPECT_TRUE(heard.Drained());
    EXPECT_EQ(heard.Format().Format, TWavSampleFormat::S16);
    EXPECT_EQ(heard.Format().Channels, 1);
    EXPECT_EQ(heard.Format().SampleRate, 11025u);
    // What reached the stream is the library's own decode of the sound, every sample of it.
    EXPECT_EQ(heard.Samples(), decoded);
    // Decrypting and decoding wrote nothing: no file in the temporary folder or beside the picture.
    EXPECT_TRUE(QDir(privateTemp.path())
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty());
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // The decoded samples were wiped before their memory was given back: the one buffer that
    // held every piece of them.
    EXPECT_GE(log.CountOfSize(TPulseSound::PieceBytes(heard.Format())), 1u);
    EXPECT_TRUE(log.AllZero());
}

TEST_F(DisplayTest, FramesStepWithTheirOwnDelayAndADelayOfZeroNeverSteps) {
    dir.Write(
        "anim.gif",
        WriteGifFixture(8, 8, {{0, 0, 8, 8, 1, 20}, {0, 0, 8, 8, 2, 30}, {0, 0, 8, 8, 3, 40}}));
    dir.Write("still.gif", WriteGifFixture(8, 8, {{0, 0, 8, 8, 1, 0}, {0, 0, 8, 8, 2, 0}}));
    Open({"anim.gif", "still.gif"});
    Select(0);
    EXPECT_FALSE(display->VideoPanel->isHidden());
    EXPECT_EQ(display->VideoTrack->maximum(), 2);
    EXPECT_EQ(display->VideoLabel->text(), "Frame 1");
    EXPECT_EQ(display->VideoTimer->interval(), 200);
    display->VideoTrack->setValue(2);
    EXPECT_EQ(display->VideoLabel->text(), "Frame 3");
    EXPECT_EQ(display->ImagePreview->Image().pixel(4, 4), kGifPalette[3]);
    // The timer's steps, fired by hand: 0, 1, 2, 0.
    display->VideoTrack->setValue(0);
    QList<int> shown;
    for (int i = 0; i < 4; ++i) {
        shown << display->VideoTrack->value();
        display->VideoTimerTimer();
    }
    EXPECT_EQ(shown, (QList<int>{0, 1, 2, 0}));
    EXPECT_EQ(display->VideoTimer->interval(), 300);

    Select(1);
    display->VideoPlayBtnClick();
    EXPECT_FALSE(display->VideoTimer->isActive());
}

TEST_F(DisplayTest, ZoomKeepsTheCentreAndFitModeShowsTheFittedPicture) {
    dir.Write("big.png", Encoded(TestPicture(1200, 900), "PNG"));
    Open({"big.png"});
    Select(0);
    TImageView* view = display->ImagePreview;
    const double fitted = view->Zoom();
    EXPECT_LT(fitted, 100);
    display->SetZoomMode(true);
    EXPECT_DOUBLE_EQ(view->Zoom(), 100);
    EXPECT_EQ(display->ZoomFooter->text(), "1:1");
    view->SetViewXY(100, 80);
    const QSize port = view->viewport()->size();
    const int cx = port.width() / 2 + 100, cy = port.height() / 2 + 80;
    display->ZoomBar->setValue(40);
    EXPECT_DOUBLE_EQ(view->Zoom(), 800);
    EXPECT_EQ(display->ZoomFooter->text(), "8:1");
    EXPECT_EQ(view->ViewX(), cx * 8 - port.width() / 2);
    EXPECT_EQ(view->ViewY(), cy * 8 - port.height() / 2);
    // Back to fit: the picture is fitted and the bar waits at 1:1 for the next zoom mode.
    display->SetZoomMode(false);
    EXPECT_DOUBLE_EQ(view->Zoom(), fitted);
    EXPECT_EQ(display->ZoomFooter->text(), "Fit");
    EXPECT_EQ(display->ZoomBar->value(), 32);
    display->SetZoomMode(true);
    EXPECT_DOUBLE_EQ(view->Zoom(), 100);
}

// A large JPEG is read reduced for the larger of the two views that show it (the preview and the
// full-screen view), the status bar tells its real size, and zoom mode shows its full pixels.
TEST_F(DisplayTest, AFittedJpegIsReadForTheLargerViewAndZoomShowsItsFullPixels) {
    dir.Write("big.jpg", Encoded(TestPicture(2400, 1800), "JPEG"));
    TImageView full;
    full.resize(1200, 900);
    full.show();
    Open({"big.jpg"});
    full.ShareBitmap(display->ImagePreview->Bitmap());
    targetView = &full;
    Select(0);
    TImageView* view = display->ImagePreview;
    ASSERT_TRUE(view->Bitmap()->IsReduced());
    EXPECT_EQ(Panel(1), "2400x1800x16m jpeg");
    EXPECT_DOUBLE_EQ(full.Zoom(), 50);
    full.viewport()->grab();
    view->viewport()->grab();
    EXPECT_TRUE(view->Bitmap()->IsReduced());
    display->SetZoomMode(true);
    EXPECT_FALSE(view->Bitmap()->IsReduced());
    EXPECT_EQ(view->Image().size(), QSize(2400, 1800));
    targetView = nullptr;
}

TEST_F(DisplayTest, SelectModeShowsPixelPositionsAndTheSelectionSize) {
    dir.Write("small.png", Encoded(TestPicture(100, 80), "PNG"));
    Open({"small.png"});
    Select(0);
    display->SetSelectMode(true);
    TImageView* view = display->ImagePreview;
    const QSize port = view->viewport()->size();
    const QPoint origin((port.width() - 100) / 2, (port.height() - 80) / 2);
    display->ImagePreviewMouseMove(origin.x() + 10, origin.y() + 5);
    EXPECT_EQ(Panel(1), "X: 10  Y: 5");
    display->ImagePreviewMouseMove(origin.x() - 1, origin.y() + 5);
    EXPECT_EQ(Panel(1), "100x80x16m png");
    display->ImagePreviewMouseMove(origin.x() + 100, origin.y() + 5);
    EXPECT_EQ(Panel(1), "100x80x16m png");
}

TEST_F(DisplayTest, ViewSwitchesClearAndRebuild) {
    dir.Write("a.jpg", Encoded(TestPicture(64, 48), "JPEG"));
    Open({"a.jpg"});
    display->LoadThumbnails();
    EXPECT_EQ(display->ThumbView->CellCount(), 1);
    display->ShowThumbs = false;
    display->ApplyThumbnailDisplay();
    EXPECT_EQ(display->ThumbView->CellCount(), 0);
    EXPECT_TRUE(display->ThumbView->isHidden());
    display->ShowThumbs = true;
    display->ApplyThumbnailDisplay();
    EXPECT_EQ(display->ThumbView->CellCount(), 1);

    Select(0);
    ModifiedCount = 1;
    ui.Answers = {TModalResult::mrNo};
    display->ShowImages = false;
    display->ApplyImageDisplay();
    EXPECT_EQ(ui.Boxes.size(), 1u);
    EXPECT_TRUE(display->ImagePreview->IsEmpty());
    EXPECT_TRUE(display->ImagePreview->isHidden());
}

} // namespace
