#include "tests/imagepack/HostileFiles.h"

#include "imagepack/ImageLimits.h"
#include "tests/imagepack/ImageFixtures.h"

#include <QFile>
#include <algorithm>

#include <png.h>
#include <zlib.h>

namespace {

// Little helpers for the files below.
void SetBe16(QByteArray& b, qsizetype at, unsigned v) {
    b[at] = char(v >> 8);
    b[at + 1] = char(v);
}
void AppendLe16(QByteArray& b, unsigned v) {
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
void AppendLe32(QByteArray& b, uint32_t v) {
    AppendLe16(b, v & 0xFFFF);
    AppendLe16(b, v >> 16);
}
void AppendBe16(QByteArray& b, unsigned v) {
    b.append(char(v >> 8));
    b.append(char(v & 0xFF));
}
void AppendBe32(QByteArray& b, uint32_t v) {
    AppendBe16(b, v >> 16);
    AppendBe16(b, v & 0xFFFF);
}

// A progressive JPEG whose frame header claims 32760 x 32760: its coefficient buffer would take
// gigabytes whatever the output's reduction.
QByteArray ProgressiveJpegWithHugeFrame() {
    QByteArray jpeg = WriteJpegFixture(TestPicture(16, 16), 3, true);
    const qsizetype sof = jpeg.indexOf("\xFF\xC2");
    SetBe16(jpeg, sof + 5, 32760);
    SetBe16(jpeg, sof + 7, 32760);
    return jpeg;
}

// A progressive JPEG whose last scan is repeated hundreds of times.
QByteArray ProgressiveJpegWithEndlessScans() {
    const QByteArray jpeg = WriteJpegFixture(TestPicture(64, 64), 3, true);
    const qsizetype last = jpeg.lastIndexOf("\xFF\xDA");
    const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
    const QByteArray scan = jpeg.mid(last, end - last);
    return jpeg.left(end) + scan.repeated(700) + jpeg.mid(end);
}

// A JPEG 2000 code stream whose size segment claims `components` components of width x height.
QByteArray Jpeg2000Claiming(uint32_t width, uint32_t height, int components) {
    const QByteArray j2k = WriteJpeg2000Fixture(TestPicture(16, 16), QStringLiteral("j2k"));
    if (j2k.size() < 8) {
        return {};
    }
    const qsizetype sizLength = (uchar(j2k[4]) << 8) | uchar(j2k[5]);
    QByteArray siz("\xFF\x51", 2);
    AppendBe16(siz, unsigned(38 + 3 * components));
    AppendBe16(siz, 0);
    AppendBe32(siz, width);
    AppendBe32(siz, height);
    AppendBe32(siz, 0);
    AppendBe32(siz, 0);
    AppendBe32(siz, width); // one tile
    AppendBe32(siz, height);
    AppendBe32(siz, 0);
    AppendBe32(siz, 0);
    AppendBe16(siz, unsigned(components));
    for (int i = 0; i < components; ++i) {
        siz.append("\x07\x01\x01", 3);
    }
    return j2k.left(2) + siz + j2k.mid(4 + sizLength);
}

// An icon whose one image is a PNG of width x height.
QByteArray IconWithPng(uint32_t width, uint32_t height) {
    const QByteArray png = PngClaiming(width, height);
    QByteArray ico;
    AppendLe16(ico, 0);
    AppendLe16(ico, 1);
    AppendLe16(ico, 1);
    ico.append(char(0)).append(char(0)).append(char(0)).append(char(0));
    AppendLe16(ico, 1);
    AppendLe16(ico, 32);
    AppendLe32(ico, uint32_t(png.size()));
    AppendLe32(ico, 22);
    return ico + png;
}

// A one-bit PCX of width x height whose run-length data runs out long before the picture ends,
// though it is long enough to pass the first check of the data size.
QByteArray PcxWithShortRuns(unsigned width, unsigned height, qsizetype dataBytes) {
    QByteArray pcx(128, '\0');
    pcx[0] = 0x0A;
    pcx[1] = 5;
    pcx[2] = 1; // run-length coded
    pcx[3] = 1; // one bit per pixel
    pcx[8] = char((width - 1) & 0xFF);
    pcx[9] = char((width - 1) >> 8);
    pcx[10] = char((height - 1) & 0xFF);
    pcx[11] = char((height - 1) >> 8);
    pcx[65] = 1; // one plane
    const unsigned bytesPerLine = (width + 7) / 8;
    pcx[66] = char(bytesPerLine & 0xFF);
    pcx[67] = char(bytesPerLine >> 8);
    QByteArray runs;
    while (runs.size() < dataBytes) {
        runs.append(char(0xFF)).append(char(0x55)); // 63 bytes of one value
    }
    return pcx + runs;
}

// A run-length BMP of width x height whose data is the end-of-bitmap code alone.
QByteArray Rle8BmpOfNothing(uint32_t width, uint32_t height) {
    QByteArray bmp("BM", 2);
    AppendLe32(bmp, 14 + 40 + 4 + 2);
    AppendLe32(bmp, 0);
    AppendLe32(bmp, 14 + 40 + 4);
    AppendLe32(bmp, 40);
    AppendLe32(bmp, width);
    AppendLe32(bmp, height);
    AppendLe16(bmp, 1);
    AppendLe16(bmp, 8);
    AppendLe32(bmp, 1); // RLE8
    AppendLe32(bmp, 2);
    AppendLe32(bmp, 0);
    AppendLe32(bmp, 0);
    AppendLe32(bmp, 1); // one colour
    AppendLe32(bmp, 0);
    AppendLe32(bmp, 0x00808080);
    bmp.append(char(0)).append(char(1));
    return bmp;
}

// A one-bit PSD of width x height whose run-length rows are one two-byte run each, far too short
// to fill a row: a reader that makes the picture first fills it in vain.
QByteArray BitmapPsdWithShortRows(uint32_t width, uint32_t height) {
    QByteArray psd("8BPS", 4);
    AppendBe16(psd, 1);
    psd.append(6, '\0');
    AppendBe16(psd, 1); // one channel
    AppendBe32(psd, height);
    AppendBe32(psd, width);
    AppendBe16(psd, 1); // one bit per pixel
    AppendBe16(psd, 0); // bitmap
    AppendBe32(psd, 0); // no colour data, resources or layers
    AppendBe32(psd, 0);
    AppendBe32(psd, 0);
    AppendBe16(psd, 1); // run-length coded
    for (uint32_t y = 0; y < height; ++y) {
        AppendBe16(psd, 2);
    }
    for (uint32_t y = 0; y < height; ++y) {
        psd.append(char(0x81)).append(char(0)); // 128 white bytes
    }
    return psd;
}

// A GIF of a width x height screen whose only frame has no area: nothing to paint the screen for.
QByteArray GifWithAnEmptyFrame(unsigned width, unsigned height) {
    QByteArray gif("GIF89a", 6);
    AppendLe16(gif, width);
    AppendLe16(gif, height);
    gif.append(char(0x80)).append(char(0)).append(char(0)); // two colours
    gif.append("\0\0\0\xFF\xFF\xFF", 6);
    gif.append(char(0x2C)).append(9, '\0'); // a frame of 0 x 0 at the origin
    gif.append(char(2)).append(char(0)).append(char(0x3B));
    return gif;
}

// One directory entry of a little-endian TIFF: a single SHORT or LONG value, or where the values
// are.
struct TTiffEntry {
    uint16_t Tag;
    uint16_t Type; // 3: SHORT, 4: LONG
    uint32_t Count;
    uint32_t Value;
};

void AppendTiffDirectory(QByteArray& b, const std::vector<TTiffEntry>& entries, uint32_t next) {
    AppendLe16(b, unsigned(entries.size()));
    for (const TTiffEntry& e : entries) {
        AppendLe16(b, e.Tag);
        AppendLe16(b, e.Type);
        AppendLe32(b, e.Count);
        AppendLe32(b, e.Value); // a SHORT sits in the low half, as little-endian files keep it
    }
    AppendLe32(b, next);
}

// The zlib stream of `bytes` zero bytes, made a chunk at a time.
QByteArray DeflatedZeros(uint64_t bytes) {
    z_stream z{};
    deflateInit(&z, 9);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char chunk[1 << 16];
    uint64_t left = bytes;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        const uInt take = uInt(std::min<uint64_t>(left, uint64_t(zeros.size())));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        z.avail_in = take;
        left -= take;
        do {
            z.next_out = reinterpret_cast<Bytef*>(chunk);
            z.avail_out = sizeof chunk;
            status = deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(chunk, qsizetype(sizeof chunk - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

// An RGB TIFF of width x height in one deflated strip of zeros: a few hundred kilobytes that
// inflate to the whole picture, which a reader holding the strip besides the picture keeps twice.
QByteArray DeflatedTiffOfOneStrip(uint32_t width, uint32_t height) {
    const QByteArray strip = DeflatedZeros(uint64_t(width) * height * 3);
    QByteArray tiff("II*\0", 4);
    const uint32_t stripAt = 16;
    const uint32_t directoryAt = (stripAt + uint32_t(strip.size()) + 1) & ~1u;
    AppendLe32(tiff, directoryAt);
    AppendLe16(tiff, 8); // bits per sample, three times
    AppendLe16(tiff, 8);
    AppendLe16(tiff, 8);
    tiff.append(2, '\0');
    tiff += strip;
    tiff.append(qsizetype(directoryAt) - tiff.size(), '\0');
    AppendTiffDirectory(tiff,
                        {{256, 4, 1, width},
                         {257, 4, 1, height},
                         {258, 3, 3, 8},
                         {259, 3, 1, 8}, // deflate
                         {262, 3, 1, 2}, // RGB
                         {273, 4, 1, stripAt},
                         {277, 3, 1, 3},
                         {278, 4, 1, height},
                         {279, 4, 1, uint32_t(strip.size())},
                         {284, 3, 1, 1}},
                        0);
    return tiff;
}

} // namespace

static void PutBe32(QByteArray& b, int at, uint32_t v) {
    b[at] = char(v >> 24);
    b[at + 1] = char(v >> 16);
    b[at + 2] = char(v >> 8);
    b[at + 3] = char(v);
}

// A PNG whose header claims width x height, with a valid header checksum, and the image data of
// a 4 x 4 picture.
QByteArray PngClaiming(uint32_t width, uint32_t height) {
    QByteArray png = WritePngFixture(TestPicture(4, 4), PNG_COLOR_TYPE_RGB, 8, false);
    PutBe32(png, 16, width);
    PutBe32(png, 20, height);
    PutBe32(png, 29, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17)));
    return png;
}

QByteArray TiffOfManyPages(int pages) {
    QByteArray tiff("II*\0", 4);
    const uint32_t stripAt = 8, firstDirectoryAt = stripAt + 100;
    AppendLe32(tiff, firstDirectoryAt);
    tiff.append(100, '\0');
    constexpr uint32_t kDirectoryBytes = 2 + 9 * 12 + 4;
    for (int i = 0; i < pages; ++i) {
        const uint32_t width = 1 + uint32_t(i % 100);
        const uint32_t next = i + 1 < pages ? uint32_t(tiff.size()) + kDirectoryBytes : 0;
        AppendTiffDirectory(tiff,
                            {{256, 4, 1, width},
                             {257, 4, 1, 1},
                             {258, 3, 1, 8},
                             {259, 3, 1, 1},
                             {262, 3, 1, 1}, // grey, black at zero
                             {273, 4, 1, stripAt},
                             {277, 3, 1, 1},
                             {278, 4, 1, 1},
                             {279, 4, 1, width}},
                            next);
    }
    return tiff;
}

std::vector<THostileFile> HostileFiles() {
    using E = TImageError;
    const QByteArray jpeg = WriteJpegFixture(TestPicture(64, 48), 3, false);
    const QByteArray gif = WriteGifFixture(64, 48, {{0, 0, 64, 48, 1, 0}});
    return {
        {"progressive JPEG with a 32760 x 32760 frame", ProgressiveJpegWithHugeFrame(), E::None,
         E::TooLarge, E::TooLarge},
        {"progressive JPEG with 700 repeated scans", ProgressiveJpegWithEndlessScans(), E::None,
         E::Damaged, E::Damaged},
        {"PNG of 1 x 100,000,000 without its rows", PngClaiming(1, 100000000), E::None, E::Damaged,
         E::TooLarge},
        {"PNG of 1 x 268,435,456", PngClaiming(1, 268435456), E::None, E::TooLarge, E::TooLarge},
        {"GIF with a 16384 x 16384 screen and a 1 x 1 frame",
         WriteGifFixture(16384, 16384, {{0, 0, 1, 1, 1, 0}}), E::None, E::TooLarge, E::TooLarge},
        {"GIF of 16000 x 8000 whose only frame is empty", GifWithAnEmptyFrame(16000, 8000), E::None,
         E::Damaged, E::TooLarge},
        {"metafile of 16000 x 16000 that draws nothing", WriteWmfFixture(16000, 16000, 0), E::None,
         E::TooLarge, E::None},
        {"metafile of 2000 rectangles over 2000 x 2000", WriteWmfFixture(2000, 2000, 2000), E::None,
         E::TooLarge, E::None},
        {"metafile of 100,000 rectangles", WriteWmfFixture(400, 400, 100000), E::None, E::TooLarge,
         E::TooLarge},
        {"JPEG 2000 of 16384 x 16384", Jpeg2000Claiming(16384, 16384, 3), E::None, E::TooLarge,
         E::TooLarge},
        {"JPEG 2000 of 256 components of 1024 x 1024", Jpeg2000Claiming(1024, 1024, 256), E::None,
         E::TooLarge, E::TooLarge},
        {"icon holding a PNG of 16000 x 16000", IconWithPng(16000, 16000), E::None, E::TooLarge,
         E::TooLarge},
        {"PCX of 10000 x 10000 whose runs end early", PcxWithShortRuns(10000, 10000, 300000),
         E::None, E::Damaged, E::TooLarge},
        {"RLE8 BMP of 16384 x 16384 in 60 bytes", Rle8BmpOfNothing(16384, 16384), E::None,
         E::TooLarge, E::TooLarge},
        {"bitmap PSD of 11000 x 11000 whose rows are too short",
         BitmapPsdWithShortRows(11000, 11000), E::None, E::Damaged, E::TooLarge},
        {"JPEG cut in half", jpeg.left(jpeg.size() / 2), E::None, E::Damaged, E::Damaged},
        {"GIF cut in half", gif.left(gif.size() / 2), E::None, E::Damaged, E::Damaged},
        // A real picture within the read budget: it may cost its own size, but only once.
        {"deflated TIFF of 6000 x 4000 in one strip", DeflatedTiffOfOneStrip(6000, 4000), E::None,
         E::None, E::None, 6000 * 4000 * kOutputBytesPerPixel + 16 * kMiB},
    };
}

namespace {

// `bytes` bytes of `value` in the file's byte order.
void AppendNumber(QByteArray& out, uint64_t value, int bytes, bool bigEndian) {
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
        out.append(char((value >> shift) & 0xFF));
    }
}

int TiffTypeBytes(uint16_t type) {
    return type == 3 ? 2 : type == 4 ? 4 : type == 5 || type == 12 || type >= 16 ? 8 : 1;
}

struct TFloodEntry {
    uint16_t Tag, Type;
    uint64_t Count, Value; // the value itself when it fits in the entry, else its offset
};

} // namespace

QByteArray TiffTagFlood(const TTiffTagFlood& flood) {
    const bool be = flood.BigEndian;
    const int countBytes = flood.Big ? 8 : 2, entryBytes = flood.Big ? 20 : 12;
    const int offsetBytes = flood.Big ? 8 : 4;
    const uint64_t headerBytes = flood.Big ? 16 : 8;
    const uint64_t directoryBytes =
        uint64_t(countBytes) + (9 + flood.Tags.size()) * entryBytes + offsetBytes;
    const uint64_t pixelsAt = headerBytes + uint64_t(flood.Pages) * directoryBytes;
    const uint64_t valueAt = (pixelsAt + uint64_t(flood.Pages) + 7) / 8 * 8;
    QByteArray out(be ? "MM" : "II");
    AppendNumber(out, flood.Big ? 43 : 42, 2, be);
    if (flood.Big) {
        AppendNumber(out, 8, 2, be);
        AppendNumber(out, 0, 2, be);
    }
    AppendNumber(out, headerBytes, offsetBytes, be);
    for (int page = 0; page < flood.Pages; ++page) {
        std::vector<TFloodEntry> entries = {
            {256, 4, 1, 1}, {257, 4, 1, 1}, {258, 3, 1, 8},
            {259, 3, 1, 1}, {262, 3, 1, 1}, {273, 4, 1, pixelsAt + uint64_t(page)},
            {277, 3, 1, 1}, {278, 4, 1, 1}, {279, 4, 1, 1}};
        for (const uint16_t tag : flood.Tags) {
            entries.push_back(
                {tag, flood.Type, flood.ValueBytes / TiffTypeBytes(flood.Type), valueAt});
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const TFloodEntry& a, const TFloodEntry& b) { return a.Tag < b.Tag; });
        AppendNumber(out, entries.size(), countBytes, be);
        for (const TFloodEntry& e : entries) {
            AppendNumber(out, e.Tag, 2, be);
            AppendNumber(out, e.Type, 2, be);
            AppendNumber(out, e.Count, offsetBytes, be);
            const bool fits = e.Count * uint64_t(TiffTypeBytes(e.Type)) <= uint64_t(offsetBytes);
            const int valueBytes = fits ? TiffTypeBytes(e.Type) : offsetBytes;
            AppendNumber(out, e.Value, valueBytes, be);
            AppendNumber(out, 0, offsetBytes - valueBytes, be);
        }
        const uint64_t next =
            page + 1 < flood.Pages ? headerBytes + (page + 1) * directoryBytes : 0;
        AppendNumber(out, next, offsetBytes, be);
    }
    for (int page = 0; page < flood.Pages; ++page) {
        out.append(char(10 * (page + 1)));
    }
    out.append(qsizetype(valueAt) - out.size(), '\0');
    return out;
}

bool WriteTiffTagFlood(const QString& path, const TTiffTagFlood& flood) {
    const QByteArray head = TiffTagFlood(flood);
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(head) == head.size() && file.resize(head.size() + qint64(flood.ValueBytes));
}

std::vector<uint16_t> PrivateTiffTags(int count) {
    std::vector<uint16_t> tags;
    for (int i = 0; i < count; ++i) {
        tags.push_back(uint16_t(60000 + i));
    }
    return tags;
}
