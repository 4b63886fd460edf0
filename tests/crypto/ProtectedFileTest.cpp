// The protected file format: writer and reader round trips, the random draws and layout of a
// written file, files exchanged with the independent Python implementation, and damaged files.
#include "crypto/ProtectedFile.h"
#include "crypto/AESCTR.h"
#include "crypto/CryptoLimits.h"
#include "crypto/ProtectedWriter.h"
#include "platform/FileTimes.h"
#include "tests/crypto/Oracle.h"
#include "tests/crypto/ProtectedTestUtil.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

namespace {

const QByteArray kPassword = "correct horse";

// Keeps what was written so that reads can be compared byte for byte; Sound and SoundBytes stay
// empty when no sound was made.
struct TWritten {
    QString Source, Sound, Target;
    QByteArray Image, Thumbnail, SoundBytes;
};

// Writes a source (and a sound) into the folder and protects it.
TWritten WriteProtected(const TTestDir& dir, qsizetype imageSize, std::optional<qsizetype> sound,
                        const QString& name = QStringLiteral("photo.jpg")) {
    TWritten w;
    w.Image = PatternBytes(imageSize, 7);
    w.Thumbnail = PatternBytes(777, 8);
    w.Source = dir.Write(name, w.Image);
    if (sound) {
        w.SoundBytes = PatternBytes(*sound, 9);
        // The sound and the target share the source's base name: photo.jpg gives photo.wav and
        // photo.tvx.
        w.Sound = dir.Write(QFileInfo(name).completeBaseName() + ".wav", w.SoundBytes);
    }
    w.Target = dir.Path(QFileInfo(name).completeBaseName() + ".tvx");
    TProtectedWriteRequest r;
    r.Source = w.Source;
    r.Target = w.Target;
    r.Thumbnail = w.Thumbnail;
    r.Sound = w.Sound;
    QString error;
    // A failure fails the calling test but still returns w, so callers go on with a target that
    // may be missing.
    EXPECT_TRUE(WriteProtectedFile(r, Secret(kPassword), error)) << error.toStdString();
    return w;
}

// QFile::resize both shortens and lengthens a file; the tests use it both ways.
void Truncate(const QString& path, qint64 size) {
    QFile f(path);
    ASSERT_TRUE(f.resize(size));
}

} // namespace

TEST(ProtectedFile, RoundTripsImagesOfEverySizeWithAndWithoutSound) {
    // Sizes either side of 8192 and one just over 3 MiB are each tried with and without a
    // 9000-byte sound.
    const qsizetype sizes[] = {0, 1, 8191, 8192, 8193, 3 * 1024 * 1024 + 5};
    for (qsizetype size : sizes) {
        for (bool withSound : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (withSound ? " with sound" : " without sound"));
            TTestDir dir;
            const TWritten w = WriteProtected(
                dir, size, withSound ? std::optional<qsizetype>(9000) : std::nullopt);
            // All four streams are read one at a time, each read given the plain password.
            TReadResult image = ReadStream(w.Target, psiImage, kPassword);
            ASSERT_TRUE(image.Ok) << image.Error.toStdString();
            EXPECT_EQ(image.Data, w.Image);
            TReadResult thumb = ReadStream(w.Target, psiThumbnail, kPassword);
            ASSERT_TRUE(thumb.Ok);
            EXPECT_EQ(thumb.Data, w.Thumbnail);
            TReadResult sound = ReadStream(w.Target, psiSound, kPassword);
            EXPECT_EQ(sound.Ok, withSound);
            if (withSound) {
                EXPECT_EQ(sound.Data, w.SoundBytes);
            } else {
                EXPECT_EQ(sound.Error, QStringLiteral("No data found"));
            }
            TReadResult name = ReadStream(w.Target, psiNameBlock, kPassword);
            ASSERT_TRUE(name.Ok);
            // The name block has the fixed TSourceFileInfo size and carries the source's name and
            // its times.
            ASSERT_EQ(name.Data.size(), qsizetype(TSourceFileInfo::kSize));
            const TSourceFileInfo info = TSourceFileInfo::FromBytes(name.Data);
            EXPECT_EQ(StoredSourceName(info), QStringLiteral("photo.jpg"));
            TFileTimes times;
            // The stored times must equal those of the source file itself.
            ASSERT_TRUE(ReadFileTimes(w.Source, times));
            EXPECT_EQ(info.LastWriteTime, times.LastWriteTime);
            EXPECT_EQ(info.CreationTime, times.CreationTime);
        }
    }
}

TEST(ProtectedFile, EmptySoundIsStoredWithItsOffset) {
    TTestDir dir;
    // A zero-byte sound is still stored as a stream: length 0 at the offset where the file ends,
    // and it reads back empty but successfully.
    const TWritten w = WriteProtected(dir, 10, 0);
    const TProtectedHeader h = DecryptedHeader(w.Target, kPassword);
    EXPECT_EQ(h.Streams[psiSound].Length, 0u);
    EXPECT_EQ(uint64_t(h.Streams[psiSound].Offset), uint64_t(QFileInfo(w.Target).size()));
    TReadResult sound = ReadStream(w.Target, psiSound, kPassword);
    EXPECT_TRUE(sound.Ok);
    EXPECT_TRUE(sound.Data.isEmpty());
}

TEST(ProtectedFile, WriterDrawsInOrderAndLaysOutTheStreamsBackToBack) {
    TTestDir dir;
    const QByteArray image = PatternBytes(20000, 3);
    const QString source = dir.Write("a.png", image);
    const QString sound = dir.Write("a.wav", PatternBytes(100, 4));
    std::vector<size_t> draws;
    QByteArray drawn;
    // Scripted draws: the bytes start at 1 and each next is the previous times 5 plus 3, mod 256,
    // giving 1, 8, 43, 218, so every drawn byte can be found in the file.
    uint8_t next = 1;
    TProtectedWriteRequest r;
    r.Source = source;
    r.Target = dir.Path("a.tvx");
    r.Thumbnail = PatternBytes(50, 5);
    r.Sound = sound;
    r.Random = [&](uint8_t* p, size_t n) {
        draws.push_back(n);
        for (size_t i = 0; i < n; ++i) {
            p[i] = next;
            drawn.append(char(next));
            next = uint8_t(next * 5 + 3); // the pad count drawn is 3 * 5 + 3 = 18
        }
    };
    QString error;
    ASSERT_TRUE(WriteProtectedFile(r, Secret(kPassword), error)) << error.toStdString();

    // salt, pad count, pad, one nonce per stream in file order, and last the header nonce
    const uint8_t padCount = uint8_t(drawn[8]);
    // drawn[8] is the pad count because it follows the 8 salt bytes, and the pad is 4 bytes per
    // unit.
    EXPECT_EQ(draws, (std::vector<size_t>{8, 1, 4u * padCount, 16, 16, 16, 16, 16}));
    const QByteArray file = ReadFileBytes(r.Target);
    // The salt is bytes 0 to 7 and the header nonce bytes 12 to 27. The pad starts at 146, after
    // the fixed header, and is stored unencrypted.
    EXPECT_EQ(file.left(8), drawn.left(8)) << "salt";
    EXPECT_EQ(file.mid(12, 16), drawn.right(16)) << "header nonce";
    EXPECT_EQ(file.mid(146, 4 * padCount), drawn.mid(9, 4 * padCount)) << "pad, in clear";

    const TProtectedHeader h = DecryptedHeader(r.Target, kPassword);
    EXPECT_TRUE(h.HasMagic());
    EXPECT_EQ(h.Version, 30);
    EXPECT_EQ(h.Algorithm, 5);
    // Stream nonces follow salt, pad count and pad in the draw log. The streams start right after
    // the pad and follow each other with no gaps, in the order thumbnail, name block, image,
    // sound.
    qsizetype nonceAt = 9 + 4 * padCount;
    int64_t offset = 146 + 4 * padCount;
    for (int index : {psiThumbnail, psiNameBlock, psiImage, psiSound}) {
        const TProtectedStreamEntry& e = h.Streams[size_t(index)];
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(e.Nonce.data()), 16),
                  drawn.mid(nonceAt, 16))
            << index;
        EXPECT_EQ(e.Offset, offset) << index;
        nonceAt += 16;
        offset += e.Length;
    }
    EXPECT_EQ(h.Streams[psiThumbnail].Length, 50u);
    // 280 is the size of the name block, TSourceFileInfo::kSize.
    EXPECT_EQ(h.Streams[psiNameBlock].Length, 280u);
    EXPECT_EQ(h.Streams[psiImage].Length, 20000u);
    EXPECT_EQ(h.Streams[psiSound].Length, 100u);
    EXPECT_EQ(offset, file.size()) << "nothing follows the last stream";
}

TEST(ProtectedFile, WriterFailuresNameTheFileAndLeaveTheTargetAlone) {
    TTestDir dir;
    const QString source = dir.Write("b.jpg", PatternBytes(100, 1));
    const QString target = dir.Write("b.tvx", "old target");
    struct Case {
        const char* What;
        QString Source, Target, Sound;
        QString Error;
    };
    // Each case must fail before the target is touched. One target lies in a folder that does not
    // exist, one is a real directory, and one is a file made read-only through its permissions.
    const QString noDir = dir.Path("missing/b.tvx");
    const QString folder = dir.Path("folder.tvx");
    QDir().mkpath(folder);
    const QString readOnly = dir.Write("ro/b.tvx", "read-only");
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadOther);
    const Case cases[] = {
        {"missing source",
         dir.Path("none.jpg"),
         target,
         {},
         "Error opening " + dir.Path("none.jpg")},
        {"missing folder", source, noDir, {}, "Error creating " + noDir},
        {"target is the source", source, source, {}, "Error creating " + source},
        {"folder as target", source, folder, {}, "Error creating " + folder},
        {"read-only target", source, readOnly, {}, "Error creating " + readOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TProtectedWriteRequest r;
        r.Source = c.Source;
        r.Target = c.Target;
        // A few bytes of thumbnail are enough, since every case fails before the thumbnail
        // matters.
        r.Thumbnail = "jpeg";
        r.Sound = c.Sound;
        QString error;
        EXPECT_FALSE(WriteProtectedFile(r, Secret(kPassword), error));
        EXPECT_EQ(error, c.Error);
        // After each failure the target, the source, the read-only file and the folder are
        // unchanged. The top folder holds only b.jpg and b.tvx as files; QDir::Files leaves out
        // the ro and folder.tvx directories.
        EXPECT_EQ(ReadFileBytes(target), QByteArray("old target"));
        EXPECT_EQ(ReadFileBytes(source), PatternBytes(100, 1));
        EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
            << "no temporary file is left";
        EXPECT_EQ(ReadFileBytes(readOnly), QByteArray("read-only"));
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
}

TEST(ProtectedFile, AFolderNamedLikeTheSoundIsNoSound) {
    TTestDir dir;
    const QString source = dir.Write("c.jpg", PatternBytes(100, 1));
    const QString soundDir = dir.Path("c.wav");
    // A directory at the sound path counts as no sound. The write succeeds with a zero-length
    // sound at offset 0, unlike the empty sound file, whose offset is the end of the file.
    QDir().mkpath(soundDir);
    TProtectedWriteRequest r;
    r.Source = source;
    r.Target = dir.Path("c.tvx");
    r.Thumbnail = "jpeg";
    r.Sound = soundDir;
    QString error;
    ASSERT_TRUE(WriteProtectedFile(r, Secret(kPassword), error)) << error.toStdString();
    EXPECT_EQ(DecryptedHeader(r.Target, kPassword).Streams[psiSound].Length, 0u);
    EXPECT_EQ(DecryptedHeader(r.Target, kPassword).Streams[psiSound].Offset, 0);
}

TEST(ProtectedFile, SourcesOfTwoGibibytesOrMoreAreRefused) {
    TTestDir dir;
    const QString source = dir.Write("huge.raw", "");
    {
        QFile f(source);
        ASSERT_TRUE(f.resize(qint64(1) << 31)); // sparse: nothing is written to disk
    }
    TProtectedWriteRequest r;
    r.Source = source;
    r.Target = dir.Path("huge.tvx");
    r.Thumbnail = "jpeg";
    QString error;
    // A source of 2^31 bytes is refused as a read error and no target is created.
    EXPECT_FALSE(WriteProtectedFile(r, Secret(kPassword), error));
    EXPECT_EQ(error, "Error reading " + source);
    EXPECT_FALSE(QFileInfo::exists(r.Target));
}

TEST(ProtectedFile, NamesComeBackAsTheirLastComponentOnly) {
    struct Case {
        QString Stored;
        QString Restored;
    };
    const Case cases[] = {
        {"plain.jpg", "plain.jpg"},
        {"../../evil.jpg", "evil.jpg"},
        {"dir/evil.jpg", "evil.jpg"},
        {"/etc/passwd", "passwd"},
        // Names made on the other platform come back as their own names; a ":" that is no drive
        // stays.
        {"12:30:05.jpg", "12:30:05.jpg"},
        {"a\\b.jpg", "b.jpg"},
        {"C:\\Pics\\x.jpg", "x.jpg"},
        {"D:y.jpg", "y.jpg"},
        {"C:", ""},
        {"dir\\..", ""},
        {"..", ""},
        {".", ""},
        {"", ""},
        {QStringLiteral("caf\u00e9 \u4e16.jpg"), QStringLiteral("caf\u00e9 \u4e16.jpg")},
        {QString::fromLatin1("a\0b", 3), "a"},
        {"dir/..", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SafeFileNamePart(c.Stored), c.Restored) << c.Stored.toStdString();
    }
    TTestDir dir;
    // A name in non-Latin script survives a real write and the name block round trip.
    const TWritten w = WriteProtected(dir, 5, std::nullopt, QStringLiteral("\u4e16\u754c.jpg"));
    TReadResult name = ReadStream(w.Target, psiNameBlock, kPassword);
    ASSERT_TRUE(name.Ok);
    EXPECT_EQ(StoredSourceName(TSourceFileInfo::FromBytes(name.Data)),
              QStringLiteral("\u4e16\u754c.jpg"));
}

TEST(ProtectedFile, DamagedFilesGiveTheirMessagesAndNothingElse) {
    TTestDir dir;
    const TWritten good = WriteProtected(dir, 30000, std::nullopt);
    const QByteArray bytes = ReadFileBytes(good.Target);
    const TProtectedHeader h = DecryptedHeader(good.Target, kPassword);
    // Offsets taken from the good file let the cuts land inside chosen streams.
    const int64_t thumbAt = h.Streams[psiThumbnail].Offset;
    const int64_t imageAt = h.Streams[psiImage].Offset;

    struct Case {
        std::string What;
        std::function<void(const QString&)> damage;
        int Index;
        QString Error; // "%1" stands for the path
        // True where the read fails before any password is asked for.
        bool AsksNothing = false;
    };
    // cut truncates the copy to n bytes; edit changes the header through EditHeader with the known
    // password.
    auto cut = [](qint64 n) { return [n](const QString& p) { Truncate(p, n); }; };
    auto edit = [](std::function<void(TProtectedHeader&)> f) {
        return [f](const QString& p) { EditHeader(p, kPassword, f); };
    };
    const QString reading = QStringLiteral("Error reading %1");
    // Cuts below 146 fail before any prompt, since the header is not whole. From 146 on, the
    // password is asked and then the stream's missing bytes fail. Version 31 asks for 3.1 and 42
    // for 4.2, while algorithm 4 asks for 3.0. The shifted image would start 29995 bytes further
    // on and run past the end. Out-of-range indices still prompt, and only then report No data
    // found.
    const std::vector<Case> cases = {
        {"cut at 0", cut(0), psiImage, reading, true},
        {"cut at 27", cut(27), psiImage, reading, true},
        {"cut at 28", cut(28), psiImage, reading, true},
        {"cut at 145", cut(145), psiImage, reading, true},
        {"cut at 146", cut(146), psiThumbnail, reading},
        {"cut inside the thumbnail", cut(thumbAt + 10), psiThumbnail, reading},
        {"cut inside the image", cut(imageAt + 10000), psiImage, reading},
        {"bad magic", edit([](TProtectedHeader& x) { x.Magic[3] = 'X'; }), psiImage,
         QStringLiteral("%1 is not a valid Tavenor file")},
        {"version 31", edit([](TProtectedHeader& x) { x.Version = 31; }), psiImage,
         QStringLiteral("%1 requires version 3.1")},
        {"algorithm 4", edit([](TProtectedHeader& x) { x.Algorithm = 4; }), psiImage,
         QStringLiteral("%1 requires version 3.0")},
        {"version 42", edit([](TProtectedHeader& x) { x.Version = 42; }), psiImage,
         QStringLiteral("%1 requires version 4.2")},
        {"length 2^31", edit([](TProtectedHeader& x) { x.Streams[psiImage].Length = 0x80000000u; }),
         psiImage, reading},
        {"length 2^32-1",
         edit([](TProtectedHeader& x) { x.Streams[psiImage].Length = 0xFFFFFFFFu; }), psiImage,
         reading},
        {"offset past the end",
         edit([](TProtectedHeader& x) { x.Streams[psiImage].Offset = int64_t(1) << 40; }), psiImage,
         reading},
        {"offset at the end",
         edit([](TProtectedHeader& x) { x.Streams[psiImage].Offset += 30000 - 5; }), psiImage,
         reading},
        {"negative offset", edit([](TProtectedHeader& x) { x.Streams[psiImage].Offset = -1; }),
         psiImage, reading},
        {"index 4", [](const QString&) {}, 4, QStringLiteral("No data found")},
        {"index -1", [](const QString&) {}, -1, QStringLiteral("No data found")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case damages a fresh copy of the good file.
        const QString path = dir.Write("damaged.tvx", bytes);
        c.damage(path);
        TFixedPasswordSource pw;
        // One typed password. Captions collects each prompt and Remembered each password kept for
        // later.
        pw.Typed = {kPassword};
        TReadResult r = ReadStream(path, c.Index, pw);
        EXPECT_FALSE(r.Ok);
        EXPECT_TRUE(r.Data.isEmpty());
        EXPECT_EQ(r.Error, c.Error.arg(path));
        EXPECT_EQ(pw.Captions.empty(), c.AsksNothing);
        EXPECT_TRUE(pw.Remembered.empty()) << "a failed read remembers nothing";
    }
    // Streams before a cut still read.
    const QString path = dir.Write("cut.tvx", bytes);
    // A cut inside the image leaves the streams before it whole.
    Truncate(path, imageAt + 10000);
    EXPECT_TRUE(ReadStream(path, psiThumbnail, kPassword).Ok);
    EXPECT_TRUE(ReadStream(path, psiNameBlock, kPassword).Ok);
}

TEST(ProtectedFile, WrongPasswordAsksAgainAndReturnsNothing) {
    TTestDir dir;
    const TWritten w = WriteProtected(dir, 100, std::nullopt);
    TFixedPasswordSource pw;
    // The known passwords and both typed guesses are all wrong. The result is two wrong-password
    // boxes and three prompts captioned with the file name, the last of which finds no more typed
    // input, so the read ends cancelled with no error.
    pw.KnownList = {"first", "second"};
    pw.Typed = {"guess", "another"};
    TReadResult r = ReadStream(w.Target, psiImage, pw);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Error.isEmpty()) << "cancelled";
    EXPECT_TRUE(r.Data.isEmpty());
    EXPECT_EQ(pw.WrongBoxes, 2);
    EXPECT_EQ(pw.Captions, (std::vector<QString>(3, QStringLiteral("photo.tvx"))));
    // Neither known password opens the file until a successful read has remembered kPassword.
    EXPECT_FALSE(KnownPasswordOpens(w.Target, pw));

    pw.Typed = {kPassword};
    r = ReadStream(w.Target, psiImage, pw);
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(pw.Remembered, std::vector<QByteArray>{kPassword});
    EXPECT_TRUE(KnownPasswordOpens(w.Target, pw));
    const size_t asked = pw.Captions.size();
    // With the password remembered, a second stream reads without another prompt.
    EXPECT_TRUE(ReadStream(w.Target, psiThumbnail, pw).Ok);
    EXPECT_EQ(pw.Captions.size(), asked) << "remembered now";
}

TEST(ProtectedFile, RightPasswordOnDamagedHeaderIsNotRemembered) {
    TTestDir dir;
    const TWritten w = WriteProtected(dir, 100, std::nullopt);
    // The password still decrypts the header, but the magic is wrong, so the read fails and the
    // password is not kept.
    EditHeader(w.Target, kPassword, [](TProtectedHeader& h) { h.Magic[0] = 'x'; });
    TFixedPasswordSource pw;
    pw.Typed = {kPassword};
    TReadResult r = ReadStream(w.Target, psiImage, pw);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, w.Target + " is not a valid Tavenor file");
    EXPECT_TRUE(pw.Remembered.empty());
}

TEST(ProtectedFile, ExchangesFilesWithTheIndependentImplementation) {
    const QString why = OracleUnavailableReason();
    if (!why.isEmpty()) {
        GTEST_SKIP() << why.toStdString();
    }
    TTestDir dir;
    // Theirs to ours.
    const QByteArray image = PatternBytes(100000, 11);
    const QByteArray thumb = PatternBytes(900, 12);
    const QByteArray sound = PatternBytes(5000, 13);
    const QString theirs = dir.Path("theirs.tvx");
    QString out;
    // The Python writer is given the times 1,2,3, which come back as creation, last access and
    // last write, in that order.
    ASSERT_TRUE(RunOracle({"write", theirs, "--password", QString::fromLatin1(kPassword), "--name",
                           "x.jpg", "--times", "1,2,3", "--thumb", dir.Write("t", thumb), "--image",
                           dir.Write("i", image), "--sound", dir.Write("s", sound)},
                          &out))
        << out.toStdString();
    EXPECT_EQ(ReadStream(theirs, psiImage, kPassword).Data, image);
    EXPECT_EQ(ReadStream(theirs, psiThumbnail, kPassword).Data, thumb);
    EXPECT_EQ(ReadStream(theirs, psiSound, kPassword).Data, sound);
    const TSourceFileInfo info =
        TSourceFileInfo::FromBytes(ReadStream(theirs, psiNameBlock, kPassword).Data);
    EXPECT_EQ(StoredSourceName(info), QStringLiteral("x.jpg"));
    EXPECT_EQ(info.CreationTime, 1u);
    EXPECT_EQ(info.LastAccessTime, 2u);
    EXPECT_EQ(info.LastWriteTime, 3u);

    // Ours to theirs, byte for byte, for every stream.
    for (qsizetype size : {qsizetype(0), qsizetype(8193), qsizetype(1 << 20)}) {
        SCOPED_TRACE(size);
        TTestDir d2;
        const TWritten w = WriteProtected(d2, size, 777);
        const QString mine = w.Target;
        const TReadResult nameBlock = ReadStream(mine, psiNameBlock, kPassword);
        const std::pair<int, QByteArray> expected[] = {{psiImage, w.Image},
                                                       {psiThumbnail, w.Thumbnail},
                                                       {psiSound, w.SoundBytes},
                                                       {psiNameBlock, nameBlock.Data}};
        for (const auto& [index, bytes] : expected) {
            const QString dump = d2.Path(QStringLiteral("out%1").arg(index));
            ASSERT_TRUE(RunOracle({"read", mine, "--password", QString::fromLatin1(kPassword),
                                   "--index", QString::number(index), "--out", dump},
                                  &out))
                << out.toStdString();
            EXPECT_EQ(ReadFileBytes(dump), bytes) << index;
        }
    }
}

static bool CipherStateIsZero() {
    // Reads the global cipher state as raw bytes; each must be zero once a read or write has
    // finished.
    const auto* p = reinterpret_cast<const uint8_t*>(&AesCtrState);
    return std::all_of(p, p + sizeof AesCtrState, [](uint8_t b) { return b == 0; });
}

TEST(ProtectedFile, NoKeyMaterialIsLeftInTheCipherStateAfterAReadOrAWrite) {
    TTestDir dir;
    const TWritten w = WriteProtected(dir, 20000, 100);
    EXPECT_TRUE(CipherStateIsZero()) << "after a write";
    EXPECT_TRUE(ReadStream(w.Target, psiImage, kPassword).Ok);
    EXPECT_TRUE(CipherStateIsZero()) << "after a read";

    // A read that fails partway through must also leave the state zeroed.
    const QString cut = dir.Write("cut.tvx", ReadFileBytes(w.Target).left(2000));
    EXPECT_FALSE(ReadStream(cut, psiImage, kPassword).Ok);
    EXPECT_TRUE(CipherStateIsZero()) << "after a failed read";

    TProtectedWriteRequest r;
    r.Source = dir.Path("missing.jpg");
    r.Target = dir.Path("missing.tvx");
    r.Thumbnail = "thumb";
    QString error;
    // A write that fails on a missing source leaves the state zeroed too.
    EXPECT_FALSE(WriteProtectedFile(r, Secret(kPassword), error));
    EXPECT_TRUE(CipherStateIsZero()) << "after a failed write";
}

// A stream that cannot be given memory is reported as unreadable, never ends the program.
TEST(ProtectedFile, AStreamTooLargeForMemoryIsAReadingError) {
    // The body runs only where InSmallAllocationChild is true; elsewhere the test returns without
    // checks.
    if (!InSmallAllocationChild()) {
        return;
    }
    TTestDir dir;
    const TWritten w = WriteProtected(dir, 100, std::nullopt);
    // The image entry claims 1 GiB that the (sparse) file really holds.
    constexpr qint64 kClaimed = qint64(1) << 30;
    // The fake image starts at the old end of file, and the file is lengthened to hold the full 1
    // GiB, so only getting the memory can fail.
    const qint64 offset = QFileInfo(w.Target).size();
    EditHeader(w.Target, kPassword, [&](TProtectedHeader& h) {
        h.Streams[psiImage].Length = uint32_t(kClaimed);
        h.Streams[psiImage].Offset = offset;
    });
    Truncate(w.Target, offset + kClaimed);
    const TReadResult r = ReadStream(w.Target, psiImage, kPassword);
    EXPECT_FALSE(r.Ok);
    EXPECT_TRUE(r.Data.isEmpty());
    EXPECT_EQ(r.Error, "Error reading " + w.Target);
    // The failure stays with that stream: the thumbnail still reads.
    EXPECT_TRUE(ReadStream(w.Target, psiThumbnail, kPassword).Ok);
}

TEST(ProtectedFile, ThumbnailStreamsOverTheirCapAreDamaged) {
    // A thumbnail is a few KiB; the strip must not decrypt a huge one because a file says so.
    TTestDir dir;
    const QString source = dir.Write(QStringLiteral("photo.jpg"), PatternBytes(5000, 7));
    // At exactly kMaxThumbnailStreamBytes the thumbnail reads. One byte more is still written but
    // reads back as a reading error, while the image reads either way.
    for (const qsizetype size :
         {qsizetype(kMaxThumbnailStreamBytes), qsizetype(kMaxThumbnailStreamBytes) + 1}) {
        TProtectedWriteRequest r;
        r.Source = source;
        r.Target = dir.Path(QStringLiteral("photo%1.tvx").arg(size));
        r.Thumbnail = PatternBytes(size, 8);
        QString error;
        ASSERT_TRUE(WriteProtectedFile(r, Secret(kPassword), error)) << error.toStdString();
        const TReadResult thumb = ReadStream(r.Target, psiThumbnail, kPassword);
        EXPECT_EQ(thumb.Ok, size <= qsizetype(kMaxThumbnailStreamBytes));
        if (!thumb.Ok) {
            EXPECT_EQ(thumb.Error, QStringLiteral("Error reading ") + r.Target);
        }
        EXPECT_TRUE(ReadStream(r.Target, psiImage, kPassword).Ok);
    }
}
