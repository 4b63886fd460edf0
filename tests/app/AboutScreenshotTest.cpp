// The About box on a real X server (Xvfb, 24 colour bits): its video mode line gives the bits
// each pixel takes, not the colour depth.
#include "app/About.h"

#include "platform/SettingsStore.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <gtest/gtest.h>

TEST(Screenshot, AboutGivesTheScreensBitsPerPixel) {
    TTestDir settings;
    TSettingsStore::SetFolder(settings.Path());
    TScriptedUi ui;
    const QScreen* screen = QApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->depth(), 24) << "the X server is started with 24 colour bits";
    QString panel;
    ui.Forms.push_back([&](QDialog& dialog) {
        panel = dynamic_cast<TAboutForm&>(dialog).Panel1->text();
        ClickButton(dialog, "OkBtn");
    });
    About1Click(nullptr);
    const QSize size = screen->geometry().size() * screen->devicePixelRatio();
    EXPECT_EQ(panel, VideoModeText(size.width(), size.height(), 32));
}
