/*
 * Runs the encrypt command end to end through a scripted UI and checks what it leaves on disk. A
 * callback queued in ui.Forms fills the encryption dialog, and Encrypt1Click then runs over a test
 * context's selection. Each result is opened with the shared password and its image, name block,
 * thumbnail and sound streams are compared with the inputs, alongside the message texts, the
 * folder contents and whether each source survived. Other tests call TEncryptForm, EncryptTarget
 * and StampBack directly. The full-disk test starts this test program again in a child process.
 */
#include "app/Encrypt.h"

#include "crypto/KnownPasswords.h"
#include "crypto/PasswordStrength.h"
#include "crypto/ProtectedRecords.h"
#include "platform/Clock.h"
#include "platform/FileTimes.h"
#include "platform/FormState.h"
#include "platform/General.h"
#include "platform/RadioGroup.h"
#include "tests/app/CommandTestSupport.h"
#include "tests/crypto/ProtectedTestUtil.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Used both to fill the dialog and to open the streams afterwards, so reads only succeed if the
// command encrypted with what was typed.
const QByteArray kPassword = "Tr0mbone!";
// Sources get this as one time and this plus 10000000 as the other, so the stored write time can
// be told apart from the creation time.
const uint64_t kSourceTime = 132000000000000000ull; // 2019

// The defaults describe a plain run: no wipe, no sound, no stamp, extension ".tvx", targets beside
// their sources.
struct TFormChoice {
    bool Wipe = false;
    int WipeMethod = 0;
    bool Sound = false;
    bool Stamp = false;
    QString Ext = QStringLiteral(".tvx");
    QString TargetDir;
    QByteArray Password = kPassword;
};

// The choice is captured by value, so the callback stays valid after the caller's TFormChoice is
// gone. The command's dialog is handed to it and cast to TEncryptForm, so it only suits that form.
std::function<void(QDialog&)> Fill(const TFormChoice& c) {
    return [c](QDialog& d) {
        auto& f = static_cast<TEncryptForm&>(d);
        // WipeSource is clicked first because the method group stays disabled until the wipe box
        // is checked.
        if (c.Wipe) {
            f.WipeSource->click();
            f.WipeMethod->SetItemIndex(c.WipeMethod);
        }
        if (c.Sound) {
            f.StoreWAV->click();
        }
        if (c.Stamp) {
            f.RandomStamp->click();
        }
        f.FileExt->setText(c.Ext);
        // An empty TargetDir leaves the source-folder choice. OtherDir is clicked before the text
        // is set because the field is disabled until then.
        if (!c.TargetDir.isEmpty()) {
            f.OtherDir->click();
            f.TargetDir->setText(c.TargetDir);
        }
        // Both fields get the same text; different texts or empty ones make the dialog report an
        // error and stay open instead of closing.
        f.PasswordBlock->Password1->setText(QString::fromLatin1(c.Password));
        f.PasswordBlock->Password2->setText(QString::fromLatin1(c.Password));
        f.OkBtn->click();
    };
}

class EncryptCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture restores the encrypted types and clears the remembered dialog values and
        // known passwords. This keeps each test from seeing what an earlier one left behind.
        Settings.EncryptedTypes = DefaultEncryptedTypes;
        ClearFormState();
        KnownPasswords.Clear();
    }
    void TearDown() override { KnownPasswords.Clear(); }
    TScopedClock clock; // installed for the fixture's lifetime
    TScriptedUi ui;
    TTestDir dir;
};

} // namespace

// Three sources with a sound beside the second, wiping with method 1, a random stamp and another
// target folder. Each result must decrypt back to the exact source bytes.
TEST_F(EncryptCommand, ThreeSourcesWithSoundWipeAndStampComeBackExactly) {
    const QByteArray png = ImageBytes(300, 200, "PNG");
    const QByteArray jpg = ImageBytes(64, 48, "JPG");
    const QByteArray tiny = ImageBytes(1, 1, "PNG");
    const QByteArray wav = PatternBytes(3000, 8);
    const QStringList sources = {dir.Write("a.png", png), dir.Write("b.jpg", jpg),
                                 dir.Write("c.png", tiny)};
    // "b.wav" shares its base name with "b.jpg", so only the second target should carry a sound
    // stream.
    const QString sound = dir.Write("b.wav", wav);
    for (const QString& s : sources) {
        ASSERT_TRUE(SetFileTimes(s, kSourceTime, kSourceTime + 10000000));
    }
    const QString out = dir.Path("out");
    QDir().mkpath(out);

    TTestContext t(sources);
    TFormChoice choice;
    choice.Wipe = true;
    choice.WipeMethod = 1;
    choice.Sound = true;
    choice.Stamp = true;
    choice.TargetDir = out;
    ui.Forms.push_back(Fill(choice));
    // Taken before the run so the stamped write time can be bounded from below.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    Encrypt1Click(t.Context);

    // BoxTexts yields one entry per box. The wipe count shares the same box, after a "\r".
    EXPECT_EQ(BoxTexts(ui), QStringList{"Files encrypted: 3\rFiles wiped: 3"});
    for (const QString& s : sources) {
        EXPECT_FALSE(QFileInfo::exists(s)) << s.toStdString();
    }
    EXPECT_EQ(ReadFileBytes(sound), wav) << "the sound is never wiped";
    // Each target is the source's complete base name with the chosen extension, placed in the
    // chosen folder.
    EXPECT_EQ(FolderEntries(out), (QStringList{"a.tvx", "b.tvx", "c.tvx"}));
    EXPECT_EQ(t.Refreshes, 1);
    // One password typed for a batch of three is recorded once.
    ASSERT_EQ(KnownPasswords.Count(), 1u);

    const QByteArray contents[] = {png, jpg, tiny};
    // The 300×200 image is scaled by 0.4 to 120×80, keeping its aspect. The 64×48 and 1×1 images
    // are stored at their own size.
    const QSize thumbs[] = {{120, 80}, {64, 48}, {1, 1}};
    const char* names[] = {"a.png", "b.jpg", "c.png"};
    for (int i = 0; i < 3; ++i) {
        const QString target = out + "/" + QFileInfo(names[i]).completeBaseName() + ".tvx";
        SCOPED_TRACE(target.toStdString());
        const TReadResult image = ReadStream(target, psiImage, kPassword);
        ASSERT_TRUE(image.Ok) << image.Error.toStdString();
        EXPECT_EQ(image.Data, contents[i]);
        const TReadResult block = ReadStream(target, psiNameBlock, kPassword);
        ASSERT_TRUE(block.Ok);
        const TSourceFileInfo info = TSourceFileInfo::FromBytes(block.Data);
        EXPECT_EQ(StoredSourceName(info), QString::fromLatin1(names[i]));
        EXPECT_EQ(info.LastWriteTime, kSourceTime + 10000000);
        const TReadResult thumb = ReadStream(target, psiThumbnail, kPassword);
        ASSERT_TRUE(thumb.Ok);
        EXPECT_EQ(QImage::fromData(thumb.Data, "JPG").size(), thumbs[i]);
        // For the sources without a sound, reading the sound stream must fail rather than return
        // empty data.
        const TReadResult stored = ReadStream(target, psiSound, kPassword);
        if (i == 1) {
            EXPECT_EQ(stored.Data, wav);
        } else {
            EXPECT_FALSE(stored.Ok);
        }
        // The stamp moved the write time back by at most about five years.
        const qint64 written = QFileInfo(target).lastModified().toSecsSinceEpoch();
        EXPECT_LE(written, QDateTime::currentSecsSinceEpoch());
        // The two extra seconds allow for a clock second passing between taking `before` and
        // writing the target.
        EXPECT_GE(written, before - 157625300 - 2);
    }
}

TEST_F(EncryptCommand, ATargetNameOfTheLongestLengthIsWritten) {
    // 255 bytes: the most a Linux name may hold; the temporary file must not need more.
    const QString name = QString(251, QLatin1Char('p')) + ".png";
    const QByteArray png = ImageBytes(40, 30, "PNG");
    const QString source = dir.Write(name, png);
    const QString out = dir.Path("out");
    QDir().mkpath(out);
    TTestContext t({source});
    TFormChoice choice;
    choice.TargetDir = out;
    ui.Forms.push_back(Fill(choice));
    Encrypt1Click(t.Context);
    EXPECT_EQ(BoxTexts(ui), QStringList{"Files encrypted: 1"});
    // Only the extension is swapped, and ".tvx" has as many characters as ".png", so the target is
    // also 255 bytes.
    const QString target = out + "/" + QString(251, QLatin1Char('p')) + ".tvx";
    EXPECT_EQ(FolderEntries(out), QStringList{QFileInfo(target).fileName()});
    const TReadResult image = ReadStream(target, psiImage, kPassword);
    ASSERT_TRUE(image.Ok) << image.Error.toStdString();
    EXPECT_EQ(image.Data, png);
    const TReadResult block = ReadStream(target, psiNameBlock, kPassword);
    ASSERT_TRUE(block.Ok);
    EXPECT_EQ(StoredSourceName(TSourceFileInfo::FromBytes(block.Data)), name);
}

// EncryptTarget builds the target from a folder and name plus the form's options. The extension is
// given a leading dot ("tvx") and trimmed (" .tvx "). An empty extension drops the source's
// extension entirely. A name that is only a leading-dot word (".hidden") keeps it and gains the
// extension. Only the last extension is removed ("two.dots.png" becomes "two.dots").
TEST_F(EncryptCommand, TargetNames) {
    const struct {
        const char* name;
        const char* ext;
        bool otherDir;
        const char* target; // relative to the test folder
    } cases[] = {
        {"a.jpg", ".tvx", false, "a.tvx"},
        {"a.jpg", "tvx", false, "a.tvx"},
        {"a.jpg", " .tvx ", false, "a.tvx"},
        {"a.jpg", "", false, "a"},
        {"a.jpg", ".tvx", true, "out/a.tvx"},
        {"noext", ".tvx", true, "out/noext.tvx"},
        {".hidden.jpg", ".tvx", false, ".hidden.tvx"},
        {".hidden", ".tvx", false, ".hidden.tvx"},
        {"two.dots.png", "", true, "out/two.dots"},
    };
    for (const auto& c : cases) {
        TEncryptForm form;
        form.FileExt->setText(c.ext);
        if (c.otherDir) {
            form.OtherDir->click();
            form.TargetDir->setText(dir.Path("out"));
        }
        const TEncryptOptions options = form.Options();
        // The folder is passed with its trailing slash, and the expected path comes from dir.Path,
        // so the two must agree on separators.
        EXPECT_EQ(EncryptTarget({dir.Path() + "/", c.name}, options), dir.Path(c.target))
            << c.name << " " << c.ext;
    }
}

// Each case fills the dialog and clicks OK. A case with an error text must show exactly that box
// and leave result() at 0; the last case must close accepted with no box.
TEST_F(EncryptCommand, DialogChecksBeforeClosing) {
    const struct {
        const char* ext;
        bool otherDir;
        const char* targetDir;
        const char* password1;
        const char* password2;
        const char* error; // empty: the dialog closes with OK
    } cases[] = {
        {".tvx", true, "  ", "pw", "pw", "No target directory selected"},
        {"/../x", false, "", "pw", "pw", "Invalid file extension: ./../x"},
        {"sub/x", false, "", "pw", "pw", "Invalid file extension: .sub/x"},
        {".tvx", false, "", "", "", "No password entered"},
        {".tvx", false, "", "pw", "pW", "Password confirmation mismatch"},
        {".tvx", true, "/tmp", "pw", "pw", ""},
    };
    for (const auto& c : cases) {
        // Boxes are cleared for each case, so ui.Texts holds only this case's message.
        ui.Boxes.clear();
        TEncryptForm form;
        form.show();
        form.FileExt->setText(c.ext);
        if (c.otherDir) {
            form.OtherDir->click();
            form.TargetDir->setText(c.targetDir);
        }
        form.PasswordBlock->Password1->setText(c.password1);
        form.PasswordBlock->Password2->setText(c.password2);
        form.OkBtn->click();
        if (*c.error) {
            EXPECT_EQ(ui.Texts(), QStringList{c.error});
            EXPECT_EQ(form.result(), 0) << c.error;
        } else {
            EXPECT_TRUE(ui.Texts().isEmpty());
            EXPECT_EQ(form.result(), QDialog::Accepted);
        }
    }
}

// The dependent widgets follow their switches, and OK stores the choices so that a new form starts
// with them.
TEST_F(EncryptCommand, DialogEnablingAndRememberedValues) {
    {
        TEncryptForm form;
        EXPECT_FALSE(form.WipeMethod->isEnabled());
        EXPECT_FALSE(form.TargetDir->isEnabled());
        EXPECT_FALSE(form.BrowseBtn->isEnabled());
        form.WipeSource->click();
        EXPECT_TRUE(form.WipeMethod->isEnabled());
        form.OtherDir->click();
        EXPECT_TRUE(form.TargetDir->isEnabled());
        form.TargetDir->setText("/tmp");
        // Going back to the source folder empties the target text as well as disabling the browse
        // button.
        form.SourceDir->click();
        EXPECT_TRUE(form.TargetDir->text().isEmpty());
        EXPECT_FALSE(form.BrowseBtn->isEnabled());
        form.OtherDir->click();
        form.TargetDir->setText("/tmp");
        form.FileExt->setText(".enc");
        form.PasswordBlock->Password1->setText("secret");
        form.PasswordBlock->Password2->setText("secret");
        form.OkBtn->click();
    }
    TEncryptForm again;
    // The four wipes stand in two columns.
    again.show();
    // Button 0 and button 2 share a row and button 1 sits below 0, so the items fill the first
    // column before the second.
    EXPECT_EQ(again.WipeMethod->Button(0)->y(), again.WipeMethod->Button(2)->y());
    EXPECT_LT(again.WipeMethod->Button(0)->y(), again.WipeMethod->Button(1)->y());
    EXPECT_TRUE(again.WipeSource->isChecked());
    EXPECT_TRUE(again.WipeMethod->isEnabled());
    EXPECT_TRUE(again.OtherDir->isChecked());
    EXPECT_TRUE(again.TargetDir->isEnabled());
    EXPECT_EQ(again.TargetDir->text(), QStringLiteral("/tmp"));
    EXPECT_EQ(again.FileExt->text(), QStringLiteral(".enc"));
    EXPECT_TRUE(again.PasswordBlock->Password1->text().isEmpty()) << "passwords are never kept";
}

// With no selection, or with an already encrypted file selected, the command shows one message and
// stops before any dialog. Only the first encrypted entry, b.tvx, is named; c.tvx is not reported.
TEST_F(EncryptCommand, SelectionChecksComeFirst) {
    TTestContext none(QStringList{});
    Encrypt1Click(none.Context);
    TTestContext mixed({dir.Write("a.jpg", "x"), dir.Write("b.tvx", "y"), dir.Write("c.tvx", "z")});
    Encrypt1Click(mixed.Context);
    EXPECT_EQ(ui.Texts(),
              (QStringList{"No files selected", dir.Path("b.tvx") + " is already encrypted"}));
    EXPECT_TRUE(ui.Forms.empty());
    EXPECT_EQ(FolderEntries(dir.Path()), (QStringList{"a.jpg", "b.tvx", "c.tvx"}));
}

// Each row runs a failing or interrupted batch in its own folder and checks that targets not meant
// to change still hold "old" and sources left unwiped keep their bytes. It also checks that no
// dot-named temporary entry is left.
TEST_F(EncryptCommand, FailuresKeepEveryFileThatWasThere) {
    // Each case: the files of the folder, the selection, the answers, and what must follow.
    struct Case {
        const char* what;
        QStringList selection; // names in the test folder
        QStringList existing;  // targets there before, with the text "old"
        std::vector<TModalResult> answers;
        bool wipe;
        QStringList boxes;    // the texts shown, with DIR for the folder
        QStringList replaced; // targets that must hold a new protected file
    };
    const QByteArray img = ImageBytes(40, 30, "PNG");
    // "No" keeps a.tvx and still encrypts b. "All" overwrites both after one question. "Cancel"
    // comes after a was encrypted and wiped, so b is neither encrypted nor wiped. A hard-linked
    // third file is encrypted but its wipe is refused, giving 3 encrypted and 2 wiped.
    const Case cases[] = {
        {"missing source",
         {"gone.png"},
         {},
         {},
         false,
         {"Error loading DIR/gone.png for thumbnail creation", "Files encrypted: 0"},
         {}},
        {"No",
         {"a.png", "b.png"},
         {"a.tvx"},
         {TModalResult::mrNo},
         false,
         {"DIR/a.tvx already exists. Overwrite it?", "Files encrypted: 1"},
         {"b.tvx"}},
        {"All",
         {"a.png", "b.png"},
         {"a.tvx", "b.tvx"},
         {TModalResult::mrAll},
         false,
         {"DIR/a.tvx already exists. Overwrite it?", "Files encrypted: 2"},
         {"a.tvx", "b.tvx"}},
        {"Cancel",
         {"a.png", "b.png"},
         {"b.tvx"},
         {TModalResult::mrCancel},
         true,
         {"DIR/b.tvx already exists. Overwrite it?", "Files encrypted: 1\rFiles wiped: 1"},
         {"a.tvx"}},
        {"wipe refused on the third file",
         {"a.png", "b.png", "linked.png"},
         {},
         {},
         true,
         {"Error wiping DIR/linked.png\rThe file has other names (hard links), which would lose "
          "their data too.",
          "Files encrypted: 3\rFiles wiped: 2"},
         {"a.tvx", "b.tvx", "linked.tvx"}},
        // With ".png" chosen, x.jpg's target is x.png, a source still to be encrypted.
        {"a target that is another source",
         {"x.jpg", "x.png"},
         {},
         {},
         false,
         {"Error creating DIR/x.png", "Files encrypted: 0"},
         {}},
        {"a folder as target",
         {"a.png"},
         {},
         {},
         false,
         {"Error creating DIR/a.tvx", "Files encrypted: 0"},
         {}},
        {"a read-only target",
         {"a.png"},
         {"a.tvx"},
         {},
         false,
         {"Error creating DIR/a.tvx", "Files encrypted: 0"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTestDir d;
        TScriptedUi caseUi;
        QStringList paths;
        for (const QString& name : c.selection) {
            // gone.png is never written but its path is still selected, so the command meets a
            // missing source.
            if (name != "gone.png") {
                d.Write(name, img);
            }
            paths << d.Path(name);
        }
        for (const QString& name : c.existing) {
            d.Write(name, "old");
        }
        // The extra setups are keyed on the case label: a second name for linked.png, a folder
        // where a.tvx would go, and a target only its owner may read.
        if (QString(c.what) == "wipe refused on the third file") {
            ASSERT_EQ(link(QFile::encodeName(d.Path("linked.png")).constData(),
                           QFile::encodeName(d.Path("other-name.png")).constData()),
                      0);
        }
        if (QString(c.what) == "a folder as target") {
            QDir().mkpath(d.Path("a.tvx"));
        }
        if (QString(c.what) == "a read-only target") {
            QFile::setPermissions(d.Path("a.tvx"), QFileDevice::ReadOwner);
        }
        TFormChoice choice;
        choice.Wipe = c.wipe;
        // With ".png", x.jpg's target is x.png, one of the selected sources.
        choice.Ext = QString(c.what) == "a target that is another source" ? ".png" : ".tvx";
        caseUi.Forms.push_back(Fill(choice));
        // Queued answers are handed out in order, one for each overwrite question the command
        // asks.
        caseUi.Answers.assign(c.answers.begin(), c.answers.end());
        TTestContext t(paths);
        Encrypt1Click(t.Context);

        QStringList expected;
        for (const QString& b : c.boxes) {
            // "DIR" in the expected texts becomes this case's folder.
            expected << QString(b).replace("DIR", d.Path());
        }
        EXPECT_EQ(BoxTexts(caseUi), expected);
        for (const QString& name : c.existing) {
            if (!c.replaced.contains(name)) {
                EXPECT_EQ(ReadFileBytes(d.Path(name)), QByteArray("old")) << name.toStdString();
            }
        }
        for (const QString& name : c.replaced) {
            EXPECT_TRUE(ReadStream(d.Path(name), psiImage, kPassword).Ok) << name.toStdString();
        }
        // This check assumes temporary files carry a leading dot; any such name left in the folder
        // fails the case.
        for (const QString& name : FolderEntries(d.Path())) {
            EXPECT_FALSE(name.startsWith('.'))
                << "a temporary file was left: " << name.toStdString();
        }
        // Without a wipe every existing source must keep its bytes, also when its encryption
        // failed.
        if (!c.wipe) {
            for (const QString& p : paths) {
                if (!p.endsWith("gone.png")) {
                    EXPECT_EQ(ReadFileBytes(p), img) << p.toStdString();
                }
            }
        }
        // SetUp runs only once for the whole table, so the remembered passwords and dialog values
        // are cleared after each case.
        KnownPasswords.Clear();
        ClearFormState();
    }
}

// Each image has its own size (20+i by 10+i), so a thumbnail paired with the wrong file would
// show.
TEST_F(EncryptCommand, EachFileGetsItsOwnThumbnailAlsoPastSkippedOnes) {
    // More files than are made ahead at once, each of its own size; the user answers No for
    // some whose targets exist, so their thumbnails are passed over.
    constexpr int kFiles = 40;
    QStringList paths;
    std::vector<TModalResult> answers;
    for (int i = 0; i < kFiles; ++i) {
        // The names f00 to f39 are zero-padded, so sorted order matches the index.
        const QString name = QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'));
        paths << dir.Write(name + ".png", ImageBytes(20 + i, 10 + i, "PNG"));
        // i = 3, 10, 17, 24, 31 and 38 already have targets and get No, which gives 6 skips and
        // "Files encrypted: 34".
        if (i % 7 == 3) {
            dir.Write(name + ".tvx", "old");
            answers.push_back(TModalResult::mrNo);
        }
    }
    ui.Forms.push_back(Fill(TFormChoice()));
    ui.Answers.assign(answers.begin(), answers.end());
    TTestContext t(paths);
    Encrypt1Click(t.Context);
    const int skipped = int(answers.size());
    EXPECT_EQ(BoxTexts(ui).back(), QStringLiteral("Files encrypted: %1").arg(kFiles - skipped));
    for (int i = 0; i < kFiles; ++i) {
        const QString target = dir.Path(QStringLiteral("f%1.tvx").arg(i, 2, 10, QLatin1Char('0')));
        SCOPED_TRACE(target.toStdString());
        if (i % 7 == 3) {
            EXPECT_EQ(ReadFileBytes(target), QByteArray("old"));
            continue;
        }
        const TReadResult thumb = ReadStream(target, psiThumbnail, kPassword);
        ASSERT_TRUE(thumb.Ok);
        EXPECT_EQ(QImage::fromData(thumb.Data, "JPG").size(), QSize(20 + i, 10 + i));
    }
}

// The child and parent share this body. The child is selected by the environment variable carrying
// its folder, and the parent checks the folder once the child exits.
TEST_F(EncryptCommand, AFullDiskLeavesTheOldTargetAndNoTemporaryFile) {
    // The test program runs this test again in a child process with a small file-size limit,
    // which stands in for a full disk. (A fork of this process could inherit locks held by the
    // threads of earlier tests; a fresh process holds none.)
    const QString childDir = qEnvironmentVariable("TAVENOR_FULL_DISK_DIR");
    const QString folder = childDir.isEmpty() ? dir.Path() : childDir;
    const QString source = folder + "/big.png";
    const QString target = folder + "/big.tvx";
    if (!childDir.isEmpty()) {
        // Past RLIMIT_FSIZE the default SIGXFSZ action ends the process. Ignoring it turns the
        // oversized write into a failing call the command can report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{65536, 65536};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        // Yes answers the overwrite question for big.tvx, so the command must replace a file and
        // fail while writing.
        ui.Answers = {TModalResult::mrYes};
        ui.Forms.push_back(Fill({}));
        TTestContext t({source});
        Encrypt1Click(t.Context);
        EXPECT_EQ(BoxTexts(ui), (QStringList{target + " already exists. Overwrite it?",
                                             "Error writing to " + target, "Files encrypted: 0"}));
        return;
    }
    const QByteArray big = ImageBytes(400, 400, "PNG");
    // The PNG must exceed the 64 KiB limit for the write to fail.
    ASSERT_GT(big.size(), 100000);
    dir.Write("big.png", big);
    dir.Write("big.tvx", "old target");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TAVENOR_FULL_DISK_DIR", dir.Path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The filter makes the child run only this test.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=EncryptCommand.AFullDiskLeavesTheOldTargetAndNoTemporaryFile"});
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    const QByteArray report = child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << report.toStdString();
    // A filter matching no test also exits with 0, so the passed line proves the child branch
    // really ran.
    EXPECT_TRUE(report.contains("[  PASSED  ] 1 test.")) << report.toStdString();
    EXPECT_EQ(ReadFileBytes(target), QByteArray("old target"));
    EXPECT_EQ(ReadFileBytes(source), big);
    // Only the two original entries remain, so the failed write left no temporary file.
    EXPECT_EQ(FolderEntries(dir.Path()), (QStringList{"big.png", "big.tvx"}));
}

// StampBack subtracts the units from the upper 32 bits and leaves the lower half.
// 0x0000000500000009 minus 5 keeps 9. With the upper half 4 and 5 units, the result is 0, not a
// wrapped value.
TEST(EncryptStamp, MovesTheUpperHalfBackAndStopsAtZero) {
    const struct {
        uint64_t time;
        uint32_t units;
        uint64_t expected;
    } cases[] = {
        {0x01D5000012345678ull, 0, 0x01D5000012345678ull},
        {0x01D5000012345678ull, 366999, 0x01D5000012345678ull - (366999ull << 32)},
        {0x0000000500000009ull, 5, 0x0000000000000009ull},
        {0x0000000400000009ull, 5, 0},
        {0, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StampBack(c.time, c.units), c.expected) << std::hex << c.time;
    }
}

TEST_F(EncryptCommand, TwoFoldersIntoOneTargetFolderNeverOverwriteEachOther) {
    // a/x.png and b/x.png both map to out/x.tvx: the second is refused and keeps its source, also
    // with a wipe asked for and also after All was answered for a file that was there before.
    const QByteArray first = ImageBytes(40, 30, "PNG"), second = ImageBytes(30, 40, "PNG");
    // Runs once into an empty folder and once where out/x.tvx already exists and All is answered.
    for (const bool existedBefore : {false, true}) {
        SCOPED_TRACE(existedBefore ? "a file was there before" : "the folder was empty");
        TTestDir d;
        TScriptedUi caseUi;
        const QString a = d.Write("a/x.png", first), b = d.Write("b/x.png", second);
        const QString out = d.Path("out");
        QDir().mkpath(out);
        if (existedBefore) {
            d.Write("out/x.tvx", "old");
            // All covers the pre-existing file only. b/x.png still maps to the target a/x.png
            // wrote in this batch and must be refused.
            caseUi.Answers = {TModalResult::mrAll};
        }
        TFormChoice choice;
        choice.Wipe = true;
        choice.TargetDir = out;
        caseUi.Forms.push_back(Fill(choice));
        TTestContext t({a, b});
        Encrypt1Click(t.Context);

        QStringList expected;
        if (existedBefore) {
            expected << out + "/x.tvx already exists. Overwrite it?";
        }
        expected << "Error creating " + out + "/x.tvx"
                 << "Files encrypted: 1\rFiles wiped: 1";
        EXPECT_EQ(BoxTexts(caseUi), expected);
        EXPECT_EQ(FolderEntries(out), QStringList{"x.tvx"});
        const TReadResult image = ReadStream(out + "/x.tvx", psiImage, kPassword);
        ASSERT_TRUE(image.Ok) << image.Error.toStdString();
        EXPECT_EQ(image.Data, first);
        EXPECT_FALSE(QFileInfo::exists(a));
        EXPECT_EQ(ReadFileBytes(b), second) << "the refused entry's source is not wiped";
        KnownPasswords.Clear();
        ClearFormState();
    }
}

TEST_F(EncryptCommand, TheSoundIsFoundAsThePreviewFindsIt) {
    // Names are case-sensitive here: a sound saved as ".WAV" belongs to its image too.
    const QString source = dir.Write("a.png", ImageBytes(20, 20, "PNG"));
    // The sound differs from the image's name only by letter case, on a file system where names
    // are case-sensitive.
    dir.Write("a.WAV", "upper-case sound");
    TFormChoice choice;
    choice.Sound = true;
    ui.Forms.push_back(Fill(choice));
    TTestContext t({source});
    Encrypt1Click(t.Context);
    EXPECT_EQ(BoxTexts(ui), QStringList{"Files encrypted: 1"});
    EXPECT_EQ(ReadStream(dir.Path("a.tvx"), psiSound, kPassword).Data,
              QByteArray("upper-case sound"));
}
