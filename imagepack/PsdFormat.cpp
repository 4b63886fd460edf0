#include "imagepack/PsdFormat.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <vector>

namespace {

constexpr size_t kHeaderSize = 26;

enum TPsdMode { kBitmap = 0, kGrey = 1, kIndexed = 2, kRgb = 3 };

struct TPsdHeader {
    int Channels = 0;
    int64_t Width = 0;
    int64_t Height = 0;
    int Depth = 0;
    int Mode = 0;
    int ColourChannels = 0; // 3 for RGB, 1 otherwise
    bool Alpha = false;     // the first extra channel is the merged image's transparency
    uint64_t ColourDataOffset = 0;
    uint64_t ColourDataLength = 0;
    uint64_t ImageDataOffset = 0; // the compression word of the merged image
};

// False with Unknown for other files, Damaged or Unsupported for PSD files not read. `total` is
// the file's size, of which `data` may hold only the first bytes: the section lengths are checked
// against it, and the layer count is read only when it is in `data`.
bool ParseHeader(const uint8_t* data, size_t size, uint64_t total, TPsdHeader& h,
                 TImageError& error) {
    h = TPsdHeader();
    error = TImageError::Unknown;
    if (size < 4 || data[0] != '8' || data[1] != 'B' || data[2] != 'P' || data[3] != 'S') {
        return false;
    }
    error = TImageError::Damaged;
    if (size < kHeaderSize) {
        return false;
    }
    const int version = LoadBe16(data + 4);
    h.Channels = LoadBe16(data + 12);
    h.Height = LoadBe32(data + 14);
    h.Width = LoadBe32(data + 18);
    h.Depth = LoadBe16(data + 22);
    h.Mode = LoadBe16(data + 24);
    if (version == 2) {
        error = TImageError::Unsupported; // large document format
        return false;
    }
    if (version != 1 || h.Channels < 1 || h.Channels > 56 || h.Width == 0 || h.Height == 0) {
        return false;
    }
    switch (h.Mode) {
    case kBitmap:
        if (h.Depth != 1) {
            return false;
        }
        h.ColourChannels = 1;
        break;
    case kGrey:
    case kIndexed:
    case kRgb:
        if (h.Depth != 8 && h.Depth != 16 && h.Depth != 32) {
            return false;
        }
        if (h.Depth == 32 || (h.Mode == kIndexed && h.Depth != 8)) {
            error = TImageError::Unsupported;
            return false;
        }
        h.ColourChannels = h.Mode == kRgb ? 3 : 1;
        break;
    default:
        error = TImageError::Unsupported;
        return false;
    }
    if (h.Channels < h.ColourChannels) {
        return false;
    }
    // Three sections, each a 32-bit length and its bytes, then the merged image.
    uint64_t pos = kHeaderSize;
    for (int section = 0; section < 3; ++section) {
        if (!InRange(total, pos, 4)) {
            return false;
        }
        if (!InRange(size, pos, 4)) {
            break; // the sizes are known; the rest is checked when the whole file is read
        }
        const uint64_t length = LoadBe32(data + pos);
        if (!InRange(total, pos + 4, length)) {
            return false;
        }
        if (section == 0) {
            h.ColourDataOffset = pos + 4;
            h.ColourDataLength = length;
        }
        // A negative layer count says that the first extra channel holds the merged image's
        // transparency; otherwise extra channels are saved selections or spot colours.
        if (section == 2 && length >= 6 && InRange(size, pos + 4, 6) &&
            LoadBe32(data + pos + 4) >= 2) {
            const int16_t layers = int16_t(LoadBe16(data + pos + 8));
            h.Alpha =
                layers < 0 && (h.Mode == kGrey || h.Mode == kRgb) && h.Channels > h.ColourChannels;
        }
        pos += 4 + length;
    }
    h.ImageDataOffset = pos;
    if (h.Mode == kIndexed && h.ColourDataLength < 768) {
        return false;
    }
    error = TImageError::None;
    return true;
}

void HeaderInfo(const TPsdHeader& h, TImageInfo& info) {
    info = TImageInfo();
    info.Type = ioUSER;
    info.Width = int(std::min<int64_t>(h.Width, INT32_MAX));
    info.Height = int(std::min<int64_t>(h.Height, INT32_MAX));
    info.BitsPerSample = h.Depth;
    info.SamplesPerPixel = h.ColourChannels + (h.Alpha ? 1 : 0);
    info.HasAlpha = h.Alpha;
}

// PackBits: a count byte n, then n + 1 literal bytes (n < 128) or one byte repeated 257 - n
// times (n > 128); 128 is no operation. Fills `out` exactly from `in`; a run past either end is
// damage.
bool UnpackBits(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize) {
    size_t i = 0, o = 0;
    while (o < outSize) {
        if (i >= inSize) {
            return false;
        }
        const uint8_t n = in[i++];
        if (n < 128) {
            const size_t count = size_t(n) + 1;
            if (count > inSize - i || count > outSize - o) {
                return false;
            }
            std::copy(in + i, in + i + count, out + o);
            i += count;
            o += count;
        } else if (n > 128) {
            const size_t count = 257 - size_t(n);
            if (i >= inSize || count > outSize - o) {
                return false;
            }
            std::fill(out + o, out + o + count, in[i++]);
            o += count;
        }
    }
    return true;
}

} // namespace

bool ProbePsd(const uint8_t* data, size_t size, TImageInfo& info, uint64_t fileSize) {
    TPsdHeader h;
    TImageError error;
    if (!ParseHeader(data, size, FileSizeOf(size, fileSize), h, error)) {
        return ProbeDamagedHeader(error, ioUSER, info);
    }
    HeaderInfo(h, info);
    return true;
}

bool ReadPsd(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error) {
    TPsdHeader h;
    if (!ParseHeader(data, size, size, h, error)) {
        image = QImage();
        return false;
    }
    HeaderInfo(h, info);
    if (options.Frame != 0) {
        return ReadFailed(TImageError::Unsupported, image, error);
    }
    if (!CheckOutputSize(uint64_t(h.Width), uint64_t(h.Height), options, image, error)) {
        return false;
    }
    if (!InRange(size, h.ImageDataOffset, 2)) {
        return ReadFailed(TImageError::Damaged, image, error);
    }
    const int compression = LoadBe16(data + h.ImageDataOffset);
    if (compression > 1) {
        return ReadFailed(TImageError::Unsupported, image, error); // zip
    }
    const uint64_t width = uint64_t(h.Width), height = uint64_t(h.Height);
    const uint64_t rowBytes = (width * uint64_t(h.Depth) + 7) / 8;
    const int used = h.ColourChannels + (h.Alpha ? 1 : 0);
    const uint64_t dataStart = h.ImageDataOffset + 2;

    // The used channels come first; their data must be in the file before pixels are allocated.
    const uint64_t usedRows = uint64_t(used) * height;
    const uint64_t counts = uint64_t(h.Channels) * height; // run-length table: one count per row
    if (compression == 0) {
        if (!InRange(size, dataStart, rowBytes * usedRows)) {
            return ReadFailed(TImageError::Damaged, image, error);
        }
    } else {
        if (!InRange(size, dataStart, counts * 2)) {
            return ReadFailed(TImageError::Damaged, image, error);
        }
        // PackBits makes at most 128 bytes of every 2, so a row stored in fewer bytes than that
        // allows cannot fill itself: found here, before a picture of the claimed size is made.
        const uint64_t leastRowLength = (rowBytes + 127) / 128 * 2;
        uint64_t total = 0;
        for (uint64_t i = 0; i < usedRows; ++i) {
            const uint64_t length = LoadBe16(data + dataStart + i * 2);
            if (length < leastRowLength) {
                return ReadFailed(TImageError::Damaged, image, error);
            }
            total += length;
        }
        if (!InRange(size, dataStart + counts * 2, total)) {
            return ReadFailed(TImageError::Damaged, image, error);
        }
    }
    // The picture is made in its final format: a second full-size copy would double the cost.
    // Every byte of a picture without alpha is written below, so only one with alpha (whose
    // channels are merged into each pixel in turn) starts cleared.
    if (!AllocateImage(width, height, h.Alpha, options, image, error, h.Alpha)) {
        return false;
    }

    std::vector<TPaletteEntry> palette;
    if (h.Mode == kIndexed) {
        const uint8_t* c = data + h.ColourDataOffset;
        palette.resize(256);
        for (size_t i = 0; i < 256; ++i) {
            palette[i] = {c[i], c[256 + i], c[512 + i], 255};
        }
    }
    std::vector<uint8_t> raw(rowBytes);
    uint64_t pos = compression == 0 ? dataStart : dataStart + counts * 2;
    for (int channel = 0; channel < used; ++channel) {
        for (uint64_t y = 0; y < height; ++y) {
            const uint8_t* src = data + pos;
            if (compression == 1) {
                const uint64_t length =
                    LoadBe16(data + dataStart + (uint64_t(channel) * height + y) * 2);
                if (!UnpackBits(src, length, raw.data(), raw.size())) {
                    return ReadFailed(TImageError::Damaged, image, error);
                }
                src = raw.data();
                pos += length;
            } else {
                pos += rowBytes;
            }
            uchar* line = image.scanLine(int(y));
            QRgb* row = reinterpret_cast<QRgb*>(line);
            for (uint64_t x = 0; x < width; ++x) {
                uint8_t v = 0;
                if (h.Depth == 1) {
                    v = ((src[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255; // 1 is black
                } else if (h.Depth == 16) {
                    v = Scale16To8(LoadBe16(src + x * 2));
                } else {
                    v = src[x];
                }
                if (!h.Alpha) {
                    uint8_t* p = line + x * 3;
                    if (h.Mode == kIndexed) {
                        const TPaletteEntry& c = palette[v];
                        p[0] = c.R;
                        p[1] = c.G;
                        p[2] = c.B;
                    } else if (h.Mode != kRgb) {
                        p[0] = p[1] = p[2] = v;
                    } else {
                        p[channel] = v;
                    }
                    continue;
                }
                const QRgb old = row[x];
                if (channel == h.ColourChannels) {
                    row[x] = qRgba(qRed(old), qGreen(old), qBlue(old), v);
                } else if (h.Mode == kIndexed) {
                    const TPaletteEntry& c = palette[v];
                    row[x] = qRgba(c.R, c.G, c.B, 255);
                } else if (h.Mode != kRgb) {
                    row[x] = qRgba(v, v, v, qAlpha(old));
                } else if (channel == 0) {
                    row[x] = qRgba(v, qGreen(old), qBlue(old), qAlpha(old));
                } else if (channel == 1) {
                    row[x] = qRgba(qRed(old), v, qBlue(old), qAlpha(old));
                } else {
                    row[x] = qRgba(qRed(old), qGreen(old), v, qAlpha(old));
                }
            }
        }
    }
    if (h.Alpha) {
        // The merged image's colours are blended over white where it is partly transparent.
        for (uint64_t y = 0; y < height; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
            for (uint64_t x = 0; x < width; ++x) {
                const int a = qAlpha(row[x]);
                if (a == 0 || a == 255) {
                    continue;
                }
                auto unblend = [a](int c) {
                    const int v = ((c - (255 - a)) * 255 + a / 2) / a;
                    return v < 0 ? 0 : (v > 255 ? 255 : v);
                };
                row[x] = qRgba(unblend(qRed(row[x])), unblend(qGreen(row[x])),
                               unblend(qBlue(row[x])), a);
            }
        }
    }
    error = TImageError::None;
    return true;
}
