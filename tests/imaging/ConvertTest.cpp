/*
 * Tests batch conversion of picture files to another format: how target names are formed, how
 * ConvertFiles handles existing targets, failures and cancelling, and how ConvertSelection first
 * asks for the format. The fixture scripts the Ui, so message boxes are recorded rather than shown
 * and queued dialog scripts play the user. Each time the batch pumps events, the fixture records
 * the current progress message. Tests then check the returned count, the files on disk, the boxes
 * shown and the sequence of messages.
 */
#include "imaging/Convert.h"

#include "imagepack/ImageRead.h"
#include "imaging/FormatForm.h"
#include "platform/Clock.h"
#include "platform/General.h"
#include "platform/Progress.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The scripted Ui with a clock that does not wait, recording every message line of the batch.
struct TConvertFixture {
    // Records every message box and plays queued dialog scripts in place of a user.
    TScriptedUi Ui;
    TScopedClock ManualClock; // installed for the fixture's lifetime
    TTestDir Dir;
    QWidget Main;
    QStringList Messages;
    TConvertFixture() {
        // Settings are global, so the encrypted types are reset here for the .tvx case to be
        // treated as encrypted.
        Settings.EncryptedTypes = DefaultEncryptedTypes;
        // Events can be pumped several times for one file, so a message is stored only when it
        // differs from the last one stored.
        Ui.OnProcessMessages = [this] {
            if (Messages.isEmpty() || Messages.back() != Progress().Message()) {
                Messages << Progress().Message();
            }
        };
    }
    QString Jpeg(const QString& name, int seed = 0) {
        // Every fixture picture is 40 pixels wide, which Decodes relies on.
        return Dir.Write(name, WriteJpegFixture(TestPicture(40, 30, seed), 3, false));
    }
};

bool Decodes(const QString& path) {
    QImage image;
    TImageInfo info;
    TImageError error;
    // The width check tells a real conversion apart from some other file sitting at the target
    // path.
    return ReadImageFile(path, TReadOptions(), image, info, error) && image.width() == 40;
}

} // namespace

// The target keeps everything up to the last dot of the file name and appends the format's
// extension. A dot only in the directory ("/p.d/noext") or a leading dot ("/p/.hidden") counts as
// no extension, so the extension is simply added. The target can equal the source
// ("/p/photo.bmp"), and format 8, outside the eight formats, gives an empty string.
TEST(Convert, TargetNames) {
    struct {
        const char* Path;
        int Format;
        const char* Target;
    } cases[] = {
        {"/p/photo.jpeg", sfPNG, "/p/photo.png"}, {"/p/a.b.gif", sfTIF, "/p/a.b.tif"},
        {"/p/noext", sfBMP, "/p/noext.bmp"},      {"/p.d/noext", sfJP2, "/p.d/noext.jp2"},
        {"/p/.hidden", sfTGA, "/p/.hidden.tga"},  {"/p/photo.bmp", sfBMP, "/p/photo.bmp"},
        {"/p/x.tif", sfJPG, "/p/x.jpg"},          {"/p/x.jpg", 8, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConversionTarget(c.Path, c.Format), QString(c.Target)) << c.Path;
    }
}

// p3's target already exists, so the batch stops there: two files are converted, p3.bmp keeps its
// old bytes, p4 is never reached and exactly one error box appears.
TEST(Convert, TheThirdTargetExists) {
    TConvertFixture fx;
    const QStringList paths = {fx.Jpeg("p1.jpg", 1), fx.Jpeg("p2.jpeg", 2), fx.Jpeg("p3.jpg", 3),
                               fx.Jpeg("p4.jpg", 4)};
    const QByteArray kept = "already here";
    fx.Dir.Write("p3.bmp", kept);
    EXPECT_EQ(ConvertFiles(&fx.Main, paths, sfBMP, TSaveOptions()), 2);
    EXPECT_TRUE(Decodes(fx.Dir.Path("p1.bmp")));
    EXPECT_TRUE(Decodes(fx.Dir.Path("p2.bmp")));
    EXPECT_EQ(ReadFileBytes(fx.Dir.Path("p3.bmp")), kept);
    EXPECT_FALSE(QFileInfo::exists(fx.Dir.Path("p4.bmp")));
    ASSERT_EQ(fx.Ui.Boxes.size(), 1u);
    EXPECT_EQ(fx.Ui.Boxes[0].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(fx.Ui.Boxes[0].Text, fx.Dir.Path("p3.bmp") + " already exists.");
    // Each path in the message line, then the count.
    EXPECT_EQ(fx.Messages, QStringList({paths[0], paths[1], paths[2], "Files converted: 2"}));
    // After the batch, the progress window is hidden and the main window is enabled again.
    EXPECT_EQ(ProgressForm->windowTitle(), QString("Convert"));
    EXPECT_FALSE(Progress().isVisible());
    EXPECT_TRUE(fx.Main.isEnabled());
}

// Each case puts a second good file after the failing one, to prove the batch ends at the first
// failure. An empty Box means the "already exists" box; "Error saving " is followed by the target
// path, and every other box by the source path.
TEST(Convert, FirstFailureEndsTheBatchWithItsBox) {
    struct {
        const char* Why;
        const char* Name;
        QByteArray Bytes;
        int Format;
        const char* Box; // followed by the path; "Error saving " by the target
    } cases[] = {
        {"a file is its own target", "photo.bmp", {}, sfBMP, ""},
        {"protected", "secret.tvx", "TVX not really", sfPNG,
         "Cannot convert encrypted image file "},
        {"unreadable", "broken.jpg", "\xFF\xD8\xFF garbage", sfPNG, "Error loading "},
        {"too wide for the format", "wide.png",
         WritePngFixture(QImage(70000, 1, QImage::Format_RGB888), 2, 8, false), sfGIF,
         "Error saving "},
    };
    for (const auto& c : cases) {
        TConvertFixture fx;
        QString path;
        // With no bytes given, a real BMP is saved, so converting it to BMP finds its own target
        // already present.
        if (c.Bytes.isEmpty()) {
            path = fx.Dir.Path(c.Name);
            // 70000 exceeds the 16-bit width a GIF header can hold, so the GIF save must fail.
            ASSERT_TRUE(SaveImageAs(sfBMP, path, TestPicture(40, 30), TSaveOptions()));
        } else {
            path = fx.Dir.Write(c.Name, c.Bytes);
        }
        const QString after = fx.Jpeg("after.jpg");
        const QByteArray before = ReadFileBytes(path);
        EXPECT_EQ(ConvertFiles(&fx.Main, {path, after}, c.Format, TSaveOptions()), 0) << c.Why;
        const QString box = c.Box;
        const QString target = ConversionTarget(path, c.Format);
        const QString expected = box.isEmpty() ? path + " already exists."
                                               : box + (box == "Error saving " ? target : path);
        EXPECT_EQ(fx.Ui.Texts(), QStringList({expected})) << c.Why;
        EXPECT_EQ(ReadFileBytes(path), before) << c.Why;
        // A target exists only when it is the source file itself, so no failed case leaves partial
        // output behind.
        EXPECT_EQ(QFileInfo::exists(target), target == path) << c.Why;
        EXPECT_FALSE(QFileInfo::exists(ConversionTarget(after, c.Format))) << c.Why;
        EXPECT_EQ(fx.Messages.back(), QString("Files converted: 0")) << c.Why;
    }
}

TEST(Convert, CancelStopsBeforeTheNextFile) {
    TConvertFixture fx;
    const QStringList paths = {fx.Jpeg("c1.jpg"), fx.Jpeg("c2.jpg"), fx.Jpeg("c3.jpg")};
    // This replaces the fixture's handler and records every message, including repeats.
    fx.Ui.OnProcessMessages = [&] {
        // The user clicks Cancel as the second file comes up.
        if (Progress().Message() == paths[1] && !ProgressCancelled) {
            Progress().CancelBtn->click();
        }
        fx.Messages << Progress().Message();
    };
    // Cancelling while the second file is shown keeps the first conversion, writes nothing for the
    // second, shows no box and reports a count of 1.
    EXPECT_EQ(ConvertFiles(&fx.Main, paths, sfPNG, TSaveOptions()), 1);
    EXPECT_TRUE(Decodes(fx.Dir.Path("c1.png")));
    EXPECT_FALSE(QFileInfo::exists(fx.Dir.Path("c2.png")));
    EXPECT_TRUE(fx.Ui.Boxes.empty());
    EXPECT_EQ(fx.Messages.back(), QString("Files converted: 1"));
}

TEST(Convert, ALongListStopsAtItsPlaceAndLeavesNothingBehind) {
    // More files than the batch works on at once, so later files are decoded and written beside
    // their targets before the batch reaches the stop; none of them may appear.
    constexpr int kFiles = 40;
    constexpr int kStop = 25;
    // The false run stops on a garbage file at index 25 (a load error); the true run stops by a
    // cancel at the same index. Both must end with the same messages and files, differing only in
    // the box.
    for (const bool cancel : {false, true}) {
        TConvertFixture fx;
        QStringList paths;
        for (int i = 0; i < kFiles; ++i) {
            const QString name = QStringLiteral("f%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
            paths << (i == kStop && !cancel ? fx.Dir.Write(name, "\xFF\xD8\xFF garbage")
                                            : fx.Jpeg(name, i));
        }
        fx.Ui.OnProcessMessages = [&] {
            if (cancel && Progress().Message() == paths[kStop] && !ProgressCancelled) {
                Progress().CancelBtn->click();
            }
            if (fx.Messages.isEmpty() || fx.Messages.back() != Progress().Message()) {
                fx.Messages << Progress().Message();
            }
        };
        EXPECT_EQ(ConvertFiles(&fx.Main, paths, sfPNG, TSaveOptions()), kStop) << cancel;
        // The messages are the paths up to and including the stop file, then the count, so no
        // later path may ever be shown.
        QStringList expected = paths.mid(0, kStop + 1);
        expected << QStringLiteral("Files converted: %1").arg(kStop);
        EXPECT_EQ(fx.Messages, expected) << cancel;
        EXPECT_EQ(fx.Ui.Texts(),
                  cancel ? QStringList() : QStringList({"Error loading " + paths[kStop]}));
        // Hidden files are listed too, so no leftover file from work done ahead of the stop can
        // escape the check.
        QStringList names = QDir(fx.Dir.Path()).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        QStringList want;
        for (int i = 0; i < kFiles; ++i) {
            want << QStringLiteral("f%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
            if (i < kStop) {
                want << QStringLiteral("f%1.png").arg(i, 2, 10, QLatin1Char('0'));
            }
        }
        want.sort();
        EXPECT_EQ(names, want) << cancel;
        // The first and last converted files must match their sources exactly once both are in
        // RGB888.
        for (const int i : {0, kStop - 1}) {
            QImage converted;
            TImageInfo info;
            TImageError error;
            ASSERT_TRUE(ReadImageFile(ConversionTarget(paths[i], sfPNG), TReadOptions(), converted,
                                      info, error));
            QImage source;
            ASSERT_TRUE(ReadImageFile(paths[i], TReadOptions(), source, info, error));
            EXPECT_EQ(converted.convertToFormat(QImage::Format_RGB888),
                      source.convertToFormat(QImage::Format_RGB888))
                << i;
        }
    }
}

// Every event pump during ConvertFiles must happen while BatchRunning reports true; the non-empty
// check makes sure pumping happened at all.
TEST(Convert, EventsArePumpedOnlyInsideTheBatch) {
    TConvertFixture fx;
    const QStringList paths = {fx.Jpeg("e1.jpg"), fx.Jpeg("e2.jpg")};
    std::vector<bool> inBatch;
    fx.Ui.OnProcessMessages = [&inBatch] { inBatch.push_back(BatchRunning()); };
    EXPECT_EQ(ConvertFiles(&fx.Main, paths, sfPNG, TSaveOptions()), 2);
    ASSERT_FALSE(inBatch.empty());
    EXPECT_EQ(std::count(inBatch.begin(), inBatch.end(), false), 0);
}

TEST(Convert, ConvertedJpegCarriesNoExif) {
    TConvertFixture fx;
    QByteArray jpeg = WriteJpegFixture(TestPicture(40, 30), 3, false);
    // An EXIF block right after the start of image, as cameras write it.
    const QByteArray tiff = QByteArray("II*\0\x08\0\0\0\0\0\0\0\0\0", 14);
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    // The APP1 length counts its own two bytes plus the payload: 6 for "Exif\0\0" plus 14 for the
    // TIFF header, plus 2, gives 22.
    const int length = int(app1.size()) + 2;
    // prepend works outward, so the segment ends up as FF E1, then the length's high byte, then
    // its low byte.
    app1.prepend(char(length & 0xFF)).prepend(char(length >> 8)).prepend('\xE1').prepend('\xFF');
    // Offset 2 places the segment right after the FF D8 start-of-image marker.
    jpeg.insert(2, app1);
    const QString path = fx.Dir.Write("camera.jpeg", jpeg);
    EXPECT_EQ(ConvertFiles(&fx.Main, {path}, sfJPG, TSaveOptions()), 1);
    const QByteArray out = ReadFileBytes(fx.Dir.Path("camera.jpg"));
    ASSERT_FALSE(out.isEmpty());
    // The converted file must carry neither the Exif signature nor any APP1 marker.
    EXPECT_FALSE(out.contains(QByteArray("Exif\0\0", 6)));
    EXPECT_FALSE(out.contains(QByteArray("\xFF\xE1", 2)));
    EXPECT_TRUE(Decodes(fx.Dir.Path("camera.jpg")));
}

TEST(Convert, TheCommandAsksForTheFormatFirst) {
    TConvertFixture fx;
    const QString path = fx.Jpeg("cmd.jpg");
    // Nothing selected.
    EXPECT_EQ(ConvertSelection(&fx.Main, {}), 0);
    EXPECT_EQ(fx.Ui.Texts(), QStringList({"No files selected"}));
    // The dialog cancelled: nothing happens.
    fx.Ui.Forms.push_back([](QDialog& d) { ClickButton(d, "CancelBtn"); });
    EXPECT_EQ(ConvertSelection(&fx.Main, {path}), 0);
    EXPECT_TRUE(fx.Messages.isEmpty());
    // OK on the TGA page converts with that page's options; the page stays for the next time.
    fx.Ui.Forms.push_back([](QDialog& d) {
        static_cast<TFormatForm&>(d).PageControl1->setCurrentIndex(sfTGA);
        ClickButton(d, "OkBtn");
    });
    EXPECT_EQ(ConvertSelection(&fx.Main, {path}), 1);
    EXPECT_TRUE(Decodes(fx.Dir.Path("cmd.tga")));
    EXPECT_EQ(Format().FormatIndex(), int(sfTGA));
    // The only box in the whole run is the "No files selected" one.
    EXPECT_EQ(fx.Ui.Boxes.size(), 1u);
}
