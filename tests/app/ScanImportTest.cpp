// Scanning into the preview from SANE's own test backend: a folder of its own as SANE's
// configuration, holding only that backend and a copy of the system's settings for it.
#include "app/ScanImport.h"

#include "app/Display.h"
#include "imagepack/ImageView.h"
#include "imagepack/Scanner.h"
#include "platform/General.h"
#include "platform/Progress.h"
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
#include <set>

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

} // namespace

TEST(Scanner, TheTestBackendsKindsOfFramesGiveOnePicture) {
    if (!QFile::exists(kSystemTestConf)) {
        GTEST_SKIP() << "SANE's test backend is not installed";
    }
    const QStringList colour = {"mode Color", "test-picture \"Color pattern\""};
    struct Case {
        const char* Name;
        QStringList Lines;
    } cases[] = {
        {"colour", colour},
        {"three passes", colour + QStringList{"three-pass true"}},
        {"16 bits", colour + QStringList{"depth 16"}},
        {"hand scanner", colour + QStringList{"hand-scanner true"}},
    };
    QImage first;
    for (const Case& c : cases) {
        ASSERT_TRUE(ConfigureTestBackend(c.Lines));
        QString error;
        const std::vector<TScanDevice> devices = ScanDevices(error);
        ASSERT_GE(devices.size(), 1u) << error.toStdString();
        EXPECT_EQ(devices[0].Name, QString("test:0"));
        QImage image;
        int calls = 0;
        const TScanOutcome outcome = AcquireScan(
            devices[0].Name, [&](int, int) { return ++calls > 0; }, image, error);
        ASSERT_EQ(outcome, TScanOutcome::Done) << c.Name << ": " << error.toStdString();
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
        if (QString(c.Name) == "hand scanner") {
            // Its length and width are its own choice.
            EXPECT_GT(image.width(), 0) << c.Name;
            continue;
        }
        if (QString(c.Name) == "16 bits") {
            // The backend draws another pattern at 16 bits: a ramp that climbs 256 a pixel, whose
            // high bytes are what we keep.
            ASSERT_EQ(image.size(), first.size()) << c.Name;
            EXPECT_EQ(qRed(image.pixel(5, 6)) + 1, qRed(image.pixel(6, 6))) << c.Name;
            continue;
        }
        ASSERT_EQ(image.size(), first.size()) << c.Name;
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
        EXPECT_EQ(worst, 0) << c.Name << " at " << where.x() << "," << where.y() << " " << std::hex
                            << image.pixel(where) << " " << first.pixel(where);
    }
    // Grey. (Line art is left to the frame tests: asked for in its settings file, the backend
    // overruns a buffer of its own.)
    for (const QStringList& lines : {QStringList{"mode Gray", "test-picture \"Grid\""}}) {
        ASSERT_TRUE(ConfigureTestBackend(lines));
        QImage image;
        QString error;
        ASSERT_EQ(AcquireScan("test:0", {}, image, error), TScanOutcome::Done)
            << error.toStdString();
        EXPECT_EQ(image.size(), QSize(157, 196));
    }
    // Cancel stops the device.
    ASSERT_TRUE(ConfigureTestBackend(colour));
    QImage image;
    QString error;
    EXPECT_EQ(AcquireScan(
                  "test:0", [](int, int) { return false; }, image, error),
              TScanOutcome::Cancelled);
    EXPECT_TRUE(image.isNull());
    EXPECT_EQ(AcquireScan("nosuchbackend:0", {}, image, error), TScanOutcome::Failed);
    EXPECT_FALSE(error.isEmpty());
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
    TSettings saved_;
};

TEST_F(ScanImportTest, AScanLandsInThePreviewAndCancelLeavesIt) {
    if (!QFile::exists(kSystemTestConf)) {
        GTEST_SKIP() << "SANE's test backend is not installed";
    }
    ASSERT_TRUE(ConfigureTestBackend({"mode Color", "test-picture \"Color pattern\""}));
    QImage before(20, 10, QImage::Format_RGB888);
    before.fill(Qt::green);
    display->ImagePreview->SetImage(before);
    display->ShownIndex = 4;
    ModifiedCount = 2;

    // Cancel in the source choice.
    ui.Forms.push_back([](QDialog& d) {
        auto& f = static_cast<TScanSourceForm&>(d);
        EXPECT_GE(f.Sources->count(), 1);
        f.CancelBtn->click();
    });
    ImportTWAINimage1Click(*display);
    EXPECT_EQ(display->ImagePreview->Image(), before);

    // Cancel in the progress window.
    ui.Forms.push_back([](QDialog& d) { ClickButton(d, "OkBtn"); });
    ui.OnProcessMessages = [] { Progress().CancelBtnClick(); };
    ImportTWAINimage1Click(*display);
    EXPECT_EQ(display->ImagePreview->Image(), before);
    EXPECT_TRUE(ui.Boxes.empty());

    // A scan.
    ui.OnProcessMessages = nullptr;
    ui.Forms.push_back([](QDialog& d) { ClickButton(d, "OkBtn"); });
    ImportTWAINimage1Click(*display);
    EXPECT_EQ(display->ImagePreview->Image().size(), QSize(157, 196));
    EXPECT_TRUE(ui.Boxes.empty());
    // The counters and the entry on show stay as they were.
    EXPECT_EQ(display->ShownIndex, 4);
    EXPECT_EQ(ModifiedCount, 2);
}
