#include "app/About.h"

#include "platform/General.h"
#include "platform/LinkLabel.h"
#include "tests/support/RecordingShellOpen.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestScopes.h"

#include <QLabel>
#include <gtest/gtest.h>

TEST(About, ShowsTheVersionTheVideoModeAndOpensWebAddressesOnly) {
    TScopedSettingsFolder folder;
    Settings = TSettings();
    TScriptedUi ui;
    TRecordingShellOpen opener;
    Settings.WebSiteURL = "https://www.tavenor.example/";
    QString panel;
    QString version;
    ui.Forms.push_back([&](QDialog& dialog) {
        auto& form = dynamic_cast<TAboutForm&>(dialog);
        panel = form.Panel1->text();
        version = form.VersionLabel->text();
        EXPECT_EQ(form.Label5->text(), Settings.WebSiteURL);
        form.Label5Click();
        Settings.WebSiteURL = "file:///etc/passwd";
        form.Label5Click();
        ClickButton(form, "OkBtn");
    });
    About1Click(nullptr);
    // The offscreen screen is 800 x 800 at 32 bits.
    EXPECT_EQ(panel, "Video mode: 800 x 800, 32 bit color");
    EXPECT_EQ(version, "Version 3.10");
    Settings.ProductURL = "http://www.tavenor.example/tavro.html";
    Website1Click();
    Settings.ProductURL = "javascript:alert(1)";
    Website1Click();
    EXPECT_EQ(opener.Opened, (QStringList{"https://www.tavenor.example/",
                                          "http://www.tavenor.example/tavro.html"}));
    Settings = TSettings();
}

TEST(About, VideoModeText) {
    EXPECT_EQ(VideoModeText(1920, 1080, 32), "Video mode: 1920 x 1080, 32 bit color");
}
