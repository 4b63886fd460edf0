/*
 * Reads PCX pictures and DCX files, which hold up to 1023 PCX pages behind a table of offsets.
 * ParseHeader recognises and checks the 128-byte header, and HeaderInfo turns it into the probe's
 * answer. ReadPage decodes one page: a size estimate and a dry run-length pass reject short data
 * before the image is allocated, then a second pass fills the image from 8-bit colour planes or
 * from palette indices built out of bit planes. DCX reading finds a page's byte span with ParseDcx
 * and PageSpan and hands that slice to ReadPage, so each page is read as a lone PCX file.
 */
#include "imagepack/PcxFormat.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 128;
constexpr size_t kVgaPaletteSize = 769; // marker byte 12 and 256 RGB entries at the file's end
constexpr uint32_t kDcxMagic = 0x3ADE68B1;
constexpr size_t kDcxMaxPages = 1023;

struct TPcxHeader {
    int Version = 0;
    bool Compressed = false;
    int BitsPerPixel = 0; // per plane
    int Planes = 0;
    int64_t Width = 0;
    int64_t Height = 0;
    // Bytes in one plane of one line. It may be more than the width needs, and those extra bytes
    // are decoded but never shown.
    uint64_t BytesPerLine = 0;
    double DpiX = 0;
    double DpiY = 0;
    bool TrueColour = false; // 8-bit byte planes: red, green, blue (and alpha)
    int IndexBits = 0;       // bits of a palette index (all planes together)
};

// Recognises the header (false, error Unknown, for other files) and checks its fields.
bool ParseHeader(const uint8_t* data, size_t size, TPcxHeader& h, TImageError& error) {
    // Until the signature bytes match, the error stays Unknown so that the probe does not claim a
    // foreign file. After that, every failure is Damaged or Unsupported.
    h = TPcxHeader();
    error = TImageError::Unknown;
    if (size < 4 || data[0] != 0x0A) {
        return false;
    }
    const int version = data[1];
    const int encoding = data[2];
    const int bpp = data[3];
    if ((version != 0 && version != 2 && version != 3 && version != 4 && version != 5) ||
        encoding > 1 || (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8)) {
        return false;
    }
    error = TImageError::Damaged;
    if (size < kHeaderSize) {
        return false;
    }
    h.Version = version;
    h.Compressed = encoding == 1;
    h.BitsPerPixel = bpp;
    h.Planes = data[65];
    h.BytesPerLine = LoadLe16(data + 66);
    h.DpiX = LoadLe16(data + 12);
    h.DpiY = LoadLe16(data + 14);
    const int xmin = LoadLe16(data + 4), ymin = LoadLe16(data + 6), xmax = LoadLe16(data + 8),
              ymax = LoadLe16(data + 10);
    if (xmax < xmin || ymax < ymin || h.Planes == 0) {
        return false;
    }
    // The window is inclusive, so xmin 0 and xmax 639 give a width of 640.
    h.Width = int64_t(xmax) - xmin + 1;
    h.Height = int64_t(ymax) - ymin + 1;
    // Each plane of a line must hold the width's bits: 640 pixels at 1 bit need 80 bytes.
    if (h.BytesPerLine < (uint64_t(h.Width) * bpp + 7) / 8) {
        return false;
    }
    // Three or four 8-bit planes are RGB or RGBA. Otherwise the planes are stacked into one
    // palette index: 4 planes of 1 bit give 16 colours, while 2 planes of 4 bits (8 index bits)
    // are Unsupported.
    if (bpp == 8 && (h.Planes == 3 || h.Planes == 4)) {
        h.TrueColour = true;
    } else if (bpp * h.Planes <= 4 || (bpp == 8 && h.Planes == 1)) {
        h.IndexBits = bpp * h.Planes;
    } else {
        error = TImageError::Unsupported;
        return false;
    }
    error = TImageError::None;
    return true;
}

void HeaderInfo(const TPcxHeader& h, TImageInfo& info) {
    info = TImageInfo();
    info.Type = ioPCX;
    info.Width = int(h.Width);
    info.Height = int(h.Height);
    info.DpiX = h.DpiX;
    info.DpiY = h.DpiY;
    info.HasAlpha = h.TrueColour && h.Planes == 4;
    if (h.TrueColour) {
        info.BitsPerSample = 8;
        info.SamplesPerPixel = h.Planes;
    } else {
        info.BitsPerSample = h.IndexBits;
        info.SamplesPerPixel = 1;
    }
}

std::vector<TPaletteEntry> Palette(const uint8_t* data, size_t size, const TPcxHeader& h) {
    // IndexBits is 1 to 4 or 8 here, so the palette has 2, 4, 8, 16 or 256 entries, and every
    // index a page can form has an entry.
    std::vector<TPaletteEntry> palette(size_t(1) << h.IndexBits);
    if (h.IndexBits == 8) {
        // The 256-colour table sits at the end; without it the picture is grey.
        const bool present =
            size >= kHeaderSize + kVgaPaletteSize && data[size - kVgaPaletteSize] == 0x0C;
        // The end table is used only when it lies wholly after the header and starts with the 0x0C
        // marker; entry i is then read from 1 + 3i bytes into it.
        for (size_t i = 0; i < 256; ++i) {
            if (present) {
                const uint8_t* e = data + size - kVgaPaletteSize + 1 + i * 3;
                palette[i] = {e[0], e[1], e[2], 255};
            } else {
                palette[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 255};
            }
        }
        return palette;
    }
    // At most 16 entries of 3 bytes are read from offset 16, ending by offset 64, inside the 128
    // bytes that ParseHeader required.
    for (size_t i = 0; i < palette.size(); ++i) {
        const uint8_t* e = data + 16 + i * 3;
        palette[i] = {e[0], e[1], e[2], 255};
    }
    // Two-colour pictures often leave the header table blank: they are black and white.
    if (h.IndexBits == 1 && palette[0].R == palette[1].R && palette[0].G == palette[1].G &&
        palette[0].B == palette[1].B) {
        palette[0] = {0, 0, 0, 255};
        palette[1] = {255, 255, 255, 255};
    }
    return palette;
}

// Run-length decoding of the scan lines. Runs may cross plane and line boundaries; a run that
// reaches past the last line is damage.
class TRleSource {
public:
    TRleSource(const uint8_t* data, size_t size, bool compressed)
        : data_(data), size_(size), compressed_(compressed) {}

    // Fills count bytes and carries an unfinished run over to the next call; it returns false when
    // the data ends first. A byte with its top two bits set starts a run: 0xC5 0x20 gives five
    // bytes 0x20, and 0xC0 gives none. Without compression, every byte is copied as it is.
    bool Fill(uint8_t* out, size_t count) {
        for (size_t i = 0; i < count;) {
            if (runLeft_ > 0) {
                const size_t n = std::min<size_t>(runLeft_, count - i);
                std::fill(out + i, out + i + n, runValue_);
                runLeft_ -= n;
                i += n;
                continue;
            }
            if (pos_ >= size_) {
                return false;
            }
            const uint8_t b = data_[pos_++];
            if (compressed_ && (b & 0xC0) == 0xC0) {
                if (pos_ >= size_) {
                    return false;
                }
                runValue_ = data_[pos_++];
                runLeft_ = b & 0x3F;
            } else {
                out[i++] = b;
            }
        }
        return true;
    }
    bool RunPending() const { return runLeft_ > 0; }

private:
    const uint8_t* data_;
    size_t size_;
    bool compressed_;
    size_t pos_ = kHeaderSize;
    uint8_t runValue_ = 0;
    size_t runLeft_ = 0;
};

bool ReadPage(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
              TImageInfo& info, TImageError& error) {
    TPcxHeader h;
    if (!ParseHeader(data, size, h, error)) {
        image = QImage();
        return false;
    }
    HeaderInfo(h, info);
    if (!CheckOutputSize(uint64_t(h.Width), uint64_t(h.Height), options, image, error)) {
        return false;
    }
    // For 640 pixels at 1 bit in 4 planes, a line is 80 × 4 = 320 bytes, and 480 lines need 153600
    // bytes.
    const uint64_t lineBytes = h.BytesPerLine * uint64_t(h.Planes);
    const uint64_t total = lineBytes * uint64_t(h.Height);
    // A coded pair gives at most 63 bytes: refuse files far too short before allocating.
    const uint64_t available = size - kHeaderSize;
    // ParseHeader has ensured at least 128 bytes, so available cannot wrap. A page of 200 bytes
    // leaves 72 data bytes, which can give at most 72 × 63 = 4536 bytes when compressed. The
    // 153600-byte page above is therefore Damaged at once.
    if (h.Compressed ? total > available * 63 : total > available) {
        return ReadFailed(TImageError::Damaged, image, error);
    }
    std::vector<uint8_t> line(lineBytes);
    // Run-length data is decoded once into the line buffer before the picture is allocated: a
    // file whose runs end early is damaged without costing a full-size image.
    if (h.Compressed) {
        TRleSource dry(data, size, true);
        for (int64_t y = 0; y < h.Height; ++y) {
            if (!dry.Fill(line.data(), line.size())) {
                return ReadFailed(TImageError::Damaged, image, error);
            }
        }
        // A run still pending after the last line reaches past the image.
        if (dry.RunPending()) {
            return ReadFailed(TImageError::Damaged, image, error);
        }
    }
    // The image is ARGB32 only for four colour planes and RGB888 otherwise, and it starts cleared.
    if (!AllocateImage(uint64_t(h.Width), uint64_t(h.Height), info.HasAlpha, options, image,
                       error)) {
        return false;
    }
    const std::vector<TPaletteEntry> palette =
        h.TrueColour ? std::vector<TPaletteEntry>() : Palette(data, size, h);
    // A fresh source decodes the same bytes again, this time into rows.
    TRleSource source(data, size, h.Compressed);
    const uint64_t bpl = h.BytesPerLine;
    const int bpp = h.BitsPerPixel;
    const uint8_t valueMask = uint8_t((1u << bpp) - 1);
    for (int64_t y = 0; y < h.Height; ++y) {
        if (!source.Fill(line.data(), line.size())) {
            return ReadFailed(TImageError::Damaged, image, error);
        }
        uchar* row = image.scanLine(int(y));
        if (h.TrueColour) {
            for (int64_t x = 0; x < h.Width; ++x) {
                // Plane p of a line starts at p × bpl, so the green sample of pixel x is at bpl +
                // x.
                const uint8_t r = line[x], g = line[bpl + x], b = line[2 * bpl + x];
                if (h.Planes == 4) {
                    reinterpret_cast<QRgb*>(row)[x] = qRgba(r, g, b, line[3 * bpl + x]);
                } else {
                    row[x * 3] = r;
                    row[x * 3 + 1] = g;
                    row[x * 3 + 2] = b;
                }
            }
            continue;
        }
        for (int64_t x = 0; x < h.Width; ++x) {
            // Pixels are packed from the high bit down: at 2 bits, pixel 1 starts at bit 2 and is
            // shifted right by 8 - 2 - 2 = 4.
            const uint64_t bit = uint64_t(x) * bpp;
            const int shift = 8 - bpp - int(bit % 8);
            unsigned index = 0;
            for (int p = 0; p < h.Planes; ++p) {
                // Plane p supplies index bits p × bpp and upward, so with four 1-bit planes, plane
                // 0 is the lowest bit.
                index |= unsigned((line[p * bpl + bit / 8] >> shift) & valueMask) << (p * bpp);
            }
            const TPaletteEntry& c = palette[index];
            row[x * 3] = c.R;
            row[x * 3 + 1] = c.G;
            row[x * 3 + 2] = c.B;
        }
    }
    if (source.RunPending()) {
        return ReadFailed(TImageError::Damaged, image, error);
    }
    error = TImageError::None;
    return true;
}

// DCX page table: offsets of the PCX pages, ended by 0 or by the table's capacity.
bool ParseDcx(const uint8_t* data, size_t size, std::vector<uint64_t>& pages) {
    // Returns false only when the magic is missing. The table stops at a zero offset, after
    // kDcxMaxPages entries, or when InRange rejects the next entry's four bytes.
    pages.clear();
    if (size < 4 || LoadLe32(data) != kDcxMagic) {
        return false;
    }
    for (size_t i = 0; i < kDcxMaxPages && InRange(size, 4 + i * 4, 4); ++i) {
        const uint32_t offset = LoadLe32(data + 4 + i * 4);
        if (offset == 0) {
            break;
        }
        pages.push_back(offset);
    }
    return true;
}

// A page runs up to the next page that starts after it, or to the end of the file.
void PageSpan(const std::vector<uint64_t>& pages, size_t index, size_t size, uint64_t& begin,
              uint64_t& end) {
    // An offset past the data gives an empty span. Tables need not be in order: with offsets 1000,
    // 500 and 2000 in a 3000-byte file, page 0 runs from 1000 to 2000.
    begin = std::min<uint64_t>(pages[index], size);
    end = size;
    for (uint64_t p : pages) {
        if (p > begin && p < end) {
            end = p;
        }
    }
}

} // namespace

bool ProbePcx(const uint8_t* data, size_t size, TImageInfo& info, uint64_t) {
    TPcxHeader h;
    TImageError error;
    if (!ParseHeader(data, size, h, error)) {
        return ProbeDamagedHeader(error, ioPCX, info);
    }
    HeaderInfo(h, info);
    return true;
}

bool ReadPcx(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error) {
    // A lone PCX has only frame 0. Another frame is Unsupported when the header parses; otherwise
    // the header's own error is returned.
    if (options.Frame != 0) {
        TPcxHeader h;
        if (!ParseHeader(data, size, h, error)) {
            image = QImage();
            return false;
        }
        return ReadFailed(TImageError::Unsupported, image, error);
    }
    return ReadPage(data, size, options, image, info, error);
}

bool ProbeDcx(const uint8_t* data, size_t size, TImageInfo& info, uint64_t) {
    std::vector<uint64_t> pages;
    if (!ParseDcx(data, size, pages)) {
        return false;
    }
    info = TImageInfo();
    // The sizes come from the first page. An empty table leaves them 0 with a frame count of 0,
    // and a first page that fails to probe leaves them 0 too.
    if (!pages.empty()) {
        uint64_t begin = 0, end = 0;
        PageSpan(pages, 0, size, begin, end);
        ProbePcx(data + begin, size_t(end - begin), info);
    }
    info.Type = ioDCX;
    info.FrameCount = int(pages.size());
    return true;
}

bool ReadDcx(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error) {
    std::vector<uint64_t> pages;
    if (!ParseDcx(data, size, pages)) {
        return ReadFailed(TImageError::Unknown, image, error);
    }
    if (pages.empty()) {
        return ReadFailed(TImageError::Damaged, image, error);
    }
    // A frame past the table is Unsupported, not Damaged.
    if (options.Frame < 0 || size_t(options.Frame) >= pages.size()) {
        return ReadFailed(TImageError::Unsupported, image, error);
    }
    uint64_t begin = 0, end = 0;
    PageSpan(pages, size_t(options.Frame), size, begin, end);
    TReadOptions pageOptions = options;
    // The slice is read as a lone PCX, whose only frame is 0.
    pageOptions.Frame = 0;
    const bool ok = ReadPage(data + begin, size_t(end - begin), pageOptions, image, info, error);
    if (!ok && error == TImageError::Unknown) {
        error = TImageError::Damaged; // the table points at something that is no PCX page
    }
    info.Type = ioDCX;
    info.FrameCount = int(pages.size());
    return ok;
}
