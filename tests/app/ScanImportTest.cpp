// Scanning into the preview from SANE's own test backend: a folder of its own as SANE's
// configuration, holding only that backend and a copy of the system's settings for it. Each test
// runs in a child process of its own with a deadline, so a backend that blocks fails one test
// instead of holding up the run.
#include "app/ScanImport.h"

#include "app/Display.h"
#include "imagepack/ImageView.h"
#include "imagepack/Scanner.h"
#include "platform/General.h"
#include "platform/Progress.h"
#include "tests/support/ChildTest.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QCoreApplication>
#include <QFile>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QStringListModel>

#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>
#include <pthread.h>
#include <set>

// The backend ends its reading thread with a cancel that may strike at any instruction. Struck
// inside the allocator (a scan cancelled as it starts, or one whose last bytes are read as that
// thread frees its buffer), the thread dies holding the allocator's lock, and the sanitizer's
// allocator shares its locks among all threads: the whole test process would wait for ever. The
// program copes with such a backend (its later scans end with the stall box), but a test could
// not even end; so here the backend's cancel takes effect only where its thread waits.
extern "C" int pthread_setcanceltype(int, int* old) {
    using TSetCancelType = int (*)(int, int*);
    static const auto next =
        reinterpret_cast<TSetCancelType>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
    return next(PTHREAD_CANCEL_DEFERRED, old);
}

namespace {

const QString kSystemTestConf = QStringLiteral("/etc/sane.d/test.conf");

// SANE reads the folder's name once per process, and its test backend reads its settings at every
// start: one folder for the whole run, its settings written again for each scan.
const TTestDir& SaneFolder() {
    static const TTestDir dir;
    static const bool set = [] {
        dir.Write(QStringLiteral("dll.conf"), "test\n");
        qputenv("SANE_CONFIG_DIR", dir.Path().toLocal8Bit());
        return true;
    }();
    (void)set;
    return dir;
}

// The system's settings of the test backend with these lines replaced ("mode Color", ...).
bool ConfigureTestBackend(const QStringList& replacements) {
    QFile system(kSystemTestConf);
    if (!system.open(QIODevice::ReadOnly)) {
        return false;
    }
    QStringList lines = QString::fromUtf8(system.readAll()).split(QLatin1Char('\n'));
    for (const QString& r : replacements) {
        const QString key = r.section(QLatin1Char(' '), 0, 0);
        for (QString& line : lines) {
            if (line.section(QLatin1Char(' '), 0, 0) == key) {
                line = r;
            }
        }
    }
    SaneFolder().Write(QStringLiteral("test.conf"), lines.join(QLatin1Char('\n')).toUtf8());
    return true;
}

// A child's scans end in seconds; a loaded machine gets ample room.
constexpr int kChildDeadlineMs = 60000;

// Whether the current test's body runs in this process: yes in its child; the parent runs the
// child (see the top of this file) and skips when the backend is not installed. The backend
// drops the buffer of its reading thread when a scan ends early, so the child does not look for
// leaks.
bool ScansHere() {
    if (!QFile::exists(kSystemTestConf)) {
        [] { GTEST_SKIP() << "SANE's test backend is not installed"; }();
        return false;
    }
    if (IsChildTestRun()) {
        return true;
    }
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    RunCurrentTestInChild(kChildDeadlineMs,
                          {{QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") +
                                                                QStringLiteral("detect_leaks=0")}});
    return false;
}

const QStringList kColour = {"mode Color", "test-picture \"Color pattern\""};
// The backend says when data is there and is read without blocking.
const QStringList kPolled = {"non-blocking true", "select-fd true"};
// What a scan that the device left waiting ends with.
const QString kStalled =
    QStringLiteral("The scanner has sent nothing for 60 seconds; the scan is stopped.");
// Every piece of the picture comes 0.2 s after the one before: by the test's clock, which the
// progress moves on by the whole stall time, the device has sent nothing for too long.
const QStringList kSlow = {"read-delay true", "read-delay-duration 200000", "resolution 300"};

} // namespace

TEST(Scanner, EachKindOfFrameGivesOnePicture) {
    if (!ScansHere()) {
        return;
    }
    const struct Case {
        const char* Name;
        QStringList Lines;
    } cases[] = {
        {"colour", kColour},
        {"three passes", kColour + QStringList{"three-pass true"}},
        {"16 bits", kColour + QStringList{"depth 16"}},
        {"hand scanner", kColour + QStringList{"hand-scanner true"}},
        {"read without blocking", kColour + kPolled},
        {"a select descriptor but blocking reads", kColour + QStringList{"select-fd true"}},
        // (Line art is left to the frame tests: asked for in its settings file, the backend
        // overruns a buffer of its own.)
        {"grey", {"mode Gray", "test-picture \"Grid\""}},
    };
    QImage first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(ConfigureTestBackend(c.Lines));
        QString error;
        const std::vector<TScanDevice> devices = ScanDevices(error);
        ASSERT_GE(devices.size(), 1u) << error.toStdString();
        EXPECT_EQ(devices[0].Name, QString("test:0"));
        QImage image;
        int calls = 0;
        const TScanOutcome outcome = AcquireScan(
            devices[0].Name, [&](int, int) { return ++calls > 0; }, image, error);
        ASSERT_EQ(outcome, TScanOutcome::Done) << error.toStdString();
        EXPECT_GT(calls, 0);
        if (first.isNull()) {
            first = image;
            EXPECT_EQ(image.size(), QSize(157, 196));
            std::set<QRgb> colours;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    colours.insert(image.pixel(x, y));
                }
            }
            EXPECT_GT(colours.size(), 4u); // a pattern, not a flat colour
            continue;
        }
        const QString name = QString::fromLatin1(c.Name);
        if (name == "hand scanner") {
            // Its length and width are its own choice.
            EXPECT_GT(image.width(), 0);
            continue;
        }
        if (name == "grey") {
            EXPECT_EQ(image.size(), QSize(157, 196));
            continue;
        }
        if (name == "16 bits") {
            // The backend draws another pattern at 16 bits: a ramp that climbs 256 a pixel, whose
            // high bytes are what we keep.
            ASSERT_EQ(image.size(), first.size());
            EXPECT_EQ(qRed(image.pixel(5, 6)) + 1, qRed(image.pixel(6, 6)));
            continue;
        }
        ASSERT_EQ(image.size(), first.size());
        int worst = 0;
        QPoint where;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb a = image.pixel(x, y), b = first.pixel(x, y);
                const int d =
                    std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
                if (d > worst) {
                    worst = d;
                    where = QPoint(x, y);
                }
            }
        }
        EXPECT_EQ(worst, 0) << " at " << where.x() << "," << where.y() << " " << std::hex
                            << image.pixel(where) << " " << first.pixel(where);
    }
}

// Both ways of reading: on the scan's own thread, and without blocking.
const QStringList kReadings[] = {{}, kPolled};

TEST(Scanner, CancelStopsTheDeviceAndAnUnknownDeviceFails) {
    if (!ScansHere()) {
        return;
    }
    for (const QStringList& reading : kReadings) {
        SCOPED_TRACE(reading.join(", ").toStdString());
        ASSERT_TRUE(ConfigureTestBackend(kColour + reading));
        QImage image;
        QString error;
        // Cancelled once lines have come.
        EXPECT_EQ(AcquireScan(
                      "test:0", [](int done, int) { return done == 0; }, image, error),
                  TScanOutcome::Cancelled);
        EXPECT_TRUE(image.isNull());
    }
    QImage image;
    QString error;
    EXPECT_EQ(AcquireScan("nosuchbackend:0", {}, image, error), TScanOutcome::Failed);
    EXPECT_FALSE(error.isEmpty());
}

TEST(Scanner, AScanThatDeliversNothingStopsWithAnError) {
    if (!ScansHere()) {
        return;
    }
    for (const QStringList& reading : kReadings) {
        SCOPED_TRACE(reading.join(", ").toStdString());
        ASSERT_TRUE(ConfigureTestBackend(kColour + kSlow + reading));
        TScopedClock clock;
        QImage image;
        QString error;
        int asked = 0;
        EXPECT_EQ(AcquireScan(
                      "test:0",
                      [&](int, int) {
                          ++asked;
                          clock.Manual().Advance(kScanStallMs);
                          return true;
                      },
                      image, error),
                  TScanOutcome::Failed);
        EXPECT_EQ(error, kStalled);
        EXPECT_TRUE(image.isNull());
        EXPECT_GT(asked, 0);
    }
    // SANE was let go: the next session starts (and fails only on its unknown device).
    QImage image;
    QString error;
    EXPECT_EQ(AcquireScan("nosuchbackend:0", {}, image, error), TScanOutcome::Failed);
    EXPECT_FALSE(error.contains("last scan")) << error.toStdString();
}

class ScanImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Settings;
        Settings.ModifiedWarnings = false;
        ModifiedCount = 0;
        TDisplayHost host;
        host.CurrentListView = [this] { return &list; };
        host.Count = [] { return 0; };
        host.PathOf = [](int) { return QString(); };
        host.NameOf = [](int) { return QString(); };
        host.SlideshowPlaying = [] { return false; };
        auto* central = new QWidget(&window);
        window.setCentralWidget(central);
        display = std::make_unique<TDisplay>(central, window.statusBar(), host);
        window.show();
        QCoreApplication::processEvents();
        before = QImage(20, 10, QImage::Format_RGB888);
        before.fill(Qt::green);
        display->ImagePreview->SetImage(before);
        display->ShownIndex = 4;
        ModifiedCount = 2;
    }
    void TearDown() override {
        display.reset();
        Settings = saved_;
        ModifiedCount = 0;
    }
    TScopedClock clock;
    TScriptedUi ui;
    QMainWindow window;
    QListView list;
    std::unique_ptr<TDisplay> display;
    QImage before;
    TSettings saved_;
};

TEST_F(ScanImportTest, ACancelledChoiceOrScanLeavesThePicture) {
    if (!ScansHere()) {
        return;
    }
    ASSERT_TRUE(ConfigureTestBackend(kColour));
    // Cancel in the source choice.
    ui.Forms.push_back([](QDialog& d) {
        auto& f = static_cast<TScanSourceForm&>(d);
        EXPECT_GE(f.Sources->count(), 1);
        f.CancelBtn->click();
    });
    ImportTWAINimage1Click(*display);
    EXPECT_EQ(display->ImagePreview->Image(), before);

    // Cancel in the progress window, once lines have come.
    ui.Forms.push_back([](QDialog& d) { ClickButton(d, "OkBtn"); });
    ui.OnProcessMessages = [] {
        const QString line = Progress().Message();
        if (line.startsWith("Line ") && !line.startsWith("Line 0 ")) {
            Progress().CancelBtnClick();
        }
    };
    ImportTWAINimage1Click(*display);
    EXPECT_EQ(display->ImagePreview->Image(), before);
    EXPECT_TRUE(ui.Boxes.empty());
    EXPECT_EQ(display->ShownIndex, 4);
    EXPECT_EQ(ModifiedCount, 2);
}

TEST_F(ScanImportTest, AScanLandsInThePreview) {
    if (!ScansHere()) {
        return;
    }
    ASSERT_TRUE(ConfigureTestBackend(kColour));
    ui.Forms.push_back([](QDialog& d) { ClickButton(d, "OkBtn"); });
    ImportTWAINimage1Click(*display);
    EXPECT_EQ(display->ImagePreview->Image().size(), QSize(157, 196));
    EXPECT_TRUE(ui.Boxes.empty());
    // The counters and the entry on show stay as they were.
    EXPECT_EQ(display->ShownIndex, 4);
    EXPECT_EQ(ModifiedCount, 2);
}

TEST_F(ScanImportTest, AScannerThatSendsNothingEndsTheScanWithABox) {
    if (!ScansHere()) {
        return;
    }
    ASSERT_TRUE(ConfigureTestBackend(kColour + kSlow));
    ui.Forms.push_back([](QDialog& d) { ClickButton(d, "OkBtn"); });
    // Each time the window is kept alive, the whole stall time passes by the program's clock.
    ui.OnProcessMessages = [this] { clock.Manual().Advance(kScanStallMs); };
    ImportTWAINimage1Click(*display);
    ASSERT_EQ(ui.Boxes.size(), 1u);
    EXPECT_EQ(ui.Boxes[0].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(ui.Boxes[0].Text, kStalled);
    EXPECT_EQ(display->ImagePreview->Image(), before);
    EXPECT_EQ(ModifiedCount, 2);
    EXPECT_FALSE(Progress().isVisible());
}
