/*
 * Tests the About box through scripted dialogs. Each callback pushed onto ui.Forms runs against
 * the form About1Click opens, reads its labels and presses its keys or buttons.
 * TRecordingShellOpen records which addresses would be opened. The tests check the video mode and
 * version text, that the link and Website1Click open web addresses only, and the mapping from
 * colour depth to bits per pixel. They also check that Enter accepts the box and that Tab then
 * Enter opens the link.
 */
#include "app/About.h"

#include "platform/General.h"
#include "platform/LinkLabel.h"
#include "tests/support/RecordingShellOpen.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestScopes.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Settings in a temporary folder with the maker's site set, scripted boxes, and an opener that
// records the addresses.
struct TAboutEnv {
    // The members are destroyed in reverse order, so the settings folder outlives the opener and
    // scripted UI.
    TScopedSettingsFolder Folder;
    TScriptedUi Ui;
    TRecordingShellOpen Opener;
    TAboutEnv() {
        // Settings is global, so each test starts from defaults and leaves defaults behind through
        // the destructor.
        Settings = TSettings();
        Settings.WebSiteURL = "https://www.tavenor.example/";
    }
    ~TAboutEnv() { Settings = TSettings(); }
};

} // namespace

TEST(About, ShowsTheVersionTheVideoModeAndOpensWebAddressesOnly) {
    TAboutEnv env;
    TScriptedUi& ui = env.Ui;
    TRecordingShellOpen& opener = env.Opener;
    QString panel;
    QString version;
    ui.Forms.push_back([&](QDialog& dialog) {
        auto& form = dynamic_cast<TAboutForm&>(dialog);
        panel = form.Panel1->text();
        version = form.VersionLabel->text();
        EXPECT_EQ(form.Label5->text(), Settings.WebSiteURL);
        form.Label5Click();
        // The site is changed to a file address while the box is open; the second click must open
        // nothing, as the recorded list below shows.
        Settings.WebSiteURL = "file:///etc/passwd";
        form.Label5Click();
        ClickButton(form, "OkBtn");
    });
    About1Click(nullptr);
    // The offscreen screen is 800 x 800 at 32 bits.
    EXPECT_EQ(panel, "Video mode: 800 x 800, 32 bit color");
    EXPECT_EQ(version, "Version 3.10");
    // The same rule for the product address: the http one is opened, the script one is not.
    Settings.ProductURL = "http://www.tavenor.example/tavro.html";
    Website1Click();
    Settings.ProductURL = "javascript:alert(1)";
    Website1Click();
    // Exactly two entries, in the order opened: one from the link and one from the menu action.
    EXPECT_EQ(opener.Opened, (QStringList{"https://www.tavenor.example/",
                                          "http://www.tavenor.example/tavro.html"}));
    Settings = TSettings();
}

TEST(About, VideoModeText) {
    EXPECT_EQ(VideoModeText(1920, 1080, 32), "Video mode: 1920 x 1080, 32 bit color");
}

TEST(About, VideoModeGivesBitsPerPixelNotTheColourDepth) {
    struct Case {
        int Depth;
        int BitsPerPixel;
    };
    // X's usual screen has 24 colour bits kept in 32-bit pixels.
    for (const Case c : {Case{24, 32}, Case{32, 32}, Case{30, 32}, Case{16, 16}, Case{15, 16},
                         Case{8, 8}, Case{4, 4}, Case{1, 1}, Case{48, 64}, Case{0, 0}}) {
        EXPECT_EQ(BitsPerPixelOfDepth(c.Depth), c.BitsPerPixel) << c.Depth;
    }
}

TEST(About, EnterClosesTheBoxAndTabThenEnterOpensTheLink) {
    TAboutEnv env;
    TScriptedUi& ui = env.Ui;
    TRecordingShellOpen& opener = env.Opener;
    QMainWindow owner;
    // The owner sits away from the screen's centre, so centring on it can be told apart from
    // centring on the screen.
    owner.setGeometry(30, 40, 420, 320);
    owner.show();
    // Processing events lets the owner be shown and placed before the box measures against it.
    QApplication::processEvents();

    // Enter as the box opens: Ok, nothing opened.
    int result = -1;
    bool visibleAfter = true;
    QPoint centre, ownerCentre;
    ui.Forms.push_back([&](QDialog& dialog) {
        auto& form = dynamic_cast<TAboutForm&>(dialog);
        centre = form.frameGeometry().center();
        ownerCentre = owner.frameGeometry().center();
        QWidget* focus = FocusedIn(form);
        // Focus starts on OK, which is also the default button, so Enter accepts.
        EXPECT_EQ(focus, form.OkBtn);
        EXPECT_TRUE(form.OkBtn->isDefault());
        QTest::keyClick(focus, Qt::Key_Return);
        result = form.result();
        visibleAfter = form.isVisible();
    });
    About1Click(&owner);
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_FALSE(visibleAfter);
    EXPECT_EQ(opener.Opened, QStringList{});
    // Centred on its owner, not on the screen.
    EXPECT_LE((centre - ownerCentre).manhattanLength(), 4) << centre.x() << "," << centre.y();

    // Tab reaches the link, and Enter there opens the web site and leaves the box open.
    ui.Forms.push_back([&](QDialog& dialog) {
        auto& form = dynamic_cast<TAboutForm&>(dialog);
        QWidget* focus = FocusedIn(form);
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = FocusedIn(form);
        // A single Tab from OK lands on the link, so the link comes next in tab order.
        EXPECT_EQ(focus, form.Label5);
        QTest::keyClick(focus, Qt::Key_Return);
        visibleAfter = form.isVisible();
        ClickButton(form, "OkBtn");
    });
    About1Click(&owner);
    // Opening the link leaves the box open until OK is pressed.
    EXPECT_TRUE(visibleAfter);
    EXPECT_EQ(opener.Opened, QStringList{"https://www.tavenor.example/"});
}
