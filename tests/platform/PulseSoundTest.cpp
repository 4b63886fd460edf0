// Real playback into a private sound server with a null sink, when the server can be started.
#include "platform/PulseSound.h"

#include "tests/support/ChildPeak.h"
#include "tests/support/RecordingSoundStream.h"
#include "tests/support/SecretReleaseLog.h"
#include "tests/support/SoundFileOracle.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WavBuilder.h"

#include <sndfile.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <future>

namespace {

class PulseSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString server = QStandardPaths::findExecutable("pulseaudio");
        if (server.isEmpty())
            GTEST_SKIP() << "pulseaudio is not installed: real playback not tested";
        socket_ = dir_.path() + "/native";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir_.path());
        env.insert("XDG_RUNTIME_DIR", dir_.path());
        env.insert("XDG_CONFIG_HOME", dir_.path());
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(
            server, {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                     "--use-pid-file=no", "--system=no", "--load=module-null-sink sink_name=null",
                     "--load=module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1"});
        // Waiting for another process to open its socket: bounded, and no result depends on it.
        QDeadlineTimer deadline(10000);
        while (!QFileInfo::exists(socket_) && !deadline.hasExpired() &&
               process_.state() != QProcess::NotRunning) {
            QThread::msleep(20);
        }
        if (!QFileInfo::exists(socket_)) {
            GTEST_SKIP() << "the sound server did not start: "
                         << process_.readAll().left(300).toStdString();
        }
        ::setenv("PULSE_SERVER", ("unix:" + socket_).toLocal8Bit().constData(), 1);
    }
    void TearDown() override {
        ::unsetenv("PULSE_SERVER");
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    static bool WaitUntilStopped(const TPulseSound& sound, int ms) {
        QDeadlineTimer deadline(ms);
        while (sound.IsPlaying() && !deadline.hasExpired())
            QThread::msleep(10);
        return !sound.IsPlaying();
    }

    // Waits until `count` buffers of `size` bytes were given back (the backend's copy of a sound
    // goes on its worker thread).
    static bool WaitForReleases(const TSecretReleaseLog& log, size_t size, size_t count, int ms) {
        QDeadlineTimer deadline(ms);
        while (log.CountOfSize(size) < count && !deadline.hasExpired())
            QThread::msleep(10);
        return log.CountOfSize(size) >= count;
    }

    QTemporaryDir dir_;
    QString socket_;
    QProcess process_;
};

TEST_F(PulseSoundTest, PlaysToTheEndAndStopsOnRequest) {
    TPulseSound sound;
    // A quarter of a second plays through to the end, really written to the server and drained.
    sound.PlayMemory(BuildWav({1, 1, 8000, 16}, QByteArray(4000, '\0')));
    EXPECT_TRUE(sound.IsPlaying());
    EXPECT_TRUE(WaitUntilStopped(sound, 10000));
    EXPECT_EQ(sound.LastOutcome(), TPulseSound::TOutcome::Played);

    // Ten seconds are cut short by Stop, and by a new sound.
    const QByteArray longWav = BuildWav({1, 2, 44100, 16}, QByteArray(44100 * 4 * 10, '\0'));
    sound.PlayMemory(longWav);
    EXPECT_TRUE(sound.IsPlaying());
    sound.Stop();
    EXPECT_FALSE(sound.IsPlaying());
    sound.PlayMemory(longWav);
    sound.PlayMemory(BuildWav({1, 1, 8000, 8}, QByteArray(800, char(128))));
    EXPECT_TRUE(WaitUntilStopped(sound, 10000));
    EXPECT_EQ(sound.LastOutcome(), TPulseSound::TOutcome::Played);
}

TEST_F(PulseSoundTest, ThePlayedCopyIsWipedWhenTheSoundEnds) {
    // The caller's bytes go at once; the backend's copy lives until the sound ends, then it is
    // zeroed before its memory is given back. Odd sizes no other buffer here has.
    const TSecretReleaseLog log;
    const QByteArray played = BuildWav({1, 1, 8000, 8}, QByteArray(1601, char(0x5A)));
    const QByteArray stopped = BuildWav({1, 1, 8000, 8}, QByteArray(80001, char(0xA5)));
    {
        TSecretBytes wav(played.constData(), size_t(played.size()));
        TPulseSound sound;
        sound.PlayMemory(wav);
        wav.Clear();
        EXPECT_TRUE(WaitUntilStopped(sound, 10000));
        // The caller's buffer and the backend's copy.
        EXPECT_TRUE(WaitForReleases(log, size_t(played.size()), 2, 10000));
        EXPECT_EQ(sound.LastOutcome(), TPulseSound::TOutcome::Played);

        sound.PlayMemory(stopped);
        sound.Stop();
        EXPECT_TRUE(WaitForReleases(log, size_t(stopped.size()), 1, 10000));
    }
    EXPECT_TRUE(log.AllZero()) << "a copy of a sound was freed holding its bytes";
}

TEST_F(PulseSoundTest, AStalledServerNeverHoldsUpTheCaller) {
    TPulseSound sound;
    const QByteArray longWav = BuildWav({1, 2, 44100, 16}, QByteArray(44100 * 4 * 10, '\0'));
    sound.PlayMemory(longWav);
    // The server stops answering: its worker blocks in a write (or in the connection).
    ASSERT_EQ(::kill(pid_t(process_.processId()), SIGSTOP), 0);
    auto calls = std::async(std::launch::async, [&] {
        sound.Stop();
        sound.PlayMemory(longWav);
        sound.Stop();
    });
    const bool returned = calls.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    ::kill(pid_t(process_.processId()), SIGCONT);
    EXPECT_TRUE(returned) << "Stop or a new sound waited for the stalled server";
    EXPECT_FALSE(sound.IsPlaying());
}

TEST(PulseSoundNoServerTest, DoesNothingWithoutAServerOrAPlayableFile) {
    ::setenv("PULSE_SERVER", "unix:/nonexistent/tavenor-test-socket", 1);
    TPulseSound sound;
    sound.PlayMemory(QByteArray("RIFF junk"));
    EXPECT_FALSE(sound.IsPlaying());
    sound.PlayFile("/nonexistent/a.wav");
    EXPECT_FALSE(sound.IsPlaying());
    const TSecretReleaseLog log;
    const QByteArray wav = BuildWav({1, 1, 8000, 8}, QByteArray(1603, '\x33'));
    sound.PlayMemory(wav);
    // The worker finds no server and ends by itself, saying so, and its copy is wiped all the same.
    QDeadlineTimer deadline(10000);
    while ((sound.IsPlaying() || log.CountOfSize(size_t(wav.size())) == 0) &&
           !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_FALSE(sound.IsPlaying());
    EXPECT_EQ(sound.LastOutcome(), TPulseSound::TOutcome::NoServer);
    EXPECT_EQ(log.CountOfSize(size_t(wav.size())), 1u);
    EXPECT_TRUE(log.AllZero());
    ::unsetenv("PULSE_SERVER");
}

TEST(PulseSoundStreamTest, CompressedCodingsReachTheStreamDecodedAndOthersAsTheyAre) {
    TTestDir dir;
    TRecordedSound heard;
    TPulseSound sound(heard.Opener());
    struct TCase {
        int Coding;
        int Channels;
        int Rate;
    };
    for (const TCase c : {TCase{SF_FORMAT_IMA_ADPCM, 2, 22050}, TCase{SF_FORMAT_MS_ADPCM, 1, 8000},
                          TCase{SF_FORMAT_GSM610, 1, 8000}}) {
        const QString path = dir.Path(QStringLiteral("s%1.wav").arg(c.Coding));
        const QByteArray wav =
            WriteCodedWav(path, c.Coding, c.Channels, c.Rate, TestSignal(c.Rate / 3, c.Channels));
        ASSERT_FALSE(wav.isEmpty());
        const TSecretReleaseLog log;
        sound.PlayMemory(wav);
        ASSERT_TRUE(TRecordedSound::WaitUntilEnded(sound)) << c.Coding;
        EXPECT_EQ(sound.LastOutcome(), TPulseSound::TOutcome::Played) << c.Coding;
        EXPECT_TRUE(heard.Drained());
        EXPECT_EQ(heard.Format().Format, TWavSampleFormat::S16);
        EXPECT_EQ(heard.Format().Channels, c.Channels);
        EXPECT_EQ(heard.Format().SampleRate, uint32_t(c.Rate));
        const QByteArray expected = LibraryDecode(path);
        EXPECT_EQ(heard.Samples(), expected) << c.Coding;
        // The decoded samples, like the sound's bytes, are wiped when the sound ends: the one
        // buffer that held every piece.
        EXPECT_EQ(log.CountOfSize(TPulseSound::PieceBytes(heard.Format())), 1u) << c.Coding;
        EXPECT_TRUE(log.AllZero()) << c.Coding;
    }

    // What the server takes as it is goes to it byte for byte.
    const QByteArray samples = PatternBytes(4000, 3);
    sound.PlayMemory(BuildWav({1, 2, 44100, 16}, samples));
    ASSERT_TRUE(TRecordedSound::WaitUntilEnded(sound));
    EXPECT_EQ(heard.Format().Format, TWavSampleFormat::S16);
    EXPECT_EQ(heard.Format().Channels, 2);
    EXPECT_EQ(heard.Samples(), samples);

    // A damaged compressed sound never opens a stream.
    QByteArray damaged =
        WriteCodedWav(dir.Path("d.wav"), SF_FORMAT_MS_ADPCM, 1, 8000, TestSignal(100, 1));
    damaged.truncate(damaged.indexOf("data") + 8);
    sound.PlayMemory(damaged);
    EXPECT_FALSE(sound.IsPlaying());
}

// What a stream that keeps nothing heard: it holds what it is given against the expected
// samples as they come, as a sound server would take them.
struct THeldAgainst {
    const QByteArray& Expected;
    size_t Delivered = 0;
    bool Differs = false;
    bool Drained = false;

    // Every expected sample arrived, in order, and nothing else, and the stream was drained.
    bool HeardAll() const { return !Differs && Drained && Delivered == size_t(Expected.size()); }
};

class TComparingStream final : public TSoundStream {
public:
    explicit TComparingStream(THeldAgainst& heard) : heard_(heard) {}
    bool Write(const uint8_t* samples, size_t size) override {
        const QByteArray& expected = heard_.Expected;
        if (size > size_t(expected.size()) - heard_.Delivered ||
            std::memcmp(samples, expected.constData() + heard_.Delivered, size) != 0) {
            heard_.Differs = true;
        }
        heard_.Delivered += size;
        return true;
    }
    bool Drain() override {
        heard_.Drained = true;
        return true;
    }
    void Flush() override {}

private:
    THeldAgainst& heard_;
};

TEST(PulseSoundStreamTest, ATenMinuteAdpcmSoundPlaysWholeInTheMemoryOfAFewPieces) {
    TTestDir dir;
    constexpr int kRate = 44100;
    constexpr int kChannels = 2;
    const QString path = dir.Path("long.wav");
    // A second of the test signal over and over: the coder's state runs on through the repeats.
    const std::vector<int16_t> second = TestSignal(kRate, kChannels);
    std::vector<int16_t> signal;
    signal.reserve(second.size() * 600);
    for (int i = 0; i < 600; ++i)
        signal.insert(signal.end(), second.begin(), second.end());
    const QByteArray wav = WriteCodedWav(path, SF_FORMAT_IMA_ADPCM, kChannels, kRate, signal);
    std::vector<int16_t>().swap(signal);
    ASSERT_FALSE(wav.isEmpty());
    const QByteArray expected = LibraryDecode(path);
    ASSERT_GE(expected.size(), qsizetype(kRate) * 600 * kChannels * 2); // about 100 MiB

    // What the backend holds whatever the coding: its own copy of the sound's bytes.
    const TChildCost ownCopy = RunInChild([&] {
        const TSecretBytes copy(wav.constData(), size_t(wav.size()));
        return copy.size() == size_t(wav.size()) ? 0 : 1;
    });
    ASSERT_TRUE(ownCopy.Finished);
    const TChildCost cost = RunInChild([&] {
        THeldAgainst heard{expected};
        TPulseSound sound([&](const TWavAudio& format) -> std::unique_ptr<TSoundStream> {
            if (format.Format != TWavSampleFormat::S16 || format.Channels != kChannels ||
                format.SampleRate != uint32_t(kRate)) {
                return nullptr;
            }
            return std::make_unique<TComparingStream>(heard);
        });
        sound.PlayMemory(wav);
        // Waiting for the worker, bounded far above what decoding ten minutes takes.
        if (!TRecordedSound::WaitUntilEnded(sound, 300000))
            return 1;
        if (sound.LastOutcome() != TPulseSound::TOutcome::Played)
            return 2;
        return heard.HeardAll() ? 0 : 3;
    });
    ASSERT_TRUE(cost.Finished);
    EXPECT_EQ(cost.Result, 0) << "1: still playing, 2: not played, 3: not every sample heard";
    // Beyond that copy, a few pieces and what a worker and the library cost whatever the sound's
    // length: far below the samples' 100 MiB.
    EXPECT_LT(cost.PeakBytes, ownCopy.PeakBytes + (24u << 20))
        << "peak " << cost.PeakBytes << ", of which the copy " << ownCopy.PeakBytes;
}

} // namespace
