/*
 * Tests the preferences dialog: the time-box text conversions, how the global Settings record
 * loads into the form, how OK writes it back and how Cancel leaves it alone, plus the type-list
 * buttons, the greying from the image filter and an out-of-range stored effect. Each dialog test
 * builds a TPrefEnv and then calls RunPrefs. RunPrefs queues a script on the scripted Ui and opens
 * the dialog through Preferences1Click. The script gets the shown form. Prompt answers, box
 * answers and colours are queued on env.Ui before the click that uses them, and shown boxes are
 * recorded in env.Ui.Boxes.
 */
#include "app/Pref.h"

#include "imagepack/Transitions.h"
#include "platform/General.h"
#include "platform/RadioGroup.h"
#include "platform/TColor.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestScopes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <climits>
#include <gtest/gtest.h>

namespace {

// Each test starts and ends with the default Settings and page 0, so no test sees another's
// changes. The settings folder lives only as long as the environment.
struct TPrefEnv {
    TScopedSettingsFolder Folder;
    TScriptedUi Ui;
    TPrefEnv() {
        Settings = TSettings();
        LastPrefPage = 0;
        // US English is fixed as the default locale so the time boxes show a '.' decimal point, as
        // the expected texts like "3.000" assume; the destructor puts the C locale back.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    ~TPrefEnv() {
        Settings = TSettings();
        LastPrefPage = 0;
        QLocale::setDefault(QLocale::c());
    }
};

// Renders each row the way the stored type strings write it: a checked ".BMP" becomes "+.BMP" and
// an unchecked ".GIF" stays ".GIF".
QStringList Lines(const QListWidget& list) {
    QStringList out;
    for (int row = 0; row < list.count(); ++row) {
        out << (list.item(row)->checkState() == Qt::Checked ? "+" : "") + list.item(row)->text();
    }
    return out;
}

// Runs the dialog once through the scripted Ui; `script` works on the shown form.
bool RunPrefs(TPrefEnv& env, const std::function<void(TPrefForm&)>& script,
              int* refreshes = nullptr, int* thumbnailLoads = nullptr, bool fileManager = true) {
    bool accepted = false;
    // The result is read after the script has run, so a script that never presses OK or Cancel
    // reports false.
    env.Ui.Forms.push_back([&](QDialog& dialog) {
        auto& form = dynamic_cast<TPrefForm&>(dialog);
        script(form);
        accepted = form.result() == QDialog::Accepted;
    });
    TPrefHost host;
    // The File Manager flag decides what OK reloads; a null counter pointer just means that call
    // is not counted.
    host.IsFileManagerActive = [fileManager] { return fileManager; };
    host.RefreshFileList = [refreshes] {
        if (refreshes)
            ++*refreshes;
    };
    host.LoadThumbnails = [thumbnailLoads] {
        if (thumbnailLoads)
            ++*thumbnailLoads;
    };
    // Opens the dialog, which hands the form to the queued script.
    Preferences1Click(host);
    return accepted;
}

} // namespace

TEST(Pref, TimeBoxesRoundTripInTheUsersNotation) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    // Milliseconds are shown as seconds with exactly three decimals in the given locale's
    // notation.
    EXPECT_EQ(PrefTimeText(3000, us), "3.000");
    EXPECT_EQ(PrefTimeText(500, de), "0,500");
    // No group separator, so the box reads back what it shows.
    EXPECT_EQ(PrefTimeText(3600000, us), "3600.000");
    EXPECT_EQ(PrefTimeText(3600000, de), "3600,000");
    struct Case {
        const char* Text;
        QLocale Locale;
        int32_t Ms;
    };
    // Text that does not parse, is empty, or is NaN or infinite gives 0. Out-of-range values clamp
    // to the int32 limits. Surrounding spaces are ignored. Sub-millisecond parts round as listed:
    // 0.0015 s gives 2 ms and 0.0005 s gives 0.
    const Case cases[] = {
        {"2.5", us, 2500},       {"abc", us, 0},           {"", us, 0},
        {"nan", us, 0},          {"inf", us, 0},           {"-inf", us, 0},
        {"1e12", us, INT32_MAX}, {"-1e12", us, INT32_MIN}, {"-1", us, -1000},
        {"2,5", de, 2500},       {"3.000", us, 3000},      {"3600.000", us, 3600000},
        {"0.0005", us, 0},       {"0.0015", us, 2},        {" 4 ", us, 4000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrefTimeToMilliseconds(c.Text, c.Locale), c.Ms) << c.Text;
    }
}

TEST(Pref, ShowsTheRecordAndOkWritesItBack) {
    TPrefEnv env;
    // The entries are '|'-separated, and a leading '+' marks a checked one; the text after the
    // last '|' ("trailing") is not loaded.
    Settings.RegularTypes = ".GIF|+.JPG|+.BMP|trailing";
    Settings.SlideShowPause = 3000;
    Settings.SlideShowTransTime = 1250;
    Settings.SlideShowTransition = 141;
    Settings.FullScreenColor = 0x0000FF;
    Settings.ThumbnailSize = 2;
    Settings.ExpandToFit = true;
    int refreshes = 0;
    int loads = 0;
    const bool ok = RunPrefs(
        env,
        [](TPrefForm& f) {
            // The list appears sorted by type, not in stored order.
            EXPECT_EQ(Lines(*f.RegularTypesList), (QStringList{"+.BMP", ".GIF", "+.JPG"}));
            // The encrypted list comes from the default record that TPrefEnv restored.
            EXPECT_EQ(Lines(*f.EncryptedTypesList), QStringList{"+.TVX"});
            EXPECT_EQ(f.SSPauseBox->text(), "3.000");
            EXPECT_EQ(f.SSTransTimeBox->text(), "1.250");
            EXPECT_EQ(f.SSTransitionBox->count(), 189);
            EXPECT_EQ(f.SSTransitionBox->currentText(), "Starburst Clockwise from Center");
            EXPECT_EQ(f.ThumbSizeGroup->ItemIndex(), 2);
            EXPECT_TRUE(f.ExpandToFitBox->isChecked());
            // The stored colour is red in the lowest byte.
            EXPECT_EQ(f.BGColorPanel->palette().color(QPalette::Window), QColor(Qt::red));
            f.SSPauseBox->setText("2.5");
            // Unparseable text is stored as 0 on OK, as the table above shows.
            f.SSTransTimeBox->setText("abc");
            f.SSTransitionBox->setCurrentIndex(7);
            // The page open at OK becomes LastPrefPage.
            f.PageControl1->setCurrentIndex(3);
            ASSERT_TRUE(ClickButton(f, "OkBtn"));
        },
        &refreshes, &loads);
    ASSERT_TRUE(ok);
    // The list is written back in shown order, with every entry, including the last, followed by
    // '|'.
    EXPECT_EQ(Settings.RegularTypes, "+.BMP|.GIF|+.JPG|");
    EXPECT_EQ(Settings.SlideShowPause, 2500);
    EXPECT_EQ(Settings.SlideShowTransTime, 0);
    EXPECT_EQ(Settings.SlideShowTransition, 7);
    EXPECT_EQ(Settings.FullScreenColor, 0x0000FF);
    EXPECT_EQ(LastPrefPage, 3);
    // On the File Manager page the list is read again once; thumbnails are not loaded apart.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(loads, 0);

    // The next showing opens at the page of the last OK.
    RunPrefs(
        env,
        [](TPrefForm& f) {
            EXPECT_EQ(f.PageControl1->currentIndex(), 3);
            ASSERT_TRUE(ClickButton(f, "OkBtn"));
        },
        &refreshes, &loads, false);
    // With the File Manager inactive, OK loads thumbnails instead of refreshing the file list.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(loads, 1);
}

TEST(Pref, CancelLeavesTheRecordAndThePage) {
    TPrefEnv env;
    LastPrefPage = 1;
    const TSettings before = Settings;
    int refreshes = 0;
    // The queued colour answers the colour dialog that BGColorBtn opens.
    env.Ui.Colors.push_back(QColor(Qt::blue));
    const bool ok = RunPrefs(
        env,
        [&](TPrefForm& f) {
            f.PageControl1->setCurrentIndex(4);
            f.SSPauseBox->setText("9");
            ASSERT_TRUE(ClickButton(f, "ToggleRegularBtn"));
            ASSERT_TRUE(ClickButton(f, "BGColorBtn"));
            // Blue comes back with its byte highest, the reverse of the red-in-lowest-byte order
            // of the stored colour.
            EXPECT_EQ(f.PanelColor(), 0xFF0000u);
            ASSERT_TRUE(ClickButton(f, "CancelBtn"));
        },
        &refreshes);
    EXPECT_FALSE(ok);
    EXPECT_EQ(LastPrefPage, 1);
    EXPECT_EQ(Settings.SlideShowPause, before.SlideShowPause);
    EXPECT_EQ(Settings.RegularTypes, before.RegularTypes);
    EXPECT_EQ(Settings.FullScreenColor, before.FullScreenColor);
    EXPECT_EQ(refreshes, 0);
}

TEST(Pref, TypeListButtons) {
    TPrefEnv env;
    Settings.RegularTypes = "+.PNG|.GIF|+.JPEG|";
    Settings.EncryptedTypes = "+.JPG|";
    // Add: answers in order, with the boxes they raise.
    struct Add {
        const char* Button;
        const char* Answer;
        const char* Box; // "" when the type is added
    };
    // Answers are upper-cased and given a leading '.' when they lack one. A type already in either
    // list is refused with a box naming that list. New entries are added checked. An empty answer
    // adds "." for files without an extension, and "é" is upper-cased to "É".
    const Add adds[] = {
        {"AddRegularBtn", "jpg", "Type \".JPG\" already in encrypted list."},
        {"AddRegularBtn", "png", "Type \".PNG\" already in regular list."},
        {"AddEncryptedBtn", ".gif", "Type \".GIF\" already in regular list."},
        {"AddEncryptedBtn", "jpg", "Type \".JPG\" already in encrypted list."},
        {"AddRegularBtn", "j|pg", "Type cannot contain |"},
        {"AddRegularBtn", "tar.gz", "Type cannot contain a second ."},
        {"AddRegularBtn", "webp", ""},
        {"AddRegularBtn", "", ""}, // files without an extension
        {"AddRegularBtn", "\u00e9", ""},
    };
    RunPrefs(env, [&](TPrefForm& f) {
        for (const Add& a : adds) {
            env.Ui.Boxes.clear();
            env.Ui.Inputs.push_back(QString::fromUtf8(a.Answer));
            ASSERT_TRUE(ClickButton(f, a.Button));
            if (*a.Box) {
                ASSERT_EQ(env.Ui.Texts(), QStringList{QString::fromUtf8(a.Box)}) << a.Answer;
            } else {
                EXPECT_TRUE(env.Ui.Boxes.empty()) << a.Answer;
            }
        }
        // Cancelling the prompt adds nothing.
        env.Ui.Inputs.push_back(std::nullopt);
        ASSERT_TRUE(ClickButton(f, "AddRegularBtn"));
        EXPECT_EQ(Lines(*f.RegularTypesList),
                  (QStringList{"+.", ".GIF", "+.JPEG", "+.PNG", "+.WEBP", "+.\u00c9"}));
        EXPECT_EQ(Lines(*f.EncryptedTypesList), QStringList{"+.JPG"});

        // Delete: nothing selected, then Cancel keeps the line and OK removes it.
        env.Ui.Boxes.clear();
        // Both the selection and the current row are cleared so that Delete finds nothing
        // selected.
        f.RegularTypesList->clearSelection();
        f.RegularTypesList->setCurrentRow(-1);
        ASSERT_TRUE(ClickButton(f, "DelRegularBtn"));
        EXPECT_EQ(env.Ui.Texts(), QStringList{"No item selected in list"});
        // Row 1 is ".GIF" in the sorted list, so that is the line the confirmation names.
        f.RegularTypesList->setCurrentRow(1);
        env.Ui.Boxes.clear();
        env.Ui.Answers.push_back(TModalResult::mrCancel);
        ASSERT_TRUE(ClickButton(f, "DelRegularBtn"));
        ASSERT_EQ(env.Ui.Boxes.size(), 1u);
        EXPECT_EQ(env.Ui.Boxes[0].Text, "Remove \".GIF\" from list?");
        EXPECT_EQ(env.Ui.Boxes[0].Buttons, unsigned(mbOK | mbCancel));
        EXPECT_EQ(f.RegularTypesList->count(), 6);
        env.Ui.Answers.push_back(TModalResult::mrOk);
        ASSERT_TRUE(ClickButton(f, "DelRegularBtn"));
        EXPECT_EQ(Lines(*f.RegularTypesList),
                  (QStringList{"+.", "+.JPEG", "+.PNG", "+.WEBP", "+.\u00c9"}));

        // Toggle all inverts every line.
        f.RegularTypesList->item(0)->setCheckState(Qt::Unchecked);
        ASSERT_TRUE(ClickButton(f, "ToggleRegularBtn"));
        EXPECT_EQ(Lines(*f.RegularTypesList),
                  (QStringList{"+.", ".JPEG", ".PNG", ".WEBP", ".\u00c9"}));

        // Reset asks first; Cancel keeps the list.
        env.Ui.Answers.push_back(TModalResult::mrCancel);
        ASSERT_TRUE(ClickButton(f, "ResetEncryptedBtn"));
        EXPECT_EQ(Lines(*f.EncryptedTypesList), QStringList{"+.JPG"});
        env.Ui.Answers.push_back(TModalResult::mrOk);
        ASSERT_TRUE(ClickButton(f, "ResetEncryptedBtn"));
        EXPECT_EQ(Lines(*f.EncryptedTypesList), QStringList{"+.TVX"});
        ASSERT_TRUE(ClickButton(f, "OkBtn"));
    });
    // The toggled states and the deletion are stored on OK.
    EXPECT_EQ(Settings.RegularTypes, "+.|.JPEG|.PNG|.WEBP|.\u00c9|");
    EXPECT_EQ(Settings.EncryptedTypes, "+.TVX|");
}

// Filter value 2 disables all twelve type-list controls; choosing button 1 enables them again, and
// OK stores 1.
TEST(Pref, DisplayAllFilesGreysTheTypeLists) {
    TPrefEnv env;
    Settings.ImageFilter = 2;
    RunPrefs(env, [](TPrefForm& f) {
        const QList<QWidget*> controls = {
            f.RegularLabel,    f.RegularTypesList, f.AddRegularBtn,     f.DelRegularBtn,
            f.ResetRegularBtn, f.ToggleRegularBtn, f.EncryptedLabel,    f.EncryptedTypesList,
            f.AddEncryptedBtn, f.DelEncryptedBtn,  f.ResetEncryptedBtn, f.ToggleEncryptedBtn};
        for (QWidget* w : controls) {
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        }
        f.ImageFilterGroup->Button(1)->click();
        for (QWidget* w : controls) {
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        }
        ASSERT_TRUE(ClickButton(f, "OkBtn"));
    });
    EXPECT_EQ(Settings.ImageFilter, 1);
}

// The box has 189 entries (indexes 0 to 188), so a stored 189 selects none, and OK then writes
// back -1.
TEST(Pref, AStoredEffectOutsideTheListChoosesNone) {
    TPrefEnv env;
    Settings.SlideShowTransition = 189;
    RunPrefs(env, [](TPrefForm& f) {
        EXPECT_EQ(f.SSTransitionBox->currentIndex(), -1);
        ASSERT_TRUE(ClickButton(f, "OkBtn"));
    });
    EXPECT_EQ(Settings.SlideShowTransition, -1);
}
