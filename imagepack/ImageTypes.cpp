/*
 * Turns a file type number into its format text, and checks image sizes and buffer sizes against a
 * read's budget. A failed check sets a TImageError and returns false.
 */
#include "imagepack/ImageTypes.h"
#include "imagepack/FormatReader.h"

QString ImageFormatText(int type) {
    switch (type) {
    case ioTIFF:
        return QStringLiteral("tiff");
    case ioGIF:
        return QStringLiteral("gif");
    case ioJPEG:
        return QStringLiteral("jpeg");
    case ioPCX:
        return QStringLiteral("pcx");
    case ioBMP:
        return QStringLiteral("bmp");
    case ioICO:
        return QStringLiteral("ico");
    case ioCUR:
        return QStringLiteral("cur");
    case ioPNG:
        return QStringLiteral("png");
    case ioWMF:
        return QStringLiteral("wmf");
    case ioEMF:
        return QStringLiteral("emf");
    case ioTGA:
        return QStringLiteral("tga");
    case ioPXM:
        return QStringLiteral("pxm");
    case ioJP2:
        return QStringLiteral("jp2");
    case ioJ2K:
        return QStringLiteral("j2k");
    case ioAVI:
        return QStringLiteral("avi");
    case ioWBMP:
        return QStringLiteral("wbmp");
    case ioPS:
        return QStringLiteral("ps");
    case ioPDF:
        return QStringLiteral("pdf");
    case ioDCX:
        return QStringLiteral("dcx");
    case ioRAW:
        return QStringLiteral("raw");
    case ioUSER:
        return QStringLiteral("user");
    default:
        return QStringLiteral("?");
    }
}

// Checks the cheap limits before the product. Comparing width with MaxPixels / height avoids
// multiplying and is exact with integer division: with MaxPixels 100 and height 30 the bound is 3,
// so width 3 (90 pixels) passes and width 4 (120) is refused. With both dimensions already
// bounded, width * height stays below 2^61 and cannot overflow.
bool CheckImageSize(uint64_t width, uint64_t height, const TReadOptions& options,
                    TImageError& error) {
    // A zero dimension is reported as Damaged, not TooLarge.
    if (width == 0 || height == 0) {
        error = TImageError::Damaged;
        return false;
    }
    // QImage addresses rows with int: keep every dimension and the 4-byte-per-pixel buffer in
    // range.
    if (width > 0x7FFFFFFFull / 4 || height > 0x7FFFFFFFull || width > options.MaxPixels / height ||
        width * height > WorkingBudget(options) / kOutputBytesPerPixel) {
        error = TImageError::TooLarge;
        return false;
    }
    return true;
}

// A buffer of exactly the budget is allowed; one byte more is TooLarge.
bool CheckWorkingBuffer(uint64_t bytes, const TReadOptions& options, TImageError& error) {
    if (bytes > WorkingBudget(options)) {
        error = TImageError::TooLarge;
        return false;
    }
    return true;
}
