#pragma once
// Writing an image in one of the eight save formats with the options of the format dialog. The
// options are a plain record, so saving, conversion and the hidden-data commands share one entry
// and tests need no dialog.
#include <QImage>
#include <QString>

#include <memory>

class TSafeFileWriter;

// The save formats, in the order of the format dialog's pages.
enum TSaveFormat : int {
    sfBMP = 0,
    sfGIF = 1,
    sfJPG = 2,
    sfJP2 = 3,
    sfPCX = 4,
    sfPNG = 5,
    sfTGA = 6,
    sfTIF = 7,
};
constexpr int kSaveFormatCount = 8;

// What the format dialog shows and the save dialog filters for one format.
struct TSaveFormatInfo {
    const char* Page;          // the dialog page's caption: "BMP"
    const char* Name;          // the format's name: "Windows Bitmap (bmp)"
    const char* DefaultExt;    // added to a typed name without one: "bmp"
    const char* ConversionExt; // replaces the source's extension in a conversion: ".bmp"
    const char* Filter;        // the save dialog's filter, "Name|*.ext;*.ext2"
};
// The format's row, or nullptr for an index outside 0..7.
const TSaveFormatInfo* SaveFormatInfo(int index);

// Colour depth of a written file: 24-bit RGB, an 8-bit or 4-bit palette, or one bit.
enum class TColorDepth { TrueColor, Colors256, Colors16, BlackWhite };

// The TIFF compressions offered, in the dialog's order.
enum class TTiffCompression { LZW, JPEG, PackBits, CCITT1D, G3Fax1D, G3Fax2D, G4Fax, None };

// Every option of the format dialog, with the dialog's initial values.
struct TSaveOptions {
    TColorDepth BmpColors = TColorDepth::TrueColor;
    bool BmpRle = false;                            // only with 256 or 16 colours
    TColorDepth GifColors = TColorDepth::Colors256; // TrueColor counts as 256
    bool JpegGray = false;
    int JpegQuality = 80;  // 0..100
    int JpegSmoothing = 0; // 0..100
    bool JpegProgressive = false;
    bool Jp2Gray = false;
    int Jp2Rate =
        100; // 0..1000; the file's size is Jp2Rate / 1000 of the raw pixels (0 counts as 1)
    TColorDepth PcxColors = TColorDepth::TrueColor;
    bool PcxRle = true;
    TColorDepth PngColors = TColorDepth::TrueColor; // Colors16 counts as 256
    TColorDepth TgaColors = TColorDepth::TrueColor; // Colors16 counts as 256
    bool TgaRle = true;
    TColorDepth TiffColors = TColorDepth::TrueColor;
    TTiffCompression TiffCompression = TTiffCompression::LZW;
};

// The TIFF compression tag value (259) of a dialog choice.
int TiffCompressionTag(TTiffCompression compression);
// The fax compressions code one bit per pixel, whatever depth is chosen.
inline bool IsFaxCompression(TTiffCompression c) {
    return c == TTiffCompression::CCITT1D || c == TTiffCompression::G3Fax1D ||
           c == TTiffCompression::G3Fax2D || c == TTiffCompression::G4Fax;
}

// Writes `image` to `fileName` in format `index` (TSaveFormat). The file carries the pixels and
// what the options set, nothing else of the source (no comments, no EXIF). It is written beside
// the target and put in place only when complete, so a failed save leaves no partial file and an
// existing file untouched; with `replace` false an existing file is never replaced. False when
// the index is not 0..7, the image is empty or too large for the format, or writing fails.
bool SaveImageAs(int index, const QString& fileName, const QImage& image,
                 const TSaveOptions& options, bool replace = true);

// SaveImageAs in two steps, for a batch that encodes files on several threads but puts them in
// place in its own order: the whole file is written and flushed beside `fileName` (on any
// thread), and Commit on the returned writer puts it in place. Null where SaveImageAs would fail
// before putting the file in place; dropping the writer removes the unfinished file.
std::unique_ptr<TSafeFileWriter> WriteImageBeside(int index, const QString& fileName,
                                                  const QImage& image, const TSaveOptions& options);
