// The player in process: a show built by the builder core is played on a manual clock, and the
// window's frames are grabbed at chosen moments.
#include "player/SSMain.h"

#include "platform/Clock.h"
#include "player/SlideGeometry.h"
#include "tests/slideshow/SlideshowTestUtil.h"
#include "tests/support/RecordingSound.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/SecretReleaseLog.h"
#include "tests/support/TestFiles.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A manual clock that reports every wait and every 1 ms sleep of a fade before it passes.
class THookedClock : public TManualClock {
public:
    // Installs itself as the process-wide clock, so the player's waits and sleeps advance manual
    // time instead of real time. The destructor removes it, so the clock must outlive every player
    // call made while it is set.
    THookedClock() { SetClock(this); }
    ~THookedClock() override { SetClock(nullptr); }
    std::function<void(uint64_t now)> OnSleep;
    std::function<void(uint64_t now)> OnWait;
    // The hook runs before the manual clock advances, so `now` is the tick at which the current
    // fade step is on screen.
    void Sleep(uint32_t ms) override {
        if (OnSleep) {
            OnSleep(TickCount());
        }
        TManualClock::Sleep(ms);
    }
    void WaitProcessingMessages(uint32_t ms) override {
        if (OnWait) {
            OnWait(TickCount());
        }
        TManualClock::WaitProcessingMessages(ms);
    }
};

// Renders the widget afresh and reads its middle pixel; an 80x60 window gives (40, 30).
QRgb Centre(QWidget& w) {
    const QImage frame = w.grab().toImage();
    return frame.pixel(frame.width() / 2, frame.height() / 2);
}

// Allows ±2 per channel by default, which covers blend rounding; alpha is ignored.
bool Near(QRgb a, QRgb b, int tolerance = 2) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Slide over background at alpha a of 255.
QRgb Blend(QColor slide, QColor bg, int a) {
    // Rounds to nearest. For example, red 250 over background red 0 at a = 15 gives (3750 + 0 +
    // 127) / 255 = 15. Blue 10 over background blue 200 gives (150 + 48000 + 127) / 255 = 189.
    auto mix = [a](int s, int b) { return (s * a + b * (255 - a) + 127) / 255; };
    return qRgb(mix(slide.red(), bg.red()), mix(slide.green(), bg.green()),
                mix(slide.blue(), bg.blue()));
}

// `Dir` owns every file of one test; `Path` is the built show and `Slides` its JPEGs in play
// order.
struct TShow {
    TTestDir Dir;
    QString Path;
    QStringList Slides;
};

// Builds a show of solid slides with the given options.
void BuildShow(TShow& show, const QList<QColor>& colours, QSize slideSize,
               const std::function<void(TSlideshowBuild&)>& options = {}) {
    const QString stub = CopySystemStub(show.Dir);
    // Slides are named s0.jpg, s1.jpg and so on; tests that add sounds write s<i>.wav beside them
    // under the same index.
    for (int i = 0; i < colours.size(); ++i) {
        show.Slides << WriteSolidJpeg(show.Dir, QStringLiteral("s%1.jpg").arg(i), slideSize.width(),
                                      slideSize.height(), colours[i]);
    }
    show.Path = show.Dir.Path(QStringLiteral("show"));
    TSlideshowBuild build = PlainBuild(stub, show.Path, show.Slides);
    if (options) {
        options(build);
    }
    QString error;
    // A failed ASSERT returns only from this helper. The calling test goes on, so it should not
    // rely on `show.Path` existing.
    ASSERT_EQ(BuildSlideshowProgram(build, error), TBuildResult::Built) << error.toStdString();
}

// One red 40 x 30 slide in an 80 x 60 window of the background colour `bg`.
void BuildRedSlideShow(TShow& show, const QColor& bg, int timePerSlide = 0) {
    BuildShow(show, {QColor(250, 10, 10)}, {40, 30}, [&](TSlideshowBuild& b) {
        b.WindowSize = swCustom;
        b.Header.Width = 80;
        b.Header.Height = 60;
        // A non-positive value keeps the time per slide that PlainBuild set.
        if (timePerSlide > 0) {
            b.Header.TimePerSlide = timePerSlide;
        }
        b.Header.Color = TColorFromColor(bg);
    });
}

std::unique_ptr<TSSForm> OpenShow(const TShow& show, TPlayerCommandLine cmd = {}) {
    // The show path serves both as the file read and as the name shown in messages. A failed
    // ReadPayload is recorded as a non-fatal failure, and the form is still returned.
    auto form = std::make_unique<TSSForm>(show.Path, show.Path, std::move(cmd));
    EXPECT_TRUE(form->ReadPayload());
    return form;
}

TEST(SSMainTest, OneSlideFadesInStaysItsTimeAndFadesOut) {
    TScriptedUi ui;
    TShow show;
    const QColor bg(0, 0, 200);
    BuildRedSlideShow(show, bg, 1000);
    THookedClock clock;
    auto form = OpenShow(show);
    ASSERT_TRUE(form->Start());
    EXPECT_EQ(form->ClientSize(), QSize(80, 60));
    EXPECT_TRUE(form->isVisible());
    // Before WMStartShow the slide's alpha is still 0, so only the background shows.
    EXPECT_TRUE(Near(Centre(*form), bg.rgb())); // loaded, still invisible

    struct TStep {
        uint64_t Tick;
        int Alpha;
        QRgb Centre, Corner;
    };
    std::vector<TStep> steps;
    std::vector<uint64_t> waits;
    int last = -1; // the alpha of the last step seen; a wait separates two fades
    // Records a step only when the alpha changes, so repeated 1 ms sleeps at one level count once.
    clock.OnSleep = [&](uint64_t now) {
        const int a = form->MasterAlpha(0);
        if (a != last) {
            const QImage frame = form->grab().toImage();
            steps.push_back({now, a, frame.pixel(40, 30), frame.pixel(2, 2)});
            last = a;
        }
    };
    // Resetting `last` matters here. The fade-in ends at 240 and the fade-out starts at 240, so
    // without the reset its first step would be dropped and 31 steps would remain.
    clock.OnWait = [&](uint64_t now) {
        waits.push_back(now);
        last = -1;
    };
    const uint64_t start = clock.TickCount();
    form->WMStartShow();

    // 16 steps up, 16 down, 35 ms apart.
    ASSERT_EQ(steps.size(), 32u);
    for (int k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(steps[k].Alpha, 15 * (k + 1));
        EXPECT_EQ(steps[k].Tick, start + 35 * uint64_t(k));
        EXPECT_TRUE(Near(steps[k].Centre, Blend(QColor(250, 10, 10), bg, 15 * (k + 1))))
            << std::hex << steps[k].Centre;
        // The 40x30 slide is centred in the 80x60 window at (20, 15) to (60, 45), so (2, 2) always
        // shows the background.
        EXPECT_TRUE(Near(steps[k].Corner, bg.rgb()));
        EXPECT_EQ(steps[16 + k].Alpha, 240 - 15 * k);
    }
    // The display time runs from the end of the fade-in, in 10 ms waits.
    ASSERT_FALSE(waits.empty());
    EXPECT_EQ(waits.front(), start + 560);
    EXPECT_EQ(waits.size(), 100u);
    EXPECT_EQ(steps[16].Tick, start + 560 + 1000);
    EXPECT_EQ(form->MasterAlpha(0), 0);
    EXPECT_FALSE(form->isVisible());
}

// Checks that the window shows its background colour from its first paint, before the show
// processes any event.
TEST(SSMainTest, TheWindowShowsItsBackgroundColourFromItsFirstPaint) {
    TScriptedUi ui;
    TShow show;
    const QColor bg(20, 160, 140);
    BuildRedSlideShow(show, bg);
    THookedClock clock;
    auto form = OpenShow(show);
    ASSERT_TRUE(form->Start());
    // What reached the screen by the time the slow work began, before the show runs any event:
    // the window system's copy of the window, not a fresh rendering of it.
    const QImage shown =
        form->screen()->grabWindow(form->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(80, 60));
    // Every one of the 80 x 60 pixels must be the background colour.
    int wrong = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            wrong += Near(shown.pixel(x, y), bg.rgb()) ? 0 : 1;
        }
    }
    EXPECT_EQ(wrong, 0) << "first pixel " << std::hex << shown.pixel(0, 0);
    EXPECT_EQ(form->MasterAlpha(0), 0); // slide 0 fades in from there
}

TEST(SSMainTest, LoopingShowPlaysInOrderUntilClosed) {
    TScriptedUi ui;
    TShow show;
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue};
    BuildShow(show, colours, {32, 32}, [](TSlideshowBuild& b) {
        b.Header.Loop = 1;
        b.Header.Fade = 0;
        b.Header.TimePerSlide = 100;
    });
    THookedClock clock;
    auto form = OpenShow(show);
    ASSERT_TRUE(form->Start());
    QList<QRgb> seen;
    // Samples the centre at each wait and keeps a colour only when it differs from the previous
    // one. Closing after six changes ends a show that would otherwise loop forever.
    clock.OnWait = [&](uint64_t) {
        const QRgb c = Centre(*form);
        if (seen.isEmpty() || seen.back() != c) {
            seen << c;
        }
        if (seen.size() == 6) {
            // Closing from inside a wait must make WMStartShow return; otherwise the test never
            // reaches its assertions.
            form->close();
        }
    };
    form->WMStartShow();
    ASSERT_EQ(seen.size(), 6);
    const int order[] = {0, 1, 2, 0, 1, 2};
    for (int k = 0; k < 6; ++k) {
        EXPECT_TRUE(Near(seen[k], colours[order[k]].rgb())) << k;
    }
    EXPECT_TRUE(form->Stopped());
    EXPECT_FALSE(form->isVisible());
}

// The posted key is handled while the 20th wait processes messages. Zero further waits, zero
// sleeps and alpha still 255 show that the show ended at once, without a fade-out.
TEST(SSMainTest, EscEndsTheShowWithinOneWaitWithoutFadingOut) {
    TScriptedUi ui;
    TShow show;
    BuildShow(show, {Qt::red, Qt::green}, {32, 32},
              [](TSlideshowBuild& b) { b.Header.TimePerSlide = 1000; });
    THookedClock clock;
    auto form = OpenShow(show);
    ASSERT_TRUE(form->Start());
    int waits = 0, waitsAfterEsc = 0, sleepsAfterEsc = 0;
    bool sent = false;
    clock.OnWait = [&](uint64_t) {
        if (sent) {
            ++waitsAfterEsc;
        }
        // The key is posted on the 20th wait, which falls inside the first slide's 1000 ms display
        // time.
        if (++waits == 20) {
            QCoreApplication::postEvent(
                form.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            sent = true;
        }
    };
    clock.OnSleep = [&](uint64_t) { sleepsAfterEsc += sent ? 1 : 0; };
    form->WMStartShow();
    EXPECT_EQ(waits, 20);
    EXPECT_EQ(waitsAfterEsc, 0);
    EXPECT_EQ(sleepsAfterEsc, 0); // no fade-out
    EXPECT_EQ(form->MasterAlpha(0), 255);
    EXPECT_TRUE(form->Stopped());
    EXPECT_FALSE(form->isVisible());
}

TEST(SSMainTest, TheProgramEndsWhenItsWindowCloses) {
    const struct {
        const char* Name;
        bool Encrypted;
    } cases[] = {
        {"Esc during the show", false},
        {"the window closed while the password is asked", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedUi ui;
        TShow show;
        BuildShow(show, {Qt::red, Qt::green}, {32, 32}, [&](TSlideshowBuild& b) {
            b.Header.TimePerSlide = 1000;
            b.Header.Encrypted = c.Encrypted;
            b.Password = TSecretBytes("secret", 6);
        });
        THookedClock clock;
        TSSForm form(show.Path, show.Path, {});
        int waits = 0;
        clock.OnWait = [&](uint64_t) {
            if (++waits == 20) {
                QCoreApplication::postEvent(
                    &form, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            }
        };
        // This dialog hook runs only if a password is asked, which happens in the encrypted case.
        // There it closes the show before answering correctly, and the show must still end without
        // playing a slide. The plain case never asks, so the hook stays unused and `ui.Forms`
        // keeps its one entry.
        ui.Forms.push_back([&](QDialog& dialog) {
            form.close(); // the show's close box, while the dialog waits for its answer
            dialog.findChild<QLineEdit*>(QStringLiteral("PWEdit"))->setText("secret");
            ClickButton(dialog, QStringLiteral("OkBtn"));
        });
        // A net for a program that would go on: it ends the events with a failure.
        bool timedOut = false;
        // If the program never ends, this 60 s guard stops the event loop with code 1, so the test
        // fails instead of hanging.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        guard.start(60000);
        // Both cases must end the program with exit code 0.
        EXPECT_EQ(RunShow(form), 0);
        EXPECT_FALSE(timedOut);
        EXPECT_TRUE(form.Stopped());
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(ui.Forms.size(), c.Encrypted ? 0u : 1u);
        if (c.Encrypted) {
            EXPECT_EQ(form.MasterAlpha(0), 0) << "no slide was shown";
        }
    }
}

TEST(SSMainTest, ADamagedSlideIsSkippedWithItsSound) {
    TScriptedUi ui;
    TRecordingSound sound;
    TShow show;
    const QList<QColor> colours{Qt::red, Qt::green, Qt::blue, Qt::yellow};
    WriteWav(show.Dir, QStringLiteral("s0.wav"), 100);
    WriteWav(show.Dir, QStringLiteral("s1.wav"), 200);
    WriteWav(show.Dir, QStringLiteral("s3.wav"), 400);
    // s2.wav is not written, so slide 2 has no sound.
    BuildShow(show, colours, {32, 32}, [](TSlideshowBuild& b) {
        b.WithSounds = true;
        b.Header.Fade = 0;
        b.Header.TimePerSlide = 50;
    });
    // Slide 1's JPEG is overwritten with zeros.
    {
        // Reads the payload back from the built program to find where slide 1's JPEG lies, then
        // zeroes exactly that byte range in place.
        TSlideshowPayload p;
        QFile f(show.Path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray bytes = f.readAll();
        ASSERT_TRUE(
            ReadSlideshowPayload(TMemorySource(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                               size_t(bytes.size())),
                                 p));
        f.seek(p.Slides[1].ImageOffset);
        f.write(QByteArray(p.Slides[1].ImageLength, '\0'));
    }
    THookedClock clock;
    auto form = OpenShow(show);
    ASSERT_TRUE(form->Start());
    QList<QRgb> seen;
    clock.OnWait = [&](uint64_t) {
        const QRgb c = Centre(*form);
        if (seen.isEmpty() || seen.back() != c) {
            seen << c;
        }
    };
    form->WMStartShow();
    // Slide 1 is skipped, so only three colours appear: red, blue and yellow.
    ASSERT_EQ(seen.size(), 3);
    EXPECT_TRUE(Near(seen[0], QColor(Qt::red).rgb()));
    EXPECT_TRUE(Near(seen[1], QColor(Qt::blue).rgb()));
    EXPECT_TRUE(Near(seen[2], QColor(Qt::yellow).rgb()));
    // Slide 2 has no sound: slide 0's goes on until slide 3's replaces it.
    EXPECT_EQ(sound.Calls,
              (QStringList{QStringLiteral("memory:144"), QStringLiteral("memory:444")}));
}

TEST(SSMainTest, AnEncryptedShowsSlidesAndSoundsAreZeroedBeforeTheirMemoryIsFreed) {
    TScriptedUi ui;
    TRecordingSound sound;
    TShow show;
    WriteWav(show.Dir, QStringLiteral("s0.wav"), 100);
    WriteWav(show.Dir, QStringLiteral("s1.wav"), 300);
    BuildShow(show, {Qt::red, Qt::green}, {32, 32}, [](TSlideshowBuild& b) {
        b.WithSounds = true;
        b.Header.Fade = 0;
        b.Header.TimePerSlide = 50;
        b.Header.Encrypted = 1;
        b.Password = TSecretBytes("pw", 2);
    });
    TPlayerCommandLine cmd;
    cmd.HasPassword = true;
    cmd.Password = TSecretBytes("pw", 2);
    THookedClock clock;
    auto form = OpenShow(show, std::move(cmd));
    // The records are copied before the log is created; only releases from Start onward are
    // counted.
    const std::vector<TSlideRecord> slides = form->Payload().Slides;
    ASSERT_EQ(slides.size(), 2u);
    const TSecretReleaseLog log;
    ASSERT_TRUE(form->Start());
    form->WMStartShow();
    ASSERT_EQ(sound.Calls.size(), 2);
    // Each slide's JPEG and each sound went through a buffer of its own size, zeroed when freed.
    for (const TSlideRecord& r : slides) {
        // The size of each image and each sound must appear among the released buffers at least
        // once.
        EXPECT_GE(log.CountOfSize(size_t(r.ImageLength)), 1u);
        EXPECT_GE(log.CountOfSize(size_t(r.SoundLength)), 1u);
    }
    EXPECT_TRUE(log.AllZero()) << "a deciphered slide or sound was freed without being zeroed";
}

// Scaling traced: the 160x60 slide in the 80x60 window is halved to 80x30 and centred at y = 15,
// covering rows 15 to 44. Rows 13 and 46 are therefore blue, rows 17 and 43 red, and the red spans
// the full width down to x = 1. Each wait re-grabs `frame`, so the last grab is checked.
TEST(SSMainTest, ALargeSlideIsScaledToFitAndCentred) {
    TScriptedUi ui;
    TShow show;
    BuildShow(show, {Qt::red}, {160, 60}, [](TSlideshowBuild& b) {
        b.WindowSize = swCustom;
        b.Header.Width = 80;
        b.Header.Height = 60;
        b.Header.Fade = 0;
        b.Header.TimePerSlide = 0;
        b.Header.Color = TColorFromColor(Qt::blue);
    });
    THookedClock clock;
    auto form = OpenShow(show);
    ASSERT_TRUE(form->Start());
    QImage frame;
    clock.OnWait = [&](uint64_t) { frame = form->grab().toImage(); };
    form->WMStartShow();
    ASSERT_EQ(frame.size(), QSize(80, 60));
    // 80 x 30 at y = 15.
    EXPECT_TRUE(Near(frame.pixel(40, 13), QColor(Qt::blue).rgb()));
    EXPECT_TRUE(Near(frame.pixel(40, 17), QColor(Qt::red).rgb()));
    EXPECT_TRUE(Near(frame.pixel(1, 43), QColor(Qt::red).rgb()));
    EXPECT_TRUE(Near(frame.pixel(40, 46), QColor(Qt::blue).rgb()));
}

TEST(SSMainTest, MissingOrInvalidPrograms) {
    TScriptedUi ui;
    TTestDir dir;
    const QString stub = CopySystemStub(dir);
    const QString missing = dir.Path(QStringLiteral("missing"));
    for (const QString& path : {stub, missing}) {
        // Messages must name the shown name, not the file path, as the expected texts below show.
        TSSForm form(path, QStringLiteral("/shown/name"), {});
        EXPECT_FALSE(form.ReadPayload());
    }
    // The stub alone gives the header message; the absent file gives the opening message.
    EXPECT_EQ(ui.Texts(), (QStringList{QStringLiteral("Invalid header found in /shown/name"),
                                       QStringLiteral("Error opening /shown/name")}));
}

TEST(SSMainTest, PasswordTable) {
    TShow show;
    BuildShow(show, {Qt::red}, {16, 16}, [](TSlideshowBuild& b) {
        b.Header.Encrypted = 1;
        // The stored password is five single bytes. The command line and the dialog supply UTF-8
        // text, which must map to these bytes to match; a character that the code page lacks makes
        // the password incorrect.
        b.Password = TSecretBytes("h\xe9llo", 5);
    });
    const QString right = QString::fromUtf8("h\xc3\xa9llo");
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::optional<QString> Typed; // the dialog's answer; empty: cancelled
        bool Dialog;
        bool Accepted;
        QStringList Boxes;
    } cases[] = {
        {"-pw with the password", {"-pw", "h\xc3\xa9llo"}, {}, false, true, {}},
        {"-pw with a wrong one", {"-pw", "hello"}, {}, false, false, {"Password is incorrect"}},
        {"-PW asks", {"-PW", "h\xc3\xa9llo"}, right, true, true, {}},
        {"three parameters ask", {"-pw", "h\xc3\xa9llo", "x"}, right, true, true, {}},
        {"-pw alone asks", {"-pw"}, QStringLiteral("nope"), true, false, {"Password is incorrect"}},
        {"cancelled", {}, std::nullopt, true, false, {}},
        {"a character outside the code page",
         {"-pw", "h\xe2\x82\xacllo\xe4\xb8\x80"},
         {},
         false,
         false,
         {"Password is incorrect"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedUi ui;
        std::vector<std::string> storage{"show"};
        storage.insert(storage.end(), c.Args.begin(), c.Args.end());
        std::vector<char*> argv;
        for (std::string& s : storage) {
            argv.push_back(s.data());
        }
        argv.push_back(nullptr);
        // When a password is taken from the command line, its argv entry is overwritten in place
        // with as many 'x' as it had bytes. The check below compares it against the stored length.
        TPlayerCommandLine cmd = TakePlayerCommandLine(int(storage.size()), argv.data());
        if (cmd.HasPassword) {
            EXPECT_EQ(std::string(argv[2]), std::string(storage[2].size(), 'x'));
        }
        bool asked = false;
        // The hook records that the dialog was shown. It then cancels when `Typed` is empty, or
        // otherwise types the answer and clicks OK.
        ui.Forms.push_back([&](QDialog& form) {
            asked = true;
            if (!c.Typed) {
                form.reject();
                return;
            }
            form.findChild<QLineEdit*>(QStringLiteral("PWEdit"))->setText(*c.Typed);
            ClickButton(form, QStringLiteral("OkBtn"));
        });
        auto player = OpenShow(show, std::move(cmd));
        EXPECT_EQ(player->CheckPassword(), c.Accepted);
        EXPECT_EQ(asked, c.Dialog);
        EXPECT_EQ(ui.Texts(), c.Boxes);
    }
}

TEST(SSMainTest, OnlyAnEncryptedByteOfOneAsksForAPassword) {
    // Values 0, 2, 0x80 and 0xFF must all count as a plain show: no dialog, no message, and a
    // slide that loads.
    for (const uint8_t value : {uint8_t(0), uint8_t(2), uint8_t(0x80), uint8_t(0xFF)}) {
        SCOPED_TRACE(int(value));
        TShow show;
        BuildShow(show, {Qt::red}, {16, 16});
        QFile file(show.Path);
        // The payload starts right after the copied stub, so the stub's size is the payload's
        // offset; byte 128 of the payload is the one overwritten.
        const qint64 payloadOffset = QFileInfo(CopySystemStub(show.Dir)).size();
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(payloadOffset + 128));
        ASSERT_EQ(file.write(reinterpret_cast<const char*>(&value), 1), 1);
        file.close();
        TScriptedUi ui;
        bool asked = false;
        ui.Forms.push_back([&](QDialog& form) {
            asked = true;
            form.reject();
        });
        auto player = OpenShow(show);
        EXPECT_TRUE(player->Start());
        EXPECT_FALSE(asked);
        EXPECT_TRUE(ui.Texts().isEmpty());
        EXPECT_TRUE(player->LoadSlide(0)) << "a plain show's slide decodes without a key";
    }
}

// A window manager's frame, there once the window is shown.
class TFramedForm : public TSSForm {
public:
    using TSSForm::TSSForm;

protected:
    // Reports a 10x30 frame only once the window is visible, as a window manager would add it
    // after showing.
    QSize FrameExtra() const override { return isVisible() ? QSize(10, 30) : QSize(); }
};

TEST(SSMainTest, TheWindowIsSizedWithTheFrameOfTheShownWindow) {
    TScriptedUi ui;
    TShow show;
    // 2000x1500 is larger than the available area, so placement must shrink the window, and the
    // frame then changes the client size.
    const QSize wanted(2000, 1500);
    BuildShow(show, {Qt::red}, {40, 30}, [&](TSlideshowBuild& b) {
        b.WindowSize = swCustom;
        b.Header.Width = wanted.width();
        b.Header.Height = wanted.height();
    });
    TFramedForm form(show.Path, show.Path, {});
    ASSERT_TRUE(form.ReadPayload());
    ASSERT_TRUE(form.Start());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const TWindowPlacement framed = PlaceShowWindow(wanted, area, QSize(10, 30));
    // If the screen gives the same client size with and without a frame, the test could not tell
    // them apart, so it stops here.
    ASSERT_NE(framed.Client, PlaceShowWindow(wanted, area, QSize()).Client)
        << "the screen is large enough for the frame to matter";
    EXPECT_EQ(form.ClientSize(), framed.Client);
}

} // namespace
