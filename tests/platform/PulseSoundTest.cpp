// Real playback into a private sound server with a null sink, when the server can be started.
#include "platform/PulseSound.h"

#include "tests/support/WavBuilder.h"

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
    sound.PlayMemory(BuildWav({}, QByteArray(1600, '\0')));
    // The worker finds no server and ends by itself, saying so.
    QDeadlineTimer deadline(10000);
    while (sound.IsPlaying() && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_FALSE(sound.IsPlaying());
    EXPECT_EQ(sound.LastOutcome(), TPulseSound::TOutcome::NoServer);
    ::unsetenv("PULSE_SERVER");
}

} // namespace
