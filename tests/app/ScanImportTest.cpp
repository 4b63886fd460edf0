// Scanning into the preview from SANE's own test backend: a folder of its own as SANE's
// configuration, holding only that backend and a copy of the system's settings for it. Each scan
// runs in a child process of its own with a deadline, so a backend that blocks fails one case and
// no scan sees what another left behind.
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

// A scan of the test backend ends in well under a second; a loaded machine gets ample room.
constexpr int kChildDeadlineMs = 30000;

// Runs the current test in a child process (see the top of this file). The backend drops the
// buffer of its reading thread when a scan ends early, so the child does not look for leaks.
bool ScanInChild(QList<QPair<QString, QString>> env = {}) {
    QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    env.append({QStringLiteral("ASAN_OPTIONS"),
                asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0")});
    return RunCurrentTestInChild(kChildDeadlineMs, env);
}

// The row of a table that this child runs (-1 in the parent).
int ChildRow() {
    return IsChildTestRun() ? qEnvironmentVariableIntValue("TAVENOR_SCAN_ROW") : -1;
}

QList<QPair<QString, QString>> RowEnvironment(int row, const QString& out = QString()) {
    return {{QStringLiteral("TAVENOR_SCAN_ROW"), QString::number(row)},
            {QStringLiteral("TAVENOR_SCAN_OUT"), out}};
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
    if (!QFile::exists(kSystemTestConf)) {
        GTEST_SKIP() << "SANE's test backend is not installed";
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
    if (const int row = ChildRow(); row >= 0) {
        ASSERT_LT(size_t(row), std::size(cases));
        ASSERT_TRUE(ConfigureTestBackend(cases[row].Lines));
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
        ASSERT_TRUE(image.save(qEnvironmentVariable("TAVENOR_SCAN_OUT"), "PNG"));
        return;
    }
    TTestDir dir;
    QImage first;
    for (size_t row = 0; row < std::size(cases); ++row) {
        const Case& c = cases[row];
        SCOPED_TRACE(c.Name);
        const QString out = dir.Path(QStringLiteral("%1.png").arg(row));
        if (!ScanInChild(RowEnvironment(int(row), out))) {
            continue;
        }
        const QImage image = QImage(out).convertToFormat(QImage::Format_RGB888);
        ASSERT_FALSE(image.isNull());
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

// In the parent: runs the current test once for each way of reading, each time in a child.
void ScanEachReadingInChild() {
    for (int row = 0; row < int(std::size(kReadings)); ++row) {
        SCOPED_TRACE(row);
        ScanInChild(RowEnvironment(row));
    }
}

TEST(Scanner, CancelStopsTheDeviceAndAnUnknownDeviceFails) {
    if (!QFile::exists(kSystemTestConf)) {
        GTEST_SKIP() << "SANE's test backend is not installed";
    }
    if (const int row = ChildRow(); row >= 0) {
        ASSERT_TRUE(ConfigureTestBackend(kColour + kReadings[row]));
        QImage image;
        QString error;
        // Cancelled once lines have come.
        EXPECT_EQ(AcquireScan(
                      "test:0", [](int done, int) { return done == 0; }, image, error),
                  TScanOutcome::Cancelled);
        EXPECT_TRUE(image.isNull());
        EXPECT_EQ(AcquireScan("nosuchbackend:0", {}, image, error), TScanOutcome::Failed);
        EXPECT_FALSE(error.isEmpty());
        return;
    }
    ScanEachReadingInChild();
}

TEST(Scanner, AScanThatDeliversNothingStopsWithAnError) {
    if (!QFile::exists(kSystemTestConf)) {
        GTEST_SKIP() << "SANE's test backend is not installed";
    }
    if (const int row = ChildRow(); row >= 0) {
        ASSERT_TRUE(ConfigureTestBackend(kColour + kSlow + kReadings[row]));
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
        // SANE was let go: the next session starts (and fails only on its unknown device).
        EXPECT_EQ(AcquireScan("nosuchbackend:0", {}, image, error), TScanOutcome::Failed);
        EXPECT_FALSE(error.contains("last scan")) << error.toStdString();
        return;
    }
    ScanEachReadingInChild();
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
    // In the parent: whether the test runs here (false: it ran in a child, or cannot run).
    bool RunsHere() {
        if (!QFile::exists(kSystemTestConf)) {
            [] { GTEST_SKIP() << "SANE's test backend is not installed"; }();
            return false;
        }
        if (IsChildTestRun()) {
            return true;
        }
        ScanInChild();
        return false;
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
    if (!RunsHere()) {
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
    if (!RunsHere()) {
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
    if (!RunsHere()) {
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
