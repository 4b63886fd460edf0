// The screen saver held off during a slideshow, on a private session bus with a fake
// org.freedesktop.ScreenSaver. Its own test program: the session bus is chosen once per process,
// so the bus address must be set before anything connects.
#include "app/Main.h"
#include "app/ShellTree.h"
#include "platform/Clock.h"
#include "platform/General.h"
#include "platform/ScreenSaverInhibit.h"
#include "tests/app/ShellTestEnv.h"
#include "tests/support/HookClock.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestScopes.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/types.h>

#include <gtest/gtest.h>

namespace {

// A dbus-daemon of this test process, ended by its pid.
class TPrivateBus {
public:
    // Runs dbus-daemon with --fork, so the started process ends once the daemon runs on its own;
    // its output holds the bus address on the first line and the daemon's pid on the second. On
    // any failure address_ stays empty, which makes every test skip, and the environment is left
    // alone.
    TPrivateBus() {
        if (!QFileInfo(QStringLiteral("/usr/bin/dbus-daemon")).isExecutable())
            return;
        QProcess daemon;
        daemon.start(QStringLiteral("/usr/bin/dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--fork"),
                      QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
        // Gives the forking process 20 s to end; a non-zero exit means no daemon was left running.
        if (!daemon.waitForFinished(20000) || daemon.exitCode() != 0)
            return;
        const QList<QByteArray> lines = daemon.readAllStandardOutput().split('\n');
        if (lines.size() < 2)
            return;
        address_ = QString::fromUtf8(lines[0].trimmed());
        pid_ = lines[1].trimmed().toLongLong();
        // Set before the first QDBusConnection::sessionBus() call in ScreenSaverTest::SetUp, since
        // that call picks the bus from this variable.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }
    ~TPrivateBus() {
        // pid_ stays 0 when start-up failed, so no process is signalled.
        if (pid_ > 0)
            ::kill(pid_t(pid_), SIGTERM);
    }
    const QString& Address() const { return address_; }

private:
    QString address_;
    qint64 pid_ = 0;
};

TPrivateBus& Bus() {
    // Built on the first call, from the first test's SetUp, and kept until the process exits, so
    // all tests share one daemon.
    static TPrivateBus bus;
    return bus;
}

// The desktop's screen saver service, answering with cookie 42, never, or when told to.
class TFakeScreenSaver : public QDBusVirtualObject {
public:
    // Answer replies to Inhibit at once with 42; Silent never replies; Hold keeps the call in Held
    // until AnswerHeld replies with a chosen cookie. UnInhibit is answered in every mode.
    enum class TMode { Answer, Silent, Hold };
    TMode Mode = TMode::Answer;
    // One entry per Inhibit or UnInhibit seen, with its arguments, in arrival order; the tests
    // compare it whole.
    QStringList Calls;
    std::vector<QDBusMessage> Held;
    QDBusConnection Connection{QStringLiteral("")};

    explicit TFakeScreenSaver(const QString& address)
        : Connection(QDBusConnection::connectToBus(address, QStringLiteral("fake-screensaver"))) {
        Connection.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this);
        Connection.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
    }
    ~TFakeScreenSaver() override {
        Connection.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
        Connection.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-screensaver"));
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QList<QVariant> args = message.arguments();
        if (message.member() == QLatin1String("Inhibit") && args.size() == 2) {
            Calls << QStringLiteral("Inhibit:%1,%2").arg(args[0].toString(), args[1].toString());
            if (Mode == TMode::Answer)
                connection.send(message.createReply(QVariant::fromValue(uint(42))));
            else if (Mode == TMode::Hold)
                Held.push_back(message);
            return true;
        }
        if (message.member() == QLatin1String("UnInhibit") && args.size() == 1) {
            Calls << QStringLiteral("UnInhibit:%1").arg(args[0].toUInt());
            connection.send(message.createReply());
            return true;
        }
        // Any other member, or a known one with the wrong argument count, is not claimed.
        return false;
    }
    QString introspect(const QString&) const override { return QString(); }
    // Replies late to each held Inhibit with the given cookie, in the order the calls came.
    void AnswerHeld(uint cookie) {
        for (const QDBusMessage& m : Held)
            Connection.send(m.createReply(QVariant::fromValue(cookie)));
        Held.clear();
    }
    bool WaitForCalls(int n) {
        // Keeps the event loop running for up to 10 s until at least n calls are recorded; false
        // on timeout.
        return QTest::qWaitFor([&] { return Calls.size() >= n; }, 10000);
    }
};

class ScreenSaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (Bus().Address().isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed: the screen-saver test needs a bus";
        fake = std::make_unique<TFakeScreenSaver>(Bus().Address());
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    }
    std::unique_ptr<TFakeScreenSaver> fake;
};

TEST_F(ScreenSaverTest, InhibitThenGiveTheSameCookieBack) {
    TScreenSaverInhibit inhibit;
    inhibit.Inhibit("Tavro", "Slideshow");
    ASSERT_TRUE(fake->WaitForCalls(1));
    EXPECT_EQ(fake->Calls, QStringList{"Inhibit:Tavro,Slideshow"});
    // Held turns true only once the reply carrying cookie 42 has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inhibit.Held(); }, 10000));
    inhibit.UnInhibit();
    // Held drops at once, before the service has seen the UnInhibit.
    EXPECT_FALSE(inhibit.Held());
    ASSERT_TRUE(fake->WaitForCalls(2));
    EXPECT_EQ(fake->Calls, (QStringList{"Inhibit:Tavro,Slideshow", "UnInhibit:42"}));
}

TEST_F(ScreenSaverTest, ACookieThatArrivesAfterTheEndIsGivenBackAtOnce) {
    fake->Mode = TFakeScreenSaver::TMode::Hold;
    {
        TScreenSaverInhibit inhibit;
        inhibit.Inhibit("Tavro", "Slideshow");
        ASSERT_TRUE(fake->WaitForCalls(1));
        inhibit.UnInhibit();
    } // and the object that asked is gone
    // No cookie had come, so ending the inhibit sent nothing.
    EXPECT_EQ(fake->Calls.size(), 1);
    // The reply reaches the program after its inhibit object is destroyed; the program still
    // returns cookie 7.
    fake->AnswerHeld(7);
    ASSERT_TRUE(fake->WaitForCalls(2));
    EXPECT_EQ(fake->Calls.last(), QString("UnInhibit:7"));
}

TEST_F(ScreenSaverTest, AServiceThatNeverAnswersDoesNotHoldTheCallerUp) {
    fake->Mode = TFakeScreenSaver::TMode::Silent;
    TScreenSaverInhibit inhibit;
    inhibit.Inhibit("Tavro", "Slideshow");
    // The call went out without waiting: the service has not even seen it yet.
    EXPECT_TRUE(fake->Calls.isEmpty());
    ASSERT_TRUE(fake->WaitForCalls(1));
    inhibit.UnInhibit();
    // No cookie came: there is nothing to give back.
    QCoreApplication::processEvents();
    EXPECT_FALSE(inhibit.Held());
    EXPECT_EQ(fake->Calls.size(), 1);
}

class ScreenSaverShowTest : public ScreenSaverTest {
protected:
    void SetUp() override {
        ScreenSaverTest::SetUp();
        // GTEST_SKIP in the base SetUp returns only from that function, so this one has to stop as
        // well.
        if (IsSkipped())
            return;
        // Two small pictures in the temporary home, listed by the form; a 500 ms pause with
        // looping on keeps the show going until the test ends it.
        for (int i = 0; i < 2; ++i) {
            QImage picture(32, 24, QImage::Format_RGB32);
            picture.fill(i == 0 ? Qt::red : Qt::blue);
            ASSERT_TRUE(picture.save(home.Path(QString("%1.jpg").arg(i)), "JPG"));
        }
        form = std::make_unique<TMainForm>();
        form->show();
        form->WMStartUp();
        ASSERT_TRUE(form->ShellTree->SetPath(home.Home()));
        form->RefreshFileList(false);
        Settings.SlideShowPause = 500;
        Settings.SlideShowLoop = true;
    }
    void TearDown() override {
        form.reset();
        // Puts back the defaults changed in SetUp, ready for the next test.
        Settings = TSettings();
    }
    // Plays a looping show, ends it with `end` once the service has the inhibit, and checks the
    // same cookie comes back.
    void PlayAndEnd(const std::function<void()>& end) {
        bool ended = false;
        // Runs on the hook clock's waits during the show; the first wait after the service has
        // recorded the Inhibit calls end, and ended keeps that to one call.
        clock.OnWait = [&] {
            if (!ended && fake->Calls.size() >= 1) {
                ended = true;
                // Whether the cookie comes before or after the end, the same one goes back.
                end();
            }
        };
        TMainForm::ClickItem(form->action("SSPlay"));
        // The hook captures this call's locals by reference, so it must not outlive them.
        clock.OnWait = nullptr;
        EXPECT_TRUE(ended);
        EXPECT_FALSE(form->SlideshowPlaying);
        ASSERT_TRUE(fake->WaitForCalls(2));
        EXPECT_EQ(fake->Calls, (QStringList{"Inhibit:Tavro,Slideshow", "UnInhibit:42"}));
    }

    TScopedSettingsFolder settingsFolder;
    TTempHome home;
    TScriptedUi ui;
    TScopedHookClock clock;
    std::unique_ptr<TMainForm> form;
};

TEST_F(ScreenSaverShowTest, AShowThatEndsByItselfGivesTheInhibitBack) {
    // Without looping, the show ends by itself with no call from the test.
    Settings.SlideShowLoop = false;
    TMainForm::ClickItem(form->action("SSPlay"));
    ASSERT_TRUE(fake->WaitForCalls(2));
    EXPECT_EQ(fake->Calls, (QStringList{"Inhibit:Tavro,Slideshow", "UnInhibit:42"}));
}

TEST_F(ScreenSaverShowTest, StopGivesTheInhibitBack) {
    PlayAndEnd([&] { TMainForm::ClickItem(form->action("SSStop")); });
}

TEST_F(ScreenSaverShowTest, ClosingTheWindowGivesTheInhibitBack) {
    PlayAndEnd([&] { form->close(); });
    EXPECT_FALSE(form->isVisible());
}

} // namespace
