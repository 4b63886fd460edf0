// GIF through giflib: frames composed onto the logical screen as an animation shows them.
#include "imagepack/ImageLimits.h"
#include "imagepack/LibraryFormats.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <gif_lib.h>

namespace {

// What a walk over the block structure tells without decoding any pixels.
struct TGifLayout {
    int width = 0;
    int height = 0;
    int bits = 8;
    int frames = 0;
    bool transparency = false;
    std::vector<int> delays;
};

// Skips a chain of data sub-blocks; returns the position after the terminator, or 0.
size_t SkipSubBlocks(const uint8_t* d, size_t size, size_t pos) {
    while (pos < size) {
        const uint8_t n = d[pos];
        ++pos;
        if (n == 0) {
            return pos;
        }
        pos += n;
    }
    return 0;
}

bool WalkGif(const uint8_t* d, size_t size, TGifLayout& g) {
    if (size < 13 || std::memcmp(d, "GIF", 3) != 0 ||
        (std::memcmp(d + 3, "87a", 3) != 0 && std::memcmp(d + 3, "89a", 3) != 0)) {
        return false;
    }
    g.width = LoadLe16(d + 6);
    g.height = LoadLe16(d + 8);
    const uint8_t flags = d[10];
    size_t pos = 13;
    bool haveBits = false;
    if (flags & 0x80) {
        g.bits = (flags & 7) + 1;
        haveBits = true;
        pos += size_t(3) << g.bits;
    }
    int pendingDelay = 0;
    while (pos < size) {
        const uint8_t kind = d[pos++];
        if (kind == 0x3B) {
            break;
        }
        if (kind == 0x21) {
            if (pos >= size) {
                break;
            }
            const uint8_t label = d[pos++];
            if (label == 0xF9 && pos + 5 <= size && d[pos] >= 4) {
                pendingDelay = LoadLe16(d + pos + 2);
                g.transparency = g.transparency || (d[pos + 1] & 1);
            }
            pos = SkipSubBlocks(d, size, pos);
            if (pos == 0) {
                break;
            }
        } else if (kind == 0x2C) {
            // A frame without area ends the animation, as decoding it does.
            if (pos + 10 > size || LoadLe16(d + pos + 4) == 0 || LoadLe16(d + pos + 6) == 0) {
                break;
            }
            const uint8_t imageFlags = d[pos + 8];
            pos += 9;
            if (imageFlags & 0x80) {
                if (!haveBits) {
                    g.bits = (imageFlags & 7) + 1;
                    haveBits = true;
                }
                pos += size_t(3) << ((imageFlags & 7) + 1);
            }
            ++pos; // LZW minimum code size
            if (pos > size) {
                break;
            }
            pos = SkipSubBlocks(d, size, pos);
            ++g.frames;
            g.delays.push_back(pendingDelay);
            pendingDelay = 0;
            if (pos == 0) {
                break; // a truncated last frame still counts: its first rows show
            }
        } else {
            break;
        }
    }
    return g.width > 0 && g.height > 0;
}

void FillLayoutInfo(const TGifLayout& g, TImageInfo& info) {
    info.Type = ioGIF;
    info.Width = g.width;
    info.Height = g.height;
    info.BitsPerSample = g.bits;
    info.SamplesPerPixel = 1;
    info.FrameCount = std::max(1, g.frames);
    info.FrameDelays = g.delays;
    info.HasAlpha = g.transparency;
    info.Compression = QStringLiteral("LZW");
}

struct TGifInput {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int GifRead(GifFileType* gif, GifByteType* out, int length) {
    auto* in = static_cast<TGifInput*>(gif->UserData);
    const size_t n = std::min(size_t(std::max(length, 0)), in->size - in->pos);
    std::memcpy(out, in->data + in->pos, n);
    in->pos += n;
    return int(n);
}

struct TGifCloser {
    GifFileType* gif;
    ~TGifCloser() {
        int err = 0;
        if (gif) {
            DGifCloseFile(gif, &err);
        }
    }
};

} // namespace

bool ProbeGif(const TByteSource& source, TImageInfo& info) {
    // Counting frames needs the whole block chain; GIFs are small, and a huge one is counted as
    // far as its first bytes go.
    std::vector<uint8_t> buffer;
    size_t size = 0;
    const uint8_t* d = BytesInMemory(source, kMaxGifProbeBytes, buffer, size);
    if (!d) {
        return false;
    }
    TGifLayout g;
    if (!WalkGif(d, size, g)) {
        return false;
    }
    FillLayoutInfo(g, info);
    return true;
}

bool ReadGif(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error) {
    image = QImage();
    TGifLayout layout;
    if (!WalkGif(data, size, layout)) {
        error = TImageError::Damaged;
        return false;
    }
    FillLayoutInfo(layout, info);
    if (!CheckImageSize(uint64_t(layout.width), uint64_t(layout.height), options, error)) {
        return false;
    }
    // No frame at all, or fewer than the one asked for: damaged before the screen is painted.
    if (options.Frame < 0 || options.Frame >= layout.frames) {
        error = TImageError::Damaged;
        return false;
    }
    TGifInput input{data, size, 0};
    int gifError = 0;
    TGifCloser closer{DGifOpen(&input, GifRead, &gifError)};
    GifFileType* gif = closer.gif;
    if (!gif) {
        error = TImageError::Damaged;
        return false;
    }
    const int width = layout.width, height = layout.height;
    // Frames are composed straight into the output's format: no second full-size copy.
    const bool alpha = layout.transparency;
    QImage canvas(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    if (canvas.isNull()) {
        error = TImageError::TooLarge;
        return false;
    }
    auto put = [alpha](uchar* row, int x, QRgb c) {
        if (alpha) {
            reinterpret_cast<QRgb*>(row)[x] = c;
        } else {
            row[3 * x] = uint8_t(qRed(c));
            row[3 * x + 1] = uint8_t(qGreen(c));
            row[3 * x + 2] = uint8_t(qBlue(c));
        }
    };
    QRgb background = 0;
    if (!layout.transparency && gif->SColorMap &&
        gif->SBackGroundColor < gif->SColorMap->ColorCount) {
        const GifColorType& c = gif->SColorMap->Colors[gif->SBackGroundColor];
        background = qRgb(c.Red, c.Green, c.Blue);
    } else if (!layout.transparency) {
        background = qRgb(0, 0, 0);
    }
    // The background: the first row pixel by pixel, the others as copies of it (Qt's own fill
    // paints 24-bit pictures, many times slower).
    for (int x = 0; x < width; ++x) {
        put(canvas.scanLine(0), x, background);
    }
    for (int y = 1; y < height; ++y) {
        std::memcpy(canvas.scanLine(y), canvas.constScanLine(0), size_t(canvas.bytesPerLine()));
    }

    // Decoding a late frame decodes every frame before it; bound the total work so a file of
    // countless huge frames cannot stall the caller.
    const uint64_t workLimit = std::max<uint64_t>(options.MaxPixels, 1) * kGifWorkFactor;
    uint64_t work = 0;
    int frame = 0;
    int disposal = 0, transparent = -1;
    int prevDisposal = 0;
    QRect prevRect;
    QImage saved;
    std::vector<GifPixelType> line;
    bool done = false;
    bool reached = false;
    while (!done) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            break;
        }
        if (type == TERMINATE_RECORD_TYPE) {
            break;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) {
                break;
            }
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                disposal = (ext[1] >> 2) & 7;
                transparent = (ext[1] & 1) ? ext[4] : -1;
            }
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) {
                    ext = nullptr;
                    done = true;
                }
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) {
            continue;
        }
        if (DGifGetImageDesc(gif) == GIF_ERROR) {
            break;
        }
        const GifImageDesc& desc = gif->Image;
        if (desc.Width <= 0 || desc.Height <= 0) {
            break;
        }
        // Undo the previous frame as its disposal asks before drawing this one.
        if (prevDisposal == 2) {
            const QRect r = prevRect.intersected(canvas.rect());
            for (int y = r.top(); y <= r.bottom(); ++y) {
                uchar* row = canvas.scanLine(y);
                for (int x = r.left(); x <= r.right(); ++x) {
                    put(row, x, background);
                }
            }
        } else if (prevDisposal == 3 && !saved.isNull()) {
            canvas = saved;
        }
        const uint64_t framePixels = uint64_t(desc.Width) * uint64_t(desc.Height);
        work += framePixels;
        if (framePixels > options.MaxPixels || work > workLimit) {
            error = TImageError::TooLarge;
            return false;
        }
        if (disposal == 3) {
            saved = canvas.copy();
        }
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        line.assign(size_t(desc.Width), 0);
        // Interlaced rows arrive in four passes.
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        bool frameOk = true;
        for (int p = 0; p < passes && frameOk; ++p) {
            const int start = desc.Interlace ? kStart[p] : 0;
            const int step = desc.Interlace ? kStep[p] : 1;
            for (int r = start; r < desc.Height; r += step) {
                if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) {
                    frameOk = false;
                    break;
                }
                const int y = desc.Top + r;
                if (y < 0 || y >= height || !map) {
                    continue;
                }
                uchar* row = canvas.scanLine(y);
                for (int c = 0; c < desc.Width; ++c) {
                    const int x = desc.Left + c;
                    const int index = line[size_t(c)];
                    if (x < 0 || x >= width || index == transparent || index >= map->ColorCount) {
                        continue;
                    }
                    const GifColorType& col = map->Colors[index];
                    put(row, x, qRgb(col.Red, col.Green, col.Blue));
                }
            }
        }
        if (!frameOk) {
            // The data ended inside a frame: the rest of it would show as background, so the
            // picture is damaged, not whole.
            error = TImageError::Damaged;
            return false;
        }
        if (frame == options.Frame) {
            reached = true;
            break;
        }
        prevDisposal = disposal;
        prevRect = QRect(desc.Left, desc.Top, desc.Width, desc.Height);
        disposal = 0;
        transparent = -1;
        ++frame;
    }
    if (!reached) {
        error = TImageError::Damaged;
        return false;
    }
    image = std::move(canvas);
    return true;
}
