// The real player stub: what it needs to run elsewhere, and built shows run as processes, off
// screen and, where Xvfb is installed, on an X display whose screen is grabbed.
#include "tests/slideshow/SlideshowTestUtil.h"
#include "tests/support/TestFiles.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Path of the player stub executable, fixed at compile time; the first test inspects it as is, and
// the builds below use it as the program that carries a show.
const QString kStub = QStringLiteral(TAVENOR_REELPLAY_STUB);

// Starts from the test's own environment so the child still finds its libraries and tools, then
// forces the platform plugin the caller names: "offscreen" for headless runs, "xcb" for the X
// display test.
QProcessEnvironment ChildEnvironment(const QString& platform) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    // The sanitizer build's stub would report the toolkit's own allocations at exit.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return env;
}

// `readelf -d` prints the dynamic section, and each NEEDED entry names one shared library the stub
// loads. Any name outside the allowed set fails the test. The sanitizer runtimes are allowed so
// that the sanitizer build passes too.
TEST(ReelplayProcessTest, TheStubNeedsOnlyTheToolkitAndTheSystemLibraries) {
    ASSERT_TRUE(QFileInfo(kStub).isFile()) << kStub.toStdString();
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), kStub});
    // A missing readelf or one that hangs fails here instead of yielding empty output.
    ASSERT_TRUE(readelf.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(readelf.readAllStandardOutput());
    // Captures the bracketed name of each NEEDED line; for example "Shared library: [libc.so.6]"
    // gives "libc.so.6".
    const QRegularExpression needed(QStringLiteral("\\(NEEDED\\).*\\[(.*)\\]"));
    const QRegularExpression allowed(
        QStringLiteral("^lib(Qt6Widgets|Qt6Gui|Qt6Core|jpeg|X11|z|stdc\\+\\+|m|gcc_s|c|dl|pthread|"
                       "GLX|OpenGL|EGL|GL|"
                       "asan|ubsan)\\.so(\\.[0-9]+)*$"));
    // Each captured name is matched against the whole of `allowed`; for example "libstdc++.so.6"
    // passes through the escaped "stdc\+\+" and the optional ".6" version suffix.
    int count = 0;
    for (auto it = needed.globalMatch(out); it.hasNext();) {
        const QString lib = it.next().captured(1);
        ++count;
        EXPECT_TRUE(allowed.match(lib).hasMatch()) << "the stub needs " << lib.toStdString();
    }
    // Without this check, output with no NEEDED lines at all would pass the loop vacuously.
    EXPECT_GT(count, 0) << out.toStdString();
}

// The same two-slide show is built twice, plain and encrypted, and each build is started through a
// symbolic link in a folder whose name holds a space. Both must exit normally with code 0 within
// the timeout.
TEST(ReelplayProcessTest, BuiltShowsRunOffScreenAndEnd) {
    TTestDir dir;
    const QString a = WriteSolidJpeg(dir, QStringLiteral("a.jpg"), 64, 48, Qt::red);
    const QString b = WriteSolidJpeg(dir, QStringLiteral("b.JPG"), 48, 64, Qt::green);
    WriteWav(dir, QStringLiteral("b.WAV"), 200);
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        // A folder with a space, reached through a symbolic link.
        const QString out = dir.Path(QStringLiteral("my shows/show %1").arg(encrypted));
        dir.Write(QStringLiteral("my shows/.keep"), "");
        TSlideshowBuild build = PlainBuild(kStub, out, {a, b});
        // With 50 ms per slide and no fade, the show is short enough to end well inside the 10 s
        // wait below.
        build.Header.TimePerSlide = 50;
        build.Header.Fade = 0;
        build.WithSounds = true;
        build.Header.Encrypted = encrypted;
        // The password is set in both passes, but only the encrypted build needs it; the "-pw
        // secret" argument at start matches it.
        build.Password = TSecretBytes("secret", 6);
        QString error;
        ASSERT_EQ(BuildSlideshowProgram(build, error), TBuildResult::Built) << error.toStdString();
        const QString link = dir.Path(QStringLiteral("link%1").arg(encrypted));
        // The show is started through this link, not through its real path.
        ASSERT_TRUE(QFile::link(out, link));

        QProcess show;
        show.setProcessEnvironment(ChildEnvironment(QStringLiteral("offscreen")));
        // Merging the channels lets one readAll() carry both output streams into the failure
        // message.
        show.setProcessChannelMode(QProcess::MergedChannels);
        show.start(link, {QStringLiteral("-pw"), QStringLiteral("secret")});
        ASSERT_TRUE(show.waitForStarted(10000));
        const bool ended = show.waitForFinished(10000);
        // A show that does not end is killed and reaped, so it is not left running after the test.
        if (!ended) {
            show.kill();
            show.waitForFinished();
        }
        EXPECT_TRUE(ended) << show.readAll().toStdString();
        EXPECT_EQ(show.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(show.exitCode(), 0) << show.readAll().toStdString();
    }
}

// An X server of its own with a black root window; empty display when Xvfb is not installed.
class TXvfb {
public:
    // Leaves `display_` empty if Xvfb is absent, fails to start, or never reports a display
    // number; the test then skips.
    TXvfb() {
        if (!QFileInfo(QStringLiteral("/usr/bin/Xvfb")).isExecutable()) {
            return;
        }
        // "-displayfd 1" makes Xvfb pick a free display number and write it to its standard
        // output, which is read below. "-br" gives the black root window the test checks at (100,
        // 100).
        server_.start(QStringLiteral("/usr/bin/Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-br"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                       QStringLiteral("-screen"), QStringLiteral("0"),
                       QStringLiteral("1024x768x24")});
        if (!server_.waitForStarted(10000)) {
            return;
        }
        QElapsedTimer t;
        t.start();
        // Polls in 500 ms slices for at most 10 s until a whole line is available.
        while (!server_.canReadLine() && t.elapsed() < 10000) {
            server_.waitForReadyRead(500);
        }
        // A reported "1" becomes ":1"; an empty read leaves no display.
        const QString number = QString::fromLatin1(server_.readLine()).trimmed();
        if (!number.isEmpty()) {
            display_ = QStringLiteral(":") + number;
        }
    }
    ~TXvfb() {
        // Stops the server only if it is still running, waiting at most 5 s for it to go.
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            server_.waitForFinished(5000);
        }
    }
    const QString& Display() const { return display_; }

    // The screen as it is now, through the X server's own dump.
    QImage Grab(const QString& scratch) const {
        QProcess grab;
        grab.start(QStringLiteral("import"),
                   {QStringLiteral("-display"), display_, QStringLiteral("-window"),
                    QStringLiteral("root"), scratch});
        if (!grab.waitForFinished(10000) || grab.exitCode() != 0) {
            return QImage();
        }
        return QImage(scratch);
    }

private:
    QProcess server_;
    QString display_;
};

// Allows ±8 per channel, enough for JPEG and 24-bit rounding; alpha is ignored.
bool Near(QRgb a, QColor b) {
    return std::abs(qRed(a) - b.red()) <= 8 && std::abs(qGreen(a) - b.green()) <= 8 &&
           std::abs(qBlue(a) - b.blue()) <= 8;
}

// Geometry traced: the 1024x768 screen centres the 400x300 window at (312, 234). The 320x240 slide
// is not enlarged and sits at (352, 264) to (672, 504). So (512, 384) is red slide, (320, 240) is
// inside the window but outside the slide and shows the blue background, and (100, 100) is outside
// the window and shows the black root.
TEST(ReelplayProcessTest, AShowOnAnXDisplayShowsItsSlide) {
    TXvfb xvfb;
    if (xvfb.Display().isEmpty()) {
        GTEST_SKIP() << "Xvfb is not installed: the screenshot test needs an X server";
    }
    TTestDir dir;
    const QString red = WriteSolidJpeg(dir, QStringLiteral("red.jpg"), 320, 240, Qt::red);
    const QString out = dir.Path(QStringLiteral("show"));
    TSlideshowBuild build = PlainBuild(kStub, out, {red});
    build.WindowSize = swCustom;
    build.Header.Width = 400;
    build.Header.Height = 300;
    // Long enough that a loaded machine still grabs the screen while the slide is up.
    build.Header.TimePerSlide = 8000;
    build.Header.Color = TColorFromColor(Qt::blue);
    QString error;
    ASSERT_EQ(BuildSlideshowProgram(build, error), TBuildResult::Built) << error.toStdString();

    QProcess show;
    // The xcb plugin connects to the Xvfb display instead of the test's own.
    QProcessEnvironment env = ChildEnvironment(QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), xvfb.Display());
    show.setProcessEnvironment(env);
    show.setProcessChannelMode(QProcess::MergedChannels);
    show.start(out, {});
    ASSERT_TRUE(show.waitForStarted(10000));
    // No window manager: the window sits where the player centred it, (312, 234) to (712, 534).
    QImage screen;
    QElapsedTimer t;
    t.start();
    // Grabs until the screen centre turns red, the show exits, or 20 s pass. waitForFinished(100)
    // serves as a 100 ms pause that also notices an early exit.
    while (t.elapsed() < 20000 && show.state() == QProcess::Running) {
        screen = xvfb.Grab(dir.Path(QStringLiteral("screen.png")));
        if (!screen.isNull() && Near(screen.pixel(512, 384), Qt::red)) {
            break;
        }
        show.waitForFinished(100);
    }
    // Null here means no grab succeeded before the loop ended.
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE(Near(screen.pixel(512, 384), Qt::red)) << std::hex << screen.pixel(512, 384);
    EXPECT_TRUE(Near(screen.pixel(320, 240), Qt::blue)) << std::hex << screen.pixel(320, 240);
    EXPECT_TRUE(Near(screen.pixel(100, 100), Qt::black)) << std::hex << screen.pixel(100, 100);
    // The 8 s slide plus its fades must finish within 30 s; otherwise the show is killed so it
    // does not outlive the test.
    const bool ended = show.waitForFinished(30000);
    if (!ended) {
        show.kill();
        show.waitForFinished();
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(show.exitCode(), 0) << show.readAll().toStdString();
}

} // namespace
