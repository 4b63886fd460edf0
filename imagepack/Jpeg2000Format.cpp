// JPEG 2000 through OpenJPEG: the JP2 file format and bare code streams.
#include "imagepack/ImageLimits.h"
#include "imagepack/LibraryFormats.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cstring>

#include <openjpeg.h>

namespace {

// These are the twelve bytes a JP2 file must open with. ProbeJpeg2000 compares them whole before
// walking the boxes.
const uint8_t kJp2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};

// Reads the start marker and the size segment at `offset`. The picture is the reference grid minus
// its offset: Xsiz 1200 with XOsiz 200 gives a width of 1000. The bits come from the first
// component's depth byte, low seven bits plus one, so 7 gives 8.
bool ProbeCodestream(const TByteSource& source, uint64_t offset, TImageInfo& info) {
    uint8_t b[45];
    if (!source.ReadAt(offset, b, sizeof b) || LoadBe16(b) != 0xFF4F || LoadBe16(b + 2) != 0xFF51) {
        return false;
    }
    const uint32_t xsiz = LoadBe32(b + 8), ysiz = LoadBe32(b + 12);
    const uint32_t xo = LoadBe32(b + 16), yo = LoadBe32(b + 20);
    const uint16_t comps = LoadBe16(b + 40);
    // Rejecting an empty area also keeps the subtractions below from wrapping.
    if (xsiz <= xo || ysiz <= yo || comps == 0) {
        return false;
    }
    info.Width = int(std::min<uint32_t>(xsiz - xo, 0x7FFFFFFF));
    info.Height = int(std::min<uint32_t>(ysiz - yo, 0x7FFFFFFF));
    info.SamplesPerPixel = comps;
    info.BitsPerSample = (b[42] & 0x7F) + 1;
    return true;
}

// Walks the boxes of a JP2 file for the image header box inside the header superbox.
bool ProbeJp2Boxes(const TByteSource& source, uint64_t pos, uint64_t end, int depth,
                   TImageInfo& info) {
    uint8_t b[16];
    // The cap of 1000 boxes bounds the walk over a file made of many tiny boxes.
    for (int boxes = 0; pos + 8 <= end && boxes < 1000; ++boxes) {
        if (!source.ReadAt(pos, b, 8)) {
            return false;
        }
        uint64_t length = LoadBe32(b);
        uint64_t header = 8;
        // A length of 1 means a 64-bit length follows, making the header 16 bytes. A length of 0
        // means the box runs to the end of the enclosing range.
        if (length == 1) {
            if (!source.ReadAt(pos + 8, b + 8, 8)) {
                return false;
            }
            length = (uint64_t(LoadBe32(b + 8)) << 32) | LoadBe32(b + 12);
            header = 16;
        } else if (length == 0) {
            length = end - pos;
        }
        // Each accepted length is at least its header, so `pos` always advances and stays inside
        // the range, and the loop ends.
        if (length < header || length > end - pos) {
            return false;
        }
        // The header superbox is entered only from the top level. Its children are searched within
        // its bounds and that search's result is final.
        if (std::memcmp(b + 4, "jp2h", 4) == 0 && depth == 0) {
            return ProbeJp2Boxes(source, pos + header, pos + length, 1, info);
        }
        // The box's first 14 bytes hold the height, the width, the component count and a depth
        // byte. A depth byte of 0xFF is read as 8 bits.
        if (std::memcmp(b + 4, "ihdr", 4) == 0 && length >= header + 14) {
            uint8_t h[14];
            if (!source.ReadAt(pos + header, h, sizeof h)) {
                return false;
            }
            const uint32_t height = LoadBe32(h), width = LoadBe32(h + 4);
            if (width == 0 || height == 0 || LoadBe16(h + 8) == 0) {
                return false;
            }
            info.Height = int(std::min<uint32_t>(height, 0x7FFFFFFF));
            info.Width = int(std::min<uint32_t>(width, 0x7FFFFFFF));
            info.SamplesPerPixel = LoadBe16(h + 8);
            info.BitsPerSample = h[10] == 0xFF ? 8 : (h[10] & 0x7F) + 1;
            return true;
        }
        pos += length;
    }
    return false;
}

// The in-memory cursor shared by the three stream callbacks; `pos` never passes `size`.
struct TJ2kInput {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// Returning (OPJ_SIZE_T)-1 tells OpenJPEG the stream has ended. Near the end a read returns only
// what remains.
OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T n, void* user) {
    auto* in = static_cast<TJ2kInput*>(user);
    if (in->pos >= in->size) {
        return OPJ_SIZE_T(-1);
    }
    const size_t k = std::min<size_t>(n, in->size - in->pos);
    std::memcpy(buffer, in->data + in->pos, k);
    in->pos += k;
    return k;
}

// A backward skip past the start fails. A forward skip stops at the end and returns the distance
// actually moved: with 100 bytes left, a skip of 500 returns 100.
OPJ_OFF_T StreamSkip(OPJ_OFF_T n, void* user) {
    auto* in = static_cast<TJ2kInput*>(user);
    if (n < 0) {
        if (size_t(-n) > in->pos) {
            return -1;
        }
        in->pos -= size_t(-n);
        return n;
    }
    const size_t k = std::min<uint64_t>(uint64_t(n), in->size - in->pos);
    in->pos += k;
    return OPJ_OFF_T(k);
}

// Seeking exactly to the end is allowed, while seeking beyond it is refused.
OPJ_BOOL StreamSeek(OPJ_OFF_T n, void* user) {
    auto* in = static_cast<TJ2kInput*>(user);
    if (n < 0 || uint64_t(n) > in->size) {
        return OPJ_FALSE;
    }
    in->pos = size_t(n);
    return OPJ_TRUE;
}

// Discards the library's messages, since failures are reported through its return values.
void QuietHandler(const char*, void*) {}

// Signed samples are shifted up by half their range first. 12-bit 4095 shifts down by 4 to 255,
// 4-bit 15 scales as 15*255/15 = 255, and signed 8-bit -128 becomes 0.
int To8Bit(int v, const opj_image_comp_t& c) {
    if (c.sgnd && c.prec >= 1 && c.prec <= 31) {
        v += 1 << (c.prec - 1);
    }
    if (c.prec > 8 && c.prec <= 31) {
        v >>= (c.prec - 8);
    } else if (c.prec >= 1 && c.prec < 8) {
        v = v * 255 / ((1 << c.prec) - 1);
    }
    return std::clamp(v, 0, 255);
}

// The bytes OpenJPEG allocates to decode the components, one 32-bit word per sample, all
// components counted whether or not they are shown.
uint64_t ComponentBytes(const opj_image_t& img) {
    // Each component's size is rounded up by its subsampling: a width of 1001 with dx 2 counts 501
    // columns.
    uint64_t bytes = 0;
    const uint64_t w = uint64_t(img.x1) - img.x0, h = uint64_t(img.y1) - img.y0;
    for (OPJ_UINT32 i = 0; i < img.numcomps; ++i) {
        const uint64_t dx = std::max<OPJ_UINT32>(img.comps[i].dx, 1);
        const uint64_t dy = std::max<OPJ_UINT32>(img.comps[i].dy, 1);
        bytes += (w + dx - 1) / dx * ((h + dy - 1) / dy) * 4;
    }
    return bytes;
}

// The number of tiles the code stream at `offset` declares, from its size segment; 0 when the
// segment cannot be read. Every tile costs OpenJPEG its own set-up, already while it reads the
// headers: a code stream of countless tiny tiles takes seconds for a small picture.
uint64_t TileCount(const TByteSource& source, uint64_t offset) {
    // The tile grid is the image area over the tile size, rounded up. Xsiz 1000, XTOsiz 0 and
    // XTsiz 256 give 4 columns.
    uint8_t b[40];
    if (!source.ReadAt(offset, b, sizeof b) || LoadBe16(b + 2) != 0xFF51) {
        return 0;
    }
    const uint64_t xsiz = LoadBe32(b + 8), ysiz = LoadBe32(b + 12);
    const uint64_t xt = LoadBe32(b + 24), yt = LoadBe32(b + 28);
    const uint64_t xto = LoadBe32(b + 32), yto = LoadBe32(b + 36);
    if (xt == 0 || yt == 0 || xsiz <= xto || ysiz <= yto) {
        return 0;
    }
    return ((xsiz - xto + xt - 1) / xt) * ((ysiz - yto + yt - 1) / yt);
}

// Where the code stream starts: at 0 in a bare code stream, in the contiguous code stream box of
// a JP2 file. False when there is none.
bool FindCodestream(const TByteSource& source, int type, uint64_t& offset) {
    // A bare code stream starts at 0, and no box walk is needed.
    offset = 0;
    if (type != ioJP2) {
        return true;
    }
    uint8_t b[16];
    uint64_t pos = 0;
    // Walks only the top-level boxes and stops at the first code stream box.
    for (int boxes = 0; pos + 8 <= source.Size() && boxes < 1000; ++boxes) {
        if (!source.ReadAt(pos, b, 8)) {
            return false;
        }
        uint64_t length = LoadBe32(b), header = 8;
        if (length == 1) {
            if (!source.ReadAt(pos + 8, b + 8, 8)) {
                return false;
            }
            length = LoadBe64(b + 8);
            header = 16;
        } else if (length == 0) {
            length = source.Size() - pos;
        }
        // The offset is taken before the length check, so a last box of length 0 running to the
        // end is still found.
        if (std::memcmp(b + 4, "jp2c", 4) == 0) {
            offset = pos + header;
            return true;
        }
        if (length < header || length > source.Size() - pos) {
            return false;
        }
        pos += length;
    }
    return false;
}

// Restricts decoding to the components the picture shows when the file has more, unless a
// multi-component transform ties them together (decoding a subset skips it).
void DecodeOnlyShownComponents(opj_codec_t* codec, const opj_image_t& img) {
    if (img.numcomps <= OPJ_UINT32(kMaxJpeg2000Components)) {
        return;
    }
    opj_codestream_info_v2_t* cstr = opj_get_cstr_info(codec);
    // Without code stream information the components are treated as tied and all of them are kept.
    const bool mct = !cstr || cstr->m_default_tile_info.mct != 0;
    opj_destroy_cstr_info(&cstr);
    if (mct) {
        return;
    }
    OPJ_UINT32 shown[kMaxJpeg2000Components];
    for (int i = 0; i < kMaxJpeg2000Components; ++i) {
        shown[i] = OPJ_UINT32(i);
    }
    opj_set_decoded_components(codec, kMaxJpeg2000Components, shown, OPJ_FALSE);
}

} // namespace

// A file that starts with the start marker is read as a bare code stream. Any other file must
// carry the full signature and an image header box.
bool ProbeJpeg2000(const TByteSource& source, TImageInfo& info) {
    uint8_t b[12];
    if (!source.ReadAt(0, b, 4)) {
        return false;
    }
    if (LoadBe16(b) == 0xFF4F) {
        if (!ProbeCodestream(source, 0, info)) {
            return false;
        }
        info.Type = ioJ2K;
    } else {
        if (!source.ReadAt(0, b, 12) || std::memcmp(b, kJp2Signature, 12) != 0 ||
            !ProbeJp2Boxes(source, 12, source.Size(), 0, info)) {
            return false;
        }
        info.Type = ioJP2;
    }
    info.FrameCount = 1;
    // Two components are read as grey with alpha, and four or more as colour with alpha.
    info.HasAlpha = info.SamplesPerPixel == 2 || info.SamplesPerPixel >= 4;
    info.Compression = QStringLiteral("wavelet");
    return true;
}

bool ReadJpeg2000(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
                  TImageInfo& info, TImageError& error) {
    // The image is cleared first, so every failure returns an empty image.
    image = QImage();
    TMemorySource source(data, size);
    if (!ProbeJpeg2000(source, info)) {
        error = TImageError::Damaged;
        return false;
    }
    // The header's size, and the components OpenJPEG would decode at that size, are checked
    // before it allocates anything for the tiles.
    if (!CheckImageSize(uint64_t(info.Width), uint64_t(info.Height), options, error) ||
        !CheckWorkingBuffer(uint64_t(info.Width) * uint64_t(info.Height) * 4 *
                                uint64_t(std::max(info.SamplesPerPixel, 1)),
                            options, error)) {
        return false;
    }
    uint64_t codestream = 0;
    // The tile count is checked only when the code stream is found. Otherwise OpenJPEG's header
    // read decides.
    if (FindCodestream(source, info.Type, codestream) &&
        TileCount(source, codestream) > kMaxJpeg2000Tiles) {
        error = TImageError::TooLarge;
        return false;
    }
    TJ2kInput input{data, size, 0};
    // The stream is created as an input stream read in 64 KiB chunks.
    opj_stream_t* stream = opj_stream_create(64 * 1024, OPJ_TRUE);
    if (!stream) {
        error = TImageError::TooLarge;
        return false;
    }
    opj_stream_set_user_data(stream, &input, nullptr);
    // The declared length tells the library the stream's total size.
    opj_stream_set_user_data_length(stream, size);
    opj_stream_set_read_function(stream, StreamRead);
    opj_stream_set_skip_function(stream, StreamSkip);
    opj_stream_set_seek_function(stream, StreamSeek);
    opj_codec_t* codec = opj_create_decompress(info.Type == ioJP2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_set_error_handler(codec, QuietHandler, nullptr);
    opj_set_warning_handler(codec, QuietHandler, nullptr);
    opj_set_info_handler(codec, QuietHandler, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    opj_image_t* img = nullptr;
    // Strict mode refuses a truncated codestream instead of decoding what it can, as the other
    // readers refuse truncated pixel data: a half-decoded picture never looks whole.
    bool ok = opj_setup_decoder(codec, &params) && opj_decoder_set_strict_mode(codec, OPJ_TRUE) &&
              opj_read_header(stream, codec, &img) && img;
    // The size is checked again against the image area the library reports, which is what it
    // allocates for.
    if (ok) {
        const uint64_t w = uint64_t(img->x1) - img->x0, h = uint64_t(img->y1) - img->y0;
        ok = img->x1 > img->x0 && img->y1 > img->y0 && img->numcomps > 0 &&
             CheckImageSize(w, h, options, error) &&
             CheckWorkingBuffer(ComponentBytes(*img), options, error);
        // TooLarge returns at once with its error. Any other failure skips decoding and ends as
        // Damaged below.
        if (!ok && error == TImageError::TooLarge) {
            opj_image_destroy(img);
            opj_destroy_codec(codec);
            opj_stream_destroy(stream);
            return false;
        }
        // No reduced-resolution decoding: the library checks the factor only against the main
        // header, and a tile with fewer wavelet levels then makes it read out of bounds.
        if (ok) {
            DecodeOnlyShownComponents(codec, *img);
        }
    }
    // Decoding runs only after a header that passed the checks. The codec and the stream are freed
    // here, and `img` outlives them.
    ok = ok && opj_decode(codec, stream, img) && opj_end_decompress(codec, stream);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    if (!ok || !img || img->numcomps == 0 || !img->comps[0].data) {
        if (img) {
            opj_image_destroy(img);
        }
        error = TImageError::Damaged;
        return false;
    }
    // Components beyond kMaxJpeg2000Components are never read.
    const int comps = int(std::min<OPJ_UINT32>(img->numcomps, kMaxJpeg2000Components));
    for (int i = 0; i < comps; ++i) {
        if (!img->comps[i].data || img->comps[i].w == 0 || img->comps[i].h == 0) {
            opj_image_destroy(img);
            error = TImageError::Damaged;
            return false;
        }
    }
    const opj_image_comp_t& c0 = img->comps[0];
    const int width = int(c0.w), height = int(c0.h);
    const bool alpha = comps == 2 || comps == 4;
    const bool ycc = img->color_space == OPJ_CLRSPC_SYCC && comps >= 3;
    // The output size is the first component's size. The other components are mapped onto it.
    if (!CheckImageSize(c0.w, c0.h, options, error)) {
        opj_image_destroy(img);
        return false;
    }
    // The format follows `alpha`, matching the two write branches below.
    image = QImage(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    if (image.isNull()) {
        opj_image_destroy(img);
        error = TImageError::TooLarge;
        return false;
    }
    // Components may be subsampled: each pixel takes the nearest sample of every component.
    auto sample = [&](int i, int x, int y) {
        const opj_image_comp_t& c = img->comps[i];
        const uint64_t cx = std::min<uint64_t>(uint64_t(x) * c.w / c0.w, c.w - 1);
        const uint64_t cy = std::min<uint64_t>(uint64_t(y) * c.h / c0.h, c.h - 1);
        return To8Bit(c.data[cy * c.w + cx], c);
    };
    for (int y = 0; y < height; ++y) {
        uint8_t* out = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            int r, g, b, a = 255;
            if (comps >= 3) {
                r = sample(0, x, y);
                g = sample(1, x, y);
                b = sample(2, x, y);
                if (ycc) {
                    // Chroma is centred on 128, and each result is rounded and clamped to 0..255.
                    const double yy = r, cb = g - 128.0, cr = b - 128.0;
                    r = std::clamp(int(yy + 1.402 * cr + 0.5), 0, 255);
                    g = std::clamp(int(yy - 0.344136 * cb - 0.714136 * cr + 0.5), 0, 255);
                    b = std::clamp(int(yy + 1.772 * cb + 0.5), 0, 255);
                }
                if (comps == 4) {
                    a = sample(3, x, y);
                }
            } else {
                r = g = b = sample(0, x, y);
                if (comps == 2) {
                    a = sample(1, x, y);
                }
            }
            // ARGB32 stores a whole QRgb per pixel, while RGB888 stores three bytes in R, G, B
            // order.
            if (alpha) {
                reinterpret_cast<QRgb*>(out)[x] = qRgba(r, g, b, a);
            } else {
                out[3 * x] = uint8_t(r);
                out[3 * x + 1] = uint8_t(g);
                out[3 * x + 2] = uint8_t(b);
            }
        }
    }
    // The decoded image is freed only after every pixel has been copied.
    opj_image_destroy(img);
    return true;
}
