#include "imagepack/FormatWriters.h"

#include <gif_lib.h>

namespace {

int GifWrite(GifFileType* gif, const GifByteType* data, int size) {
    auto* sink = static_cast<TImageSink*>(gif->UserData);
    return sink->Write(data, size_t(size)) ? size : 0;
}

} // namespace

bool WriteGif(const TIndexedImage& indexed, int bits, TImageSink& sink) {
    if (indexed.Width > 0xFFFF || indexed.Height > 0xFFFF) {
        return false; // the screen and image sizes are 16-bit
    }
    const int entries = 1 << bits;
    GifColorType colors[256] = {};
    for (size_t i = 0; i < indexed.Palette.size() && i < size_t(entries); ++i) {
        colors[i] = GifColorType{GifByteType(qRed(indexed.Palette[i])),
                                 GifByteType(qGreen(indexed.Palette[i])),
                                 GifByteType(qBlue(indexed.Palette[i]))};
    }
    int error = 0;
    GifFileType* gif = EGifOpen(&sink, GifWrite, &error);
    if (!gif) {
        return false;
    }
    ColorMapObject* map = GifMakeMapObject(entries, colors);
    // One plain picture with no transparent colour needs nothing of the 89a version.
    EGifSetGifVersion(gif, false);
    bool ok = map &&
              EGifPutScreenDesc(gif, indexed.Width, indexed.Height, bits, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, indexed.Width, indexed.Height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < indexed.Height; ++y) {
        auto* row =
            const_cast<GifPixelType*>(indexed.Pixels.data() + size_t(y) * size_t(indexed.Width));
        ok = EGifPutLine(gif, row, indexed.Width) == GIF_OK;
    }
    GifFreeMapObject(map);
    // Closing writes the trailer and frees the handle in every case.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    return ok && !sink.Failed();
}
