#include "imagepack/Resample.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

QImage Picture(int w, int h, bool alpha) {
    QImage img(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            img.setPixel(x, y,
                         qRgba((x * 37 + y * 11) % 256, (x * x + y * 53) % 256,
                               ((x / 3 + y / 2) % 2) * 255, alpha ? (x * 29 + y * 7) % 256 : 255));
        }
    }
    return img;
}

// A region covering the whole picture gives what the whole-image resampler gives, pixel for
// pixel, when enlarging and when reducing.
TEST(ResampleRegionTest, WholeAreaMatchesTheWholeImageResampler) {
    for (const bool alpha : {false, true}) {
        const QImage source = Picture(31, 23, alpha);
        for (const TResampleFilter filter :
             {rfNone, rfFastLinear, rfLanczos3, rfTriangle, rfBSpline, rfBicubic}) {
            for (const QSize size : {QSize(97, 71), QSize(12, 9), QSize(31, 50)}) {
                const QImage whole = ResampleImage(source, size.width(), size.height(), filter);
                const QImage region = ResampleRegion(
                    source, QRectF(0, 0, source.width(), source.height()), size, filter);
                EXPECT_EQ(region, whole) << "filter " << filter << " alpha " << alpha << " size "
                                         << size.width() << "x" << size.height();
            }
        }
    }
}

// Drawing a zoomed view in two halves gives the same pixels as drawing it at once: the filter
// reads past the region's edge, so there is no seam.
TEST(ResampleRegionTest, NeighbouringRegionsJoinWithoutASeam) {
    const QImage source = Picture(40, 30, false);
    const double zoom = 3.5;
    const QRectF area(5.25, 3.5, 20, 12);
    const QSize size(int(area.width() * zoom), int(area.height() * zoom));
    for (const TResampleFilter filter : {rfNone, rfFastLinear, rfLanczos3}) {
        const QImage whole = ResampleRegion(source, area, size, filter);
        const int half = size.width() / 2;
        const QImage left =
            ResampleRegion(source, QRectF(area.x(), area.y(), half / zoom, area.height()),
                           QSize(half, size.height()), filter);
        const QImage right = ResampleRegion(
            source,
            QRectF(area.x() + half / zoom, area.y(), (size.width() - half) / zoom, area.height()),
            QSize(size.width() - half, size.height()), filter);
        QImage joined(size, whole.format());
        QPainter painter(&joined);
        painter.drawImage(0, 0, left);
        painter.drawImage(half, 0, right);
        painter.end();
        EXPECT_EQ(joined, whole) << "filter " << filter;
    }
}

// A view-sized region is shared out among threads in bands of rows; the bands must join as the
// top and bottom halves drawn apart do, and the form for drawing must hold the same colours.
TEST(ResampleRegionTest, LargeRegionsMatchTheirHalvesAndTheDrawingForm) {
    for (const bool alpha : {false, true}) {
        const QImage source = Picture(300, 200, alpha);
        const QRectF area(10.25, 20.5, 150, 100);
        const QSize size(1500, 1000);
        for (const TResampleFilter filter : {rfFastLinear, rfLanczos3}) {
            SCOPED_TRACE(testing::Message() << "filter " << filter << " alpha " << alpha);
            const QImage whole = ResampleRegion(source, area, size, filter);
            const QImage top =
                ResampleRegion(source, QRectF(area.x(), area.y(), area.width(), area.height() / 2),
                               QSize(size.width(), size.height() / 2), filter);
            const QImage bottom = ResampleRegion(
                source,
                QRectF(area.x(), area.y() + area.height() / 2, area.width(), area.height() / 2),
                QSize(size.width(), size.height() / 2), filter);
            EXPECT_EQ(whole.copy(0, 0, size.width(), size.height() / 2), top);
            EXPECT_EQ(whole.copy(0, size.height() / 2, size.width(), size.height() / 2), bottom);

            QImage drawing;
            ResampleRegionInto(source, area, size, filter, drawing, true);
            EXPECT_EQ(drawing.format(),
                      alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
            EXPECT_EQ(drawing.convertToFormat(whole.format()), whole);
            // Drawing again at the same size writes into the same buffer.
            const uchar* bits = drawing.constBits();
            ResampleRegionInto(source, area.translated(3, 2), size, filter, drawing, true);
            EXPECT_EQ(drawing.constBits(), bits);
            EXPECT_EQ(drawing.convertToFormat(whole.format()),
                      ResampleRegion(source, area.translated(3, 2), size, filter));
        }
    }
}

// At 3200 % every source pixel becomes a 32 x 32 block under point sampling, wherever the
// region starts.
TEST(ResampleRegionTest, HighZoomPointSamplingRepeatsSourcePixels) {
    const QImage source = Picture(50, 40, false);
    const QImage out = ResampleRegion(source, QRectF(10.5, 20.25, 4, 3), QSize(128, 96), rfNone);
    ASSERT_EQ(out.size(), QSize(128, 96));
    // Target pixel 0 has its centre at source x 10.5 + 0.5 / 32: pixel 10; pixel 16 reaches 11.
    EXPECT_EQ(out.pixel(0, 0), source.pixel(10, 20));
    EXPECT_EQ(out.pixel(15, 0), source.pixel(10, 20));
    EXPECT_EQ(out.pixel(16, 0), source.pixel(11, 20));
    EXPECT_EQ(out.pixel(0, 23), source.pixel(10, 20));
    EXPECT_EQ(out.pixel(0, 24), source.pixel(10, 21));
}

TEST(ResampleRegionTest, RefusesEmptyOrInvalidRequests) {
    const QImage source = Picture(10, 10, false);
    EXPECT_TRUE(ResampleRegion(QImage(), QRectF(0, 0, 1, 1), QSize(5, 5), rfLanczos3).isNull());
    EXPECT_TRUE(ResampleRegion(source, QRectF(0, 0, 0, 5), QSize(5, 5), rfLanczos3).isNull());
    EXPECT_TRUE(ResampleRegion(source, QRectF(0, 0, 5, 5), QSize(0, 5), rfLanczos3).isNull());
    EXPECT_TRUE(ResampleRegion(source, QRectF(qQNaN(), 0, 5, 5), QSize(5, 5), rfLanczos3).isNull());
    // Areas beyond the picture repeat its edge pixels rather than reading outside it.
    const QImage beyond = ResampleRegion(source, QRectF(-20, -20, 5, 5), QSize(5, 5), rfFastLinear);
    ASSERT_FALSE(beyond.isNull());
    EXPECT_EQ(beyond.pixel(4, 4), source.pixel(0, 0));
}

} // namespace
