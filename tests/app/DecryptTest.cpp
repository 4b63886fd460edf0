/*
 * Tests the decrypt command end to end. Each test writes protected files with Protect, scripts the
 * decrypt dialog with Fill, and runs Decrypt1Click over a TTestContext. It then checks the boxes
 * shown, the files left in the folder and the refresh count. The fixture clears remembered form
 * state and registers kPassword as known, so files protected with it open without a password
 * prompt. Cases that each build their own Ui and folder clear the form state again after each
 * case. Later tests cover overwrite questions, name clashes within one batch, a Cancel during
 * writing, and a 4 GiB file decrypted in a child process so its memory can be measured.
 */
#include "app/Decrypt.h"

#include "crypto/AESCTR.h"
#include "crypto/KnownPasswords.h"
#include "crypto/PasswordKey.h"
#include "crypto/ProtectedWriter.h"
#include "platform/Clock.h"
#include "platform/FileTimes.h"
#include "platform/FormState.h"
#include "platform/Progress.h"
#include "tests/app/CommandTestSupport.h"
#include "tests/crypto/ProtectedTestUtil.h"
#include "tests/support/ChildPeak.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <optional>

namespace {

const QByteArray kPassword = "Tr0mbone!";
const uint64_t kStoredAccess = 131000000000000000ull;
const uint64_t kStoredWrite = 131500000000000000ull;

// Writes a protected file `name` in `folder` whose stored name, image and sound are given.
QString Protect(const QString& folder, const QString& name, const QString& storedName,
                const QByteArray& image, const std::optional<QByteArray>& sound = std::nullopt,
                const QByteArray& password = kPassword) {
    TTestDir scratch;
    TProtectedWriteRequest r;
    r.Source = scratch.Write("source.bin", image);
    // The source gets known access and write times, so the protected file carries stamps the tests
    // can compare outputs against.
    SetFileTimes(r.Source, kStoredAccess, kStoredWrite);
    if (sound) {
        r.Sound = scratch.Write("source.wav", *sound);
    }
    r.Target = folder + "/" + name;
    r.Thumbnail = "jpeg";
    // An empty stored name is written as a lone NUL, which the reader cuts to nothing.
    r.Name = storedName.isEmpty() ? QString(QChar(0)) : storedName;
    QString error;
    // A failure is only recorded; the target path is still returned, so the test goes on and fails
    // at its own checks.
    if (!WriteProtectedFile(r, Secret(password), error)) {
        ADD_FAILURE() << error.toStdString();
    }
    return r.Target;
}

// The defaults match the dialog's own: the three restore boxes checked, no wipe, and the output
// beside the protected file.
struct TDecryptChoice {
    bool RestoreName = true;
    bool RestoreDate = true;
    bool Sound = true;
    bool Wipe = false;
    QString TargetDir;
};

// Returns a script for the scripted Ui's next modal form; the choice is captured by value, so the
// script outlives the caller's struct.
std::function<void(QDialog&)> Fill(const TDecryptChoice& c) {
    return [c](QDialog& d) {
        auto& f = static_cast<TDecryptForm&>(d);
        f.RestoreName->setChecked(c.RestoreName);
        f.RestoreDateStamp->setChecked(c.RestoreDate);
        f.ExtractWAV->setChecked(c.Sound);
        if (c.Wipe) {
            // The wipe box starts unchecked, so one click checks it.
            f.WipeSource->click();
        }
        if (!c.TargetDir.isEmpty()) {
            f.OtherDir->click();
            f.TargetDir->setText(c.TargetDir);
        }
        f.OkBtn->click();
    };
}

class DecryptCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // Dialog choices remembered by an earlier test would otherwise change the form's starting
        // state.
        ClearFormState();
        KnownPasswords.Clear();
        TSecretBytes known = Secret(kPassword);
        // A known password lets files protected with kPassword open without a prompt.
        KnownPasswords.Add(known);
    }
    void TearDown() override { KnownPasswords.Clear(); }
    TScopedClock clock; // installed for the fixture's lifetime
    TScriptedUi ui;
    TTestDir dir;
};

} // namespace

TEST_F(DecryptCommand, OutputNamesFromStoredNames) {
    // Worked cases follow. With restoreName off, the output takes the protected file's base name
    // "a" and the stored extension, so "b.jpg" gives "a.jpg" and "b" gives "a". Restored,
    // "dir/evil.jpg" keeps only its last part, while "" or ".." name the folder itself and fail.
    const struct {
        const char* stored;
        bool restoreName;
        const char* output; // empty: the output is the folder itself, which fails
    } cases[] = {
        {"b.jpg", true, "b.jpg"},
        {"b.jpg", false, "a.jpg"},
        {"b", true, "b"},
        {"b", false, "a"},
        {"", true, ""},
        {"", false, "a"},
        {"..", true, ""},
        {"..", false, "a"},
        {"dir/evil.jpg", true, "evil.jpg"},
        {"dir/evil.jpg", false, "a.jpg"},
        {"12:30.jpg", true, "12:30.jpg"},
        {"12:30.jpg", false, "a.jpg"},
    };
    const QByteArray image = PatternBytes(5000, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + (c.restoreName ? " restored" : " own name"));
        // Each case gets its own folder and Ui, so outputs and boxes of earlier cases cannot mix
        // in.
        TTestDir d;
        TScriptedUi caseUi;
        const QString file = Protect(d.Path(), "a.tvx", c.stored, image);
        TDecryptChoice choice;
        choice.RestoreName = c.restoreName;
        caseUi.Forms.push_back(Fill(choice));
        TTestContext t({file});
        Decrypt1Click(t.Context);
        if (*c.output) {
            EXPECT_EQ(BoxTexts(caseUi),
                      QStringList{"Image files decrypted: 1\rWAV files decrypted: 0"});
            EXPECT_EQ(ReadFileBytes(d.Path(c.output)), image);
            QStringList expected{QString(c.output), "a.tvx"};
            expected.sort();
            // The folder holds exactly the output and the protected file, so no temporary file was
            // left behind.
            EXPECT_EQ(FolderEntries(d.Path()), expected);
        } else {
            // The failed entry still ends with a summary box that counts zero images.
            EXPECT_EQ(BoxTexts(caseUi),
                      (QStringList{"Error decrypting " + file + " to " + d.Path() + "/",
                                   "Image files decrypted: 0\rWAV files decrypted: 0"}));
            EXPECT_EQ(FolderEntries(d.Path()), QStringList{"a.tvx"});
        }
        // Choices accepted in this case are remembered and would carry into the next one.
        ClearFormState();
    }
}

TEST_F(DecryptCommand, RestoresTimesAndSoundAndWipesIntoAnotherFolder) {
    const QByteArray image = PatternBytes(9000, 5), sound = PatternBytes(700, 6);
    const QString file = Protect(dir.Path(), "a.tvx", "holiday.jpg", image, sound);
    // This second file has no sound, so two images yield only one WAV.
    const QString plain = Protect(dir.Path(), "n.tvx", "nosound.jpg", image);
    const QString out = dir.Path("out");
    TDecryptChoice choice;
    choice.Wipe = true;
    choice.TargetDir = out;
    QDir().mkpath(out);
    ui.Forms.push_back(Fill(choice));
    TTestContext t({file, plain});
    Decrypt1Click(t.Context);

    EXPECT_EQ(BoxTexts(ui),
              QStringList{"Image files decrypted: 2\rWAV files decrypted: 1\rFiles wiped: 2"});
    // The sound is written beside the image under the restored name with a .wav extension.
    EXPECT_EQ(FolderEntries(out), (QStringList{"holiday.jpg", "holiday.wav", "nosound.jpg"}));
    EXPECT_EQ(ReadFileBytes(out + "/holiday.jpg"), image);
    EXPECT_EQ(ReadFileBytes(out + "/holiday.wav"), sound);
    for (const char* name : {"holiday.jpg", "holiday.wav"}) {
        TFileTimes times;
        ASSERT_TRUE(ReadFileTimes(out + "/" + name, times));
        EXPECT_EQ(times.LastWriteTime, kStoredWrite) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(plain));
    // One refresh for the whole batch, not one per wiped file.
    EXPECT_EQ(t.Refreshes, 1);
}

TEST_F(DecryptCommand, WithoutRestoreDateTheOutputIsNew) {
    const QString file = Protect(dir.Path(), "a.tvx", "b.jpg", "pixels");
    TDecryptChoice choice;
    choice.RestoreDate = false;
    ui.Forms.push_back(Fill(choice));
    TTestContext t({file}, /*fileManager=*/false);
    Decrypt1Click(t.Context);
    TFileTimes times;
    ASSERT_TRUE(ReadFileTimes(dir.Path("b.jpg"), times));
    // The bound is kStoredWrite plus 10000000 × 86400 × 365 units, so a write time past it cannot
    // be the restored stamp.
    EXPECT_GT(times.LastWriteTime, kStoredWrite + 10000000ull * 86400 * 365);
    EXPECT_EQ(t.Refreshes, 0) << "nothing wiped and the File Manager is not shown";
}

TEST_F(DecryptCommand, ACancelledPasswordEndsTheBatchSilently) {
    const QStringList files = {
        Protect(dir.Path(), "1.tvx", "1.jpg", "one"), Protect(dir.Path(), "2.tvx", "2.jpg", "two"),
        Protect(dir.Path(), "3.tvx", "3.jpg", "three", std::nullopt, "another password"),
        Protect(dir.Path(), "4.tvx", "4.jpg", "four")};
    ui.Forms.push_back(Fill({}));
    // The password dialog of the third file finds no script and is cancelled.
    TTestContext t(files);
    Decrypt1Click(t.Context);
    // The batch stops at the third file. The fourth is not tried, no error box is shown, and the
    // summary counts the two files done.
    EXPECT_EQ(BoxTexts(ui), QStringList{"Image files decrypted: 2\rWAV files decrypted: 0"});
    EXPECT_EQ(FolderEntries(dir.Path()),
              (QStringList{"1.jpg", "1.tvx", "2.jpg", "2.tvx", "3.tvx", "4.tvx"}));
}

TEST_F(DecryptCommand, AnOutputThatIsTheProtectedFileIsRefused) {
    // Encrypted without an extension and restored under its own name, the output would be the
    // protected file, which the wipe would then destroy with the restored image in it.
    const QString file = Protect(dir.Path(), "photo", "photo", "pixels");
    const QByteArray before = ReadFileBytes(file);
    TDecryptChoice choice;
    choice.Wipe = true;
    ui.Forms.push_back(Fill(choice));
    // A Yes is ready for any overwrite question, so only the refusal itself can keep the output
    // out. The expected boxes show that no question was asked.
    ui.Answers = {TModalResult::mrYes};
    TTestContext t({file});
    Decrypt1Click(t.Context);
    EXPECT_EQ(BoxTexts(ui),
              (QStringList{"Error decrypting " + file + " to " + file,
                           "Image files decrypted: 0\rWAV files decrypted: 0\rFiles wiped: 0"}));
    EXPECT_EQ(ReadFileBytes(file), before);
}

TEST_F(DecryptCommand, NoToTheImageSkipsItsSoundAndItsWipe) {
    const QString file = Protect(dir.Path(), "a.tvx", "b.jpg", "new", QByteArray("wav"));
    dir.Write("b.jpg", "old");
    TDecryptChoice choice;
    choice.Wipe = true;
    ui.Forms.push_back(Fill(choice));
    ui.Answers = {TModalResult::mrNo};
    TTestContext t({file});
    Decrypt1Click(t.Context);
    EXPECT_EQ(BoxTexts(ui),
              (QStringList{dir.Path("b.jpg") + " already exists. Overwrite it?",
                           "Image files decrypted: 0\rWAV files decrypted: 0\rFiles wiped: 0"}));
    EXPECT_EQ(ReadFileBytes(dir.Path("b.jpg")), QByteArray("old"));
    // No b.wav appears and a.tvx stays, so neither the sound nor the wipe ran.
    EXPECT_EQ(FolderEntries(dir.Path()), (QStringList{"a.tvx", "b.jpg"}));
}

TEST_F(DecryptCommand, DialogNeedsATargetFolderWhenOneIsAskedFor) {
    TDecryptForm form;
    form.show();
    EXPECT_TRUE(form.RestoreName->isChecked());
    EXPECT_TRUE(form.RestoreDateStamp->isChecked());
    EXPECT_TRUE(form.ExtractWAV->isChecked());
    EXPECT_FALSE(form.WipeSource->isChecked());
    form.OtherDir->click();
    // Whitespace alone counts as no folder.
    form.TargetDir->setText("  ");
    form.OkBtn->click();
    EXPECT_EQ(ui.Texts(), QStringList{"No target directory selected"});
    // A result of 0 means the dialog was neither accepted nor rejected, so it is still open.
    EXPECT_EQ(form.result(), 0);
}

TEST_F(DecryptCommand, TwoCamerasIntoOneFolderNeverOverwriteEachOther) {
    // Two cameras both named a picture IMG_0001.JPG; decrypted into one folder the second is
    // refused, and its protected file stays although a wipe was asked for. A file of that name
    // that was there before is asked about once, and All does not reach the second entry.
    for (const bool existedBefore : {false, true}) {
        SCOPED_TRACE(existedBefore ? "a file was there before" : "the folder was empty");
        TTestDir d;
        TScriptedUi caseUi;
        const QString first = Protect(d.Path(), "cam1.tvx", "IMG_0001.JPG", "first camera");
        const QString second = Protect(d.Path(), "cam2.tvx", "IMG_0001.JPG", "second camera");
        const QString out = d.Path("out");
        QDir().mkpath(out);
        if (existedBefore) {
            d.Write("out/IMG_0001.JPG", "old");
            // The single answer is All. The expected boxes still show the second entry refused, so
            // All here only lets the first entry replace the old file.
            caseUi.Answers = {TModalResult::mrAll};
        }
        TDecryptChoice choice;
        choice.Wipe = true;
        choice.TargetDir = out;
        caseUi.Forms.push_back(Fill(choice));
        TTestContext t({first, second});
        Decrypt1Click(t.Context);

        QStringList expected;
        if (existedBefore) {
            expected << out + "/IMG_0001.JPG already exists. Overwrite it?";
        }
        expected << "Error decrypting " + second + " to " + out + "/IMG_0001.JPG"
                 << "Image files decrypted: 1\rWAV files decrypted: 0\rFiles wiped: 1";
        EXPECT_EQ(BoxTexts(caseUi), expected);
        EXPECT_EQ(ReadFileBytes(out + "/IMG_0001.JPG"), QByteArray("first camera"));
        EXPECT_EQ(FolderEntries(out), QStringList{"IMG_0001.JPG"});
        EXPECT_FALSE(QFileInfo::exists(first));
        EXPECT_TRUE(QFileInfo::exists(second)) << "the refused entry's source is not wiped";
        ClearFormState();
    }
}

TEST_F(DecryptCommand, AnImageNeverReplacesTheSoundAnEarlierEntryRestored) {
    // The first file restores x.jpg with its sound x.wav; the second's stored name is x.wav.
    const QString first = Protect(dir.Path(), "1.tvx", "x.jpg", "image", QByteArray("sound"));
    const QString second = Protect(dir.Path(), "2.tvx", "x.wav", "other");
    ui.Forms.push_back(Fill({}));
    TTestContext t({first, second});
    Decrypt1Click(t.Context);
    EXPECT_EQ(BoxTexts(ui), (QStringList{"Error decrypting " + second + " to " + dir.Path("x.wav"),
                                         "Image files decrypted: 1\rWAV files decrypted: 1"}));
    EXPECT_EQ(ReadFileBytes(dir.Path("x.wav")), QByteArray("sound"));
}

namespace {

// True while this process has a file open in `folder` other than `except`: the restored file
// being written beside its target.
bool WritingInto(const QString& folder, const QString& except) {
    // Each entry of /proc/self/fd is a link to a file this process has open, which ties this check
    // to Linux.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        // The added slash keeps a sibling folder whose name starts the same from matching. except
        // is the protected file, which is open for reading.
        if (target.startsWith(folder + "/") && target != except) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST_F(DecryptCommand, CancelWhileAStreamIsWrittenLeavesNoPartialTarget) {
    // Streams of several reader pieces, so the batch sees the Cancel between two of them.
    const QByteArray image = PatternBytes(1300 * 1024, 5), sound = PatternBytes(900 * 1024, 6);
    // Cancelled during the image, nothing is written. Cancelled during the sound, the finished
    // b.jpg stays, the WAV count is 0 and no wipe follows.
    const struct {
        bool duringSound;
        QStringList entries;
        const char* summary;
    } cases[] = {
        {false, {"a.tvx"}, "Image files decrypted: 0\rWAV files decrypted: 0\rFiles wiped: 0"},
        {true,
         {"a.tvx", "b.jpg"},
         "Image files decrypted: 1\rWAV files decrypted: 0\rFiles wiped: 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duringSound ? "cancelled while the sound is written"
                                   : "cancelled while the image is written");
        TTestDir d;
        TScriptedUi caseUi;
        const QString file = Protect(d.Path(), "a.tvx", "b.jpg", image, sound);
        TDecryptChoice choice;
        choice.Wipe = true;
        caseUi.Forms.push_back(Fill(choice));
        int pumpsWhileWriting = 0;
        // Called whenever the command lets pending events through while it works.
        caseUi.OnProcessMessages = [&] {
            // The image is in place once complete; from then on the sound is being written.
            const bool soundPhase = QFileInfo::exists(d.Path("b.jpg"));
            // The count rises on every pump that matches, but Cancel is clicked only on the first.
            if (soundPhase == c.duringSound && WritingInto(d.Path(), file) &&
                ++pumpsWhileWriting == 1) {
                Progress().CancelBtn->click();
            }
        };
        TTestContext t({file});
        Decrypt1Click(t.Context);
        // A count of 1 shows Cancel was clicked while a file was open in the folder, and that no
        // later pump of the same phase found one open.
        EXPECT_EQ(pumpsWhileWriting, 1);
        EXPECT_EQ(BoxTexts(caseUi), QStringList{c.summary});
        EXPECT_EQ(FolderEntries(d.Path()), c.entries) << "no partial or hidden file is left";
        if (c.entries.size() > 1) {
            EXPECT_EQ(ReadFileBytes(d.Path("b.jpg")), image);
        }
        ClearFormState();
    }
}

TEST_F(DecryptCommand, AFourGibibyteFileDecryptsInBoundedMemory) {
    // A protected file whose image and sound are each as long as a stream may be (2 GiB - 1), the
    // file sparse: the encrypted bytes are zeros, so each plain byte is the keystream's.
    constexpr uint32_t kLongest = 0x7FFFFFFFu;
    // Tiny streams are written first, and the header is then edited to claim the longest lengths.
    const QString file = Protect(dir.Path(), "big.tvx", "big.raw", "i", QByteArray("s"));
    const TProtectedHeader before = DecryptedHeader(file, kPassword);
    const int64_t imageAt = before.Streams[psiImage].Offset;
    EditHeader(file, kPassword, [&](TProtectedHeader& h) {
        h.Streams[psiImage].Length = kLongest;
        h.Streams[psiSound].Length = kLongest;
        // The sound is placed right after the image, so both fit in imageAt + 2 × 2147483647
        // bytes, about 4 GiB.
        h.Streams[psiSound].Offset = imageAt + kLongest;
    });
    // Read before the resize; its first 8 bytes go into the key derivation below.
    const QByteArray prefix = ReadFileBytes(file).left(28);
    // Growing the file leaves the new range reading as zeros without writing it.
    ASSERT_TRUE(QFile(file).resize(imageAt + 2 * qint64(kLongest)));

    ui.Forms.push_back(Fill({}));
    TTestContext t({file});
    // Runs in a child so its peak memory is measured apart from this process; a Result of 1 means
    // the callback returned true.
    const TChildCost cost = RunInChild([&] {
        Decrypt1Click(t.Context);
        return BoxTexts(ui) == QStringList{"Image files decrypted: 1\rWAV files decrypted: 1"};
    });
    ASSERT_TRUE(cost.Finished);
    EXPECT_EQ(cost.Result, 1);
    // 64 << 20 is 67108864 bytes, far below either 2147483647-byte stream, so neither stream is
    // held whole in memory.
    EXPECT_LT(cost.PeakBytes, uint64_t(64) << 20) << "peak bytes above the start";

    // Spot checks of both outputs against the keystream, the last byte included.
    TAesKey key;
    DerivePasswordKey(Secret(kPassword), reinterpret_cast<const uint8_t*>(prefix.constData()), 8,
                      key);
    for (const auto& [name, index] : {std::pair{"big.raw", psiImage}, {"big.wav", psiSound}}) {
        SCOPED_TRACE(name);
        QFile out(dir.Path(name));
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        EXPECT_EQ(out.size(), qint64(kLongest));
        AesCtrInit(key.Bytes, before.Streams[size_t(index)].Nonce.data());
        // Offsets 4096, 1073741836 and 2147483646, the last being the final byte of each output.
        for (qint64 at : {qint64(4096), qint64(kLongest) / 2 + 13, qint64(kLongest) - 1}) {
            // The keystream is moved to the same offset as the file, so the two compared bytes
            // belong together.
            AesCtrSeek(at);
            out.seek(at);
            EXPECT_EQ(uint8_t(out.read(1).at(0)), AesCtrNextByte()) << at;
        }
        // Clears the keystream state before the next stream's init.
        AesCtrWipe();
    }
}
