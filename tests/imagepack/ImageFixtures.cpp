/*
 * Writes small test files of JPEG, PNG, TIFF, GIF, JPEG 2000, WMF and DNG into memory. It uses
 * libjpeg, libpng, libtiff and giflib directly, the opj_compress tool for JPEG 2000, and
 * hand-built records for WMF. libtiff and opj_compress write only to paths, so those writers go
 * through a temporary directory and read the file back. TestPicture gives a deterministic source
 * picture, and WithJpegSize and ReadFileHead patch or sample existing files. MaxChannelDifference
 * and MeanChannelDifference compare decoded pictures with their sources, and the only shared state
 * is the constant GIF palette.
 */
#include "tests/imagepack/ImageFixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <csetjmp>
#include <cstring>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

// Red ramps from 0 to 255 across the width, green down the height, and blue alternates 200 and 40
// in 8-pixel squares whose phase seed flips. With width 97, x = 48 gives 48 * 255 / 96 = 127, and
// std::max keeps a 1-pixel side from dividing by zero.
QImage TestPicture(int width, int height, int seed) {
    QImage img(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = img.scanLine(y);
        for (int x = 0; x < width; ++x) {
            p[3 * x] = uint8_t((x * 255) / std::max(1, width - 1));
            p[3 * x + 1] = uint8_t((y * 255) / std::max(1, height - 1));
            p[3 * x + 2] = uint8_t(((x / 8 + y / 8 + seed) % 2) ? 200 : 40);
        }
    }
    return img;
}

// Encodes into a buffer that libjpeg allocates through jpeg_mem_dest. One component writes the
// green channel as grey, 3 write RGB and 4 write CMYK.
QByteArray WriteJpegFixture(const QImage& source, int components, bool progressive, int quality) {
    const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(size_t(rgb.width()) * components);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint8_t* in = rgb.constScanLine(int(cinfo.next_scanline));
        for (int x = 0; x < rgb.width(); ++x) {
            if (components == 1) {
                row[x] = in[3 * x + 1];
            } else if (components == 3) {
                std::memcpy(&row[3 * x], in + 3 * x, 3);
            } else { // Adobe's inverted CMYK with no black ink
                // Red, green and blue become the first three inks and the fourth is 255.
                std::memcpy(&row[4 * x], in + 3 * x, 3);
                row[4 * x + 3] = 255;
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The bytes are copied out before the compressor is destroyed and its buffer freed.
    QByteArray result(reinterpret_cast<const char*>(out), qsizetype(size));
    jpeg_destroy_compress(&cinfo);
    free(out);
    return result;
}

// Returns up to size bytes from the start of the file, or an empty array if the file cannot be
// opened.
QByteArray ReadFileHead(const QString& path, qint64 size) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.read(size);
}

// Rewrites the height and width in the first baseline or progressive frame header, found by
// scanning for 0xFF 0xC0 or 0xFF 0xC2 from offset 2; returns an empty array when none is found.
// The bound at + 9 < size keeps the width's last byte, at at + 8, inside the data.
QByteArray WithJpegSize(QByteArray jpeg, int width, int height) {
    for (qsizetype at = 2; at + 9 < jpeg.size(); ++at) {
        const uint8_t marker = uint8_t(jpeg[at + 1]);
        if (uint8_t(jpeg[at]) == 0xFF && (marker == 0xC0 || marker == 0xC2)) {
            // Marker, length and precision come before the height and the width.
            jpeg[at + 5] = char(height >> 8);
            jpeg[at + 6] = char(height & 0xFF);
            // Big-endian, so a width of 300 becomes 0x01 then 0x2C.
            jpeg[at + 7] = char(width >> 8);
            jpeg[at + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    return QByteArray();
}

// libpng's write callback: the io pointer is the QByteArray being filled, and flushing has nothing
// to do.
static void PngWriteToArray(png_structp png, png_bytep data, size_t length) {
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), qsizetype(length));
}
static void PngFlushNothing(png_structp) {}

// For palette images the palette is the first 256 distinct colours in row order, made opaque. A
// non-negative trnsIndex gets alpha 0, with all lower indexes at 255. Grey types write the green
// channel, and grey with alpha puts alpha second.
QByteArray WritePngFixture(const QImage& source, int colorType, int bitDepth, bool interlaced,
                           int trnsIndex) {
    const QImage img = source.convertToFormat(QImage::Format_ARGB32);
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, PngWriteToArray, PngFlushNothing);
    png_set_IHDR(png, info, png_uint_32(img.width()), png_uint_32(img.height()), bitDepth,
                 colorType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<QRgb> palette;
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y) | 0xFF000000u;
                if (std::find(palette.begin(), palette.end(), c) == palette.end() &&
                    palette.size() < 256) {
                    palette.push_back(c);
                }
            }
        }
        std::vector<png_color> entries;
        for (QRgb c : palette) {
            entries.push_back(
                png_color{png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))});
        }
        png_set_PLTE(png, info, entries.data(), int(entries.size()));
        if (trnsIndex >= 0) {
            std::vector<png_byte> alpha(size_t(trnsIndex) + 1, 255);
            alpha[size_t(trnsIndex)] = 0;
            png_set_tRNS(png, info, alpha.data(), int(alpha.size()), nullptr);
        }
    }
    png_write_info(png, info);
    png_set_swap(png); // our 16-bit samples are built little-endian below
    // Samples per pixel from the PNG colour type; palette type 3 falls through to one index.
    const int samples = colorType == 0   ? 1
                        : colorType == 2 ? 3
                        : colorType == 4 ? 2
                        : colorType == 6 ? 4
                                         : 1;
    // With Adam7, libpng asks for 7 passes and takes each pass's pixels out of full rows, so every
    // pass feeds every row whole; without interlacing there is one pass.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < img.height(); ++y) {
            // Sized for the widest case, 16-bit samples, plus slack.
            std::vector<uint8_t> row(size_t(img.width()) * samples * 2 + 8, 0);
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, y);
                int v[4] = {qRed(c), qGreen(c), qBlue(c), qAlpha(c)};
                if (colorType == 0 || colorType == 4) {
                    v[0] = qGreen(c);
                    v[1] = qAlpha(c);
                }
                if (colorType == PNG_COLOR_TYPE_PALETTE) {
                    const auto it = std::find(palette.begin(), palette.end(), c | 0xFF000000u);
                    const int index = int(it - palette.begin());
                    if (bitDepth == 8) {
                        row[size_t(x)] = uint8_t(index);
                    } else { // 4-bit: two pixels per byte, first in the high half
                        row[size_t(x) / 2] |= uint8_t(index << ((x % 2) ? 0 : 4));
                    }
                    continue;
                }
                for (int s = 0; s < samples; ++s) {
                    if (bitDepth == 16) {
                        // Multiplying by 257 stretches 0..255 onto 0..65535, so 200 becomes 51400,
                        // stored low byte first for png_set_swap to undo.
                        const int w = v[s] * 257;
                        row[(size_t(x) * samples + s) * 2] = uint8_t(w & 0xFF);
                        row[(size_t(x) * samples + s) * 2 + 1] = uint8_t(w >> 8);
                    } else {
                        row[size_t(x) * samples + s] = uint8_t(v[s]);
                    }
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Pages with metadata get an ICC profile of 3144 patterned bytes that differ per page, an XMP
// packet, a Photoshop resource block, the description "page N" counting from 1, and a pointer to
// the shared EXIF directory. Grey pages keep one sample; others become RGB, or RGBA with
// unassociated alpha.
QByteArray WriteTiffFixture(const std::vector<TTiffPage>& pages) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("f.tif")));
    TIFF* tif = TIFFOpen(path.constData(), "w");
    // The EXIF sub-directory goes first, outside the chain of pages, which then point at it.
    uint64_t exifAt = 0;
    if (std::any_of(pages.begin(), pages.end(), [](const TTiffPage& p) { return p.metadata; })) {
        TIFFCreateEXIFDirectory(tif);
        TIFFSetField(tif, EXIFTAG_EXPOSURETIME, 1.0 / 250);
        TIFFSetField(tif, EXIFTAG_FNUMBER, 2.8);
        TIFFWriteCustomDirectory(tif, &exifAt);
        TIFFFreeDirectory(tif); // else libtiff loses the sub-directory's values
        TIFFCreateDirectory(tif);
    }
    int pageNumber = 0;
    for (const TTiffPage& page : pages) {
        ++pageNumber;
        if (page.metadata) {
            QByteArray profile(3144, '\0');
            for (qsizetype i = 0; i < profile.size(); ++i) {
                profile[i] = char(i * 7 + pageNumber);
            }
            const QByteArray xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
            const QByteArray resources = QByteArray("8BIM\x04\x04\0\0\0\0\0\0", 12);
            TIFFSetField(tif, TIFFTAG_ICCPROFILE, uint32_t(profile.size()), profile.constData());
            TIFFSetField(tif, TIFFTAG_XMLPACKET, uint32_t(xmp.size()), xmp.constData());
            TIFFSetField(tif, TIFFTAG_PHOTOSHOP, uint32_t(resources.size()), resources.constData());
            TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION,
                         QByteArray("page " + QByteArray::number(pageNumber)).constData());
            TIFFSetField(tif, TIFFTAG_EXIFIFD, exifAt);
        }
        const bool grey = page.image.format() == QImage::Format_Grayscale8;
        const bool alpha = page.image.hasAlphaChannel();
        const int samples = grey ? 1 : alpha ? 4 : 3;
        const QImage img = grey ? page.image
                                : page.image.convertToFormat(alpha ? QImage::Format_RGBA8888
                                                                   : QImage::Format_RGB888);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(img.width()));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(img.height()));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(page.bitsPerSample));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, grey ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(page.compression));
        // Three rows per strip, so any page taller than three rows spans several strips.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(3));
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        if (alpha) {
            const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
        }
        // Two bytes per sample scales each 8-bit value by 257; any other depth copies the bytes as
        // they are.
        const int bytes = page.bitsPerSample / 8;
        std::vector<uint8_t> row(size_t(img.width()) * samples * bytes);
        for (int y = 0; y < img.height(); ++y) {
            const uint8_t* in = img.constScanLine(y);
            for (size_t i = 0; i < size_t(img.width()) * samples; ++i) {
                if (bytes == 2) {
                    const uint16_t v = uint16_t(in[i] * 257);
                    // memcpy keeps the host byte order, which is what TIFFWriteScanline takes.
                    std::memcpy(&row[i * 2], &v, 2);
                } else {
                    row[i] = in[i];
                }
            }
            TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
        }
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    QFile f(dir.filePath(QStringLiteral("f.tif")));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The global colour table of every fixture GIF, which frame colour and transparency indexes refer
// to.
const QRgb kGifPalette[4] = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};

// giflib's output callback appends to the QByteArray passed as user data; returning the length
// reports success.
static int GifWriteToArray(GifFileType* gif, const GifByteType* data, int length) {
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
    return length;
}

// Writes a GIF89a with this 4-colour global table and 2-bit colour resolution, adding a
// NETSCAPE2.0 block when there is more than one frame. Each frame gets a graphics control block
// with its disposal, delay and transparent index. Then comes a solid rectangle of its colour, with
// no local table.
QByteArray WriteGifFixture(int width, int height, const std::vector<TGifFrame>& frames,
                           bool interlaced) {
    QByteArray out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, GifWriteToArray, &err);
    GifColorType colors[4];
    for (int i = 0; i < 4; ++i) {
        colors[i] =
            GifColorType{GifByteType(qRed(kGifPalette[i])), GifByteType(qGreen(kGifPalette[i])),
                         GifByteType(qBlue(kGifPalette[i]))};
    }
    ColorMapObject* map = GifMakeMapObject(4, colors);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 2, 0, map);
    if (frames.size() > 1) {
        // Loop forever, as animations do.
        EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
        // Sub-block 1 with a little-endian loop count of 0.
        const unsigned char loop[3] = {1, 0, 0};
        EGifPutExtensionBlock(gif, 3, loop);
        EGifPutExtensionTrailer(gif);
    }
    for (const TGifFrame& f : frames) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = f.disposal;
        gcb.DelayTime = f.delay;
        gcb.TransparentColor = f.transparent < 0 ? NO_TRANSPARENT_COLOR : f.transparent;
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, interlaced, nullptr);
        std::vector<GifPixelType> line(size_t(f.width), GifPixelType(f.colorIndex));
        for (int y = 0; y < f.height; ++y) {
            // Mark the top-left pixel of every frame with colour 0 so row order shows.
            line[0] = GifPixelType(y == 0 ? 0 : f.colorIndex);
            EGifPutLine(gif, line.data(), f.width);
        }
    }
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return out;
}

// Saves the picture as PGM or PPM and converts it with opj_compress, which picks the output format
// from the extension. The result is an empty array if saving fails, the 30-second wait runs out or
// the tool exits non-zero.
QByteArray WriteJpeg2000Fixture(const QImage& image, const QString& extension) {
    QTemporaryDir dir;
    const bool grey = image.format() == QImage::Format_Grayscale8;
    const QString in = dir.filePath(grey ? QStringLiteral("in.pgm") : QStringLiteral("in.ppm"));
    const QString out = dir.filePath(QStringLiteral("out.") + extension);
    if (!image.save(in, grey ? "PGM" : "PPM")) {
        return {};
    }
    QProcess p;
    // Few resolution levels: the default needs sides of 32 pixels or more.
    p.start(QStringLiteral("opj_compress"), {QStringLiteral("-i"), in, QStringLiteral("-o"), out,
                                             QStringLiteral("-n"), QStringLiteral("3")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        return {};
    }
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Appends the low 16 bits of v, low byte first.
static void PutLe16(QByteArray& b, int v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
static void PutLe32(QByteArray& b, uint32_t v) {
    PutLe16(b, int(v & 0xFFFF));
    PutLe16(b, int(v >> 16));
}

// Builds a placeable WMF by hand: a 22-byte placeable header with its checksum, the 18-byte
// standard header, then records. The records set a window of width by height, select a solid red
// brush and a null pen, and draw the same centred rectangle rectangles times. For 64 x 48, each
// Rectangle is (36, 48, 12, 16), from a quarter to three quarters of each side.
QByteArray WriteWmfFixture(int width, int height, int rectangles) {
    // Records: size in 16-bit words, function number, parameters.
    QByteArray records;
    int maxRecord = 0;
    auto record = [&](int function, std::vector<int> params) {
        // A record's size in words counts its 32-bit size, its function and its parameters, so a
        // Rectangle with four parameters is 7 words.
        const int words = 3 + int(params.size());
        maxRecord = std::max(maxRecord, words);
        PutLe32(records, uint32_t(words));
        PutLe16(records, function);
        for (int p : params) {
            PutLe16(records, p);
        }
    };
    record(0x020B, {0, 0});                 // SetWindowOrg(y, x)
    record(0x020C, {height, width});        // SetWindowExt(y, x)
    record(0x02FC, {0, 0x00FF, 0x0000, 0}); // CreateBrushIndirect: solid, COLORREF red
    record(0x012D, {0});                    // SelectObject(brush)
    record(0x02FA, {5, 0, 0, 0, 0});        // CreatePenIndirect: null pen
    record(0x012D, {1});                    // SelectObject(pen)
    for (int i = 0; i < rectangles; ++i) {
        record(0x041B,
               {height * 3 / 4, width * 3 / 4, height / 4, width / 4}); // Rectangle(b,r,t,l)
    }
    record(0x0000, {}); // end of file
    QByteArray header;
    PutLe16(header, 1); // in memory
    PutLe16(header, 9); // header words
    PutLe16(header, 0x0300);
    // The size in words counts the standard header and the records, not the placeable header.
    PutLe32(header, uint32_t((18 + records.size()) / 2));
    PutLe16(header, 2); // objects
    PutLe32(header, uint32_t(maxRecord));
    PutLe16(header, 0);
    QByteArray placeable;
    PutLe32(placeable, 0x9AC6CDD7);
    PutLe16(placeable, 0);
    PutLe16(placeable, 0);
    PutLe16(placeable, 0);
    PutLe16(placeable, width);
    PutLe16(placeable, height);
    PutLe16(placeable, 96); // units per inch: one unit is one pixel at 96 dpi
    PutLe32(placeable, 0);
    uint16_t sum = 0;
    // The checksum XORs the ten little-endian words before it: key, handle, bounding box, units
    // per inch and the reserved field.
    for (int i = 0; i < 20; i += 2) {
        sum ^= uint16_t(uint8_t(placeable[i]) | (uint8_t(placeable[i + 1]) << 8));
    }
    PutLe16(placeable, sum);
    return placeable + header + records;
}

// Returns the largest difference in any colour channel, and in alpha when both pictures have it,
// after converting both to ARGB32, or -1 when the sizes differ. A pixel transparent in both is
// skipped, and when only one picture has alpha, alpha is not compared.
int MaxChannelDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return -1;
    }
    const bool alpha = a.hasAlphaChannel() && b.hasAlphaChannel();
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int j = 0; j < x.height(); ++j) {
        for (int i = 0; i < x.width(); ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            if (alpha && qAlpha(p) == 0 && qAlpha(q) == 0) {
                continue; // an invisible pixel has no colour worth comparing
            }
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
            if (alpha) {
                worst = std::max(worst, std::abs(qAlpha(p) - qAlpha(q)));
            }
        }
    }
    return worst;
}

// Mean absolute difference per RGB byte, with alpha dropped. It is 1e9 for a size mismatch or a
// null picture, far above the 255 a real mean can reach. In a 2 x 2 picture, one channel off by 3
// gives 3 / 12 = 0.25.
double MeanChannelDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) {
        return 1e9;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int j = 0; j < x.height(); ++j) {
        for (int i = 0; i < x.width() * 3; ++i) {
            sum += std::abs(int(x.constScanLine(j)[i]) - int(y.constScanLine(j)[i]));
        }
    }
    return sum / (double(x.width()) * x.height() * 3);
}

// Writes a one-strip DNG of 16-bit colour filter array samples in a 2 x 2 repeating pattern, with
// an identity colour matrix and neutral white balance. The left half of each row is 4000 and the
// right half 40000.
QByteArray WriteDngFixture(int width, int height) {
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("f.dng")));
    TIFF* tif = TIFFOpen(path.constData(), "w");
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_CFA));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_MAKE, "Tavenor");
    TIFFSetField(tif, TIFFTAG_MODEL, "Test Camera");
    const uint16_t repeat[2] = {2, 2};
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    // The values 0, 1, 1, 2 are the DNG colour codes for red, green, green, blue.
    const uint8_t pattern[4] = {0, 1, 1, 2};
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
    const uint8_t version[4] = {1, 4, 0, 0};
    TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "Tavenor Test Camera");
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, identity);
    const float neutral[3] = {1, 1, 1};
    TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, uint16_t(21));
    std::vector<uint16_t> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            row[size_t(x)] = x < width / 2 ? 4000 : 40000;
        }
        TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    }
    TIFFWriteDirectory(tif);
    TIFFClose(tif);
    QFile f(dir.filePath(QStringLiteral("f.dng")));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
