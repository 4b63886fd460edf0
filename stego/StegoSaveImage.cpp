// Saving a picture that carries hidden data: only the five lossless 24-bit formats keep every
// low bit, so the save offers those and writes them with fixed settings.
#include "imagepack/ImageWriter.h"
#include "platform/Ui.h"
#include "stego/StegoCommands.h"

namespace {

struct TStegoSaveFormat {
    const char* Filter;
    const char* DefaultExt;
    int Writer;
};

// In the order of the save question's choices.
constexpr TStegoSaveFormat kFormats[] = {
    {"Portable Network Graphics (png) (*.png)", "png", sfPNG},
    {"Tagged Image Format (tif) (*.tif *.tiff)", "tif", sfTIF},
    {"Paintbrush (pcx) (*.pcx)", "pcx", sfPCX},
    {"Targa (tga) (*.tga)", "tga", sfTGA},
    {"Windows Bitmap (bmp) (*.bmp)", "bmp", sfBMP},
};

} // namespace

bool SaveStegoImage(TStegoHost& host, int format) {
    if (format < 0 || format >= int(std::size(kFormats)) || !host.Image) {
        return false;
    }
    const TStegoSaveFormat& f = kFormats[format];
    TFileDialogRequest request;
    request.Caption = QStringLiteral("Save Image File");
    request.InitialDir = host.ShownFolder;
    request.Filter = QLatin1String(f.Filter);
    request.DefaultExt = QLatin1String(f.DefaultExt);
    request.OverwritePrompt = true;
    QString path;
    if (!Ui().SaveFileDialog(request, path)) {
        return false;
    }
    // 24-bit true colour in every format; TIFF with LZW, PCX and TGA run-length coded, BMP plain.
    TSaveOptions options;
    options.BmpColors = TColorDepth::TrueColor;
    options.BmpRle = false;
    options.PcxColors = TColorDepth::TrueColor;
    options.PcxRle = true;
    options.PngColors = TColorDepth::TrueColor;
    options.TgaColors = TColorDepth::TrueColor;
    options.TgaRle = true;
    options.TiffColors = TColorDepth::TrueColor;
    options.TiffCompression = TTiffCompression::LZW;
    if (!SaveImageAs(f.Writer, path, *host.Image, options)) {
        ShowError(QStringLiteral("Error writing to ") + path);
        return false;
    }
    if (host.ModifiedCount) {
        *host.ModifiedCount = 0;
    }
    return true;
}
