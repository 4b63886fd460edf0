// Facts of the shown picture and of the selected file, asked from the main window: "Count
// colors" on the preview with and without an area selected by dragging in select mode, and the
// information dialog closed with Esc.
#include "app/Display.h"
#include "app/Main.h"
#include "imagepack/ImageView.h"
#include "imaging/Info.h"
#include "platform/General.h"
#include "tests/app/MainWindowTestSupport.h"
#include "tests/app/ShellTestEnv.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLocale>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

class ImageFactsWindow : public ::testing::Test {
protected:
    TScopedSettingsFolder settingsFolder;
    TTempHome home;
    TScriptedUi ui;
    std::unique_ptr<TMainForm> form;
    QLocale oldLocale;

    void SetUp() override {
        Settings = TSettings();
        // A locale that groups thousands, so a grouped count would show.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override {
        form.reset();
        Settings = TSettings();
        QLocale::setDefault(oldLocale);
    }

    // Starts the window with these files handed over to its bin; the first one is shown.
    void StartWith(const QStringList& paths) {
        form = StartMainWindow();
        HandOverFiles(*form, paths);
        QApplication::processEvents();
    }

    bool Click(const char* item) { return TMainForm::ClickItem(form->action(item)); }
    TImageView& Preview() { return *form->Display->ImagePreview; }

    // A point of the preview's viewport over this pixel of the picture.
    std::optional<QPoint> ViewPointOf(QPoint pixel) {
        const QWidget* port = Preview().viewport();
        for (int y = 0; y < port->height(); ++y) {
            for (int x = 0; x < port->width(); ++x) {
                if (Preview().ViewToImage(QPoint(x, y)) == pixel) {
                    return QPoint(x, y);
                }
            }
        }
        return std::nullopt;
    }

    // Drags from one pixel to the other with the left button, as a person selects an area.
    void Drag(QPoint from, QPoint to) {
        const std::optional<QPoint> a = ViewPointOf(from);
        const std::optional<QPoint> b = ViewPointOf(to);
        ASSERT_TRUE(a && b) << "the picture is not wholly in view";
        QWidget* port = Preview().viewport();
        QTest::mousePress(port, Qt::LeftButton, {}, *a);
        QTest::mouseMove(port, *b);
        QTest::mouseRelease(port, Qt::LeftButton, {}, *b);
    }
};

// Distinct colours in an area of a picture, counted here with a set.
int DistinctColours(const QImage& image, const QRect& area) {
    QSet<QRgb> seen;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            seen.insert(image.pixel(x, y) & 0xffffffu);
        }
    }
    return int(seen.size());
}

TEST_F(ImageFactsWindow, CountColorsCountsTheSelectedAreaOrTheWholePicture) {
    // Outside the area every pixel has a colour of its own (blue 100); inside, four colours
    // repeat, one of them also found outside (the corner pixel's).
    const QRect area(QPoint(10, 8), QPoint(19, 17));
    QImage picture(40, 30, QImage::Format_RGB32);
    const QRgb inside[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(0, 0, 100)};
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            picture.setPixel(x, y,
                             area.contains(x, y) ? inside[(x + y) % 4] : qRgb(x * 5, y * 7, 100));
        }
    }
    ASSERT_EQ(DistinctColours(picture, area), 4);
    ASSERT_EQ(DistinctColours(picture, picture.rect()), 1100 + 3);
    const QString path = home.Path("colours.png");
    ASSERT_TRUE(picture.save(path, "PNG"));

    StartWith({path});
    ASSERT_EQ(Preview().FileName(), path);
    ASSERT_EQ(Preview().Image().size(), picture.size());

    ASSERT_TRUE(Click("Countcolors1"));
    ASSERT_TRUE(Click("Selectmode1"));
    ASSERT_TRUE(form->action("SelectBtn")->isChecked());
    Drag(area.topLeft(), area.bottomRight());
    ASSERT_EQ(Preview().Selection(), area);
    ASSERT_TRUE(Click("Countcolors1"));
    // A new drag replaces the area: the corner's hundred pixels all differ.
    Drag(QPoint(39, 29), QPoint(30, 20));
    ASSERT_EQ(Preview().Selection(), QRect(QPoint(30, 20), QPoint(39, 29)));
    ASSERT_TRUE(Click("Countcolors1"));
    // A click without a drag drops the selection: the whole picture again.
    QTest::mouseClick(Preview().viewport(), Qt::LeftButton, {}, *ViewPointOf(QPoint(5, 5)));
    ASSERT_FALSE(Preview().HasSelection());
    ASSERT_TRUE(Click("Countcolors1"));

    EXPECT_EQ(ui.Texts(), (QStringList{"Number of unique colors in image: 1103",
                                       "Number of unique colors in selected area: 4",
                                       "Number of unique colors in selected area: 100",
                                       "Number of unique colors in image: 1103"}));
    for (const TRecordedBox& box : ui.Boxes) {
        EXPECT_EQ(box.Kind, TMsgDlgType::mtInformation);
        EXPECT_EQ(box.Buttons, TMsgDlgButtons(mbOK));
    }
    // Counting changes nothing of the picture.
    EXPECT_EQ(Preview().Image().convertToFormat(QImage::Format_RGB32), picture);
}

TEST_F(ImageFactsWindow, EscClosesTheInformationDialogWithOk) {
    QImage picture(12, 9, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString path = home.Path("facts.png");
    ASSERT_TRUE(picture.save(path, "PNG"));
    StartWith({path});
    ASSERT_EQ(form->SelectedIndices(), std::vector<int>{0});

    QString name;
    int result = -1;
    bool visibleAfter = true;
    ui.Forms.push_back([&](QDialog& d) {
        name = d.objectName();
        ASSERT_TRUE(d.isVisible());
        // The key goes where a person's key goes: to the control that has the focus.
        QWidget* focus = d.focusWidget() != nullptr ? d.focusWidget() : &d;
        QTest::keyClick(focus, Qt::Key_Escape);
        result = d.result();
        visibleAfter = d.isVisible();
    });
    ASSERT_TRUE(Click("Information1"));
    EXPECT_EQ(name, QStringLiteral("InfoForm"));
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_FALSE(visibleAfter);
    EXPECT_TRUE(ui.Forms.empty());
    EXPECT_EQ(ui.Texts(), QStringList{});
}

TEST(InfoFormKeys, EscAndEnterBothEndWithOk) {
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        TInfoForm form;
        form.AddBasicRow("Name", "x.png");
        form.show();
        QApplication::processEvents();
        form.setResult(-1);
        QTest::keyClick(&form, key);
        EXPECT_EQ(form.result(), int(QDialog::Accepted)) << key;
        EXPECT_FALSE(form.isVisible()) << key;
    }
}

} // namespace
