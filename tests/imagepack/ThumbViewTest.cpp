/*
 * These tests cover the thumbnail strip: cells are given a file, an image or a caption, and
 * ResetCells and DropCell clear them. A cell's file is read in the background only once the strip
 * is painted. WaitForReads lets the results arrive, and unreadable files raise WrongImage with the
 * row. Results are kept against the file, not the row, so a file changed or moved while read never
 * lands in the cell. The strip shares the list's model and selection model, steps the current row
 * with keys, and reports right presses by row.
 */
#include "imagepack/ThumbView.h"

#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/TestFiles.h"

#include <QBuffer>
#include <QListView>
#include <QStringListModel>
#include <QTest>
#include <algorithm>

#include <gtest/gtest.h>

namespace {

// Jpeg encodes a single-colour picture of the given size at quality 95 into memory.
QByteArray Jpeg(QColor colour, QSize size) {
    QImage img(size, QImage::Format_RGB888);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG", 95);
    return bytes;
}

// The list and the strip show the same four-name model, and the strip uses the list's selection
// model, so a current row set in one appears in the other. The strip is shown at 600 x 130 so that
// grab can paint its cells.
struct TStrip {
    TStrip() : model(QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        list.setModel(&model);
        strip.setModel(&model);
        strip.setSelectionModel(list.selectionModel());
        strip.resize(600, 130);
        strip.show();
    }
    QStringListModel model;
    QListView list;
    TThumbView strip;
};

TEST(ThumbViewTest, ReadsFileCellsInTheBackgroundAndReportsWrongImages) {
    TTestDir dir;
    const QString red = dir.Write("a.jpg", Jpeg(Qt::red, QSize(640, 480)));
    const QString junk = dir.Write("b.jpg", "not a picture");
    TStrip s;
    s.strip.ResetCells(4);
    s.strip.SetCellFile(0, red);
    s.strip.SetCellFile(1, junk);
    QImage given(50, 40, QImage::Format_RGB888);
    given.fill(Qt::blue);
    s.strip.SetCellImage(2, given);
    s.strip.SetCellCaption(0, "a.jpg");
    QList<int> wrong;
    // The handler gives the wrong cell a grey image, which the test later expects in cell 1.
    QObject::connect(&s.strip, &TThumbView::WrongImage, [&](int row) {
        wrong << row;
        QImage unknown(120, 90, QImage::Format_RGB888);
        unknown.fill(Qt::gray);
        s.strip.SetCellImage(row, unknown);
    });
    // Nothing is read before the cells are painted.
    EXPECT_TRUE(s.strip.CellImage(0).isNull());
    // Pending events are run and the strip is painted; painting starts the reads of the file
    // cells, and WaitForReads waits for their results.
    QCoreApplication::processEvents();
    s.strip.grab();
    s.strip.WaitForReads();
    const QImage thumb = s.strip.CellImage(0);
    ASSERT_FALSE(thumb.isNull());
    // A thumbnail never exceeds ThumbBox on either side.
    EXPECT_TRUE(thumb.width() <= s.strip.ThumbBox().width() &&
                thumb.height() <= s.strip.ThumbBox().height());
    EXPECT_EQ(QColor(thumb.pixel(thumb.width() / 2, thumb.height() / 2)).red() > 200, true);
    EXPECT_EQ(wrong, QList<int>{1});
    EXPECT_EQ(s.strip.CellImage(1).pixel(0, 0), QColor(Qt::gray).rgb());
    EXPECT_EQ(s.strip.CellImage(2), given);
    // Cell 3 has neither a file nor an image, so it stays null.
    EXPECT_TRUE(s.strip.CellImage(3).isNull());

    // A new fill drops everything of the old one.
    s.strip.ResetCells(4);
    EXPECT_TRUE(s.strip.CellImage(0).isNull());
    EXPECT_TRUE(s.strip.CellImage(2).isNull());
}

// A JPEG whose data hold fewer pixels than its header claims is no picture for the strip, like
// one cut short: both are wrong images, never grey-filled thumbnails.
TEST(ThumbViewTest, JpegsShortOfTheirPixelsAreWrongImages) {
    TTestDir dir;
    const QByteArray red = Jpeg(Qt::red, QSize(640, 480));
    TStrip s;
    s.strip.ResetCells(4);
    s.strip.SetCellFile(0, dir.Write("a.jpg", red));
    // Cells 1 and 3 hold the red JPEG's data under a header that claims a larger size, and cell 2
    // holds the first half of its bytes. All three must raise WrongImage.
    s.strip.SetCellFile(1, dir.Write("b.jpg", WithJpegSize(red, 640, 1920)));
    s.strip.SetCellFile(2, dir.Write("c.jpg", red.left(red.size() / 2)));
    s.strip.SetCellFile(3, dir.Write("d.jpg", WithJpegSize(red, 1280, 480)));
    QList<int> wrong;
    QObject::connect(&s.strip, &TThumbView::WrongImage, [&](int row) { wrong << row; });
    QCoreApplication::processEvents();
    s.strip.grab();
    s.strip.WaitForReads();
    // The reads finish in no fixed order, so the rows are sorted before the comparison.
    std::sort(wrong.begin(), wrong.end());
    EXPECT_EQ(wrong, QList<int>({1, 2, 3}));
    EXPECT_FALSE(s.strip.CellImage(0).isNull());
}

bool Reddish(const QImage& image) {
    const QColor c(image.pixel(image.width() / 2, image.height() / 2));
    return c.red() > 200 && c.green() < 60;
}
bool Greenish(const QImage& image) {
    const QColor c(image.pixel(image.width() / 2, image.height() / 2));
    return c.green() > 100 && c.red() < 60;
}

// A read that was under way when its cell was given another file, or when the cell's file was
// written again, never puts its old picture in that cell.
TEST(ThumbViewTest, ResultsFollowTheFileNotTheRow) {
    TTestDir dir;
    const QString red = dir.Write("a.jpg", Jpeg(Qt::red, QSize(64, 48)));
    const QString green = dir.Write("b.jpg", Jpeg(Qt::green, QSize(64, 48)));
    const QString changing = dir.Write("c.jpg", Jpeg(Qt::red, QSize(64, 48)));
    TStrip s;
    s.strip.ResetCells(4);
    s.strip.SetCellFile(0, red);
    s.strip.SetCellFile(1, changing);
    s.strip.grab(); // both reads start; their results wait in the event queue

    // While both reads are pending, row 0 is given another file and c.jpg is rewritten and dropped
    // from row 1. A stale result then has nowhere to go.
    s.strip.SetCellFile(0, green);
    // Written again, larger: another file as far as the strip is concerned.
    dir.Write("c.jpg", Jpeg(Qt::green, QSize(80, 60)));
    s.strip.DropCell(1);
    s.strip.WaitForReads();
    // After the waits a row may still be empty, but it must never show the red picture of the
    // earlier reads.
    for (int row : {0, 1}) {
        const QImage shown = s.strip.CellImage(row);
        EXPECT_TRUE(shown.isNull() || Greenish(shown)) << "row " << row << " shows the old file";
    }

    // A fresh paint starts reads for the new files, and then both rows must show green.
    s.strip.grab();
    s.strip.WaitForReads();
    for (int row : {0, 1}) {
        ASSERT_FALSE(s.strip.CellImage(row).isNull()) << row;
        EXPECT_TRUE(Greenish(s.strip.CellImage(row))) << row;
    }
    // The same file in two cells is read once and shown in both.
    s.strip.SetCellFile(2, red);
    s.strip.SetCellFile(3, red);
    s.strip.grab();
    s.strip.WaitForReads();
    // A second paint follows the finished reads before the two cells sharing one file are checked.
    s.strip.grab();
    EXPECT_TRUE(Reddish(s.strip.CellImage(2)));
    EXPECT_TRUE(Reddish(s.strip.CellImage(3)));
}

TEST(ThumbViewTest, SharesTheListsSelectionAndStepsWithBackspaceAndSpace) {
    TStrip s;
    s.strip.ResetCells(4);
    // Setting the current row on the list moves the strip's current row too, because the selection
    // model is shared.
    s.list.selectionModel()->setCurrentIndex(s.model.index(1), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(s.strip.currentIndex().row(), 1);
    EXPECT_TRUE(s.strip.selectionModel()->isSelected(s.model.index(1)));
    s.strip.setFocus();
    // Space steps to the next row and Backspace to the previous: 1 goes to 2, then back through 1
    // to 0.
    QTest::keyClick(&s.strip, Qt::Key_Space);
    EXPECT_EQ(s.list.currentIndex().row(), 2);
    QTest::keyClick(&s.strip, Qt::Key_Backspace);
    QTest::keyClick(&s.strip, Qt::Key_Backspace);
    EXPECT_EQ(s.list.currentIndex().row(), 0);
    EXPECT_TRUE(s.list.selectionModel()->isSelected(s.model.index(0)));
}

TEST(ThumbViewTest, RightPressTellsTheCellUnderTheMouse) {
    TStrip s;
    s.strip.ResetCells(4);
    QList<int> rows;
    QObject::connect(&s.strip, &TThumbView::RightPressed, [&](int row) { rows << row; });
    const QRect second = s.strip.visualRect(s.model.index(1));
    QTest::mousePress(s.strip.viewport(), Qt::RightButton, {}, second.center());
    // The point 595, 125 lies in the corner of the 600 x 130 strip below and beside every cell, so
    // the press reports -1.
    QTest::mousePress(s.strip.viewport(), Qt::RightButton, {}, QPoint(595, 125));
    EXPECT_EQ(rows, (QList<int>{1, -1}));
}

} // namespace
