#include "imaging/JpegTrans.h"

#include "imagepack/JpegTransform.h"
#include "platform/FormState.h"
#include "platform/Progress.h"
#include "platform/RadioGroup.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/ChildPeak.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestScopes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QStringList Listing(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The scripted Ui with a clock that does not wait, a main window, and a host that records what the
// command asks of the window.
struct TJpegTransFixture {
    TScriptedUi Ui;
    TScopedClock ManualClock;
    TTestDir Dir;
    QWidget Main;
    QStringList Messages;
    std::vector<TJpegTransEntry> Selected;
    std::vector<int> Dropped;
    int Reloads = 0;
    TJpegTransHost Host;
    TJpegTransFixture() {
        ClearFormState();
        Ui.OnProcessMessages = [this] {
            if (Messages.isEmpty() || Messages.back() != Progress().Message()) {
                Messages << Progress().Message();
            }
        };
        Host.Window = &Main;
        Host.SelectedEntries = [this] { return Selected; };
        Host.DropThumbnail = [this](int index) { Dropped.push_back(index); };
        Host.ReloadPreview = [this] { ++Reloads; };
    }
    ~TJpegTransFixture() { ClearFormState(); }
    TJpegTransEntry Jpeg(const QString& name, int index, int seed = 0) {
        return {Dir.Write(name, WriteJpegFixture(TestPicture(48, 32, seed), 3, false)), index};
    }
    // The dialog's next run: pick `item` and click a button.
    void Choose(int item, const char* button = "OkBtn") {
        Ui.Forms.push_back([item, button](QDialog& d) {
            static_cast<TJpegForm&>(d).Transformation->SetItemIndex(item);
            ClickButton(d, QString::fromLatin1(button));
        });
    }
};

QByteArray Turned(const QByteArray& bytes, int item) {
    QByteArray out;
    TJpegRefusal refusal = TJpegRefusal::None;
    TransformJpegData(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                      item, out, refusal);
    return out;
}

TEST(JpegTrans, TheDialog) {
    TJpegTransFixture fx;
    TJpegForm form;
    EXPECT_EQ(form.windowTitle(), QString("Lossless Jpeg Transform"));
    EXPECT_EQ(form.Transformation->title(), QString("Transformation"));
    EXPECT_EQ(form.Transformation->Items(),
              QStringList({"Rotate 90 cw", "Rotate 90 ccw", "Rotate 180", "Mirror", "Flip"}));
    EXPECT_EQ(form.Transformation->ItemIndex(), 0);
    EXPECT_EQ(form.OkBtn->text(), QString("Ok"));
    EXPECT_TRUE(form.OkBtn->isDefault());
    EXPECT_EQ(form.CancelBtn->text(), QString("Cancel"));
    EXPECT_EQ(form.header->textFormat(), Qt::PlainText);
    // Three columns, filled top to bottom: items 0 and 2 head the first two.
    form.Transformation->layout()->activate();
    EXPECT_EQ(form.Transformation->Button(0)->y(), form.Transformation->Button(2)->y());
    EXPECT_LT(form.Transformation->Button(0)->x(), form.Transformation->Button(2)->x());
}

// The dialog opens centred on the main window, wherever that stands on the screen.
TEST(JpegTrans, TheDialogIsCentredOnTheMainWindow) {
    TJpegTransFixture fx;
    fx.Selected = {fx.Jpeg("only.jpg", 0)};
    for (const QRect place : {QRect(20, 30, 420, 300), QRect(300, 200, 480, 380)}) {
        fx.Main.setGeometry(place);
        fx.Main.show();
        QPoint dialogCentre;
        QWidget* owner = nullptr;
        fx.Ui.Forms.push_back([&](QDialog& d) {
            dialogCentre = d.frameGeometry().center();
            owner = d.parentWidget();
            ClickButton(d, QStringLiteral("CancelBtn"));
        });
        EXPECT_EQ(Jpegtransform1Click(fx.Host), 0);
        EXPECT_EQ(owner, &fx.Main);
        const QPoint mainCentre = fx.Main.frameGeometry().center();
        EXPECT_LE((dialogCentre - mainCentre).manhattanLength(), 2)
            << dialogCentre.x() << "," << dialogCentre.y() << " vs " << mainCentre.x() << ","
            << mainCentre.y();
    }
}

TEST(JpegTrans, HeaderNamesTheFileOrTheCountAndTheChoiceComesBack) {
    TJpegTransFixture fx;
    const TJpegTransEntry one = fx.Jpeg("only.jpg", 4);
    QStringList headers;
    auto record = [&](int item, const char* button) {
        fx.Ui.Forms.push_back([&headers, item, button](QDialog& d) {
            auto& form = static_cast<TJpegForm&>(d);
            headers << form.header->text() + "|" +
                           QString::number(form.Transformation->ItemIndex());
            form.Transformation->SetItemIndex(item);
            ClickButton(d, QString::fromLatin1(button));
        });
    };
    fx.Selected = {one};
    record(jtMirror, "OkBtn");
    EXPECT_EQ(Jpegtransform1Click(fx.Host), 1);
    fx.Selected = {one, fx.Jpeg("b.jpg", 5), fx.Jpeg("c.jpg", 6)};
    record(jtFlip, "CancelBtn");
    EXPECT_EQ(Jpegtransform1Click(fx.Host), 0);
    // Cancel kept nothing: the choice of the last OK comes back.
    record(jtRotate90, "CancelBtn");
    EXPECT_EQ(Jpegtransform1Click(fx.Host), 0);
    EXPECT_EQ(headers, QStringList({"only.jpg|0", "Files selected: 3|3", "Files selected: 3|3"}));
    EXPECT_EQ(fx.Reloads, 1);
    EXPECT_TRUE(fx.Ui.Boxes.empty());
}

TEST(JpegTrans, NothingSelected) {
    TJpegTransFixture fx;
    EXPECT_EQ(Jpegtransform1Click(fx.Host), 0);
    EXPECT_EQ(fx.Ui.Texts(), QStringList({"No files selected"}));
    EXPECT_EQ(fx.Reloads, 0);
}

// JPEG, PNG, JPEG: the first is turned, the box names the PNG, the third stays, and the folder
// holds what it held.
TEST(JpegTrans, APngAmongJpegsEndsTheBatch) {
    TJpegTransFixture fx;
    const TJpegTransEntry first = fx.Jpeg("a.jpg", 0, 1);
    const TJpegTransEntry png = {
        fx.Dir.Write("b.png", WritePngFixture(TestPicture(20, 20), 2, 8, false)), 1};
    const TJpegTransEntry third = fx.Jpeg("c.jpg", 2, 3);
    const QByteArray firstBytes = ReadFileBytes(first.Path);
    const QByteArray pngBytes = ReadFileBytes(png.Path);
    const QByteArray thirdBytes = ReadFileBytes(third.Path);
    const QStringList before = Listing(fx.Dir.Path());
    fx.Selected = {first, png, third};
    fx.Choose(jtRotate180);
    EXPECT_EQ(Jpegtransform1Click(fx.Host), 1);
    EXPECT_EQ(ReadFileBytes(first.Path), Turned(firstBytes, jtRotate180));
    EXPECT_EQ(ReadFileBytes(png.Path), pngBytes);
    EXPECT_EQ(ReadFileBytes(third.Path), thirdBytes);
    EXPECT_EQ(Listing(fx.Dir.Path()), before);
    ASSERT_EQ(fx.Ui.Boxes.size(), 1u);
    EXPECT_EQ(fx.Ui.Boxes[0].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(fx.Ui.Boxes[0].Text,
              "Error transforming " + png.Path + "\rOnly valid JPG files can be transformed");
    EXPECT_EQ(fx.Dropped, std::vector<int>({0}));
    EXPECT_EQ(fx.Messages, QStringList({first.Path, png.Path, "Files transformed: 1"}));
    EXPECT_EQ(ProgressForm->windowTitle(), QString("JPEG Transform"));
    EXPECT_FALSE(Progress().isVisible());
    EXPECT_TRUE(fx.Main.isEnabled());
    EXPECT_EQ(fx.Reloads, 1);
}

// Events run only while the batch runs: the preview is reloaded with nothing pumped after the
// progress window has closed.
TEST(JpegTrans, EventsArePumpedOnlyInsideTheBatch) {
    TJpegTransFixture fx;
    fx.Selected = {fx.Jpeg("p1.jpg", 0, 1), fx.Jpeg("p2.jpg", 1, 2)};
    fx.Choose(jtMirror);
    std::vector<bool> inBatch;
    fx.Ui.OnProcessMessages = [&inBatch] { inBatch.push_back(BatchRunning()); };
    EXPECT_EQ(Jpegtransform1Click(fx.Host), 2);
    ASSERT_FALSE(inBatch.empty());
    EXPECT_EQ(std::count(inBatch.begin(), inBatch.end(), false), 0);
    EXPECT_EQ(fx.Reloads, 1);
}

TEST(JpegTrans, CancelStopsBeforeTheNextFile) {
    TJpegTransFixture fx;
    const std::vector<TJpegTransEntry> entries = {fx.Jpeg("c1.jpg", 0, 1), fx.Jpeg("c2.jpg", 1, 2),
                                                  fx.Jpeg("c3.jpg", 2, 3)};
    const QByteArray second = ReadFileBytes(entries[1].Path);
    fx.Ui.OnProcessMessages = [&] {
        if (Progress().Message() == entries[1].Path && !ProgressCancelled) {
            Progress().CancelBtn->click();
        }
        fx.Messages << Progress().Message();
    };
    EXPECT_EQ(TransformJpegFiles(fx.Host, entries, jtMirror), 1);
    EXPECT_EQ(ReadFileBytes(entries[1].Path), second);
    EXPECT_TRUE(fx.Ui.Boxes.empty());
    EXPECT_EQ(fx.Messages.back(), QString("Files transformed: 1"));
    EXPECT_EQ(fx.Dropped, std::vector<int>({0}));
}

// More files than are turned ahead at once, with a damaged one in the middle: the files before it
// change in list order, the box names it, and no file after it changes, although several of them
// were turned ahead of the batch; nothing is left beside them.
TEST(JpegTrans, FilesTurnedAheadOfARefusalStayAsTheyWere) {
    TJpegTransFixture fx;
    constexpr int kFiles = 40;
    constexpr int kDamaged = 9;
    std::vector<TJpegTransEntry> entries;
    std::vector<QByteArray> before;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        if (i == kDamaged) {
            const QByteArray jpeg = WriteJpegFixture(TestPicture(48, 32, i), 3, false);
            entries.push_back({fx.Dir.Write(name, jpeg.left(jpeg.size() / 2)), i});
        } else {
            entries.push_back(fx.Jpeg(name, i, i));
        }
        before.push_back(ReadFileBytes(entries.back().Path));
    }
    const QStringList listing = Listing(fx.Dir.Path());
    EXPECT_EQ(TransformJpegFiles(fx.Host, entries, jtRotate270), kDamaged);
    QStringList messages;
    std::vector<int> dropped;
    for (int i = 0; i < kFiles; ++i) {
        const bool turned = i < kDamaged;
        EXPECT_EQ(ReadFileBytes(entries[size_t(i)].Path),
                  turned ? Turned(before[size_t(i)], jtRotate270) : before[size_t(i)])
            << i;
        if (i <= kDamaged) {
            messages << entries[size_t(i)].Path;
        }
        if (turned) {
            dropped.push_back(i);
        }
    }
    messages << QStringLiteral("Files transformed: %1").arg(kDamaged);
    EXPECT_EQ(fx.Messages, messages);
    EXPECT_EQ(fx.Dropped, dropped);
    EXPECT_EQ(fx.Ui.Texts(), QStringList({JpegTransformErrorText(entries[kDamaged].Path)}));
    EXPECT_EQ(Listing(fx.Dir.Path()), listing);
}

// Two entries that name one file (a link beside its target): the file is turned once, and the
// second entry is refused rather than turned a second time.
TEST(JpegTrans, OneFileIsTurnedOncePerBatch) {
    TJpegTransFixture fx;
    const TJpegTransEntry file = fx.Jpeg("photo.jpg", 0, 4);
    const QString link = fx.Dir.Path("alias.jpg");
    ASSERT_TRUE(QFile::link(file.Path, link));
    const QByteArray original = ReadFileBytes(file.Path);
    EXPECT_EQ(TransformJpegFiles(fx.Host, {{link, 0}, file}, jtRotate90), 1);
    EXPECT_EQ(ReadFileBytes(file.Path), Turned(original, jtRotate90));
    EXPECT_EQ(fx.Ui.Texts(), QStringList({JpegTransformErrorText(file.Path)}));
}

// Pictures followed by hundreds of megabytes (sparse, so the test costs no disk) are turned on the
// cores within a small memory, whatever follows them: the tail is looked at, never loaded. Zero
// padding is turned with the picture; a byte of data at its end is refused.
TEST(JpegTrans, WhatFollowsThePictureIsNeverLoaded) {
    TJpegTransFixture fx;
    for (const qint64 tail : {qint64(300) << 20, qint64(1536) << 20}) {
        std::vector<TJpegTransEntry> entries;
        for (int i = 0; i < 3; ++i) {
            entries.push_back(fx.Jpeg(QStringLiteral("tail%1.jpg").arg(i), i, i));
            QFile file(entries.back().Path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            const qint64 end = file.size() + tail;
            ASSERT_TRUE(file.resize(end));
            if (i == 2) {
                ASSERT_TRUE(file.seek(end - 1));
                ASSERT_EQ(file.write("x", 1), 1);
            }
        }
        const QByteArray third = ReadFileHead(entries[2].Path, 4096);
        const TChildCost cost = RunInChild([&] {
            const int turned = TransformJpegFiles(fx.Host, entries, jtRotate90);
            return turned == 2 &&
                           fx.Ui.Texts() == QStringList({JpegTransformErrorText(entries[2].Path)})
                       ? 0
                       : 1;
        });
        ASSERT_TRUE(cost.Finished) << tail;
        EXPECT_EQ(cost.Result, 0) << tail;
        ASSERT_LE(cost.PeakBytes, uint64_t(256) << 20) << tail;
        EXPECT_LT(QFileInfo(entries[0].Path).size(), qint64(1) << 20);
        EXPECT_GT(QFileInfo(entries[2].Path).size(), tail);
        EXPECT_EQ(ReadFileHead(entries[2].Path, 4096), third);
    }
}

// A file the system will not let the batch write names what failed and why, as the other batches
// do; the text about valid JPEG files is for what cannot be turned.
TEST(JpegTrans, TheBoxGivesTheReasonWhenTheSystemRefuses) {
    TJpegTransFixture fx;
    const QString why = QString::fromLocal8Bit(std::strerror(EACCES));
    // A read-only file: refused before anything is written.
    const TJpegTransEntry readOnly = fx.Jpeg("readonly.jpg", 0, 1);
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly.Path).constData(), 0444), 0);
    EXPECT_EQ(TransformJpegFiles(fx.Host, {readOnly}, jtFlip), 0);
    EXPECT_EQ(fx.Ui.Texts(), QStringList({"Error writing to " + readOnly.Path + "\r" + why}));

    // A read-only folder, for a user the system holds to its modes (root is not).
    TTestDir other;
    const QString folder = other.Path("locked");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString inLocked =
        other.Write("locked/photo.jpg", WriteJpegFixture(TestPicture(48, 32, 2), 3, false));
    ASSERT_EQ(::chmod(QFile::encodeName(other.Path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(inLocked).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    const QByteArray lockedBytes = ReadFileBytes(inLocked);
    const auto expectOne = [&fx](const QString& path, const QString& text) {
        return TransformJpegFiles(fx.Host, {{path, 0}}, jtRotate90) == 0 &&
                       fx.Ui.Texts().value(0) == text
                   ? 0
                   : 1;
    };
    TChildCost locked = RunInChild([&] {
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            return 2;
        }
        fx.Ui.Boxes.clear();
        return expectOne(inLocked, "Error writing to " + inLocked + "\r" + why);
    });
    ASSERT_TRUE(locked.Finished);
    EXPECT_EQ(locked.Result, 0);
    EXPECT_EQ(ReadFileBytes(inLocked), lockedBytes);
    EXPECT_EQ(Listing(folder), QStringList({"photo.jpg"}));
    ::chmod(QFile::encodeName(folder).constData(), 0755);

    // A full disk, made real by a file-size limit.
    const QByteArray big = WriteJpegFixture(TestPicture(640, 480, 8), 3, false, 100);
    const QString full = fx.Dir.Write("full.jpg", big);
    const TChildCost disk = RunInChild([&] {
        const TFileSizeLimit limit(4096);
        fx.Ui.Boxes.clear();
        return limit.Active ? expectOne(full, "Error writing to " + full + "\r" +
                                                  QString::fromLocal8Bit(std::strerror(EFBIG)))
                            : 2;
    });
    ASSERT_TRUE(disk.Finished);
    EXPECT_EQ(disk.Result, 0);
    EXPECT_EQ(ReadFileBytes(full), big);
}

} // namespace
