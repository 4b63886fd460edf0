// The "Create Exe Slideshow" dialog and command, headless through the Ui seam.
#include "app/SlideShow.h"

#include "crypto/PasswordStrength.h"
#include "platform/Clock.h"
#include "platform/FormState.h"
#include "platform/General.h"
#include "platform/Progress.h"
#include "tests/slideshow/SlideshowTestUtil.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Each row gives typed text, a locale, whether ParseDisplayTime must accept it, and the
// milliseconds it must yield. A typed zero ("0", "0.000", "-0.000") is refused, but "0.0004" is
// accepted and gives 0. Results are truncated towards zero, so "2.0019" gives 2001, and a value
// past the int32 range such as "2147483.648" is refused.
TEST(SlideShowTest, DisplayTimeTable) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const struct {
        const char* Text;
        const QLocale* Locale;
        bool Ok;
        int32_t Ms;
    } cases[] = {
        {"0", &us, false, 0},
        {"0.000", &us, false, 0},
        {"abc", &us, false, 0},
        {"", &us, false, 0},
        {"-1", &us, true, -1000},
        {"2.5", &us, true, 2500},
        {"0.0004", &us, true, 0},
        {"1e12", &us, false, 0},
        {"inf", &us, false, 0},
        {"nan", &us, false, 0},
        {"3,000", &us, false, 0},
        {"2147483.647", &us, true, INT32_MAX},
        {"2147483.648", &us, false, 0},
        {"-2147483.648", &us, true, INT32_MIN},
        {"2,5", &de, true, 2500},
        {"3.000", &de, false, 0},
        {" 4,25 ", &de, true, 4250},
        {"64.1", &us, true, 64100},
        {"-64.1", &us, true, -64100},
        {"1.001", &us, true, 1001},
        // The typed seconds times 1000, truncated towards zero, from the digits themselves.
        {"2.0019", &us, true, 2001},
        {"0.0006", &us, true, 0},
        {"0.0005", &us, true, 0},
        {"-2.0019", &us, true, -2001},
        {"2,0019", &de, true, 2001},
        {"0,0009", &de, true, 0},
        {"2147483.6475", &us, true, INT32_MAX},
        {"-2147483.6489", &us, true, INT32_MIN},
        {"2147483.648", &us, false, 0},
        {"0.30000000000000004", &us, true, 300},
        {"2.5e3", &us, true, 2500000},
        {"1E-3", &us, true, 1},
        {"+3", &us, true, 3000},
        {".5", &us, true, 500},
        {"-0.000", &us, false, 0},
        {"1e-400", &us, true, 0},
        {"1e", &us, false, 0},
        {"1,000.5", &us, false, 0},
        {"1e999999999999", &us, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // Seeding 12345 shows that a successful parse writes `ms` itself. On failure, `ms` is not
        // checked.
        int32_t ms = 12345;
        EXPECT_EQ(ParseDisplayTime(QString::fromLatin1(c.Text), *c.Locale, ms), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(ms, c.Ms);
        }
    }
}

// Runs the dialog once through the seam with `fill`, returning the boxes it showed.
QStringList RunForm(const std::function<void(TSlideshowForm&)>& fill, bool* accepted = nullptr) {
    // The scripted Ui is created before the form so that it is in place for every box the form
    // raises, and its Texts() afterwards lists those boxes in order.
    TScriptedUi ui;
    TSlideshowForm form;
    // The form is shown before `fill` runs, so each script edits a dialog that has already loaded
    // its starting values.
    form.show();
    fill(form);
    // Pressing OK runs the form's checks. With the scripted Ui, a failed check shows up as a
    // recorded box rather than a blocking dialog.
    ClickButton(form, QStringLiteral("OkBtn"));
    if (accepted) {
        *accepted = form.result() == QDialog::Accepted;
    }
    return ui.Texts();
}

// Each case either passes every check, so the dialog is accepted with no box, or fails exactly one
// check and shows just that box.
TEST(SlideShowTest, OkChecksInOrder) {
    const struct {
        const char* Name;
        std::function<void(TSlideshowForm&)> Fill;
        // An empty Box means the dialog must be accepted without showing any box.
        QString Box; // empty: accepted
    } cases[] = {
        {"defaults", [](TSlideshowForm&) {}, QString()},
        {"time 0", [](TSlideshowForm& f) { f.SSTime->setText("0"); },
         QStringLiteral("Invalid image display time entered")},
        {"custom size empty",
         [](TSlideshowForm& f) { f.SSWindow->setCurrentIndex(TSlideshowForm::kCustom); },
         QStringLiteral("Invalid width/height value")},
        {"custom width 0",
         [](TSlideshowForm& f) {
             // Width 0 with a valid height still fails, so both values are checked and zero counts
             // as invalid.
             f.SSWindow->setCurrentIndex(TSlideshowForm::kCustom);
             f.SSWidth->setText("0");
             f.SSHeight->setText("10");
         },
         QStringLiteral("Invalid width/height value")},
        {"custom size",
         [](TSlideshowForm& f) {
             f.SSWindow->setCurrentIndex(TSlideshowForm::kCustom);
             f.SSWidth->setText("640");
             f.SSHeight->setText("480");
         },
         QString()},
        {"no password", [](TSlideshowForm& f) { f.SSEncrypt->click(); },
         QStringLiteral("No password entered")},
        {"passwords differ",
         [](TSlideshowForm& f) {
             // The two passwords differ only in case, so the confirmation compare is
             // case-sensitive.
             f.SSEncrypt->click();
             f.PasswordBlock->Password1->setText("Secret");
             f.PasswordBlock->Password2->setText("secret");
         },
         QStringLiteral("Password confirmation mismatch")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Forms reopen with their saved choices, so the state is cleared for each case to keep one
        // case's input out of the next.
        ClearFormState();
        bool accepted = false;
        const QStringList boxes = RunForm(c.Fill, &accepted);
        EXPECT_EQ(accepted, c.Box.isEmpty());
        EXPECT_EQ(boxes, c.Box.isEmpty() ? QStringList() : QStringList{c.Box});
    }
}

// Width and height are enabled only for a custom size, the password boxes only with encryption,
// and the colour button keeps its last picked colour.
TEST(SlideShowTest, ControlsFollowTheChoices) {
    ClearFormState();
    TScriptedUi ui;
    TSlideshowForm form;
    form.show();
    // The default display time is 3 seconds, written in the current locale with three decimals.
    EXPECT_EQ(form.SSTime->text(), QLocale().toString(3.0, 'f', 3));
    EXPECT_FALSE(form.SSWidth->isEnabled());
    EXPECT_FALSE(form.PasswordBlock->Password1->isEnabled());
    form.SSWindow->setCurrentIndex(TSlideshowForm::kCustom);
    EXPECT_TRUE(form.SSWidth->isEnabled());
    form.SSWidth->setText("5");
    // Leaving the custom size disables the width box and also empties it.
    form.SSWindow->setCurrentIndex(TSlideshowForm::kFullScreen);
    EXPECT_FALSE(form.SSWidth->isEnabled());
    EXPECT_TRUE(form.SSWidth->text().isEmpty());
    form.SSEncrypt->click();
    EXPECT_TRUE(form.PasswordBlock->Password1->isEnabled());
    EXPECT_TRUE(form.PasswordBlock->PWMask->isEnabled());
    // Each entry in ui.Colors answers one colour request in turn, and std::nullopt stands for a
    // cancelled picker.
    ui.Colors.push_back(QColor(Qt::red));
    ClickButton(form, QStringLiteral("BGColorBtn"));
    EXPECT_EQ(form.Color(), 0x000000FFu); // red is stored in the lowest byte
    ui.Colors.push_back(std::nullopt);
    ClickButton(form, QStringLiteral("BGColorBtn"));
    // The cancelled pick left the earlier red in place.
    EXPECT_EQ(form.Color(), 0x000000FFu);
}

class TSlideShowCommandTest : public testing::Test {
protected:
    // Every test starts from cleared form state, a zero SlideshowColor, and the default encrypted
    // types. The stub is copied into the test folder.
    void SetUp() override {
        ClearFormState();
        SlideshowColor = 0;
        Settings.EncryptedTypes = DefaultEncryptedTypes;
        ReelplayStubPath = CopySystemStub(dir_);
        // Nothing is launched. The program path is recorded and success is reported, so tests can
        // check what would have run.
        StartSlideshowProgram = [this](const QString& program) {
            started_ << program;
            return true;
        };
        // Both slides have 1200 pixels (40×30 and 60×20), which makes "fit to largest" a tie.
        a_ = WriteSolidJpeg(dir_, QStringLiteral("a.jpg"), 40, 30, Qt::red);
        b_ = WriteSolidJpeg(dir_, QStringLiteral("b.jpg"), 60, 20, Qt::green);
    }
    // The stub path points into dir_, so it is cleared here rather than left pointing into the
    // fixture's folder.
    void TearDown() override { ReelplayStubPath.clear(); }
    // A dialog script: encrypted under "pw", green background, fit to the largest slide.
    static void Options(QDialog& dialog) {
        auto& f = static_cast<TSlideshowForm&>(dialog);
        EXPECT_EQ(f.FSPanel->text(), QStringLiteral("Files selected: 2"));
        f.SSTitle->setText(QStringLiteral("Trip"));
        f.SSTime->setText(QLocale().toString(1.5));
        f.SSWindow->setCurrentIndex(TSlideshowForm::kFitLargest);
        f.SSLoop->setChecked(true);
        f.SSEncrypt->click();
        f.PasswordBlock->Password1->setText(QStringLiteral("pw"));
        f.PasswordBlock->Password2->setText(QStringLiteral("pw"));
        // Green ends up as 0x0000FF00 in SlideshowColor and in the payload header.
        f.SetColor(TColorFromColor(Qt::green));
        ClickButton(f, QStringLiteral("OkBtn"));
    }
    // Matches the output name and any hidden ".tmp" file, so a partly written output left behind
    // is also caught.
    QStringList OutputFiles() const {
        return QDir(dir_.Path())
            .entryList({QStringLiteral("show*"), QStringLiteral(".*.tmp")},
                       QDir::Files | QDir::Hidden);
    }

    TScopedClock clock_; // installed for the fixture's lifetime
    TTestDir dir_;
    QString a_, b_;
    QStringList started_;
};

TEST_F(TSlideShowCommandTest, BuildsAndRunsWhenAsked) {
    TScriptedUi ui;
    // Each queue answers one request in turn: the dialog script, the save path, and then OK to the
    // "Run it now?" box.
    ui.Forms.push_back(Options);
    const QString out = dir_.Path(QStringLiteral("show"));
    ui.SaveFiles.push_back(out);
    ui.Answers.push_back(TModalResult::mrOk);
    SSCreateClick(nullptr, {a_, b_});
    EXPECT_EQ(ui.Texts(), QStringList{out + QStringLiteral(" has been created. Run it now?")});
    ASSERT_EQ(ui.FileRequests.size(), 1u);
    EXPECT_EQ(ui.FileRequests[0].Caption, QStringLiteral("Save Exe Slideshow File"));
    EXPECT_TRUE(ui.FileRequests[0].DefaultExt.isEmpty());
    EXPECT_FALSE(ui.FileRequests[0].Filter.contains(QStringLiteral("exe")));
    EXPECT_EQ(started_, QStringList{out});
    // The written output must carry an executable permission.
    EXPECT_TRUE(QFileInfo(out).isExecutable());
    EXPECT_EQ(SlideshowColor, 0x0000FF00u);

    const QByteArray bytes = ReadFileBytes(out);
    TSlideshowPayload p;
    ASSERT_TRUE(ReadSlideshowPayload(
        TMemorySource(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())),
        p));
    EXPECT_EQ(p.Header.CaptionText(), QStringLiteral("Trip"));
    EXPECT_EQ(p.Header.TimePerSlide, 1500);
    EXPECT_EQ(p.Header.Loop, 1);
    // Fade was not set in the dialog script, yet the header has it as 1.
    EXPECT_EQ(p.Header.Fade, 1);
    EXPECT_EQ(p.Header.Encrypted, 1);
    EXPECT_EQ(p.Header.Color, 0x0000FF00u);
    // With equal pixel counts, the slide that comes first in the selection (a.jpg) sets the size.
    EXPECT_EQ(QSize(p.Header.Width, p.Header.Height), QSize(40, 30)); // 1200 pixels beat 1200
    QString output;
    // The external check runs only when no reason is given for the oracle being unavailable. It
    // must open the file with the stub and the password "pw".
    if (SlideshowOracleUnavailable().isEmpty()) {
        EXPECT_TRUE(RunSlideshowOracle({QStringLiteral("check"), out, QStringLiteral("--stub"),
                                        ReelplayStubPath, QStringLiteral("--password"),
                                        QStringLiteral("pw")},
                                       &output))
            << output.toStdString();
    }

    // Opened again, the dialog shows the same choices but empty password boxes.
    TSlideshowForm again;
    // This form is built without any fill, so everything it shows comes from the state saved by
    // the earlier run.
    again.show();
    EXPECT_EQ(again.SSTitle->text(), QStringLiteral("Trip"));
    EXPECT_EQ(again.SSWindow->currentIndex(), int(TSlideshowForm::kFitLargest));
    EXPECT_TRUE(again.SSLoop->isChecked());
    EXPECT_TRUE(again.SSEncrypt->isChecked());
    EXPECT_TRUE(again.PasswordBlock->Password1->text().isEmpty());
    EXPECT_TRUE(again.PasswordBlock->Password2->text().isEmpty());
    EXPECT_EQ(again.Color(), 0x0000FF00u);
}

TEST_F(TSlideShowCommandTest, RefusalsAndFailuresAskNothing) {
    // The second ".TVX" entry is a path that does not exist. The expected box names only the first
    // protected file, so the extension test ignores case and stops at the first hit.
    const QString protectedFile = dir_.Write(QStringLiteral("c.tvx"), "x");
    const QString broken = dir_.Write(QStringLiteral("d.jpg"), "no image");
    const QString out = dir_.Path(QStringLiteral("show"));
    const struct {
        const char* Name;
        QStringList Selection;
        bool CancelAtSecond;
        QStringList Boxes;
    } cases[] = {
        {"nothing selected", {}, false, {QStringLiteral("No files selected")}},
        {"a protected file",
         {a_, protectedFile, QStringLiteral("/x/e.TVX")},
         false,
         {QStringLiteral("Cannot use TVX file in slideshow: ") + protectedFile}},
        {"a slide that does not load",
         {a_, broken},
         false,
         {QStringLiteral("Error loading ") + broken}},
        {"cancelled in the progress window", {a_, b_}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedUi ui;
        // Each case accepts the dialog unchanged, so only the selection and the cancel hook vary
        // between cases.
        ui.Forms.push_back([](QDialog& d) {
            auto& f = static_cast<TSlideshowForm&>(d);
            ClickButton(f, QStringLiteral("OkBtn"));
        });
        ui.SaveFiles.push_back(out);
        int messages = 0;
        // The cancel button is clicked once, the first time the progress window reports b.jpg,
        // which is while the second slide is being handled. The counter grows only when the
        // earlier conditions hold.
        ui.OnProcessMessages = [&] {
            if (c.CancelAtSecond && Progress().Message() == b_ && ++messages == 1) {
                ClickButton(Progress(), QStringLiteral("CancelBtn"));
            }
        };
        SSCreateClick(nullptr, c.Selection);
        EXPECT_EQ(ui.Texts(), c.Boxes);
        // After any refusal, failure or cancel, no output or temporary file may remain, no program
        // is started, and the progress window is hidden.
        EXPECT_TRUE(OutputFiles().isEmpty()) << OutputFiles().join(' ').toStdString();
        EXPECT_TRUE(started_.isEmpty());
        EXPECT_FALSE(Progress().isVisible());
    }
}

// A Ui that notes, for each box, whether a batch (the progress window) was running.
class TBatchAwareUi : public TScriptedUi {
public:
    // One entry per message box, in the order the boxes were shown.
    std::vector<bool> InBatch;
    TModalResult MessageBox(TMsgDlgType kind, const QString& caption, const QString& text,
                            TMsgDlgButtons buttons) override {
        // BatchRunning() is sampled before the base class records and answers the box.
        InBatch.push_back(BatchRunning());
        return TScriptedUi::MessageBox(kind, caption, text, buttons);
    }
};

// A stub that cannot be opened, or an output that cannot be created, is reported in a single box
// shown outside any batch, and no message pumping ever happens.
TEST_F(TSlideShowCommandTest, AStubOrOutputThatCannotBeUsedIsReportedBeforeTheProgressWindow) {
    const QString missingStub = dir_.Path(QStringLiteral("none.stub"));
    const QString unreachable = dir_.Path(QStringLiteral("no/such/folder/show"));
    const struct {
        const char* Name;
        QString Stub, Output, Box;
    } cases[] = {
        {"no stub", missingStub, dir_.Path(QStringLiteral("show")),
         QStringLiteral("Error opening stub file ") + missingStub},
        {"no output", ReelplayStubPath, unreachable,
         QStringLiteral("Error creating ") + unreachable},
    };
    // The fixture's stub path is saved here and put back after the loop, because each case
    // overwrites the global.
    const QString stub = ReelplayStubPath;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBatchAwareUi ui;
        ReelplayStubPath = c.Stub;
        ui.Forms.push_back([](QDialog& d) { ClickButton(d, QStringLiteral("OkBtn")); });
        ui.SaveFiles.push_back(c.Output);
        int pumps = 0;
        // Each pump would come from the progress window, so a count of zero shows it never ran.
        ui.OnProcessMessages = [&pumps] { ++pumps; };
        SSCreateClick(nullptr, {a_, b_});
        EXPECT_EQ(ui.Texts(), QStringList{c.Box});
        EXPECT_EQ(ui.InBatch, std::vector<bool>{false});
        EXPECT_EQ(pumps, 0) << "no progress window was opened";
        EXPECT_TRUE(OutputFiles().isEmpty());
    }
    ReelplayStubPath = stub;
}

} // namespace
