// How much of a file its picture needs, and that nothing after it is loaded.
#include "imagepack/ImageExtent.h"

#include "imagepack/ImageLimits.h"
#include "imagepack/ImageRead.h"
#include "imagepack/Resample.h"
#include "imagepack/Thumbnail.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/ChildPeak.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <cstdio>
#include <gtest/gtest.h>
#include <png.h>

namespace {

struct TPicture {
    const char* Name;
    QByteArray Bytes;
};

// Seven small complete files of JPEG, PNG and GIF kinds, built from one 97 x 61 picture or from
// GIF frames; the animated GIF has two frames.
std::vector<TPicture> Pictures() {
    const QImage rgb = TestPicture(97, 61, 4);
    return {
        {"baseline JPEG", WriteJpegFixture(rgb, 3, false)},
        {"progressive JPEG", WriteJpegFixture(rgb, 3, true)},
        {"grey JPEG", WriteJpegFixture(rgb, 1, false, 40)},
        {"PNG", WritePngFixture(rgb, PNG_COLOR_TYPE_RGB, 8, false)},
        {"interlaced palette PNG", WritePngFixture(rgb, PNG_COLOR_TYPE_PALETTE, 8, true, 2)},
        {"GIF", WriteGifFixture(64, 48, {{0, 0, 64, 48, 1, 0}})},
        {"animated GIF",
         WriteGifFixture(64, 48, {{0, 0, 64, 48, 1, 5}, {8, 8, 20, 10, 2, 5, 1, 3}})},
    };
}

// The extent of an in-memory copy of the bytes, with no file involved.
uint64_t ExtentOf(const QByteArray& bytes) {
    return ImageExtent(
        TMemorySource(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
}

// Zero or 0xFF padding after a complete picture is not counted, a truncated picture counts whole,
// and other content, such as a "BM" header, counts whole too.
TEST(ImageExtent, EndsWhereThePictureEnds) {
    for (const TPicture& p : Pictures()) {
        SCOPED_TRACE(p.Name);
        ASSERT_FALSE(p.Bytes.isEmpty());
        const uint64_t size = uint64_t(p.Bytes.size());
        EXPECT_EQ(ExtentOf(p.Bytes), size);
        EXPECT_EQ(ExtentOf(p.Bytes + QByteArray(1000, '\0')), size);
        EXPECT_EQ(ExtentOf(p.Bytes + QByteArray(1000, '\xff')), size);
        // Cut short: the whole of what there is goes to the decoder.
        const QByteArray cut = p.Bytes.left(p.Bytes.size() - 5);
        EXPECT_EQ(ExtentOf(cut), uint64_t(cut.size()));
    }
    // Other contents are taken whole.
    EXPECT_EQ(ExtentOf(QByteArray("BM") + QByteArray(100, 'x')), 102u);
    EXPECT_EQ(ExtentOf(QByteArray()), 0u);
}

TEST(ImageExtent, PicturesFollowedByHolesAreReadOnlyToTheirEnd) {
    // Each picture followed by 2 GiB of holes: probe, read and thumbnail load the picture only.
    TTestDir dir;
    for (const TPicture& p : Pictures()) {
        SCOPED_TRACE(p.Name);
        const QString path = dir.Write(QStringLiteral("holes"), p.Bytes);
        {
            QFile file(path);
            // Growing the file with resize adds 2 GiB past the picture without writing it, so the
            // tail reads as zeros.
            ASSERT_TRUE(file.resize(qint64(p.Bytes.size()) + qint64(2 * kGiB)));
        }
        const auto call = [&](int which) {
            // Each call runs in a child process so its peak memory and time are measured alone;
            // the child returns 0 only when the call succeeded and, for read and thumbnail,
            // produced a picture.
            return RunInChild([&, which] {
                TImageInfo info;
                TImageError error = TImageError::None;
                QImage image;
                bool ok = false;
                if (which == 0) {
                    ok = ProbeImageFile(path, info, error);
                } else if (which == 1) {
                    ok = ReadImageFile(path, TReadOptions(), image, info, error) && !image.isNull();
                } else {
                    ok = MakeThumbnail(path, QSize(120, 90), rfLanczos3, image, info, error) &&
                         !image.isNull();
                }
                return ok ? 0 : 1;
            });
        };
        for (int which = 0; which < 3; ++which) {
            const TChildCost cost = call(which);
            ASSERT_TRUE(cost.Finished) << which;
            EXPECT_EQ(cost.Result, 0) << which;
            // 64 MiB is far below the 2 GiB tail, so loading past the picture's end would break
            // this bound.
            EXPECT_LT(cost.PeakBytes, 64 * kMiB) << which;
            std::printf("%s with 2 GiB of holes, %s: %.2f s, peak %.1f MiB\n", p.Name,
                        which == 0   ? "probe"
                        : which == 1 ? "read"
                                     : "thumbnail",
                        cost.Seconds, double(cost.PeakBytes) / double(kMiB));
        }
    }
}

} // namespace
