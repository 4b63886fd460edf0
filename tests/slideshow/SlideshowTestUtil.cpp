/*
 * Writes the fixtures the slideshow tests build from into a TTestDir and returns their paths.
 * These are solid-colour JPEGs, minimal 8-bit mono WAV files, a copy of /bin/true as the stub, and
 * a build with plain defaults, plus calls into the Python check slideshow_oracle.py. PlainBuild
 * fills in only the paths, the sources and a few header fields, so tests set the rest before
 * building.
 */
#include "tests/slideshow/SlideshowTestUtil.h"

#include "platform/ByteOrder.h"
#include "tests/imagepack/ImageFixtures.h"
#include "tests/support/PythonTool.h"
#include "tests/support/TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

QString WriteSolidJpeg(const TTestDir& dir, const QString& name, int width, int height,
                       QColor color) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(color);
    return dir.Write(name, WriteJpegFixture(image, 3, false, 95));
}

QString WriteWav(const TTestDir& dir, const QString& name, int samples) {
    // Every sample is 0x80, the midpoint of unsigned 8-bit PCM. The file is 44 + samples bytes,
    // e.g. 344 for 300 samples.
    QByteArray wav(44 + samples, char(0x80));
    auto* p = reinterpret_cast<uint8_t*>(wav.data());
    std::memcpy(p, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus
    // the samples.
    StoreLe32(p + 4, uint32_t(36 + samples));
    std::memcpy(p + 8, "WAVEfmt ", 8);
    StoreLe32(p + 16, 16);
    StoreLe32(p + 20, 1 | 1 << 16); // PCM, mono
    StoreLe32(p + 24, 22050);       // samples per second
    StoreLe32(p + 28, 22050);       // bytes per second
    StoreLe32(p + 32, 1 | 8 << 16); // block align 1, 8 bits
    std::memcpy(p + 36, "data", 4);
    StoreLe32(p + 40, uint32_t(samples));
    return dir.Write(name, wav);
}

QString CopySystemStub(const TTestDir& dir) {
    return dir.Write(QStringLiteral("stub"), ReadFileBytes(QStringLiteral("/bin/true")));
}

TSlideshowBuild PlainBuild(const QString& stub, const QString& output, const QStringList& sources) {
    TSlideshowBuild b;
    b.StubPath = stub;
    b.OutputPath = output;
    b.Sources = sources;
    b.Header.SetCaption(QStringLiteral("Tavenor Slideshow"));
    b.Header.TimePerSlide = 2000;
    b.Header.Fade = 1;
    return b;
}

QString SlideshowOracleUnavailable() {
    return PythonToolUnavailableReason(QStringLiteral("slideshow_oracle.py"));
}

bool RunSlideshowOracle(const QStringList& args, QString* output) {
    return RunPythonTool(QStringLiteral("slideshow_oracle.py"), args, output);
}
