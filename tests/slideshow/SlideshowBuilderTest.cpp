// Building slideshow programs: the layout of what is written, checked by the independent Python
// check too, the window-size rules, and failures that must leave nothing behind.
#include "slideshow/SlideshowBuilder.h"

#include "imagepack/ByteSource.h"
#include "platform/ByteOrder.h"
#include "tests/slideshow/SlideshowTestUtil.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace {

// Reads the whole program into memory and parses it as one source. EXPECT is used rather than
// ASSERT because gtest's ASSERT only works in functions that return void, so a parse failure is
// recorded and the partly filled payload is still returned.
TSlideshowPayload ReadBack(const QString& path) {
    const QByteArray bytes = ReadFileBytes(path);
    TSlideshowPayload payload;
    EXPECT_TRUE(ReadSlideshowPayload(
        TMemorySource(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())),
        payload));
    return payload;
}

// Lists hidden files in the test folder that match .*.tmp. The tests below expect this list to be
// empty after each build, whether the build succeeded or failed.
QStringList TempFiles(const TTestDir& dir) {
    return QDir(dir.Path()).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden);
}

TEST(SlideshowBuilderTest, LayoutPlainWithSoundsAndEncrypted) {
    TTestDir dir;
    // The stub is a copy of /bin/true, so the program's first stubSize bytes must equal it and the
    // show must begin right after it.
    const QString stub = CopySystemStub(dir);
    const uint64_t stubSize = uint64_t(QFileInfo(stub).size());
    const QString a = WriteSolidJpeg(dir, QStringLiteral("a.jpg"), 64, 48, Qt::red);
    // IMG_1.JPG and c.jpeg (in a folder whose name holds a dot) each have a sound of the same base
    // name beside them. a.jpg has none, so slide 0 keeps a sound length of 0.
    const QString b = WriteSolidJpeg(dir, QStringLiteral("IMG_1.JPG"), 32, 32, Qt::green);
    const QString c = WriteSolidJpeg(dir, QStringLiteral("my.pics/c.jpeg"), 16, 8, Qt::blue);
    // WriteWav writes a 44-byte header plus one byte per sample, so these files are 344 and 144
    // bytes, which are the sound lengths checked below.
    const QString bWav = WriteWav(dir, QStringLiteral("IMG_1.WAV"), 300);
    const QString cWav = WriteWav(dir, QStringLiteral("my.pics/c.wav"), 100);
    const struct {
        const char* Name;
        QStringList Sources;
        bool Sounds;
        bool Encrypted;
    } cases[] = {
        {"one plain slide", {a}, false, false},
        {"sounds", {a, b, c}, true, false},
        {"sounds, encrypted", {a, b, c}, true, true},
    };
    std::vector<TSlideRecord> plainRecords;
    // The cases run in order: the plain sounds case fills plainRecords before the encrypted case
    // compares against it. Reordering them would compare against the wrong slides or an empty
    // vector.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        // Each case writes its own file, named after the case with spaces turned into underscores,
        // e.g. sounds,_encrypted.
        const QString out = dir.Path(QString::fromLatin1(k.Name).replace(' ', '_'));
        TSlideshowBuild build = PlainBuild(stub, out, k.Sources);
        build.WithSounds = k.Sounds;
        build.Header.Encrypted = k.Encrypted;
        // The password is set in every case but only matters when Encrypted is set. Here é is the
        // single byte 0xE9, so the password is five bytes in all.
        build.Password = TSecretBytes("h\xe9llo", 5);
        QString error;
        ASSERT_EQ(BuildSlideshowProgram(build, error), TBuildResult::Built) << error.toStdString();
        EXPECT_TRUE(TempFiles(dir).isEmpty());
        EXPECT_TRUE(QFileInfo(out).isExecutable());
        // The program must begin with the stub's bytes, unchanged.
        EXPECT_EQ(ReadFileBytes(out).left(qsizetype(stubSize)), ReadFileBytes(stub));

        const TSlideshowPayload p = ReadBack(out);
        ASSERT_EQ(p.Slides.size(), size_t(k.Sources.size()));
        EXPECT_EQ(p.PayloadOffset, stubSize);
        EXPECT_EQ(p.Header.Width, 64); // fit to the first slide
        EXPECT_EQ(p.Header.Height, 48);
        EXPECT_EQ(p.Header.Encrypted, k.Encrypted ? 1 : 0);
        // The salt, like every image nonce below, is all zero exactly when the show is not
        // encrypted.
        const bool zeroSalt = p.Header.Salt == std::array<uint8_t, 8>{};
        EXPECT_EQ(zeroSalt, !k.Encrypted);
        // Blobs start after the 141-byte header and one 48-byte record per slide, so with three
        // slides the first image is at stubSize + 285. Each image is followed at once by its own
        // sound, and a slide without a sound has SoundOffset 0.
        int64_t pos = int64_t(stubSize) + 141 + 48 * int64_t(p.Slides.size());
        for (const TSlideRecord& r : p.Slides) {
            EXPECT_EQ(r.ImageOffset, pos);
            pos += r.ImageLength;
            if (r.SoundLength != 0) {
                EXPECT_EQ(r.SoundOffset, pos);
                pos += r.SoundLength;
            } else {
                EXPECT_EQ(r.SoundOffset, 0);
            }
            const bool zeroNonce = r.ImageNonce == std::array<uint8_t, 16>{};
            EXPECT_EQ(zeroNonce, !k.Encrypted);
        }
        // Nothing may follow the last blob.
        EXPECT_EQ(pos, QFileInfo(out).size());
        if (k.Sounds) {
            EXPECT_EQ(p.Slides[0].SoundLength, 0);
            EXPECT_EQ(p.Slides[1].SoundLength, 344);
            EXPECT_EQ(p.Slides[2].SoundLength, 144);
        }
        // The encrypted show of the same slides has the same lengths and offsets.
        if (k.Encrypted) {
            // Matching offsets together with matching sound lengths imply matching image lengths
            // for every slide but the last, so encrypting adds no bytes to those blobs.
            for (size_t i = 0; i < p.Slides.size(); ++i) {
                EXPECT_EQ(p.Slides[i].ImageOffset, plainRecords[i].ImageOffset);
                EXPECT_EQ(p.Slides[i].SoundLength, plainRecords[i].SoundLength);
            }
        } else {
            plainRecords = p.Slides;
        }

        // Here a missing Python check is recorded as a failure rather than a skip, and continue
        // moves on to the next case without running the check.
        const QString why = SlideshowOracleUnavailable();
        if (!why.isEmpty()) {
            ADD_FAILURE() << why.toStdString();
            continue;
        }
        // The check reads the program against the stub it was built from.
        QStringList args{QStringLiteral("check"), out, QStringLiteral("--stub"), stub};
        if (k.Encrypted) {
            // The check gets the same password as text, with é written here in UTF-8, while the
            // builder got it as raw bytes.
            args << QStringLiteral("--password") << QString::fromUtf8("h\xc3\xa9llo");
        }
        if (k.Sounds) {
            // Sounds are named by zero-based slide index: 1 for IMG_1.JPG and 2 for c.jpeg.
            args << QStringLiteral("--sound") << QStringLiteral("1=") + bWav
                 << QStringLiteral("--sound") << QStringLiteral("2=") + cWav;
        }
        QString output;
        EXPECT_TRUE(RunSlideshowOracle(args, &output)) << output.toStdString();
    }
}

TEST(SlideshowBuilderTest, WindowSizeChoices) {
    TTestDir dir;
    const QString stub = CopySystemStub(dir);
    const QString s800 = WriteSolidJpeg(dir, QStringLiteral("a.jpg"), 800, 600, Qt::gray);
    const QString s600 = WriteSolidJpeg(dir, QStringLiteral("b.jpg"), 600, 800, Qt::gray);
    const QString s1024 = WriteSolidJpeg(dir, QStringLiteral("c.jpg"), 1024, 768, Qt::gray);
    // For swFitLargest, 800×600 and 600×800 tie, and in either order the earlier slide's size is
    // kept; 1024×768 beats both.
    const struct {
        int Choice;
        QStringList Sources;
        int Width, Height;
    } cases[] = {
        {swFitLargest, {s800, s600, s1024}, 1024, 768},
        {swFitLargest, {s800, s600}, 800, 600},
        {swFitLargest, {s600, s800}, 600, 800},
        {swFitFirst, {s600, s1024}, 600, 800},
        {swFullScreen, {s800}, 0, 0},
        {swCustom, {s800}, 320, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Choice);
        // Every case rebuilds the same output file, replacing the one from the case before.
        TSlideshowBuild build = PlainBuild(stub, dir.Path(QStringLiteral("show")), c.Sources);
        build.WindowSize = c.Choice;
        // The header is preset to 320×200 each time. Only swCustom keeps it; every other choice
        // overwrites it, either with a size taken from the slides or with 0×0 for full screen.
        build.Header.Width = 320;
        build.Header.Height = 200;
        QString error;
        ASSERT_EQ(BuildSlideshowProgram(build, error), TBuildResult::Built);
        const TSlideshowPayload p = ReadBack(build.OutputPath);
        EXPECT_EQ(p.Header.Width, c.Width);
        EXPECT_EQ(p.Header.Height, c.Height);
    }
}

TEST(SlideshowBuilderTest, FailuresLeaveNothingAndKeepAnExistingFile) {
    TTestDir dir;
    const QString stub = CopySystemStub(dir);
    const qint64 stubSize = QFileInfo(stub).size();
    const QString a = WriteSolidJpeg(dir, QStringLiteral("a.jpg"), 300, 200, Qt::red);
    const QString b = WriteSolidJpeg(dir, QStringLiteral("b.jpg"), 300, 200, Qt::green);
    const QString notImage = dir.Write(QStringLiteral("c.jpg"), "not an image");
    // The output path already holds this text, and every failing case must leave it byte for byte
    // unchanged.
    const QString shown = dir.Write(QStringLiteral("old"), "the user's file");
    // A stub followed by the show magic looks like a program that already carries a show, and the
    // builder must refuse it as a stub.
    const QString grown = dir.Write(QStringLiteral("grown"), ReadFileBytes(stub) + "TVRO....");
    const QString output = dir.Path(QStringLiteral("old"));
    struct TCase {
        const char* Name;
        std::function<void(TSlideshowBuild&)> Change;
        TBuildResult Result;
        QString Message;
        // A value of 0 means no file-size limit is set for the case.
        rlim_t SizeLimit = 0;
    };
    // Each case changes one thing in an otherwise valid build and names the result and the exact
    // error text expected. A MaxProgramSize of stubSize + 400 leaves room for the header and two
    // records (237 bytes) but not for both images.
    const TCase cases[] = {
        {"no stub", [&](TSlideshowBuild& bd) { bd.StubPath = dir.Path(QStringLiteral("none")); },
         TBuildResult::Failed, QStringLiteral("Error opening stub file ") + dir.Path("none")},
        {"a show copied over the stub", [&](TSlideshowBuild& bd) { bd.StubPath = grown; },
         TBuildResult::Failed, QStringLiteral("Error opening stub file ") + grown},
        {"output is the stub", [&](TSlideshowBuild& bd) { bd.OutputPath = stub; },
         TBuildResult::Failed, QStringLiteral("Error creating ") + stub},
        {"output is a slide", [&](TSlideshowBuild& bd) { bd.OutputPath = b; }, TBuildResult::Failed,
         QStringLiteral("Error creating ") + b},
        {"no such folder",
         [&](TSlideshowBuild& bd) { bd.OutputPath = dir.Path(QStringLiteral("no/show")); },
         TBuildResult::Failed, QStringLiteral("Error creating ") + dir.Path("no/show")},
        {"a slide that is no image", [&](TSlideshowBuild& bd) { bd.Sources.insert(1, notImage); },
         TBuildResult::Failed, QStringLiteral("Error loading ") + notImage},
        {"past the 32-bit limit",
         [&](TSlideshowBuild& bd) { bd.MaxProgramSize = uint64_t(stubSize) + 400; },
         TBuildResult::Failed, QStringLiteral("Error writing to ") + output},
        {"disk full", [](TSlideshowBuild&) {}, TBuildResult::Failed,
         QStringLiteral("Error writing to ") + output, rlim_t(stubSize + 1000)},
        {"cancelled at the second slide",
         [&](TSlideshowBuild& bd) {
             // Returning false for b stops the build as it reaches the second slide. A cancel
             // reports Cancelled with an empty message.
             bd.NextSlide = [&](const QString& path) { return path != b; };
         },
         TBuildResult::Cancelled, QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from a fresh two-slide build aimed at the existing file old, and it is
        // encrypted so the failure paths of the encrypted build are covered too.
        TSlideshowBuild build = PlainBuild(stub, output, {a, b});
        build.Header.Encrypted = 1;
        build.Password = TSecretBytes("pw", 2);
        c.Change(build);
        QString error;
        TBuildResult result;
        {
            // The limit lives only inside this block, so it is lifted before the checks below and
            // before the next case.
            std::optional<TFileSizeLimit> limit;
            if (c.SizeLimit) {
                // Writes past c.SizeLimit bytes fail, as they would on a full disk. For the
                // disk-full case that is stubSize + 1000, which the whole show exceeds.
                limit.emplace(c.SizeLimit);
            }
            result = BuildSlideshowProgram(build, error);
        }
        EXPECT_EQ(result, c.Result);
        EXPECT_EQ(error, c.Message);
        // No failure may change the existing output or the stub, remove the slide named as output,
        // or leave behind a temp file or the folder no.
        EXPECT_EQ(ReadFileBytes(output), QByteArray("the user's file"));
        EXPECT_EQ(ReadFileBytes(stub).size(), stubSize);
        EXPECT_TRUE(QFileInfo::exists(b));
        EXPECT_TRUE(TempFiles(dir).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(dir.Path(QStringLiteral("no"))));
    }
}

TEST(SlideshowBuilderTest, ReplacingAFileKeepsItsReadersAndMakesItExecutable) {
    TTestDir dir;
    const QString stub = CopySystemStub(dir);
    const QString a = WriteSolidJpeg(dir, QStringLiteral("a.jpg"), 20, 20, Qt::red);
    const QString out = dir.Write(QStringLiteral("show"), "old");
    // The existing file starts as readable by owner and group only, to see which permissions the
    // replacement keeps.
    ASSERT_EQ(::chmod(QFile::encodeName(out).constData(), 0640), 0);
    TSlideshowBuild build = PlainBuild(stub, out, {a});
    QString error;
    ASSERT_EQ(BuildSlideshowProgram(build, error), TBuildResult::Built);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &st), 0);
    // 0640 becomes 0750: execute is added for owner and group, who could read, while others still
    // get nothing. The mask drops the file-type bits.
    EXPECT_EQ(st.st_mode & 07777, 0750u);
}

} // namespace
