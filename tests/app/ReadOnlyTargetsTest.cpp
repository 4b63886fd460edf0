// Every command that writes a file the user named refuses to replace a read-only file: it shows
// its own error and the file keeps its bytes and its mode.
#include "app/BinPage.h"
#include "imagepack/ImageTypes.h"
#include "imaging/FormatForm.h"
#include "imaging/SaveToFile.h"
#include "stego/StegoCommands.h"
#include "stego/StegoMsgForm.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/slideshow/SlideshowTestUtil.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QFile>
#include <QPlainTextEdit>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Returns only the permission bits, including setuid, setgid and sticky; the stat result is not
// checked, so a failed call yields 0 from the zeroed struct.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

TEST(ReadOnlyTargets, EveryWritingCommandLeavesAReadOnlyFileAlone) {
    // One row per writing command: its name for the trace, the start of its error text, and a
    // runner that aims the command at target.
    struct TCase {
        const char* Command;
        const char* ErrorPrefix; // the box the command shows, followed by the path
        // Runs the command so that it writes to `target`; returns the error text it reported
        // itself (empty when it reports through a box).
        std::function<QString(TTestDir&, TScriptedUi&, const QString& target)> Run;
    };
    const TCase cases[] = {
        {"Save to file", "Error saving ",
         [](TTestDir&, TScriptedUi& ui, const QString& target) {
             // The format dialog is accepted and the save dialog answers with target; the save
             // must report failure.
             ui.Forms.push_back([](QDialog& d) { ClickButton(d, "OkBtn"); });
             ui.SaveFiles.push_back(target);
             EXPECT_FALSE(SaveImageToFile(TestPicture(8, 6), ioPNG, QString()));
             return QString();
         }},
        {"extracted hidden file", "Error creating ",
         [](TTestDir&, TScriptedUi& ui, const QString& target) {
             TStegoHeader header;
             header.DataType = 1;
             // The save dialog answers with target for the extracted data.
             ui.SaveFiles.push_back(target);
             SaveStegoData(header, QByteArray("hidden"), false);
             return QString();
         }},
        {"saved hidden message", "Error saving message to ",
         [](TTestDir&, TScriptedUi& ui, const QString& target) {
             TStegoMsgForm form;
             form.StegoText->setPlainText("message");
             ui.SaveFiles.push_back(target);
             form.SaveBtnClick();
             return QString();
         }},
        {"Image Bin list", "Error saving to ",
         [](TTestDir& dir, TScriptedUi& ui, const QString& target) {
             // A bin holding one record gives the save command a list to write.
             TBinPage page;
             TFileRecordList list;
             list.push_back(NewFileRecord(dir.Path("a.jpg")));
             page.Bin.Append(std::move(list));
             ui.SaveFiles.push_back(target);
             page.IBSaveClick();
             return QString();
         }},
        {"slideshow program", "Error creating ",
         [](TTestDir& dir, TScriptedUi&, const QString& target) {
             // The slideshow build reports through its error out-parameter, so the runner returns
             // that text for a direct comparison.
             const QString stub = CopySystemStub(dir);
             const QString slide = WriteSolidJpeg(dir, "s.jpg", 8, 8, Qt::red);
             TSlideshowBuild build = PlainBuild(stub, target, {slide});
             QString error;
             EXPECT_EQ(BuildSlideshowProgram(build, error), TBuildResult::Failed);
             return error;
         }},
    };
    for (const TCase& c : cases) {
        // The three modes are read-only for everyone, read-only with execute bits, and read for
        // the owner only; each round gets its own clock, Ui and folder.
        for (mode_t mode : {mode_t(0444), mode_t(0555), mode_t(0400)}) {
            SCOPED_TRACE(std::string(c.Command) + " over mode " + std::to_string(mode));
            TScopedClock clock;
            TScriptedUi ui;
            TTestDir dir;
            const QString target = dir.Write("target", "the user's bytes");
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), mode), 0);
            const QString reported = c.Run(dir, ui, target);
            // The expected text is the prefix followed by the target path, for example "Error
            // creating " and then the path.
            const QString expected = QString::fromUtf8(c.ErrorPrefix) + target;
            // An empty return means the error went through a message box, so the Ui's recorded
            // texts must hold exactly that one line.
            if (reported.isEmpty()) {
                EXPECT_EQ(ui.Texts(), QStringList{expected});
            } else {
                EXPECT_EQ(reported, expected);
            }
            // Contents and mode must be unchanged, and no file with .tmp in its name may be left
            // in the folder, hidden files included.
            EXPECT_EQ(ReadFileBytes(target), QByteArray("the user's bytes"));
            EXPECT_EQ(ModeOf(target), mode);
            EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Hidden | QDir::Files).filter(".tmp"),
                      QStringList());
        }
    }
}

} // namespace
