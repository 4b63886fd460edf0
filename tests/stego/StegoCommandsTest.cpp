// The insert, extract and wipe commands run headless through the scripted Ui, on a picture held
// by a test host.
#include "stego/StegoCommands.h"

#include "crypto/Crc.h"
#include "crypto/KnownPasswords.h"
#include "crypto/Password.h"
#include "crypto/PasswordStrength.h"
#include "platform/FileTimes.h"
#include "platform/FormState.h"
#include "platform/RadioGroup.h"
#include "stego/Stego.h"
#include "stego/StegoAccess.h"
#include "stego/StegoImageForm.h"
#include "stego/StegoInsertForm.h"
#include "stego/StegoMsgForm.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/stego/StegoTestImages.h"
#include "tests/support/ChildPeak.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The one box text shown both when no known or typed password opens the picture and when the
// picture holds no hidden data, so the tests compare prompt failures against it.
const QString kWrongPassword =
    QStringLiteral("Password is incorrect or image does not contain steganographic data.");

// Owns the picture and the counters that its TStegoHost points into. The host keeps pointers to
// these members and lambdas capturing this, so a copy of the fixture would still drive the
// original's fields. It must stay in place for as long as commands use Host.
struct THostFixture {
    QImage Image;
    int Modified = 0;
    // Starts at a non-negative index so a test can tell a command that leaves the list entry alone
    // (still 5) from one that sets it to -1.
    int Shown = 5;
    int Repaints = 0;
    // Counts save questions; the callback always answers true, so a command that asks always goes
    // on.
    int AskedToSave = 0;
    TStegoHost Host;

    explicit THostFixture(QImage image) : Image(std::move(image)) {
        Host.Image = &Image;
        Host.ModifiedCount = &Modified;
        Host.ShownIndex = &Shown;
        Host.Repaint = [this] { ++Repaints; };
        Host.AskSaveModified = [this] {
            ++AskedToSave;
            return true;
        };
    }
};

// Builds the secret from the C string's own characters; strlen leaves out the terminating zero, so
// Pw("pw") holds 2 bytes.
TSecretBytes Pw(const char* s) {
    return TSecretBytes(s, std::strlen(s));
}

// A script that fills the insert dialog and clicks its OK.
std::function<void(QDialog&)> FillInsert(int type, const QString& fileOrText,
                                         const QString& password) {
    // The script is captured by value because it runs later, when the command opens its dialog,
    // after this call's arguments are gone.
    return [=](QDialog& d) {
        // Relies on the scripted Ui handing this script the insert dialog, the first dialog the
        // insert command opens.
        auto& form = static_cast<TStegoInsertForm&>(d);
        // The type is chosen before the data is filled in because choosing the text type empties
        // DataFile, as the insert form test checks.
        form.DataType->Button(type)->click();
        if (type == sdtTextMessage) {
            form.TextMessage->setPlainText(fileOrText);
        } else {
            form.DataFile->setText(fileOrText);
        }
        // Both password fields get the same text so the confirmation check passes.
        form.Passwords->Password1->setText(password);
        form.Passwords->Password2->setText(password);
        ClickButton(form, QStringLiteral("OkBtn"));
    };
}

// Answers a password prompt by typing into its PWEdit field and confirming with OkBtn.
std::function<void(QDialog&)> TypePassword(const QString& password) {
    return [=](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("PWEdit"))->setText(password);
        ClickButton(d, QStringLiteral("OkBtn"));
    };
}

// Presses one named button and touches nothing else in the dialog.
std::function<void(QDialog&)> Click(const QString& button) {
    return [=](QDialog& d) { ClickButton(d, button); };
}

// Each test gets a fresh scripted Ui and a fresh temporary folder. Dialogs take their scripts from
// ui.Forms in order, and a dialog left without a script is cancelled. Message boxes are recorded
// for ui.Texts(), and file requests are answered from ui.SaveFiles.
class StegoCommands : public testing::Test {
protected:
    void SetUp() override {
        // KnownPasswords is process-wide, so a password remembered in one test would otherwise
        // open the data of another without a prompt.
        KnownPasswords.Clear();
        ClearFormState();
        // Fixes number formatting, so expected texts such as "1,234" and "12.50%" hold on any
        // machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // Clears again so tests outside this fixture start with no remembered passwords.
    void TearDown() override { KnownPasswords.Clear(); }
    TScriptedUi ui;
    TTestDir dir;
};

} // namespace

TEST_F(StegoCommands, TextRoundTripWithTheRememberedPassword) {
    THostFixture h(PatternCarrier(60, 50, 1));
    // Taken before the insert to check afterwards that hiding data leaves the signature unchanged,
    // since extraction uses the signature of the modified picture.
    const QByteArray signature = StegoSignature(h.Image);
    ui.Forms.push_back(FillInsert(sdtTextMessage, QStringLiteral("a\nb"), QStringLiteral("pw")));
    StegoInsert1Click(h.Host); // the save question gets no script: not now
    ASSERT_TRUE(ui.Texts().isEmpty()) << ui.Texts().join('|').toStdString();
    // Each command that changes the picture counts one modification, and this insert made the only
    // one.
    EXPECT_EQ(h.Modified, 1);
    EXPECT_EQ(h.Shown, 5); // the picture keeps its list entry
    EXPECT_EQ(h.Repaints, 1);
    EXPECT_EQ(StegoSignature(h.Image), signature);
    // The password used for the insert is remembered once.
    EXPECT_EQ(KnownPasswords.Count(), 1u);

    // A copy, so the extraction can be checked to leave the picture bit for bit as the insert left
    // it.
    const QImage hidden = h.Image.copy();
    const QString saved = dir.Path(QStringLiteral("m.txt"));
    QString shown;
    // The message dialog's script queues the file name before clicking SaveBtn, because the save
    // click asks for a file right away. It then rejects the dialog to close it.
    ui.Forms.push_back([&](QDialog& d) {
        shown = d.findChild<QPlainTextEdit*>(QStringLiteral("StegoText"))->toPlainText();
        ui.SaveFiles.push_back(saved);
        ClickButton(d, QStringLiteral("SaveBtn"));
        d.reject();
    });
    StegoExtract1Click(h.Host); // no prompt: the insert remembered the password
    EXPECT_EQ(shown, QStringLiteral("a\nb"));
    // The saved file has CR LF line ends and a final CR LF: "a\nb" becomes "a\r\nb\r\n".
    EXPECT_EQ(ReadFileBytes(saved), QByteArray("a\r\nb\r\n"));
    EXPECT_EQ(ui.Texts(), QStringList{QStringLiteral("Message saved to ") + saved});
    EXPECT_EQ(h.Image, hidden);
    EXPECT_EQ(h.Modified, 1);
}

TEST_F(StegoCommands, PromptLoopUntilCancelLeavesThePicture) {
    THostFixture h(PatternCarrier(50, 40, 2));
    const QImage before = h.Image.copy();
    TSecretBytes known = Pw("known");
    // The remembered password is tried silently first and fails, so a prompt opens.
    RememberPassword(known);
    // Each wrong typed password gives the box and a new prompt. The loop ends only at the third
    // prompt, which has no script and is cancelled.
    ui.Forms.push_back(TypePassword(QStringLiteral("wrong")));
    ui.Forms.push_back(TypePassword(QStringLiteral("again")));
    // the third prompt gets no script: cancelled
    StegoExtract1Click(h.Host);
    EXPECT_EQ(ui.Texts(), (QStringList{kWrongPassword, kWrongPassword}));
    // Both scripts were used, so exactly two prompts took a password before the cancel.
    EXPECT_TRUE(ui.Forms.empty());
    EXPECT_EQ(CarrierBytes(h.Image), CarrierBytes(before));
    EXPECT_EQ(KnownPasswords.Count(), 1u); // failed passwords are not remembered

    // A typed password that opens the data is remembered for the next extraction.
    TStegoHeader header;
    header.DataType = sdtTextMessage;
    // Hidden directly with StegoHide, not through the insert command, so "typed" is not yet among
    // the known passwords and a prompt must open.
    StegoHide(h.Image, Pw("typed"), header, "hi");
    // Clears the earlier boxes so Texts() shows only this extraction's output.
    ui.Boxes.clear();
    ui.Forms.push_back(TypePassword(QStringLiteral("typed")));
    ui.Forms.push_back([](QDialog& d) { d.reject(); });
    StegoExtract1Click(h.Host);
    EXPECT_TRUE(ui.Texts().isEmpty());
    // "known" plus "typed": a typed password that opens the data joins the known ones.
    EXPECT_EQ(KnownPasswords.Count(), 2u);
    ui.Forms.push_back([](QDialog& d) { d.reject(); }); // only the message, no prompt
    StegoExtract1Click(h.Host);
    EXPECT_TRUE(ui.Forms.empty());
}

TEST_F(StegoCommands, CapacityTable) {
    const QString empty = dir.Write(QStringLiteral("empty"), QByteArray());
    // Exactly the capacity of the 14 x 97 carrier (1,234 bytes, as the expected box says); "over"
    // is one byte more.
    const QString full = dir.Write(QStringLiteral("full"), PatternBytes(1234, 3));
    const QString over = dir.Write(QStringLiteral("over"), PatternBytes(1235, 3));
    const QString sparse = dir.Path(QStringLiteral("sparse"));
    {
        // A sparse file of 2^31 = 2,147,483,648 bytes, made by ftruncate without writing data. Its
        // size is above INT32_MAX, so the refusal must show the full size, not a wrapped one.
        const int fd = ::open(QFile::encodeName(sparse).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(1) << 31), 0);
        ::close(fd);
    }
    // Message boxes separate their lines with a bare CR, so the expected texts use \r.
    const QString tooLarge = QStringLiteral("Data is too large for selected image\r\r"
                                            "Image capacity: 1,234\rData size: ");
    const struct {
        int W, H;
        int Type;
        QString Data;
        // An empty text means the case must be accepted; otherwise it is the single box the insert
        // must show.
        QString Box; // empty: accepted
    } cases[] = {
        {9, 29, sdtTextMessage, QStringLiteral("x"),
         QStringLiteral("Current image is too small to insert any data")},
        {2, 131, sdtTextMessage, QStringLiteral("x"), QString()},
        {2, 131, sdtTextMessage, QStringLiteral("xy"),
         QStringLiteral("Data is too large for selected image\r\rImage capacity: 1\rData size: 2")},
        {14, 97, sdtDataFile, full, QString()},
        {14, 97, sdtDataFile, over, tooLarge + QStringLiteral("1,235")},
        {14, 97, sdtDataFile, sparse, tooLarge + QStringLiteral("2,147,483,648")},
        {14, 97, sdtDataFile, empty, QString()},
    };
    // The cases: a 9 x 29 carrier too small for any data. A 2 x 131 carrier with room for one
    // byte, which takes "x" but refuses "xy". Files of exactly the capacity, one byte over, far
    // over, and empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Data.toStdString());
        // A fresh carrier per case, so no case sees data hidden by an earlier one.
        THostFixture h(PatternCarrier(c.W, c.H, 4));
        const QImage before = h.Image.copy();
        // Leftover boxes or unused scripts from a refused case would otherwise reach the next
        // case.
        ui.Boxes.clear();
        ui.Forms.clear();
        ui.Forms.push_back(FillInsert(c.Type, c.Data, QStringLiteral("pw")));
        StegoInsert1Click(h.Host);
        // A refusal shows exactly one box and leaves the picture and the modified count untouched.
        if (!c.Box.isEmpty()) {
            EXPECT_EQ(ui.Texts(), QStringList{c.Box});
            EXPECT_EQ(h.Image, before);
            EXPECT_EQ(h.Modified, 0);
            continue;
        }
        EXPECT_TRUE(ui.Texts().isEmpty()) << ui.Texts().join('|').toStdString();
        EXPECT_EQ(h.Modified, 1);
        TStegoHeader found;
        // Reads back with the lower-level calls, independently of the extract command: find the
        // header, check it against the picture, then read the data.
        ASSERT_TRUE(StegoTryPassword(h.Image, Pw("pw"), StegoSignature(h.Image), found));
        ASSERT_TRUE(StegoHeaderUsable(found, h.Image));
        const QByteArray data = StegoReadData(h.Image, Pw("pw"), StegoSignature(h.Image), found);
        // Text cases use only ASCII, so their Latin-1 bytes are the stored bytes.
        const QByteArray expected =
            c.Type == sdtTextMessage ? c.Data.toLatin1() : ReadFileBytes(c.Data);
        EXPECT_EQ(data, expected);
        // The stored CRC is CrcOfString over exactly the hidden bytes.
        EXPECT_EQ(found.Crc,
                  CrcOfString(std::string_view(expected.constData(), size_t(expected.size()))));
    }
}

TEST_F(StegoCommands, HostileHeadersAreRefusedWithNothingWritten) {
    const QImage start = PatternCarrier(30, 30, 5);
    // Used to build a size one byte beyond what this carrier can hold.
    const int64_t capacity = StegoCapacity(start);
    // Sizes that are negative, beyond capacity or at the int32 limits, plus a data type of 3.
    // Every case must end in the same box with nothing written.
    const struct {
        int32_t Size;
        uint8_t Type;
    } cases[] = {{-1, sdtDataFile},
                 {int32_t(capacity + 1), sdtDataFile},
                 {INT32_MAX, sdtImageFile},
                 {INT32_MIN, sdtTextMessage},
                 {5, 3}};
    for (const auto& c : cases) {
        THostFixture h(start.copy());
        TStegoHeader header;
        header.DataType = c.Type;
        header.Size = c.Size;
        // Writes only the header, under "pw", with no data behind it.
        StegoWriteHeader(h.Image, Pw("pw"), header);
        const QImage before = h.Image.copy();
        TSecretBytes known = Pw("pw");
        // Remembered so the extraction opens the header without a prompt and reaches its checks
        // directly.
        RememberPassword(known);
        ui.Boxes.clear();
        StegoExtract1Click(h.Host);
        EXPECT_EQ(ui.Texts(), QStringList{QStringLiteral("Unknown data type found in image")})
            << c.Size;
        EXPECT_EQ(h.Image, before);
        // No save dialog was opened for any of these headers.
        EXPECT_TRUE(ui.FileRequests.empty());
        // Cleared per case so each iteration remembers the password afresh.
        KnownPasswords.Clear();
    }
}

TEST_F(StegoCommands, ExtractDataFileWithTimesCrcAndSafeName) {
    const QByteArray bytes = PatternBytes(9000, 6);
    const QString source = dir.Write(QStringLiteral("in/report.pdf"), bytes);
    // File-time values, the form the header stores and ReadFileTimes reports, built from Unix
    // seconds and nanoseconds.
    const uint64_t mtime = UnixToFileTime(1500000000, 0);
    const uint64_t atime = UnixToFileTime(1600000000, 0);
    // The insert records the source's times in the header, and the extraction is expected to
    // restore them on the output file.
    ASSERT_TRUE(SetFileTimes(source, atime, mtime));
    THostFixture h(PatternCarrier(120, 90, 7));
    ui.Forms.push_back(FillInsert(sdtDataFile, source, QStringLiteral("pw")));
    StegoInsert1Click(h.Host);
    ASSERT_TRUE(ui.Texts().isEmpty()) << ui.Texts().join('|').toStdString();

    const QString out = dir.Path(QStringLiteral("out.pdf"));
    QString sizeText;
    ui.Forms.push_back([&](QDialog& d) {
        sizeText = d.findChild<QLineEdit*>(QStringLiteral("FileSizeBox"))->text();
        // Work queued behind the dialog (a thumbnail retry after a remembered password) may use
        // the cipher meanwhile; the data are still read at their own positions.
        StegoKeyCipher(Pw("something else"), QByteArray());
        ClickButton(d, QStringLiteral("OkBtn"));
    });
    ui.SaveFiles.push_back(out);
    StegoExtract1Click(h.Host);
    EXPECT_EQ(sizeText, QStringLiteral("9000 bytes"));
    // Only the file name is proposed, without the folder it was inserted from.
    EXPECT_EQ(ui.FileRequests.back().FileName, QStringLiteral("report.pdf"));
    EXPECT_EQ(ui.FileRequests.back().Caption, QStringLiteral("Extract Stego File"));
    TFileTimes times; // before the file is read, which may move its access time
    ASSERT_TRUE(ReadFileTimes(out, times));
    EXPECT_EQ(times.LastWriteTime, mtime);
    EXPECT_EQ(times.LastAccessTime, atime);
    EXPECT_EQ(ReadFileBytes(out), bytes);
    EXPECT_TRUE(ui.Texts().isEmpty());

    // A header with another CRC and a name with folders: the warning, the file kept, and only the
    // name's last part proposed.
    TStegoHeader header;
    ASSERT_TRUE(StegoTryPassword(h.Image, Pw("pw"), StegoSignature(h.Image), header));
    // Flipping the lowest bit makes the stored CRC differ from the data's.
    header.Crc ^= 1;
    header.SetName(QStringLiteral("../up/evil.bin"));
    // Rewriting only the header keeps the hidden data and their positions intact.
    StegoWriteHeader(h.Image, Pw("pw"), header);
    const QString out2 = dir.Path(QStringLiteral("out2"));
    ui.Forms.push_back([](QDialog& d) {
        // With date restoring off, the output keeps the write time it gets when written.
        d.findChild<QCheckBox*>(QStringLiteral("RestoreDate"))->setChecked(false);
        ClickButton(d, QStringLiteral("OkBtn"));
    });
    ui.SaveFiles.push_back(out2);
    StegoExtract1Click(h.Host);
    EXPECT_EQ(ui.FileRequests.back().FileName, QStringLiteral("evil.bin"));
    // The CRC mismatch gives a warning, yet the file is still written in full.
    EXPECT_EQ(ui.Texts(), QStringList{QStringLiteral("CRC failure, file is corrupted")});
    EXPECT_EQ(ReadFileBytes(out2), bytes);
    ASSERT_TRUE(ReadFileTimes(out2, times));
    EXPECT_NE(times.LastWriteTime, mtime); // the date was not restored
}

TEST_F(StegoCommands, DiskFullOnExtractLeavesTargetAndPicture) {
    const QString source = dir.Write(QStringLiteral("big.bin"), PatternBytes(20000, 8));
    THostFixture h(PatternCarrier(200, 150, 9));
    ui.Forms.push_back(FillInsert(sdtDataFile, source, QStringLiteral("pw")));
    StegoInsert1Click(h.Host);
    const QImage hidden = h.Image.copy();
    // An existing target whose contents must survive a failed write.
    const QString target = dir.Write(QStringLiteral("out/old.bin"), "old contents");

    ui.Forms.push_back(Click(QStringLiteral("OkBtn")));
    ui.SaveFiles.push_back(target);
    {
        // The 20,000 hidden bytes cannot be written within the 4,096-byte limit held while full is
        // in scope. Active is checked so the test does not pass without the limit.
        TFileSizeLimit full(4096);
        ASSERT_TRUE(full.Active);
        StegoExtract1Click(h.Host);
    }

    EXPECT_EQ(ui.Texts(), QStringList{QStringLiteral("Error writing to ") + target});
    EXPECT_EQ(ReadFileBytes(target), QByteArray("old contents"));
    // No partial or temporary file is left beside the target, hidden files included.
    EXPECT_EQ(QDir(dir.Path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("old.bin")});
    EXPECT_EQ(CarrierBytes(h.Image), CarrierBytes(hidden));
}

TEST_F(StegoCommands, WipeDestroysTheHeader) {
    THostFixture h(PatternCarrier(50, 40, 10));
    ui.Forms.push_back(FillInsert(sdtTextMessage, QStringLiteral("secret"), QStringLiteral("pw")));
    StegoInsert1Click(h.Host);
    const QByteArray signature = StegoSignature(h.Image);
    const QByteArray before = CarrierBytes(h.Image);
    StegoWipe1Click(h.Host);
    EXPECT_EQ(ui.Texts(),
              QStringList{QStringLiteral(
                  "Current image (unsaved) has been wiped of any steganographic data.")});
    // One modification from the insert and one from the wipe.
    EXPECT_EQ(h.Modified, 2);
    // The wiped picture loses its list entry.
    EXPECT_EQ(h.Shown, -1);
    EXPECT_EQ(StegoSignature(h.Image), signature);
    const QByteArray after = CarrierBytes(h.Image);
    // Every carrier byte keeps its upper seven bits and has its lowest bit cleared: 0x37 becomes
    // 0x36.
    for (qsizetype i = 0; i < after.size(); ++i) {
        ASSERT_EQ(uint8_t(after[i]), uint8_t(before[i]) & 0xFE);
    }
    ui.Boxes.clear();
    ui.Forms.push_back(TypePassword(QStringLiteral("pw")));
    StegoExtract1Click(h.Host); // the remembered password fails, so does the typed one
    EXPECT_EQ(ui.Texts(), QStringList{kWrongPassword});
}

TEST_F(StegoCommands, ImageFileToDisplayAndUnknownImages) {
    QImage picture(8, 6, QImage::Format_RGB888);
    picture.fill(QColor(10, 200, 30));
    const QByteArray png = WritePngFixture(picture, 2, 8, false); // colour type 2: RGB
    const QString pngPath = dir.Write(QStringLiteral("p.png"), png);
    const QString notImage = dir.Write(QStringLiteral("n.png"), "not an image at all");

    THostFixture h(PatternCarrier(100, 80, 11));
    // Starts from no unsaved edits before the first insert.
    h.Modified = 0;
    // The insert accepts a file that is no image, so the failure shows only when the data are
    // displayed.
    ui.Forms.push_back(FillInsert(sdtImageFile, notImage, QStringLiteral("pw")));
    StegoInsert1Click(h.Host);
    const QImage hidden = h.Image.copy();
    // A failed display shows one box, leaves the picture, and asks no save question.
    ui.Forms.push_back(Click(QStringLiteral("DisplayExtractBtn")));
    StegoExtract1Click(h.Host);
    EXPECT_EQ(ui.Texts(), QStringList{QStringLiteral("Unknown image type")});
    EXPECT_EQ(h.Image, hidden);
    EXPECT_EQ(h.AskedToSave, 0);

    ui.Boxes.clear();
    ui.Forms.push_back(FillInsert(sdtImageFile, pngPath, QStringLiteral("pw")));
    StegoInsert1Click(h.Host);
    QString sizeText;
    bool thumb = false;
    // Reads the size line and whether a thumbnail was decoded, then displays the image.
    ui.Forms.push_back([&](QDialog& d) {
        sizeText = d.findChild<QLineEdit*>(QStringLiteral("FileSizeBox"))->text();
        thumb = !d.findChild<QLabel*>(QStringLiteral("StegoThumb"))->pixmap().isNull();
        ClickButton(d, QStringLiteral("DisplayExtractBtn"));
    });
    StegoExtract1Click(h.Host);
    EXPECT_TRUE(ui.Texts().isEmpty());
    // Width x height, two spaces, then the byte size of the hidden file.
    EXPECT_EQ(sizeText, QStringLiteral("8 x 6  (%1 bytes)").arg(png.size()));
    EXPECT_TRUE(thumb);
    EXPECT_EQ(h.AskedToSave, 1); // unsaved edits are offered for saving first
    EXPECT_EQ(h.Shown, -1);
    // The host's picture is replaced by the extracted one, with its size and colour.
    EXPECT_EQ(h.Image.size(), QSize(8, 6));
    EXPECT_EQ(h.Image.pixelColor(3, 3), QColor(10, 200, 30));
}

TEST_F(StegoCommands, NoImageAndUnreadableData) {
    // A null image: each of the three commands shows only the no-image box.
    THostFixture none{QImage()};
    StegoInsert1Click(none.Host);
    StegoExtract1Click(none.Host);
    StegoWipe1Click(none.Host);
    EXPECT_EQ(ui.Texts(), QStringList(3, QStringLiteral("No image loaded")));

    // A FIFO is no regular file: refused at opening, nothing changed or remembered.
    const QString fifo = dir.Path(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    THostFixture h(PatternCarrier(40, 40, 12));
    const QImage before = h.Image.copy();
    ui.Boxes.clear();
    ui.Forms.push_back([&](QDialog& d) {
        // The dialog itself would refuse a FIFO as "not found"; the command's own check is
        // what runs when the file changes between the dialog and the read.
        auto& form = static_cast<TStegoInsertForm&>(d);
        form.DataType->Button(sdtDataFile)->click();
        form.DataFile->setText(fifo);
        form.Passwords->Password1->setText(QStringLiteral("pw"));
        form.Passwords->Password2->setText(QStringLiteral("pw"));
        // accept() closes the dialog without the OK button's own checks, so the data file reaches
        // the command as typed.
        form.accept();
    });
    StegoInsert1Click(h.Host);
    EXPECT_EQ(ui.Texts(), QStringList{QStringLiteral("Error opening ") + fifo});
    EXPECT_EQ(h.Image, before);
    EXPECT_EQ(h.Modified, 0);
    // A failed insert remembers no password.
    EXPECT_EQ(KnownPasswords.Count(), 0u);
}

TEST_F(StegoCommands, TextKeepsEveryCharacterAsTyped) {
    // A tab, an empty line and characters of two, three and four UTF-8 bytes.
    const QString typed = QString::fromUtf8("no\xc2\xa0"
                                            "break\xc2\xa0space,\ttab\n"
                                            "line two \xe2\x82\xac\n\n\xf0\x9f\x98\x80 end");
    THostFixture h(PatternCarrier(120, 90, 3));
    ui.Forms.push_back(FillInsert(sdtTextMessage, typed, QStringLiteral("pw")));
    StegoInsert1Click(h.Host);
    ASSERT_TRUE(ui.Texts().isEmpty()) << ui.Texts().join('|').toStdString();
    QString message;
    const QString saved = dir.Path(QStringLiteral("m.txt"));
    ui.Forms.push_back([&](QDialog& d) {
        auto& form = static_cast<TStegoMsgForm&>(d);
        // Message() returns the whole message, not just the shown part.
        message = form.Message();
        ui.SaveFiles.push_back(saved);
        ClickButton(d, QStringLiteral("SaveBtn"));
        d.reject();
    });
    StegoExtract1Click(h.Host);
    EXPECT_EQ(message, typed);
    // The saved file matches StegoMessageFileBytes for the same text.
    EXPECT_EQ(ReadFileBytes(saved), StegoMessageFileBytes(typed));
    // The non-break space is saved as its own UTF-8 bytes, not turned into a plain space.
    EXPECT_TRUE(ReadFileBytes(saved).contains("no\xc2\xa0"
                                              "break"));
}

TEST_F(StegoCommands, RestoredDatesTable) {
    // Write and access times with positive, negative, minus-one-with-half-second and zero seconds.
    const struct {
        const char* What;
        int64_t AccessSeconds, WriteSeconds;
        uint32_t Nanoseconds;
    } cases[] = {
        {"after 1970", 1600000000, 1500000000, 0},
        {"before 1970", -100000000, -300000000, 0},
        {"just before 1970", -1, -1, 500000000},
        {"1970 itself", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TStegoHeader header;
        header.DataType = sdtDataFile;
        header.LastAccessTime = UnixToFileTime(c.AccessSeconds, c.Nanoseconds);
        header.LastWriteTime = UnixToFileTime(c.WriteSeconds, c.Nanoseconds);
        // The CRC matches the data, so no CRC box interferes with the date check.
        header.Crc = CrcOfString("data");
        // Named by write seconds, so each case writes its own file.
        const QString out = dir.Path(QStringLiteral("dated-%1").arg(c.WriteSeconds));
        ui.SaveFiles.push_back(out);
        // Saves directly with date restoring on, bypassing the extract dialog; the file name comes
        // from ui.SaveFiles.
        SaveStegoData(header, QByteArray("data"), true);
        TFileTimes times;
        ASSERT_TRUE(ReadFileTimes(out, times));
        EXPECT_EQ(times.LastWriteTime, header.LastWriteTime);
        EXPECT_EQ(times.LastAccessTime, header.LastAccessTime);
    }
    EXPECT_TRUE(ui.Texts().isEmpty()) << ui.Texts().join('|').toStdString();
}

TEST(StegoMsgForm, TheShownPartIsBounded) {
    // Three full pieces and five characters more, so the line must be split into pieces.
    const QString longLine(3 * kShownLineLength + 5, QLatin1Char('a'));
    // More newlines than can be shown: covered stops at kShownLines - 1 characters, which are all
    // newlines.
    const QString manyLines = QString(QLatin1Char('\n')).repeated(kShownLines + 50);
    QString pairs;
    // kShownLineLength pairs fill twice kShownLineLength UTF-16 units, so pieces must break
    // between pairs.
    for (qsizetype i = 0; i < kShownLineLength; ++i) {
        pairs += QString::fromUtf8("\xf0\x9f\x98\x80"); // two UTF-16 units each
    }
    const struct {
        const char* What;
        QString Text;
        qsizetype Covered;
    } cases[] = {
        {"short", QStringLiteral("a\nb"), 3},
        {"a long line in pieces", longLine, longLine.size()},
        {"many lines", manyLines, kShownLines - 1},
        {"surrogate pairs stay whole", pairs, pairs.size()},
        {"more than the shown characters", QString(kShownCharacters + 7, QLatin1Char('b')),
         kShownCharacters},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        qsizetype covered = -1;
        // Returns the text to show and sets covered to how many characters of the input it stands
        // for.
        const QString shown = ShownMessagePart(c.Text, covered);
        EXPECT_EQ(covered, c.Covered);
        EXPECT_LE(shown.count(QLatin1Char('\n')), kShownLines - 1);
        for (const QString& line : shown.split(QLatin1Char('\n'))) {
            // A piece may be one unit longer than kShownLineLength, and no piece starts with the
            // low half of a pair.
            ASSERT_LE(line.size(), kShownLineLength + 1);
            ASSERT_FALSE(!line.isEmpty() && line.front().isLowSurrogate());
        }
        QString joined = shown;
        // Without newlines of its own, the text's shown newlines are piece breaks, so they are
        // removed before comparing to the covered prefix.
        if (c.Text.count(QLatin1Char('\n')) == 0) {
            joined.remove(QLatin1Char('\n'));
        }
        EXPECT_EQ(joined, c.Text.left(covered));
    }
}

TEST(StegoMsgForm, AHugeMessageIsShownQuicklyAndSavedWhole) {
    // One line of 64 Mi characters and a million empty lines: each took the window a minute or
    // crashed it when laid out whole. Run in a child, so its memory is measured on its own.
    for (const bool lines : {false, true}) {
        // Runs in a child process so the peak memory and time are those of this form alone.
        const TChildCost cost = RunInChild([lines] {
            // 64 Mi characters take 128 MiB as UTF-16.
            const QString text = lines ? QString(1000000, QLatin1Char('\n'))
                                       : QString(64 * 1024 * 1024, QLatin1Char('x'));
            TStegoMsgForm form;
            form.SetMessage(text);
            form.show();
            QApplication::processEvents();
            form.grab();
            const bool told = form.MoreLabel->isVisible() &&
                              form.MoreLabel->text().contains(QStringLiteral("Save to file"));
            // Result 1 only if the view holds at most kShownCharacters + kShownLines characters,
            // Message() keeps the whole text, and the label points to saving.
            return form.StegoText->document()->characterCount() <= kShownCharacters + kShownLines &&
                           form.Message().size() == text.size() && told
                       ? 1
                       : 0;
        });
        ASSERT_TRUE(cost.Finished) << lines;
        EXPECT_EQ(cost.Result, 1) << lines;
        // The message itself takes 128 MiB in the long-line case; the view adds little to it.
        EXPECT_LT(cost.PeakBytes, uint64_t(400) << 20) << lines;
        std::printf("huge message (%s): shown in %.2f s, peak %.0f MiB\n",
                    lines ? "many lines" : "one line", cost.Seconds,
                    double(cost.PeakBytes) / (1 << 20));
    }
}
