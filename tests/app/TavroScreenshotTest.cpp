// The real program on a real X server (Xvfb): Tavro started on a temporary home whose settings
// name a folder of images as the folder of the last run. What the X server shows is read back: the
// file list holds one text row per image in name order (told apart by how wide each name is
// drawn), and the thumbnail strip shows the images' colours in the same order.
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

constexpr int kListWidth = 320;

struct TImageFile {
    QString Name;
    QColor Colour;
};

// Images in the order the list must show them: case-insensitive, so byte order would differ.
// Every name is drawn at a different width, which is how the rows are told apart on screen.
const std::vector<TImageFile> kImages = {
    {"a2 wide picture name.png", QColor(0, 255, 0)},
    {"B.png", QColor(255, 0, 0)},
    {"c medium.PNG", QColor(0, 0, 255)},
    {"D fairly long.png", QColor(255, 0, 255)},
};

struct TScreenRead {
    std::vector<int> RowWidths;  // ink width of each text row of the file list, top to bottom
    std::vector<int> ThumbOrder; // indexes into kImages, by the left edge of their colour
    QString Trouble;
};

bool Near(QRgb pixel, QColor colour) {
    return std::abs(qRed(pixel) - colour.red()) < 12 &&
           std::abs(qGreen(pixel) - colour.green()) < 12 &&
           std::abs(qBlue(pixel) - colour.blue()) < 12;
}

bool IsWhite(QRgb p) {
    return qRed(p) >= 250 && qGreen(p) >= 250 && qBlue(p) >= 250;
}

// The file list is the lowest white box of the left panel; its text rows are runs of pixel rows
// that hold dark pixels.
TScreenRead ReadScreen(const QImage& shot) {
    TScreenRead read;
    const int probeX = kListWidth - 15;
    if (shot.width() <= kListWidth || shot.height() < 100) {
        read.Trouble = "window too small";
        return read;
    }
    int boxTop = -1;
    int boxBottom = -1;
    for (int y = 0; y < shot.height();) {
        if (!IsWhite(shot.pixel(probeX, y))) {
            ++y;
            continue;
        }
        const int top = y;
        while (y < shot.height() && IsWhite(shot.pixel(probeX, y))) {
            ++y;
        }
        if (y - top >= 60) {
            boxTop = top;
            boxBottom = y;
        }
    }
    if (boxTop < 0) {
        read.Trouble = "no list box in the left panel";
    } else {
        int rowTop = -1;
        int minX = 0;
        int maxX = 0;
        for (int y = boxTop; y <= boxBottom; ++y) {
            int first = -1;
            int last = -1;
            for (int x = 2; y < boxBottom && x < probeX; ++x) {
                if (qGray(shot.pixel(x, y)) < 128) {
                    first = first < 0 ? x : first;
                    last = x;
                }
            }
            if (first >= 0) {
                minX = rowTop < 0 ? first : std::min(minX, first);
                maxX = rowTop < 0 ? last : std::max(maxX, last);
                rowTop = rowTop < 0 ? y : rowTop;
            } else if (rowTop >= 0) {
                read.RowWidths.push_back(maxX - minX + 1);
                rowTop = -1;
            }
        }
    }
    std::vector<std::pair<int, int>> lefts; // left edge, image index
    for (size_t i = 0; i < kImages.size(); ++i) {
        int left = shot.width();
        int count = 0;
        for (int y = 0; y < shot.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
            for (int x = 0; x < shot.width(); ++x) {
                if (Near(line[x], kImages[i].Colour)) {
                    left = std::min(left, x);
                    ++count;
                }
            }
        }
        if (count >= 200) {
            lefts.emplace_back(left, static_cast<int>(i));
        }
    }
    std::sort(lefts.begin(), lefts.end());
    for (const auto& l : lefts) {
        read.ThumbOrder.push_back(l.second);
    }
    return read;
}

// Each value's rank among all of them (0 for the smallest).
std::vector<int> Ranks(const std::vector<int>& values) {
    std::vector<int> ranks;
    for (int v : values) {
        ranks.push_back(static_cast<int>(
            std::count_if(values.begin(), values.end(), [v](int o) { return o < v; })));
    }
    return ranks;
}

// The program's main window, found by its class in the window tree.
QString FindWindow() {
    QProcess info;
    info.start("xwininfo", {"-root", "-tree"});
    if (!info.waitForFinished(10000)) {
        return QString();
    }
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    static const QRegularExpression line(
        R"(^\s*(0x[0-9a-f]+) "[^"]*": \("Tavro" "[^"]*"\)\s+(\d+)x(\d+))",
        QRegularExpression::MultilineOption);
    QRegularExpressionMatchIterator it = line.globalMatch(out);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(2).toInt() > 100) {
            return m.captured(1);
        }
    }
    return QString();
}

} // namespace

TEST(TavroScreenshot, RealProgramListsTheLastFolder) {
    if (QGuiApplication::platformName() != "xcb" ||
        QStandardPaths::findExecutable("xwininfo").isEmpty()) {
        GTEST_SKIP() << "needs an X server and xwininfo";
    }
    TTestDir dir;
    const QString home = dir.Path("home");
    const QString folder = home + "/Pictures";
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(dir.Path("runtime")));
    ASSERT_EQ(::chmod(QFile::encodeName(dir.Path("runtime")).constData(), 0700), 0);
    // Written in reverse, so neither creation nor directory order gives the expected one.
    for (auto it = kImages.rbegin(); it != kImages.rend(); ++it) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(it->Colour);
        ASSERT_TRUE(image.save(folder + "/" + it->Name, "PNG"));
    }
    dir.Write("home/Pictures/notes.txt", "not an image\n");
    ASSERT_TRUE(QDir().mkpath(folder + "/sub.png"));
    dir.Write("config/Orrendale/Tavenor 3.ini",
              QString("[General]\nMainWidth=1000\nMainHeight=700\nListWidth=%1\nLastDir=%2\n")
                  .arg(kListWidth)
                  .arg(folder)
                  .toUtf8());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", dir.Path("config"));
    env.insert("XDG_RUNTIME_DIR", dir.Path("runtime"));
    env.insert("LC_ALL", "en_US.UTF-8");
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    QProcess tavro;
    tavro.setProcessEnvironment(env);
    tavro.setProcessChannelMode(QProcess::ForwardedChannels);
    tavro.start(TAVRO_PATH, {});
    ASSERT_TRUE(tavro.waitForStarted(10000));

    std::vector<int> nameWidths;
    for (const TImageFile& f : kImages) {
        nameWidths.push_back(static_cast<int>(f.Name.size()));
    }
    const std::vector<int> expectedRanks = Ranks(nameWidths);
    std::vector<int> expectedThumbs;
    for (size_t i = 0; i < kImages.size(); ++i) {
        expectedThumbs.push_back(static_cast<int>(i));
    }

    // Poll what the screen shows until it is what a user should see, or the deadline passes
    // (generous: the test build runs under sanitizers).
    TScreenRead read;
    QImage shot;
    QElapsedTimer clock;
    clock.start();
    bool seen = false;
    while (!seen && clock.elapsed() < 90000 && tavro.state() == QProcess::Running) {
        const QString window = FindWindow();
        if (!window.isEmpty()) {
            shot = QGuiApplication::primaryScreen()
                       ->grabWindow(window.toULongLong(nullptr, 16))
                       .toImage()
                       .convertToFormat(QImage::Format_RGB32);
            read = ReadScreen(shot);
            seen = read.RowWidths.size() == kImages.size() &&
                   Ranks(read.RowWidths) == expectedRanks && read.ThumbOrder == expectedThumbs;
        }
        if (!seen) {
            QThread::msleep(200);
        }
    }
    const QString out = QString::fromUtf8(qgetenv("TAVENOR_SCREENSHOT_DIR"));
    if (!out.isEmpty() && !shot.isNull()) {
        shot.save(out + "/tavro.png");
    }
    ASSERT_EQ(tavro.state(), QProcess::Running) << "the program ended early";
    tavro.terminate();
    EXPECT_TRUE(tavro.waitForFinished(30000));
    EXPECT_EQ(tavro.exitStatus(), QProcess::NormalExit);

    EXPECT_TRUE(read.Trouble.isEmpty()) << read.Trouble.toStdString();
    ASSERT_EQ(read.RowWidths.size(), kImages.size()) << "one list row per image, nothing else";
    EXPECT_EQ(Ranks(read.RowWidths), expectedRanks) << "rows in name order";
    EXPECT_EQ(read.ThumbOrder, expectedThumbs) << "thumbnails in the list's order";
}
