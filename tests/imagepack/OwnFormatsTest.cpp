// The table of own readers as the dispatcher walks it: each file is claimed by its own reader
// first, files of the library formats by none, and files written by another program read like
// that program reads them.
#include "imagepack/OwnFormats.h"
#include "tests/imagepack/OwnFormatsTestSupport.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

const TOwnFormat* FirstClaiming(const QByteArray& bytes, TImageInfo& info) {
    for (size_t i = 0; i < kOwnFormatCount; ++i) {
        if (ProbeWith(kOwnFormats[i].Probe, bytes).Type != ioUnknown) {
            info = ProbeWith(kOwnFormats[i].Probe, bytes);
            return &kOwnFormats[i];
        }
    }
    return nullptr;
}

// Type and ImageMagick format name by file extension of the sample files.
struct TSampleKind {
    const char* Suffix;
    int Type;
    const char* MagickFormat;
};
const TSampleKind kKinds[] = {
    {"bmp", ioBMP, "bmp"}, {"ico", ioICO, "ico"},    {"pcx", ioPCX, "pcx"}, {"dcx", ioDCX, "dcx"},
    {"tga", ioTGA, "tga"}, {"psd", ioUSER, "psd"},   {"pbm", ioPXM, "pbm"}, {"pgm", ioPXM, "pgm"},
    {"ppm", ioPXM, "ppm"}, {"wbmp", ioWBMP, "wbmp"},
};

// The seed files of the fuzz targets were written by ImageMagick, not by hand.
TEST(OwnFormats, FilesOfAnotherWriterAreClaimedAndReadAlike) {
    const QDir corpus(QStringLiteral(TAVENOR_SOURCE_DIR "/fuzz/corpus"));
    int files = 0;
    for (const char* folder : {"bmpico", "pcxdcx", "tga", "psd", "pnm", "wbmp"}) {
        const QDir dir(corpus.filePath(QString::fromLatin1(folder)));
        for (const QFileInfo& file : dir.entryInfoList(QDir::Files)) {
            SCOPED_TRACE(file.fileName().toStdString());
            const TSampleKind* kind = nullptr;
            for (const TSampleKind& k : kKinds) {
                if (file.suffix() == QLatin1String(k.Suffix)) {
                    kind = &k;
                }
            }
            if (kind == nullptr) {
                continue; // an input the fuzzer found, not a sample file
            }
            ++files;
            const QByteArray bytes = ReadFileBytes(file.filePath());
            TImageInfo info;
            const TOwnFormat* reader = FirstClaiming(bytes, info);
            ASSERT_NE(reader, nullptr);
            EXPECT_EQ(reader->Type, kind->Type);
            for (int frame = 0; frame < info.FrameCount; ++frame) {
                const TReadResult r = ReadWith(reader->Read, bytes, frame);
                ASSERT_TRUE(r.Ok) << ErrorName(r.Error);
                // Icons come in directory order there, largest first here: match by size.
                int magickFrame = frame;
                if (kind->Type == ioICO) {
                    bool available = false;
                    for (int i = 0; i < info.FrameCount; ++i) {
                        if (DecodeWithMagick(bytes, QStringLiteral("ico"), i, &available).size() ==
                            r.Image.size()) {
                            magickFrame = i;
                        }
                    }
                }
                // ImageMagick reads two-colour PCX pictures inverted against their palette, and
                // writes the merged image of a transparent PSD without the blend over white
                // that it (and we) undo when reading: it is no judge of those two.
                const int depth = r.Info.BitsPerSample * r.Info.SamplesPerPixel;
                if ((kind->Type == ioPCX || kind->Type == ioDCX) && depth == 1) {
                    continue;
                }
                if (kind->Type == ioUSER && r.Info.HasAlpha) {
                    continue;
                }
                ExpectMagickAgrees(r.Image, bytes, QString::fromLatin1(kind->MagickFormat),
                                   magickFrame, 1);
            }
        }
    }
    EXPECT_GT(files, 20);
}

TEST(OwnFormats, LibraryFormatsAndOtherFilesAreNotClaimed) {
    const QByteArray gif = QByteArray::fromHex(
        "474946383961010001008000000000ffffff21f90401000000002c00000000010001000002024401003b");
    const QByteArray tiff = TBytes().Text("II").Le16(42).Le32(8).Le16(0).Le32(0);
    const QByteArray others[] = {
        SavedWithQt("PNG"),
        SavedWithQt("JPEG"),
        gif,
        tiff,
        QByteArray("%PDF-1.4\n"),
        QByteArray("%!PS-Adobe-3.0\n"),
        QByteArray("RIFF\0\0\0\0AVI LIST", 16),
        QByteArray("\xD7\xCD\xC6\x9A\0\0", 6), // placeable metafile
        QByteArray("plain text that is not an image\n"),
        PatternBytes(4096, 7),
        QByteArray(),
        QByteArray(1000, '\0'),
    };
    for (size_t i = 0; i < std::size(others); ++i) {
        SCOPED_TRACE(i);
        TImageInfo info;
        const TOwnFormat* reader = FirstClaiming(others[i], info);
        EXPECT_EQ(reader, nullptr) << "claimed as " << ImageFormatText(reader->Type).toStdString();
    }
}

TEST(OwnFormats, TableListsEveryOwnReaderOnce) {
    std::vector<int> types;
    for (size_t i = 0; i < kOwnFormatCount; ++i) {
        ASSERT_NE(kOwnFormats[i].Probe, nullptr);
        ASSERT_NE(kOwnFormats[i].Read, nullptr);
        types.push_back(kOwnFormats[i].Type);
    }
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<int>{ioPCX, ioBMP, ioICO, ioCUR, ioTGA, ioPXM, ioWBMP, ioDCX,
                                       ioUSER, ioUSER}));
    EXPECT_EQ(kOwnFormats[kOwnFormatCount].Probe, nullptr);
}

} // namespace
