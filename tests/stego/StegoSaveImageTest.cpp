// Saving a picture with hidden data in each of the five lossless formats: ImageMagick decodes the
// saved file to exactly our pixels (so no orientation or channel fault of our own reader can hide
// one of the writer), and the data come back out of the reloaded file.
#include "imagepack/ImageRead.h"
#include "platform/FormState.h"
#include "platform/RadioGroup.h"
#include "stego/Stego.h"
#include "stego/StegoAccess.h"
#include "stego/StegoCommands.h"
#include "stego/StegoSaveForm.h"
#include "tests/stego/StegoTestImages.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

// The pixels of a file as ImageMagick reads them: R, G, B bytes, rows from the top.
QByteArray DecodedByImageMagick(const QString& path) {
    QProcess p;
    // convert rather than stream: stream hands out a bottom-up BMP's rows in file order.
    p.start(QStringLiteral("/usr/bin/convert"),
            {path, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgb:-")});
    p.waitForFinished(60000);
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

// Hides a data file in the host's picture and answers the save question with format `format`.
void InsertAndSave(TScriptedUi& ui, TStegoHost& host, const QString& dataFile, int format) {
    ui.Forms.push_back([=](QDialog& d) {
        auto* type = d.findChild<TRadioGroup*>(QStringLiteral("DataType"));
        type->Button(1)->click();
        d.findChild<QLineEdit*>(QStringLiteral("DataFile"))->setText(dataFile);
        d.findChild<QLineEdit*>(QStringLiteral("Password1"))->setText(QStringLiteral("pw"));
        d.findChild<QLineEdit*>(QStringLiteral("Password2"))->setText(QStringLiteral("pw"));
        ClickButton(d, QStringLiteral("OkBtn"));
    });
    ui.Forms.push_back([=](QDialog& d) {
        static_cast<TStegoSaveForm&>(d).FileFormat->Button(format)->click();
        ClickButton(d, QStringLiteral("OkBtn"));
    });
    StegoInsert1Click(host);
}

} // namespace

TEST(StegoSaveImage, EachFormatKeepsEveryBit) {
    if (!QFileInfo(QStringLiteral("/usr/bin/convert")).isExecutable()) {
        GTEST_SKIP() << "ImageMagick's convert is missing (scripts/install-deps installs it)";
    }
    TScriptedUi ui;
    TTestDir dir;
    ClearFormState();
    const QByteArray data = PatternBytes(2000, 21);
    const QString dataFile = dir.Write(QStringLiteral("secret.dat"), data);
    const char* exts[] = {"png", "tif", "pcx", "tga", "bmp"};
    for (int f = 0; f < 5; ++f) {
        SCOPED_TRACE(exts[f]);
        QImage image = PatternCarrier(64, 48, uint32_t(30 + f));
        int modified = 0;
        TStegoHost host;
        host.Image = &image;
        host.ModifiedCount = &modified;
        const QString path = dir.Path(QStringLiteral("s.") + QLatin1String(exts[f]));
        ui.SaveFiles.push_back(path);
        InsertAndSave(ui, host, dataFile, f);
        ASSERT_TRUE(ui.Texts().isEmpty()) << ui.Texts().join('|').toStdString();
        EXPECT_EQ(ui.FileRequests.back().DefaultExt, QLatin1String(exts[f]));
        EXPECT_EQ(modified, 0); // saved

        EXPECT_EQ(DecodedByImageMagick(path), CarrierBytes(image));
        QImage loaded;
        TImageInfo info;
        TImageError error = TImageError::None;
        ASSERT_TRUE(ReadImageFile(path, TReadOptions(), loaded, info, error));
        QImage carrier = StegoCarrierOf(loaded);
        TStegoHeader header;
        ASSERT_TRUE(
            StegoTryPassword(carrier, TSecretBytes("pw", 2), StegoSignature(carrier), header));
        ASSERT_TRUE(StegoHeaderUsable(header, carrier));
        EXPECT_EQ(header.Name(), QStringLiteral("secret.dat"));
        EXPECT_EQ(StegoReadData(carrier, TSecretBytes("pw", 2), StegoSignature(carrier), header),
                  data);
    }
}

TEST(StegoSaveImage, WriteErrorIsShownAndTheOldFileKept) {
    TScriptedUi ui;
    TTestDir dir;
    ClearFormState();
    const QString dataFile = dir.Write(QStringLiteral("d"), PatternBytes(100));
    const QString target = dir.Write(QStringLiteral("old.bmp"), "old file");
    QImage image = PatternCarrier(200, 100, 3); // a 60 KB BMP
    int modified = 0;
    TStegoHost host;
    host.Image = &image;
    host.ModifiedCount = &modified;
    ui.SaveFiles.push_back(target);
    {
        TFileSizeLimit full(4096);
        ASSERT_TRUE(full.Active);
        InsertAndSave(ui, host, dataFile, 4);
    }
    EXPECT_EQ(ui.Texts(), QStringList{QStringLiteral("Error writing to ") + target});
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(ReadFileBytes(target), QByteArray("old file"));
}
