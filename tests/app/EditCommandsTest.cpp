// The edit commands on a real display through the scripted Ui: the effects' values, the undo step,
// the counters, the refusals, the clipboard and the enabling of the menu items.
#include "app/EditCommands.h"

#include "app/Display.h"
#include "imagepack/ClipboardImage.h"
#include "imagepack/ImageProc.h"
#include "imagepack/ImageView.h"
#include "imaging/Effects.h"
#include "imaging/Resize.h"
#include "platform/FormState.h"
#include "platform/General.h"
#include "platform/RadioGroup.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMimeData>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStringListModel>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Fixture that builds a real display inside a main window for each test. The host's callbacks read
// the string list model and count saves. The global settings, the modified counter, the form state
// and the clipboard are set before and restored after each test, since the commands read and
// change them.
class EditCommandsTest : public ::testing::Test {
protected:
    // The settings are saved whole so TearDown can put them back. With ModifiedWarnings off,
    // commands ask no save question that the script would have to answer. Open with no names gives
    // every test a display before any picture is shown.
    void SetUp() override {
        saved_ = Settings;
        Settings.ModifiedWarnings = false;
        ModifiedCount = 0;
        ClearFormState();
        // The "rotate other 30 on white" case expects Rotate(picture, 30, Qt::white), so the fill
        // colour is pinned here.
        RotateFillColor = QColor(255, 255, 255);
        QGuiApplication::clipboard()->clear();
        Open({});
    }
    void TearDown() override {
        // The display goes first, so the counter, settings, form state and clipboard are reset
        // after anything its destruction touches.
        display.reset();
        ModifiedCount = 0;
        Settings = saved_;
        ClearFormState();
        QGuiApplication::clipboard()->clear();
    }

    // Replaces the model's names, then builds a new list view, a new central widget and a fresh
    // display wired to them. The old list is deleted by hand because, as a child of the window, it
    // would otherwise live on. The host lambdas capture this, so they see later model changes;
    // PathOf turns a row's name into a path in the test directory.
    void Open(const QStringList& names) {
        model.setStringList(names);
        delete list;
        list = new QListView(&window);
        list->setModel(&model);
        TDisplayHost host;
        host.CurrentListView = [this] { return list; };
        host.Count = [this] { return model.rowCount(); };
        host.PathOf = [this](int i) { return dir.Path(model.index(i).data().toString()); };
        host.NameOf = [this](int i) { return model.index(i).data().toString(); };
        host.SaveToFile = [this] { ++saves; };
        host.SlideshowPlaying = [] { return false; };
        auto* central = new QWidget(&window);
        window.setCentralWidget(central);
        // The old display is destroyed before the new one is built on the window's new central
        // widget.
        display.reset();
        display = std::make_unique<TDisplay>(central, window.statusBar(), host);
        display->AttachListView(list);
        // Showing the window and processing events gives the widgets a real geometry before any
        // command runs.
        window.show();
        QCoreApplication::processEvents();
    }

    TImageView& View() { return *display->ImagePreview; }
    const QImage& Shown() { return View().Image(); }
    // Puts a picture straight into the view and sets ShownIndex to 3 as a marker. The effect cases
    // expect a counted edit to turn it into -1 and an uncounted one to leave 3.
    void Show(const QImage& image) {
        View().SetImage(image);
        display->ShownIndex = 3;
    }
    // Scripts the next form: `fill` sets its controls, then OK.
    template <typename TForm> void OkWith(std::function<void(TForm&)> fill) {
        // The scripted Ui runs this on the real dialog a command opens, so `fill` must be given
        // the dialog type that command actually shows. After filling, OK is clicked by its object
        // name.
        ui.Forms.push_back([fill](QDialog& d) {
            fill(static_cast<TForm&>(d));
            ClickButton(d, "OkBtn");
        });
    }

    // Files written here are opened through the host's PathOf.
    TTestDir dir;
    // Forms queues dialog actions, Answers queues replies to questions, and Boxes records the
    // message boxes shown.
    TScriptedUi ui;
    QMainWindow window;
    QStringListModel model;
    QListView* list = nullptr;
    std::unique_ptr<TDisplay> display;
    // Counted by the host's SaveToFile callback.
    int saves = 0;
    TSettings saved_;
};

// Fixes the format to RGB888 so each test starts from the same pixel layout.
QImage Picture(int w = 40, int h = 30) {
    return TestPicture(w, h).convertToFormat(QImage::Format_RGB888);
}

// Both sides are converted to ARGB32, so pictures that differ only in their storage format still
// compare equal.
bool Same(const QImage& a, const QImage& b) {
    return a.size() == b.size() &&
           a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Each case runs one command with a scripted dialog. It compares the result with the imaging
// function called directly, then checks the counter, ShownIndex and the undo step. The values pin
// down how the boxes map to arguments: brightness 20 becomes 100, gamma 0 becomes 0.1, and blur 5
// becomes radius 0.5. Gamma 10 and brightness 0 with contrast 0 change nothing and are not
// counted.
TEST_F(EditCommandsTest, EffectValuesAndWhatCounts) {
    using TFill = std::function<void(TEffectsForm&)>;
    const QImage picture = Picture();
    // In the rotate cases, a text of "abc" or "720" leaves the picture as it was and adds no undo
    // step, yet it still counts. "90" in the other box is a quarter turn counter-clockwise (1),
    // while the cw item is -1.
    struct Case {
        const char* Name;
        void (*Command)(TDisplay&);
        TFill Fill; // empty: the dialog is cancelled
        QImage Expected;
        // Count is the expected ModifiedCount; Undo says whether an undo step must exist
        // afterwards.
        int Count;
        bool Undo;
    } cases[] = {
        {"brightness +20 is 100", ContrastBrightness1Click,
         [](TEffectsForm& f) { f.Brightness->setValue(20); },
         AdjustBrightnessContrastSaturation(picture, 100, 0, 0), 1, true},
        {"brightness -20", ContrastBrightness1Click,
         [](TEffectsForm& f) { f.Brightness->setValue(-20); },
         AdjustBrightnessContrastSaturation(picture, -20, 0, 0), 1, true},
        {"brightness 0 contrast 0", ContrastBrightness1Click, [](TEffectsForm&) {}, picture, 0,
         false},
        {"gamma 0 is 0.1", Gammacorrection1Click, [](TEffectsForm& f) { f.Gamma->setValue(0); },
         GammaCorrect(picture, 0.1, {}), 1, true},
        {"gamma 10 changes nothing", Gammacorrection1Click,
         [](TEffectsForm& f) { f.Gamma->setValue(10); }, picture, 0, false},
        {"gamma without channels counts", Gammacorrection1Click,
         [](TEffectsForm& f) {
             // With every channel unchecked the picture stays the same, yet the case expects the
             // edit to count and to leave an undo step.
             f.Gamma->setValue(30);
             f.GammaRed->setChecked(false);
             f.GammaGreen->setChecked(false);
             f.GammaBlue->setChecked(false);
         },
         picture, 1, true},
        {"blur 5 is radius 0.5", Blur1Click, [](TEffectsForm& f) { f.Blur->setValue(5); },
         Blur(picture, 0.5), 1, true},
        {"sharpen", Sharpen1Click,
         [](TEffectsForm& f) {
             // Intensity and neighborhood reach Sharpen unchanged, as 40 and 3.
             f.Intensity->setValue(40);
             f.Neighborhood->setValue(3);
         },
         Sharpen(picture, 40, 3), 1, true},
        {"hue", HueSaturationLuminosity1Click, [](TEffectsForm& f) { f.Hue->setValue(-90); },
         HSLvar(picture, -90, 0, 0), 1, true},
        {"rgb", RedGreenBlue1Click, [](TEffectsForm& f) { f.Green->setValue(77); },
         IntensityRGBall(picture, 0, 77, 0), 1, true},
        {"tint", Tint1Click, [](TEffectsForm& f) { f.Tint->setValue(45); }, AdjustTint(picture, 45),
         1, true},
        {"cancel", Blur1Click, TFill(), picture, 0, false},
        {"rotate other abc counts without a step", RotateFlip1Click,
         [](TEffectsForm& f) { f.RotateOther->setText("abc"); }, picture, 1, false},
        {"rotate other 720", RotateFlip1Click,
         [](TEffectsForm& f) { f.RotateOther->setText("720"); }, picture, 1, false},
        {"rotate other 90 is rotate 90 ccw", RotateFlip1Click,
         [](TEffectsForm& f) { f.RotateOther->setText("90"); }, RotateQuarterTurns(picture, 1), 1,
         true},
        {"rotate 90 cw", RotateFlip1Click,
         [](TEffectsForm& f) { f.RotateAngle->SetItemIndex(riRotate90Cw); },
         RotateQuarterTurns(picture, -1), 1, true},
        {"mirror", RotateFlip1Click, [](TEffectsForm& f) { f.RotateAngle->SetItemIndex(riMirror); },
         Flip(picture, TFlipDirection::Horizontal), 1, true},
        {"rotate other 30 on white", RotateFlip1Click,
         [](TEffectsForm& f) { f.RotateOther->setText("30"); }, Rotate(picture, 30, Qt::white), 1,
         true},
    };
    // Each case starts from the same picture with no undo step, a zero counter and cleared form
    // state, so nothing from the previous case leaks in.
    for (const Case& c : cases) {
        Show(picture);
        View().ClearUndo();
        ModifiedCount = 0;
        ClearFormState();
        // An empty Fill pushes no scripted action; the "cancel" case expects the dialog to end
        // with nothing changed.
        if (c.Fill) {
            OkWith<TEffectsForm>(c.Fill);
        }
        c.Command(*display);
        // An empty queue shows the command opened its dialog and used the script.
        EXPECT_TRUE(ui.Forms.empty()) << c.Name;
        EXPECT_TRUE(Same(Shown(), c.Expected)) << c.Name;
        EXPECT_EQ(ModifiedCount, c.Count) << c.Name;
        // The expected ShownIndex is derived from Count: -1 when the edit counted, the marker 3
        // when it did not.
        EXPECT_EQ(display->ShownIndex, c.Count > 0 ? -1 : 3) << c.Name;
        EXPECT_EQ(View().CanUndo(), c.Undo) << c.Name;
        // None of these cases may raise a message box.
        EXPECT_TRUE(ui.Boxes.empty()) << c.Name;
    }
}

// Each refusal must show exactly one error box with the given text. It must also leave the counter
// at 0, add no undo step and, when a picture is loaded, leave the picture as it was.
TEST_F(EditCommandsTest, RefusalsLeaveThePicture) {
    struct Case {
        const char* Name;
        void (*Command)(TDisplay&);
        bool Loaded;
        QRect Selection;
        QString Box;
    } cases[] = {
        {"grey without a picture", GrayScale1Click, false, {}, "No image loaded"},
        {"blur without a picture", Blur1Click, false, {}, "No image loaded"},
        {"copy without a picture", Copytoclipboard1Click, false, {}, "No image loaded"},
        {"red eye without a selection", RemoveRedEye1Click, true, {}, "No area selected"},
        {"resize a selection", Resize1Click, true, {2, 2, 5, 5}, "Cannot resize a selected area"},
        {"rotate a selection",
         RotateFlip1Click,
         true,
         {2, 2, 5, 5},
         "Cannot rotate a selected area"},
    };
    for (const Case& c : cases) {
        ui.Boxes.clear();
        // Blanking the view gives the unloaded cases truly no picture, whatever the previous case
        // left.
        View().Blank();
        const QImage picture = Picture();
        if (c.Loaded) {
            Show(picture);
        }
        ModifiedCount = 0;
        // A default QRect is null, so the cases written with {} set no selection.
        if (!c.Selection.isNull()) {
            View().SetSelection(c.Selection);
        }
        c.Command(*display);
        ASSERT_EQ(ui.Boxes.size(), 1u) << c.Name;
        EXPECT_EQ(ui.Boxes[0].Kind, TMsgDlgType::mtError) << c.Name;
        EXPECT_EQ(ui.Boxes[0].Text, c.Box) << c.Name;
        EXPECT_EQ(ModifiedCount, 0) << c.Name;
        EXPECT_FALSE(View().CanUndo()) << c.Name;
        if (c.Loaded) {
            EXPECT_TRUE(Same(Shown(), picture)) << c.Name;
        }
        // Dropped so the next case starts without a selection.
        View().ClearSelection();
    }
}

// Undo holds one step: after grey then negative, one undo goes back to grey and drops the counter
// from 2 to 1, and nothing is left to undo.
TEST_F(EditCommandsTest, UndoTakesBackTheLastOfTwoEdits) {
    const QImage picture = Picture();
    Show(picture);
    GrayScale1Click(*display);
    const QImage grey = Shown();
    Converttonegative1Click(*display);
    EXPECT_EQ(ModifiedCount, 2);
    EXPECT_TRUE(Same(Shown(), Negative(grey)));
    Undolastchange1Click(*display);
    EXPECT_TRUE(Same(Shown(), grey));
    EXPECT_EQ(ModifiedCount, 1);
    EXPECT_FALSE(View().CanUndo());
    Undolastchange1Click(*display); // nothing left to undo
    EXPECT_TRUE(Same(Shown(), grey));
    EXPECT_EQ(ModifiedCount, 1);
}

// Grey and negative on the 20x10 selection at (5,6) must leave all pixels outside it as they were.
// ASSERT_EQ stops at the first of up to 1800 mismatches. Then crop keeps just that region.
TEST_F(EditCommandsTest, SelectionEditsTouchOnlyTheSelectionAndCropRemovesIt) {
    const QImage picture = Picture(50, 40);
    const QRect area(5, 6, 20, 10);
    for (void (*command)(TDisplay&) : {GrayScale1Click, Converttonegative1Click}) {
        Show(picture);
        View().SetSelection(area);
        command(*display);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 50; ++x) {
                if (!area.contains(x, y)) {
                    ASSERT_EQ(Shown().pixel(x, y), picture.pixel(x, y));
                }
            }
        }
    }
    ModifiedCount = 0;
    Show(picture);
    View().SetSelection(area);
    Crop1Click(*display);
    // The cropped picture is exactly the selected 20x10 region, and the selection is gone.
    EXPECT_TRUE(Same(Shown(), picture.copy(area)));
    EXPECT_FALSE(View().HasSelection());
    EXPECT_EQ(ModifiedCount, 1);
    EXPECT_TRUE(View().CanUndo());
    // Resize now starts from the cropped size, so an untouched OK does not distort it.
    OkWith<TResizeForm>([](TResizeForm& f) {
        EXPECT_EQ(f.PixelWidth->value(), 20);
        EXPECT_EQ(f.PixelHeight->value(), 10);
    });
    // An unchanged cacheKey shows the view's image was not replaced at all.
    const qint64 before = Shown().cacheKey();
    Resize1Click(*display);
    EXPECT_EQ(Shown().cacheKey(), before); // the same size: nothing changes
    EXPECT_EQ(ModifiedCount, 2);           // but it counts
}

// Clicking AspectRatio toggles it, here so both sides can be set alone. 32768x32768 with no
// resampling must be refused with an error, leaving the picture, the counter and the undo history
// unchanged.
TEST_F(EditCommandsTest, AResizeAboveTheBudgetIsRefused) {
    const QImage picture = Picture();
    Show(picture);
    OkWith<TResizeForm>([](TResizeForm& f) {
        f.AspectRatio->click();
        f.PixelWidth->setValue(32768);
        f.PixelHeight->setValue(32768);
        f.ResampleFilter->setCurrentIndex(0); // None
    });
    Resize1Click(*display);
    ASSERT_EQ(ui.Boxes.size(), 1u);
    EXPECT_EQ(ui.Boxes[0].Kind, TMsgDlgType::mtError);
    EXPECT_TRUE(Same(Shown(), picture));
    EXPECT_EQ(ModifiedCount, 0);
    EXPECT_FALSE(View().CanUndo());
    // A size within the budget goes through (with the aspect kept again).
    ClearFormState();
    // With the aspect kept, 50 percent of 40x30 gives the 20x15 checked below.
    OkWith<TResizeForm>([](TResizeForm& f) { f.PercentWidth->setValue(50); });
    Resize1Click(*display);
    EXPECT_EQ(Shown().size(), QSize(20, 15));
    EXPECT_EQ(ModifiedCount, 1);
}

// Two strips whose long side is beyond the boxes' range, as the clamp to 3..32768 shows. Pressing
// Enter without typing must change nothing, add no undo step and show no text. The dialog must
// also be centred on the main window. SCOPED_TRACE names the strip by its width.
TEST_F(EditCommandsTest, OkOnAStripOutsideTheBoxesRangeLeavesThePictureAsItWas) {
    // A fixed geometry gives the centring check a known window.
    window.setGeometry(20, 30, 600, 500);
    QCoreApplication::processEvents();
    for (const QSize size : {QSize(1, 40000), QSize(40000, 2)}) {
        SCOPED_TRACE(size.width());
        QImage strip(size, QImage::Format_RGB888);
        strip.fill(QColor(10, 120, 200));
        // One red pixel makes any flip, transpose or resample of the strip fail Same.
        strip.setPixel(0, 0, qRgb(250, 0, 0));
        Show(strip);
        ModifiedCount = 0;
        QPoint centre, windowCentre;
        // The lambda captures by reference; it runs inside Resize1Click, while centre,
        // windowCentre and size are still alive.
        ui.Forms.push_back([&](QDialog& d) {
            auto& f = static_cast<TResizeForm&>(d);
            centre = f.frameGeometry().center();
            windowCentre = window.frameGeometry().center();
            // The boxes can only show the sides within their range.
            EXPECT_EQ(f.PixelWidth->value(), std::clamp(size.width(), 3, 32768));
            EXPECT_EQ(f.PixelHeight->value(), std::clamp(size.height(), 3, 32768));
            // Enter on the control that has the focus, with nothing typed.
            QWidget* focus = d.focusWidget() != nullptr ? d.focusWidget() : &d;
            QTest::keyClick(focus, Qt::Key_Return);
        });
        Resize1Click(*display);
        EXPECT_TRUE(ui.Forms.empty());
        EXPECT_TRUE(Same(Shown(), strip));
        EXPECT_FALSE(View().CanUndo());
        EXPECT_EQ(ui.Texts(), QStringList{});
        // Centred on the window it belongs to.
        EXPECT_LE((centre - windowCentre).manhattanLength(), 4);
    }

    // A side the user changes follows the box; the other stays as it was.
    QImage strip(1, 40000, QImage::Format_RGB888);
    strip.fill(QColor(10, 120, 200));
    Show(strip);
    // The click toggles AspectRatio, so it is clicked only when checked. Setting the width to 5 on
    // the 1x40000 strip must give 5x40000. The height box shows only 32768, but the height stays
    // at 40000 because it was not changed.
    OkWith<TResizeForm>([](TResizeForm& f) {
        if (f.AspectRatio->isChecked()) {
            f.AspectRatio->click();
        }
        f.PixelWidth->setValue(5);
    });
    Resize1Click(*display);
    EXPECT_EQ(Shown().size(), QSize(5, 40000));
}

// From 40x30 with the aspect kept, width 20 gives height 15. Minimising and restoring the dialog
// must not reset either box.
TEST_F(EditCommandsTest, TheResizeDialogKeepsTypedSizesOverAMinimise) {
    Show(Picture(40, 30));
    ui.Forms.push_back([](QDialog& d) {
        auto& f = static_cast<TResizeForm&>(d);
        f.PixelWidth->setValue(20);
        f.setWindowState(Qt::WindowMinimized);
        QCoreApplication::processEvents();
        f.setWindowState(Qt::WindowNoState);
        QCoreApplication::processEvents();
        EXPECT_EQ(f.PixelWidth->value(), 20);
        EXPECT_EQ(f.PixelHeight->value(), 15);
        ClickButton(f, "OkBtn");
    });
    Resize1Click(*display);
    EXPECT_EQ(Shown().size(), QSize(20, 15));
}

// Plays a three-frame GIF, then edits it. The edit must stop the timer, so processing the pending
// events cannot swap a next frame over the edited picture; the same cacheKey proves it.
TEST_F(EditCommandsTest, APlayingAnimationKeepsTheEdit) {
    dir.Write(
        "anim.gif",
        WriteGifFixture(8, 8, {{0, 0, 8, 8, 1, 20}, {0, 0, 8, 8, 2, 30}, {0, 0, 8, 8, 3, 40}}));
    Open({"anim.gif"});
    display->SelectOnly(0);
    display->VideoPlayBtnClick();
    ASSERT_TRUE(display->VideoTimer->isActive());
    Converttonegative1Click(*display);
    const QImage edited = Shown();
    // Playback stopped with the edit: no frame can replace it.
    EXPECT_FALSE(display->VideoTimer->isActive());
    QCoreApplication::processEvents();
    EXPECT_EQ(Shown().cacheKey(), edited.cacheKey());
    EXPECT_EQ(ModifiedCount, 1);
}

// Copying the selection puts both a standard image and the raw format on the clipboard, and
// copying does not count. Then a paste after an edit is tried with the save question turned on.
TEST_F(EditCommandsTest, CopyAndPasteThroughTheClipboard) {
    const QImage picture = Picture(30, 20);
    Show(picture);
    View().SetSelection(QRect(3, 4, 10, 6));
    Copytoclipboard1Click(*display);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->hasImage());
    EXPECT_TRUE(data->hasFormat(kRawImageMimeType));
    EXPECT_EQ(ModifiedCount, 0);

    // An edit, then a paste with the save question (answered No).
    Settings.ModifiedWarnings = true;
    View().ClearSelection();
    GrayScale1Click(*display);
    const QImage grey = Shown();
    ui.Answers.push_back(TModalResult::mrNo);
    Pastefromclipboard1Click(*display);
    ASSERT_EQ(ui.Boxes.size(), 1u);
    EXPECT_EQ(ui.Boxes[0].Kind, TMsgDlgType::mtWarning);
    // The pasted picture is the copied 10x6 area. The paste resets the counter to 0 and ShownIndex
    // to -1.
    EXPECT_TRUE(Same(Shown(), picture.copy(3, 4, 10, 6)));
    EXPECT_EQ(ModifiedCount, 0);
    EXPECT_EQ(display->ShownIndex, -1);
    // Undo right after restores the picture before the paste.
    Undolastchange1Click(*display);
    EXPECT_TRUE(Same(Shown(), grey));
    EXPECT_EQ(ModifiedCount, 0);
}

TEST_F(EditCommandsTest, PasteReadsRawPngAndBmpAndRefusesADamagedPayload) {
    const QImage picture = Picture(12, 9);
    // Encodes the 12x9 picture in a given format into an in-memory byte array.
    auto encoded = [&](const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, format);
        return bytes;
    };
    QImage withAlpha = picture.convertToFormat(QImage::Format_ARGB32);
    withAlpha.setPixel(0, 0, qRgba(10, 20, 30, 40));
    QByteArray overflowing = EncodeRawImage(picture);
    overflowing[4] = char(0xFF); // width 65535 ...
    overflowing[5] = char(0xFF);
    overflowing[8] = char(0xFF); // ... times height 65535: not the payload's size
    overflowing[9] = char(0xFF);
    struct Case {
        const char* Name;
        QString Type;
        QByteArray Bytes;
        QImage Expected; // null: refused with a message
    } cases[] = {
        {"raw", kRawImageMimeType, EncodeRawImage(picture), picture},
        {"raw keeps alpha", kRawImageMimeType, EncodeRawImage(withAlpha), withAlpha},
        {"png", "image/png", encoded("PNG"), picture},
        {"bmp", "image/bmp", encoded("BMP"), picture},
        {"short raw", kRawImageMimeType, EncodeRawImage(picture).left(40), QImage()},
        {"overflowing raw", kRawImageMimeType, overflowing, QImage()},
        {"damaged png", "image/png", encoded("PNG").left(30), QImage()},
    };
    // A 5x5 starting picture differs in size from every payload, so a paste that went through
    // cannot go unnoticed.
    const QImage before = Picture(5, 5);
    // The valid payloads (raw, raw with alpha, PNG and BMP) must paste exactly. A raw payload cut
    // to 40 bytes, the one whose size fields do not match its length, and a PNG cut to 30 bytes
    // must each be refused with one error box.
    for (const Case& c : cases) {
        ui.Boxes.clear();
        Show(before);
        auto* data = new QMimeData;
        data->setData(c.Type, c.Bytes);
        // QClipboard takes ownership of the QMimeData, which is why it is allocated with new and
        // never deleted here.
        QGuiApplication::clipboard()->setMimeData(data);
        Pastefromclipboard1Click(*display);
        if (c.Expected.isNull()) {
            EXPECT_TRUE(Same(Shown(), before)) << c.Name;
            ASSERT_EQ(ui.Boxes.size(), 1u) << c.Name;
            EXPECT_EQ(ui.Boxes[0].Kind, TMsgDlgType::mtError) << c.Name;
        } else {
            EXPECT_TRUE(Same(Shown(), c.Expected)) << c.Name;
            EXPECT_TRUE(ui.Boxes.empty()) << c.Name;
        }
    }
    // An empty clipboard: nothing happens, quietly.
    ui.Boxes.clear();
    QGuiApplication::clipboard()->clear();
    Show(before);
    Pastefromclipboard1Click(*display);
    EXPECT_TRUE(Same(Shown(), before));
    EXPECT_TRUE(ui.Boxes.empty());
}

TEST_F(EditCommandsTest, MenuOpeningEnablesUndoCropAndPaste) {
    // The first three actions belong to the main menu and the last three to the popup, as the
    // checks below show.
    QAction undo, crop, paste, iUndo, iCrop, iPaste;
    TEditMenuItems items{&undo, &crop, &paste, &iUndo, &iCrop, &iPaste};
    Show(Picture());
    // With a picture but no undo step, no selection and a clipboard cleared in SetUp, all six
    // items must be disabled.
    ImagePopupPopup(*display, items);
    for (QAction* a : {&undo, &crop, &paste, &iUndo, &iCrop, &iPaste}) {
        EXPECT_FALSE(a->isEnabled());
    }
    // The grey edit gives an undo step, the selection makes crop possible, and the clipboard now
    // holds an image.
    GrayScale1Click(*display);
    View().SetSelection(QRect(1, 1, 4, 4));
    QGuiApplication::clipboard()->setMimeData(NewImageMimeData(Picture(3, 3)));
    // Opening the main menu updates only its own three items.
    Image1Click(*display, items);
    EXPECT_TRUE(undo.isEnabled());
    EXPECT_TRUE(crop.isEnabled());
    EXPECT_TRUE(paste.isEnabled());
    EXPECT_FALSE(iUndo.isEnabled()); // the menu leaves the popup's items alone
    ImagePopupPopup(*display, items);
    EXPECT_TRUE(iUndo.isEnabled());
    EXPECT_TRUE(iCrop.isEnabled());
    EXPECT_TRUE(iPaste.isEnabled());
}

// A large JPEG shown fitted is decoded reduced; the edits, the copy and the status bar still see
// the picture at its full size.
TEST_F(EditCommandsTest, AFittedPictureIsEditedAndCopiedAtItsFullSize) {
    const QByteArray jpeg = WriteJpegFixture(Picture(1600, 1200), 3, false, 90);
    dir.Write("big.jpg", jpeg);
    Open({"big.jpg"});
    // At 800x600 the 1600x1200 picture is shown fitted, and the view holds a reduced decode, as
    // asserted below.
    window.resize(800, 600);
    QCoreApplication::processEvents();
    display->SelectOnly(0);
    ASSERT_TRUE(View().Bitmap()->IsReduced());
    // The status panel still reports the full 1600x1200 size.
    EXPECT_TRUE(display->Panels[1]->text().startsWith(QStringLiteral("1600x1200x")));
    QImage full;
    TImageInfo info;
    TImageError error;
    // Decodes the whole JPEG directly to get the full-size picture to compare against.
    ASSERT_TRUE(ReadImageData(reinterpret_cast<const uint8_t*>(jpeg.constData()),
                              size_t(jpeg.size()), TReadOptions(), full, info, error));

    Copytoclipboard1Click(*display);
    QString clipboardError;
    // The copy is taken from the full-size picture, not from the reduced one in view.
    EXPECT_TRUE(
        Same(ImageFromMimeData(QGuiApplication::clipboard()->mimeData(), clipboardError), full));
    // The edit works on the full picture: the size is 1600x1200 and the bitmap is no longer
    // reduced.
    Converttonegative1Click(*display);
    EXPECT_EQ(View().ImageSize(), QSize(1600, 1200));
    EXPECT_TRUE(Same(Shown(), Negative(full)));
    EXPECT_FALSE(View().Bitmap()->IsReduced());
    // Undo returns the full picture, not the reduced decode.
    Undolastchange1Click(*display);
    EXPECT_TRUE(Same(Shown(), full));
}
