/*
 * Checks saving an image: the save format page is chosen from the type the image was read as, the
 * format form is shown first, then the save-file dialog, and the chosen file is written. The
 * scripted UI answers both dialogs from queues, Forms for the format form and SaveFiles for the
 * file name, where an empty optional acts as a cancelled file dialog. A failed write shows a
 * message box whose text is checked, while a cancel shows none.
 */
#include "imaging/SaveToFile.h"

#include "imagepack/ImageRead.h"
#include "imagepack/ImageWriter.h"
#include "imaging/FormatForm.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"

#include <QFileInfo>
#include <gtest/gtest.h>

// Read types with a save page of their own map to it; ioJ2K, ioICO, ioDCX and ioUnknown fall back
// to sfBMP.
TEST(SaveToFile, PageFromTheTypeAsRead) {
    const std::pair<int, int> cases[] = {
        {ioTIFF, sfTIF}, {ioGIF, sfGIF}, {ioJPEG, sfJPG},    {ioPCX, sfPCX},
        {ioPNG, sfPNG},  {ioTGA, sfTGA}, {ioJP2, sfJP2},     {ioJ2K, sfBMP},
        {ioBMP, sfBMP},  {ioICO, sfBMP}, {ioUnknown, sfBMP}, {ioDCX, sfBMP},
    };
    for (const auto& [type, page] : cases) {
        EXPECT_EQ(SavePageForType(type), page) << type;
    }
    // Each filter is a description followed by its globs in parentheses, the form Qt file dialogs
    // take.
    EXPECT_EQ(SaveDialogFilter(sfJPG), QString("Joint Photo Experts Group (jpg) (*.jpg *.jpeg)"));
    EXPECT_EQ(SaveDialogFilter(sfTIF), QString("Tagged Image Format (tif) (*.tif *.tiff)"));
}

TEST(SaveToFile, AJpegShownIsOfferedAsJpegUnderItsOwnName) {
    TScriptedUi ui;
    TTestDir dir;
    // The shown name has two dots, so the proposed name drops only the last extension:
    // holiday.photo.jpg becomes holiday.photo, with jpg supplied as the default extension.
    const QString shown = dir.Path("holiday.photo.jpg");
    int pageShown = -1;
    ui.Forms.push_back([&](QDialog& d) {
        pageShown = static_cast<TFormatForm&>(d).FormatIndex();
        ClickButton(d, "OkBtn");
    });
    ui.SaveFiles.push_back(dir.Path("saved.jpg"));
    EXPECT_TRUE(SaveImageToFile(TestPicture(40, 30), ioJPEG, shown));
    EXPECT_EQ(pageShown, int(sfJPG));
    ASSERT_EQ(ui.FileRequests.size(), 1u);
    const TFileDialogRequest& r = ui.FileRequests[0];
    EXPECT_EQ(r.Caption, QString("Save Image File"));
    EXPECT_EQ(r.FileName, dir.Path("holiday.photo"));
    EXPECT_EQ(r.DefaultExt, QString("jpg"));
    EXPECT_EQ(r.Filter, QString("Joint Photo Experts Group (jpg) (*.jpg *.jpeg)"));
    EXPECT_TRUE(r.OverwritePrompt);
    QImage image;
    TImageInfo info;
    TImageError error;
    // Reading the file back checks that its content was encoded as JPEG, not merely named .jpg.
    ASSERT_TRUE(ReadImageFile(dir.Path("saved.jpg"), TReadOptions(), image, info, error));
    EXPECT_EQ(info.Type, int(ioJPEG));
    EXPECT_TRUE(ui.Boxes.empty());
}

TEST(SaveToFile, FailureAndCancel) {
    TScriptedUi ui;
    TTestDir dir;
    // A folder under a regular file cannot exist, even for root.
    const QString plain = dir.Write("plain", "x");
    const QString bad = plain + "/out.png";
    ui.Forms.push_back([](QDialog& d) { ClickButton(d, "OkBtn"); });
    ui.SaveFiles.push_back(bad);
    // An empty shown name still leads to both dialogs; the failed write then shows one box naming
    // the path.
    EXPECT_FALSE(SaveImageToFile(TestPicture(8, 8), ioPNG, QString()));
    EXPECT_EQ(ui.Texts(), QStringList({"Error saving " + bad}));
    // No name after a paste or a scan.
    EXPECT_TRUE(ui.FileRequests.back().FileName.isEmpty());

    // Cancel in either dialog saves nothing and says nothing.
    ui.Forms.push_back([](QDialog& d) { ClickButton(d, "CancelBtn"); });
    // No SaveFiles entry is queued for this call, since Cancel in the format form ends the save
    // first.
    EXPECT_FALSE(SaveImageToFile(TestPicture(8, 8), ioPNG, dir.Path("a.png")));
    ui.Forms.push_back([](QDialog& d) { ClickButton(d, "OkBtn"); });
    // An empty optional answers the file dialog as cancelled.
    ui.SaveFiles.push_back(std::nullopt);
    EXPECT_FALSE(SaveImageToFile(TestPicture(8, 8), ioPNG, dir.Path("a.png")));
    // The only box is the one from the failed write; neither cancel added one, and no file was
    // made.
    EXPECT_EQ(ui.Boxes.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(dir.Path("a.png")));
}
