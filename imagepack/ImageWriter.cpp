/*
 * Turns a format index and a TSaveOptions record into a bit depth and hands the picture to that
 * format's writer. The picture is first flattened to 24-bit RGB. Below 24 bits its colours are
 * reduced to a palette, and the writer is given exactly one of the RGB picture or the indexed one.
 * All writing goes through a sink into a TSafeFileWriter that holds a file beside the target.
 * SaveImageAs commits that file at once, while WriteImageBeside flushes it and returns the writer
 * so the caller can commit it later.
 */
#include "imagepack/ImageWriter.h"

#include "imagepack/ColorReduction.h"
#include "imagepack/FlattenImage.h"
#include "imagepack/FormatWriters.h"
#include "imagepack/ImageSink.h"

#include <new>
#include <unistd.h>

namespace {

// The rows follow the TSaveFormat values and SaveFormatInfo indexes them directly, so the order
// must match the enum and there must be kSaveFormatCount rows.
const TSaveFormatInfo kFormats[kSaveFormatCount] = {
    {"BMP", "Windows Bitmap (bmp)", "bmp", ".bmp", "Windows Bitmap (bmp)|*.bmp"},
    {"GIF", "Graphic Interchange Format (gif)", "gif", ".gif",
     "Graphic Interchange Format (gif)|*.gif"},
    {"JPG", "Joint Photographic Experts Group (jpg)", "jpg", ".jpg",
     "Joint Photo Experts Group (jpg)|*.jpg;*.jpeg"},
    {"JP2", "JPEG 2000 (jp2)", "jp2", ".jp2", "JPEG 2000 (jp2)|*.jp2"},
    {"PCX", "Paintbrush (pcx)", "pcx", ".pcx", "Paintbrush (pcx)|*.pcx"},
    {"PNG", "Portable Network Graphics (png)", "png", ".png",
     "Portable Network Graphics (png)|*.png"},
    {"TGA", "Targa (tga)", "tga", ".tga", "Targa (tga)|*.tga"},
    {"TIF", "Tagged Image File Format (tif)", "tif", ".tif",
     "Tagged Image Format (tif)|*.tif;*.tiff"},
};

// Bits per pixel of a depth. The final return covers values outside the enum.
int BitsOf(TColorDepth depth) {
    switch (depth) {
    case TColorDepth::TrueColor:
        return 24;
    case TColorDepth::Colors256:
        return 8;
    case TColorDepth::Colors16:
        return 4;
    case TColorDepth::BlackWhite:
        return 1;
    }
    return 24;
}

// The picture in the form a depth needs, then the format's writer.
bool WriteFormat(int index, const QImage& rgb, const TSaveOptions& o, TImageSink& sink) {
    // JPG, JP2 and any other index keep 24, so they always receive the RGB picture and never a
    // palette.
    int bits = 24;
    switch (index) {
    case sfBMP:
        bits = BitsOf(o.BmpColors);
        break;
    case sfGIF:
        // GIF has no true colour: the dialog offers 256, 16 and B&W only.
        bits = o.GifColors == TColorDepth::TrueColor ? 8 : BitsOf(o.GifColors);
        break;
    case sfPCX:
        bits = BitsOf(o.PcxColors);
        break;
    case sfPNG:
        bits = o.PngColors == TColorDepth::Colors16 ? 8 : BitsOf(o.PngColors);
        break;
    case sfTGA:
        bits = o.TgaColors == TColorDepth::Colors16 ? 8 : BitsOf(o.TgaColors);
        break;
    case sfTIF:
        bits = IsFaxCompression(o.TiffCompression) ? 1 : BitsOf(o.TiffColors);
        break;
    default:
        break;
    }
    TIndexedImage indexed;
    // The palette size is 1 << bits: 8 gives 256 colours, 4 gives 16 and 1 gives 2. A failed
    // reduction stops before any writer runs.
    if (bits != 24 && !ReduceColors(rgb, 1 << bits, indexed)) {
        return false;
    }
    // Exactly one pointer is set. At 24 bits the writers get `picture`, below it `palette`.
    const QImage* picture = bits == 24 ? &rgb : nullptr;
    const TIndexedImage* palette = bits == 24 ? nullptr : &indexed;
    switch (index) {
    case sfBMP:
        return WriteBmp(picture, palette, bits, o.BmpRle, sink);
    case sfGIF:
        // GIF never reaches 24 bits, so `indexed` is always filled here.
        return WriteGif(indexed, bits, sink);
    case sfJPG:
        return WriteJpeg(rgb, o.JpegGray, o.JpegQuality, o.JpegSmoothing, o.JpegProgressive, sink);
    case sfJP2:
        return WriteJpeg2000(rgb, o.Jp2Gray,
                             (o.Jp2Rate <= 0 ? 1 : std::min(o.Jp2Rate, 1000)) / 1000.0, sink);
    case sfPCX:
        return WritePcx(picture, palette, bits, o.PcxRle, sink);
    case sfPNG:
        return WritePng(picture, palette, bits, sink);
    case sfTGA:
        return WriteTga(picture, palette, bits, o.TgaRle, sink);
    case sfTIF:
        return WriteTiff(picture, palette, bits, o.TiffCompression, sink);
    default:
        return false;
    }
}

} // namespace

const TSaveFormatInfo* SaveFormatInfo(int index) {
    return index >= 0 && index < kSaveFormatCount ? &kFormats[index] : nullptr;
}

// Both G3 choices give the same tag value. A value outside the enum gives 1, the same as None.
int TiffCompressionTag(TTiffCompression compression) {
    switch (compression) {
    case TTiffCompression::LZW:
        return 5;
    case TTiffCompression::JPEG:
        return 7;
    case TTiffCompression::PackBits:
        return 32773;
    case TTiffCompression::CCITT1D:
        return 2;
    case TTiffCompression::G3Fax1D:
    case TTiffCompression::G3Fax2D:
        return 3;
    case TTiffCompression::G4Fax:
        return 4;
    case TTiffCompression::None:
        return 1;
    }
    return 1;
}

namespace {

// The file complete beside its target; `flush` flushes it too, else the commit does.
std::unique_ptr<TSafeFileWriter> WriteBeside(int index, const QString& fileName,
                                             const QImage& image, const TSaveOptions& options,
                                             bool flush) {
    // These rejections come before any file is opened, so nothing is left behind.
    if (!SaveFormatInfo(index) || image.isNull() || fileName.isEmpty()) {
        return nullptr;
    }
    try {
        // The flattening runs before the file exists, so a picture that cannot be converted
        // creates no temporary file.
        const QImage rgb = FlattenToRgb888(image);
        if (rgb.isNull()) {
            return nullptr;
        }
        auto file = std::make_unique<TSafeFileWriter>(fileName);
        if (!file->Open()) {
            return nullptr;
        }
        TImageSink sink(*file);
        // Anything short of a complete file leaves the temporary file to the writer's
        // destructor, which removes it.
        if (!WriteFormat(index, rgb, options, sink) || !sink.Flush() ||
            (flush && ::fsync(file->Fd()) != 0)) {
            return nullptr;
        }
        return file;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

std::unique_ptr<TSafeFileWriter> WriteImageBeside(int index, const QString& fileName,
                                                  const QImage& image,
                                                  const TSaveOptions& options) {
    // Flushed on the thread that wrote it, so the commit in the batch's order is short.
    return WriteBeside(index, fileName, image, options, true);
}

bool SaveImageAs(int index, const QString& fileName, const QImage& image,
                 const TSaveOptions& options, bool replace) {
    // The result is false both when nothing was written and when the commit fails, for example an
    // existing target with `replace` false.
    const auto file = WriteBeside(index, fileName, image, options, false);
    return file && file->Commit(replace);
}
