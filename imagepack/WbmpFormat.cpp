#include "imagepack/WbmpFormat.h"

namespace {

// A multi-byte integer: 7 bits per byte, high bit set on every byte but the last. Sizes above
// 2^28 are not plausible and are refused.
bool ReadMultiByte(const uint8_t* data, size_t size, size_t& pos, uint64_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= size) {
            return false;
        }
        const uint8_t b = data[pos++];
        value = (value << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) {
            return true;
        }
    }
    return false;
}

struct TWbmpHeader {
    uint64_t Width = 0;
    uint64_t Height = 0;
    size_t DataOffset = 0;
};

// `total` is the file's size, of which `data` may hold only the first bytes.
bool ParseHeader(const uint8_t* data, size_t size, uint64_t total, TWbmpHeader& h) {
    h = TWbmpHeader();
    size_t pos = 0;
    uint64_t type = 0;
    // Type 0, then a fixed header byte without extension headers.
    if (!ReadMultiByte(data, size, pos, type) || type != 0 || pos >= size || data[pos] != 0) {
        return false;
    }
    ++pos;
    if (!ReadMultiByte(data, size, pos, h.Width) || !ReadMultiByte(data, size, pos, h.Height) ||
        h.Width == 0 || h.Height == 0) {
        return false;
    }
    h.DataOffset = pos;
    const uint64_t rowBytes = (h.Width + 7) / 8;
    return rowBytes * h.Height == total - pos;
}

} // namespace

bool ProbeWbmp(const uint8_t* data, size_t size, TImageInfo& info, uint64_t fileSize) {
    TWbmpHeader h;
    if (!ParseHeader(data, size, FileSizeOf(size, fileSize), h)) {
        return false;
    }
    info = TImageInfo();
    info.Type = ioWBMP;
    info.Width = int(h.Width);
    info.Height = int(h.Height);
    info.BitsPerSample = 1;
    info.SamplesPerPixel = 1;
    return true;
}

bool ReadWbmp(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
              TImageInfo& info, TImageError& error) {
    TWbmpHeader h;
    if (!ProbeWbmp(data, size, info) || !ParseHeader(data, size, size, h)) {
        // Without a signature a damaged file cannot be told from a foreign one.
        return ReadFailed(TImageError::Unknown, image, error);
    }
    if (options.Frame != 0) {
        return ReadFailed(TImageError::Unsupported, image, error);
    }
    if (!AllocateImage(h.Width, h.Height, false, options, image, error)) {
        return false;
    }
    const uint64_t rowBytes = (h.Width + 7) / 8;
    for (uint64_t y = 0; y < h.Height; ++y) {
        const uint8_t* src = data + h.DataOffset + y * rowBytes;
        uchar* row = image.scanLine(int(y));
        for (uint64_t x = 0; x < h.Width; ++x) {
            const uint8_t v = ((src[x / 8] >> (7 - x % 8)) & 1) ? 255 : 0;
            row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = v;
        }
    }
    error = TImageError::None;
    return true;
}
