// GIF through giflib: frames composed onto the logical screen as an animation shows them.
#include "imagepack/GifFormat.h"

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

struct TGifCursor::TState {
    const uint8_t* Data = nullptr;
    size_t Size = 0;
    TReadOptions Options;
    TGifLayout Layout;
    TGifInput Input{nullptr, 0, 0};
    GifFileType* Gif = nullptr;
    // Frames are composed straight into the output's format: no second full-size copy.
    QImage Canvas;
    bool Alpha = false;
    QRgb Background = 0;
    int Frame = -1; // the last frame composed onto Canvas
    bool Broken = true;
    // The graphic control that applies to the next image.
    int Disposal = 0;
    int Transparent = -1;
    // How the last frame composed is undone before the next one is drawn.
    int PrevDisposal = 0;
    QRect PrevRect;
    QImage Saved;
    std::vector<GifPixelType> Line;

    ~TState() { Close(); }
    void Close() {
        int err = 0;
        if (Gif) {
            DGifCloseFile(Gif, &err);
            Gif = nullptr;
        }
    }
    void Put(uchar* row, int x, QRgb c) const {
        if (Alpha) {
            reinterpret_cast<QRgb*>(row)[x] = c;
        } else {
            row[3 * x] = uint8_t(qRed(c));
            row[3 * x + 1] = uint8_t(qGreen(c));
            row[3 * x + 2] = uint8_t(qBlue(c));
        }
    }
    bool Restart(TImageError& error);
    bool Step(TReadProgress& progress, uint64_t done, uint64_t total, uint64_t& work,
              TImageError& error);
};

// Back to before the first frame: a fresh decoder and a canvas of background.
bool TGifCursor::TState::Restart(TImageError& error) {
    Close();
    Broken = true;
    Frame = -1;
    Disposal = 0;
    Transparent = -1;
    PrevDisposal = 0;
    PrevRect = QRect();
    Saved = QImage();
    Input = TGifInput{Data, Size, 0};
    int gifError = 0;
    Gif = DGifOpen(&Input, GifRead, &gifError);
    if (!Gif) {
        error = TImageError::Damaged;
        return false;
    }
    const int width = Layout.width, height = Layout.height;
    Alpha = Layout.transparency;
    Canvas = QImage(width, height, Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    if (Canvas.isNull()) {
        error = TImageError::TooLarge;
        return false;
    }
    Background = 0;
    if (!Alpha && Gif->SColorMap && Gif->SBackGroundColor < Gif->SColorMap->ColorCount) {
        const GifColorType& c = Gif->SColorMap->Colors[Gif->SBackGroundColor];
        Background = qRgb(c.Red, c.Green, c.Blue);
    } else if (!Alpha) {
        Background = qRgb(0, 0, 0);
    }
    // The background: the first row pixel by pixel, the others as copies of it (Qt's own fill
    // paints 24-bit pictures, many times slower).
    for (int x = 0; x < width; ++x) {
        Put(Canvas.scanLine(0), x, Background);
    }
    for (int y = 1; y < height; ++y) {
        std::memcpy(Canvas.scanLine(y), Canvas.constScanLine(0), size_t(Canvas.bytesPerLine()));
    }
    Broken = false;
    return true;
}

// Composes the next frame onto the canvas. `done` of `total` units of the call's work precede it
// (a frame is 1024 units, spread over its rows).
bool TGifCursor::TState::Step(TReadProgress& progress, uint64_t done, uint64_t total,
                              uint64_t& work, TImageError& error) {
    const int width = Layout.width, height = Layout.height;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(Gif, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE) {
            break;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(Gif, &code, &ext) == GIF_ERROR) {
                break;
            }
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                Disposal = (ext[1] >> 2) & 7;
                Transparent = (ext[1] & 1) ? ext[4] : -1;
            }
            bool ended = false;
            while (ext) {
                if (DGifGetExtensionNext(Gif, &ext) == GIF_ERROR) {
                    ext = nullptr;
                    ended = true;
                }
            }
            if (ended) {
                break;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) {
            continue;
        }
        if (DGifGetImageDesc(Gif) == GIF_ERROR) {
            break;
        }
        const GifImageDesc& desc = Gif->Image;
        if (desc.Width <= 0 || desc.Height <= 0) {
            break;
        }
        // Undo the previous frame as its disposal asks before drawing this one.
        if (PrevDisposal == 2) {
            const QRect r = PrevRect.intersected(Canvas.rect());
            for (int y = r.top(); y <= r.bottom(); ++y) {
                uchar* row = Canvas.scanLine(y);
                for (int x = r.left(); x <= r.right(); ++x) {
                    Put(row, x, Background);
                }
            }
        } else if (PrevDisposal == 3 && !Saved.isNull()) {
            Canvas = Saved;
        }
        const uint64_t framePixels = uint64_t(desc.Width) * uint64_t(desc.Height);
        work += framePixels;
        const uint64_t workLimit = std::max<uint64_t>(Options.MaxPixels, 1) * kGifWorkFactor;
        if (framePixels > Options.MaxPixels || work > workLimit) {
            error = TImageError::TooLarge;
            return false;
        }
        if (Disposal == 3) {
            Saved = Canvas.copy();
        }
        // The frame's colours once, in the canvas's own form; entries past the map are skipped.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : Gif->SColorMap;
        QRgb colours[256];
        bool drawn[256] = {};
        const int count = map ? std::min(map->ColorCount, 256) : 0;
        for (int i = 0; i < count; ++i) {
            const GifColorType& col = map->Colors[i];
            colours[i] = qRgb(col.Red, col.Green, col.Blue);
            drawn[i] = i != Transparent;
        }
        Line.assign(size_t(desc.Width), 0);
        // The columns of the frame that fall on the screen.
        const int firstColumn = std::max(0, -desc.Left);
        const int endColumn = std::min(desc.Width, width - desc.Left);
        // Interlaced rows arrive in four passes.
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        const int passes = desc.Interlace ? 4 : 1;
        int rowsRead = 0;
        bool frameOk = true;
        for (int p = 0; p < passes && frameOk; ++p) {
            const int start = desc.Interlace ? kStart[p] : 0;
            const int step = desc.Interlace ? kStep[p] : 1;
            for (int r = start; r < desc.Height; r += step) {
                if (DGifGetLine(Gif, Line.data(), desc.Width) == GIF_ERROR) {
                    frameOk = false;
                    break;
                }
                ++rowsRead;
                progress.Rows(done + uint64_t(rowsRead) * 1024 / uint64_t(desc.Height), total);
                const int y = desc.Top + r;
                if (y < 0 || y >= height || count == 0) {
                    continue;
                }
                uchar* row = Canvas.scanLine(y);
                for (int c = firstColumn; c < endColumn; ++c) {
                    const int index = Line[size_t(c)];
                    if (drawn[index]) {
                        Put(row, desc.Left + c, colours[index]);
                    }
                }
            }
        }
        if (!frameOk) {
            // The data ended inside a frame: the rest of it would show as background, so the
            // picture is damaged, not whole.
            error = TImageError::Damaged;
            return false;
        }
        ++Frame;
        PrevDisposal = Disposal;
        PrevRect = QRect(desc.Left, desc.Top, desc.Width, desc.Height);
        Disposal = 0;
        Transparent = -1;
        return true;
    }
    // The records ended before the frame asked for.
    error = TImageError::Damaged;
    return false;
}

TGifCursor::TGifCursor() = default;
TGifCursor::~TGifCursor() = default;

bool TGifCursor::Open(const uint8_t* data, size_t size, const TReadOptions& options,
                      TImageInfo& info, TImageError& error) {
    state_.reset();
    auto state = std::make_unique<TState>();
    if (!WalkGif(data, size, state->Layout)) {
        error = TImageError::Damaged;
        return false;
    }
    FillLayoutInfo(state->Layout, info);
    if (!CheckImageSize(uint64_t(state->Layout.width), uint64_t(state->Layout.height), options,
                        error)) {
        return false;
    }
    state->Data = data;
    state->Size = size;
    state->Options = options;
    state_ = std::move(state);
    return true;
}

bool TGifCursor::Seek(int frame, QImage& image, TImageError& error) {
    image = QImage();
    if (!state_) {
        error = TImageError::Damaged;
        return false;
    }
    TState& s = *state_;
    // No frame at all, or fewer than the one asked for: damaged before the screen is painted.
    if (frame < 0 || frame >= s.Layout.frames) {
        error = TImageError::Damaged;
        return false;
    }
    if ((s.Broken || frame < s.Frame) && !s.Restart(error)) {
        return false;
    }
    // Decoding a late frame decodes every frame before it; bound the work of one call so a file
    // of countless huge frames cannot stall the caller.
    TReadProgress progress(s.Options);
    const int first = s.Frame;
    const uint64_t total = uint64_t(frame - first) * 1024;
    uint64_t work = 0;
    while (s.Frame < frame) {
        if (!s.Step(progress, uint64_t(s.Frame - first) * 1024, total, work, error)) {
            s.Broken = true;
            return false;
        }
    }
    progress.Finish();
    image = s.Canvas;
    return true;
}

void TGifCursor::SetProgress(const std::function<void(int)>& progress) {
    if (state_) {
        state_->Options.Progress = progress;
    }
}

int TGifCursor::Frame() const {
    return state_ ? state_->Frame : -1;
}

bool ReadGif(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error) {
    image = QImage();
    TGifCursor cursor;
    return cursor.Open(data, size, options, info, error) &&
           cursor.Seek(options.Frame, image, error);
}
