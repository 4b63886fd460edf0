/*
 * Tests the save-format dialog: its eight pages and their choices, that the starting controls
 * yield TSaveOptions' defaults, and that FormatPanel names the active page. Through a scripted OK,
 * it checks that the handlers update the labels and options and that BMP RLE is enabled only for
 * 256 and 16 colours. It also checks that Options drops RLE for true colour and that Cancel keeps
 * the earlier choice.
 */
#include "imaging/FormatForm.h"

#include "platform/RadioGroup.h"
#include "tests/support/ScriptedUi.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <gtest/gtest.h>

TEST(FormatForm, StartsWithTheInitialChoicesAndNamesTheActivePage) {
    TFormatForm form;
    EXPECT_EQ(form.windowTitle(), QString("Select File Format"));
    const QStringList pages = {"BMP", "GIF", "JPG", "JP2", "PCX", "PNG", "TGA", "TIF"};
    ASSERT_EQ(form.PageControl1->count(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(form.PageControl1->tabText(i), pages[i]);
    }
    // "&&" is Qt's escape for a literal ampersand in a label, so these show as "B&W".
    EXPECT_EQ(form.BMPColors->Items(), QStringList({"True", "256", "16", "B&&W"}));
    EXPECT_EQ(form.GIFColors->Items(), QStringList({"256", "16", "B&&W"}));
    EXPECT_EQ(form.PNGColors->Items(), QStringList({"True", "256", "B&&W"}));
    EXPECT_EQ(form.TIFCompression->Items(), QStringList({"LZW", "JPEG", "PACKBITS", "CCITT1D",
                                                         "G3FAX1D", "G3FAX2D", "G4FAX", "None"}));
    EXPECT_FALSE(form.BMPRLE->isEnabled());
    EXPECT_TRUE(form.PCXRLE->isChecked());
    EXPECT_TRUE(form.TGACompression->isChecked());
    EXPECT_EQ(form.JPGQualityLabel->text(), QString("Quality: 80"));
    EXPECT_EQ(form.JP2RateLabel->text(), QString("Rate: 100"));

    // The initial controls give the record's defaults.
    const TSaveOptions o = form.Options(), d;
    EXPECT_EQ(o.BmpColors, d.BmpColors);
    EXPECT_EQ(o.GifColors, d.GifColors);
    EXPECT_EQ(o.JpegQuality, d.JpegQuality);
    EXPECT_EQ(o.Jp2Rate, d.Jp2Rate);
    EXPECT_EQ(o.PcxRle, d.PcxRle);
    EXPECT_EQ(o.TgaRle, d.TgaRle);
    EXPECT_EQ(o.TiffCompression, d.TiffCompression);

    const char* names[] = {"Windows Bitmap (bmp)",
                           "Graphic Interchange Format (gif)",
                           "Joint Photographic Experts Group (jpg)",
                           "JPEG 2000 (jp2)",
                           "Paintbrush (pcx)",
                           "Portable Network Graphics (png)",
                           "Targa (tga)",
                           "Tagged Image File Format (tif)"};
    for (int i = 7; i >= 0; --i) {
        form.PageControl1->setCurrentIndex(i);
        EXPECT_EQ(form.FormatPanel->text(), QString(names[i]));
    }
}

TEST(FormatForm, HandlersThroughTheControls) {
    TScriptedUi ui;
    TFormatForm form;
    ui.Forms.push_back([&](QDialog& d) {
        auto& f = static_cast<TFormatForm&>(d);
        // RLE only while 256 or 16 is chosen.
        const bool enabled[] = {false, true, true, false};
        for (int i = 0; i < 4; ++i) {
            f.BMPColors->Button(i)->click();
            EXPECT_EQ(f.BMPRLE->isEnabled(), enabled[i]) << i;
        }
        f.BMPColors->Button(1)->click();
        f.BMPRLE->setChecked(true);
        f.JPGQuality->setValue(37);
        f.JPGSmooth->setValue(5);
        f.JP2Rate->setValue(0);
        // Index 6 in the TIFF list is G4FAX.
        f.TIFCompression->Button(6)->click();
        // Index 1 in the JPG colours is the choice that sets JpegGray.
        f.JPGColors->Button(1)->click();
        f.PageControl1->setCurrentIndex(sfTIF);
        ClickButton(d, "OkBtn");
    });
    ASSERT_EQ(ui.RunModal(form), QDialog::Accepted);
    EXPECT_EQ(form.JPGQualityLabel->text(), QString("Quality: 37"));
    EXPECT_EQ(form.JPGSmoothLabel->text(), QString("Smoothing: 5"));
    EXPECT_EQ(form.JP2RateLabel->text(), QString("Rate: 0"));
    EXPECT_EQ(form.FormatIndex(), int(sfTIF));
    const TSaveOptions o = form.Options();
    EXPECT_EQ(o.BmpColors, TColorDepth::Colors256);
    EXPECT_TRUE(o.BmpRle);
    EXPECT_TRUE(o.JpegGray);
    EXPECT_EQ(o.JpegQuality, 37);
    EXPECT_EQ(o.JpegSmoothing, 5);
    EXPECT_EQ(o.Jp2Rate, 0);
    EXPECT_EQ(o.TiffCompression, TTiffCompression::G4Fax);

    // True colour with the box still checked: no RLE reaches the writer.
    form.BMPColors->Button(0)->click();
    EXPECT_FALSE(form.Options().BmpRle);

    // Cancel keeps what was chosen before, for the next use in the run.
    ui.Forms.push_back([](QDialog& d) { ClickButton(d, "CancelBtn"); });
    // After Cancel, the page and its panel text stay at TIF, as chosen before.
    EXPECT_EQ(ui.RunModal(form), QDialog::Rejected);
    EXPECT_EQ(form.FormatIndex(), int(sfTIF));
    EXPECT_EQ(form.FormatPanel->text(), QString("Tagged Image File Format (tif)"));
}
