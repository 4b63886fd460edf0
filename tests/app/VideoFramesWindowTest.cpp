// A video file in the main window: its frame bar, stepping through its frames with the play
// button, its status bar text and the information dialog's rows for each frame.
#include "app/Display.h"
#include "app/Main.h"
#include "imagepack/ImageRead.h"
#include "imagepack/ImageView.h"
#include "imaging/Info.h"
#include "platform/General.h"
#include "tests/app/MainWindowTestSupport.h"
#include "tests/app/ShellTestEnv.h"
#include "tests/imagepack/AviFixtures.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class VideoFramesWindow : public ::testing::Test {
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

    void StartWith(const QStringList& paths) {
        form = StartMainWindow();
        HandOverFiles(*form, paths);
        QApplication::processEvents();
    }

    TDisplay& Display() { return *form->Display; }

    // Writes a clip into the temporary home and returns its path.
    QString WriteClip(const QString& name, const TAviFixture& fixture) {
        const QString path = home.Path(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(WriteAviFixture(fixture));
        return path;
    }

    // Frame `frame` of the file as the image layer reads it on its own.
    static QImage Frame(const QString& path, int frame) {
        TReadOptions options;
        options.Frame = frame;
        QImage image;
        TImageInfo info;
        TImageError error = TImageError::None;
        ReadImageFile(path, options, image, info, error);
        return image.convertToFormat(QImage::Format_RGB32);
    }
    QImage Shown() { return Display().ImagePreview->Image().convertToFormat(QImage::Format_RGB32); }
};

TEST_F(VideoFramesWindow, FrameBarPlaysTheFramesAndTheInformationListsThem) {
    const QString path = WriteClip("clip.avi", {TAviCodec::Mjpeg, 45, 27, 15});
    StartWith({path});
    TDisplay& display = Display();
    ASSERT_EQ(display.ImagePreview->FileName(), path);
    EXPECT_EQ(Shown(), Frame(path, 0));
    EXPECT_FALSE(display.VideoPanel->isHidden());
    EXPECT_EQ(display.VideoTrack->maximum(), 14);
    EXPECT_EQ(display.VideoLabel->text(), "Frame 1");
    EXPECT_EQ(display.Panels[1]->text(), "45x27x16m avi");
    // A frame a second, as for every file that is not a GIF.
    EXPECT_EQ(display.VideoTimer->interval(), 1000);

    QTest::mouseClick(display.VideoPlayBtn, Qt::LeftButton);
    EXPECT_TRUE(display.VideoTimer->isActive());
    EXPECT_FALSE(display.VideoPlayBtn->isEnabled());
    // The timer's steps, fired by hand: each shows the next frame and playing goes on.
    for (const int expected : {1, 2, 3}) {
        display.VideoTimerTimer();
        EXPECT_EQ(display.VideoTrack->value(), expected);
        EXPECT_EQ(display.VideoLabel->text(), QStringLiteral("Frame %1").arg(expected + 1));
        EXPECT_EQ(Shown(), Frame(path, expected));
        EXPECT_TRUE(display.VideoTimer->isActive());
    }
    EXPECT_NE(Shown(), Frame(path, 2));
    // The last frame steps back to the first.
    QTest::mouseClick(display.VideoPauseBtn, Qt::LeftButton);
    EXPECT_FALSE(display.VideoTimer->isActive());
    display.VideoTrack->setValue(14);
    EXPECT_EQ(Shown(), Frame(path, 14));
    display.VideoTimerTimer();
    EXPECT_EQ(display.VideoTrack->value(), 0);
    EXPECT_EQ(Shown(), Frame(path, 0));

    QStringList rows;
    ui.Forms.push_back([&](QDialog& d) {
        rows = static_cast<TInfoForm&>(d).BasicRows();
        d.accept();
    });
    ASSERT_TRUE(TMainForm::ClickItem(form->action("Information1")));
    ASSERT_TRUE(ui.Forms.empty());
    ASSERT_GE(rows.size(), 6 + 15 * 6);
    EXPECT_TRUE(rows[2].startsWith("File Type|Video for Windows (AVI)")) << rows[2].toStdString();
    EXPECT_EQ(rows[5], "Frames|15");
    for (int i = 1; i <= 15; ++i) {
        const int at = 6 + (i - 1) * 6;
        EXPECT_EQ(rows[at], QStringLiteral("Frame %1|").arg(i));
        EXPECT_EQ(rows[at + 1], "  Dimensions|45 x 27 pixels");
        EXPECT_EQ(rows[at + 4], "  Color depth|24 bit");
    }
}

TEST_F(VideoFramesWindow, PlayingStepsThroughOneOpenFile) {
    // One key frame, then predicted frames: each step decodes on from the frame shown before.
    const QString path = WriteClip("clip.avi", {TAviCodec::H264, 96, 64, 40, 40});
    StartWith({path});
    TDisplay& display = Display();
    ASSERT_EQ(display.ImagePreview->FileName(), path);
    ASSERT_EQ(display.VideoTrack->maximum(), 39);
    const uint64_t opened = AviFilesOpened();
    std::vector<QImage> shown{Shown()};
    QTest::mouseClick(display.VideoPlayBtn, Qt::LeftButton);
    for (int step = 1; step <= 30; ++step) {
        display.VideoTimerTimer();
        ASSERT_EQ(display.VideoTrack->value(), step);
        shown.push_back(Shown());
    }
    EXPECT_EQ(AviFilesOpened(), opened);
    EXPECT_TRUE(ui.Boxes.empty());
    for (int frame = 0; frame <= 30; ++frame) {
        EXPECT_EQ(shown[size_t(frame)], Frame(path, frame)) << frame;
    }
}

TEST_F(VideoFramesWindow, AFrameTooSlowToReachIsSaidOnTheFrameBar) {
    const QString path = WriteClip("clip.avi", {TAviCodec::H264, 320, 240, 120, 120});
    StartWith({path});
    TDisplay& display = Display();
    ASSERT_EQ(display.ImagePreview->FileName(), path);
    {
        // Far less time than decoding 119 frames takes.
        const TScopedAviDeadline brief(1);
        display.VideoTrack->setValue(119);
    }
    EXPECT_EQ(display.VideoLabel->text(), "Frame 120 (too slow to decode)");
    EXPECT_TRUE(display.ImagePreview->IsEmpty());
    EXPECT_TRUE(ui.Boxes.empty());
    // In the usual time the frame is shown.
    display.VideoTrack->setValue(118);
    EXPECT_EQ(display.VideoLabel->text(), "Frame 119");
    EXPECT_EQ(Shown(), Frame(path, 118));
}

TEST_F(VideoFramesWindow, TheInformationNamesACodingThatIsNotRead) {
    // QuickTime Animation under the tag of uncompressed video.
    const QString path = WriteClip("animation.avi", {TAviCodec::QtrleTagZero, 2048, 8, 3});
    StartWith({path});
    QStringList rows;
    ui.Forms.push_back([&](QDialog& d) {
        rows = static_cast<TInfoForm&>(d).BasicRows();
        d.accept();
    });
    ASSERT_TRUE(TMainForm::ClickItem(form->action("Information1")));
    ASSERT_GE(rows.size(), 6);
    EXPECT_EQ(rows[2], "File Type|Video for Windows (AVI) QuickTime Animation (not readable)");
    EXPECT_EQ(rows[5], "Frames|3");
}

TEST_F(VideoFramesWindow, ASingleFrameShowsNoFrameBar) {
    const QString path = WriteClip("still.avi", {TAviCodec::Raw, 20, 10, 1});
    StartWith({path});
    ASSERT_EQ(Display().ImagePreview->FileName(), path);
    EXPECT_EQ(Shown(), Frame(path, 0));
    EXPECT_TRUE(Display().VideoPanel->isHidden());
    EXPECT_EQ(Display().Panels[1]->text(), "20x10x16m avi");
}

} // namespace
