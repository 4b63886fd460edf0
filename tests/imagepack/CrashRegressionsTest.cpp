// Every input that once crashed a reader under fuzzing, kept in the fuzz corpus, with the outcome
// it must have: a regression then shows as a changed result, not only as a crash in the replay.
// Each input is read as the fuzz target read it (the read options follow the input's length).
#include "imagepack/ImageRead.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

struct TCrasher {
    const char* Name;
    bool ProbeOk;
    TImageError ReadError; // None: the read gives a picture
};

TReadOptions FuzzOptions(size_t size, QString& name) {
    TReadOptions options;
    options.MaxPixels = 1u << 20;
    if (size % 3 == 1) {
        options.MinWidth = 16;
        options.MinHeight = 16;
        options.Frame = 1;
    } else if (size % 3 == 2) {
        name = QStringLiteral("camera.nef");
    }
    return options;
}

} // namespace

TEST(CrashRegressions, EveryKeptCrasherHasItsOutcome) {
    const TCrasher crashers[] = {
        {"gif-31-megapixel-screen-empty-frame", true, TImageError::TooLarge},
        {"j2k-thousands-of-tiny-tiles", true, TImageError::TooLarge},
        {"j2k-tile-fewer-levels-than-reduce", true, TImageError::Damaged},
        {"wmf-empty-frame", false, TImageError::Damaged},
        {"wmf-huge-max-record-1", false, TImageError::Damaged},
        {"wmf-huge-max-record-2", false, TImageError::Damaged},
        {"wmf-pen-after-a-long-end-record", true, TImageError::Damaged},
        {"wmf-small-window", true, TImageError::Damaged},
        {"wmf-wide-pen", true, TImageError::Damaged},
        // TIFF directories: private and editors' tags claiming megabytes are skipped unread;
        // tags libtiff would read, claiming more than the directory budget, make it damaged.
        {"tiff-many-private-tags-claiming-8mib", true, TImageError::None},
        {"bigtiff-be-many-private-tags-claiming-8mib", true, TImageError::None},
        {"tiff-many-private-tags-sharing-1kib", true, TImageError::None},
        {"tiff-layers-and-private-tag-claiming-100mb", true, TImageError::None},
        {"tiff-text-tags-claiming-8mib-each", false, TImageError::Damaged},
        {"tiff-one-text-tag-150-times", false, TImageError::Damaged},
    };
    for (const TCrasher& c : crashers) {
        SCOPED_TRACE(c.Name);
        QFile f(QStringLiteral(TAVENOR_SOURCE_DIR "/fuzz/corpus/imageread/") +
                QLatin1String(c.Name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        TImageInfo info;
        TImageError error = TImageError::None;
        EXPECT_EQ(ProbeImageData(data, size_t(bytes.size()), info, error), c.ProbeOk) << "probe";
        QString name;
        const TReadOptions options = FuzzOptions(size_t(bytes.size()), name);
        QImage image;
        error = TImageError::None;
        const bool ok =
            ReadImageData(data, size_t(bytes.size()), options, image, info, error, name);
        EXPECT_EQ(ok, c.ReadError == TImageError::None);
        EXPECT_EQ(ok, !image.isNull());
        EXPECT_EQ(int(error), int(c.ReadError)) << "read error";
    }
}
