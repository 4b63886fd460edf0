/*
 * Reads PBM, PGM and PPM pictures (P1 to P6) into a 24-bit RGB picture. ParseHeader uses
 * TTextReader to read the kind, size and maximum value and to find where the samples start.
 * ReadPnm checks that the file holds enough bytes for the claimed size before allocating the
 * picture. It then copies binary 8-bit data with a maximum of 255 row by row. All other data goes
 * pixel by pixel through a scaling table, with a second TTextReader continuing from the data
 * offset for the text kinds.
 */
#include "imagepack/PnmFormat.h"
#include "platform/ByteOrder.h"

#include <cstring>
#include <vector>

namespace {

struct TPnmHeader {
    int Kind = 0; // 1..6 of "P1".."P6"
    int64_t Width = 0;
    int64_t Height = 0;
    // Bitmaps have no maximum value in their header, so they keep 1.
    uint32_t MaxValue = 1;
    // Index of the first sample byte, just past the single white-space character that ends the
    // header.
    size_t DataOffset = 0;
    bool Binary() const { return Kind >= 4; }
    bool Bitmap() const { return Kind == 1 || Kind == 4; }
    int Samples() const { return (Kind == 3 || Kind == 6) ? 3 : 1; }
};

bool IsSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads text numbers, skipping white space and comments ("#" to the end of the line).
class TTextReader {
public:
    TTextReader(const uint8_t* data, size_t size, size_t pos)
        : data_(data), size_(size), pos_(pos) {}

    // A comment stops at the line ending, which the next pass of the loop then skips as white
    // space.
    void SkipSpace() {
        while (pos_ < size_) {
            if (IsSpace(data_[pos_])) {
                ++pos_;
            } else if (data_[pos_] == '#') {
                while (pos_ < size_ && data_[pos_] != '\n' && data_[pos_] != '\r') {
                    ++pos_;
                }
            } else {
                break;
            }
        }
    }
    // A decimal number up to `limit`; false when there is none or it is larger.
    bool Number(uint64_t limit, uint64_t& value) {
        SkipSpace();
        value = 0;
        size_t digits = 0;
        while (pos_ < size_ && data_[pos_] >= '0' && data_[pos_] <= '9') {
            value = value * 10 + (data_[pos_] - '0');
            if (value > limit) {
                return false;
            }
            ++pos_;
            ++digits;
        }
        return digits > 0;
    }
    // One bit of a text bitmap: the digits need no separator.
    bool Bit(uint8_t& bit) {
        SkipSpace();
        if (pos_ >= size_ || (data_[pos_] != '0' && data_[pos_] != '1')) {
            return false;
        }
        bit = data_[pos_++] - '0';
        return true;
    }
    size_t Pos() const { return pos_; }
    bool AtEnd() const { return pos_ >= size_; }
    // Callers must check AtEnd first.
    uint8_t Peek() const { return data_[pos_]; }
    void Advance() { ++pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_;
};

// False with Unknown when the bytes are not this format, Damaged when the header is broken.
bool ParseHeader(const uint8_t* data, size_t size, TPnmHeader& h, TImageError& error) {
    h = TPnmHeader();
    error = TImageError::Unknown;
    // The magic is "P", a digit from 1 to 6, then white space or a comment. Until it matches, the
    // error stays Unknown; after that, any failure is Damaged.
    if (size < 3 || data[0] != 'P' || data[1] < '1' || data[1] > '6' ||
        (!IsSpace(data[2]) && data[2] != '#')) {
        return false;
    }
    h.Kind = data[1] - '0';
    error = TImageError::Damaged;
    TTextReader text(data, size, 2);
    uint64_t width = 0, height = 0, maxValue = 1;
    // The INT32_MAX limit lets HeaderInfo store the size in int fields.
    if (!text.Number(INT32_MAX, width) || !text.Number(INT32_MAX, height) || width == 0 ||
        height == 0) {
        return false;
    }
    if (!h.Bitmap() && (!text.Number(65535, maxValue) || maxValue == 0)) {
        return false;
    }
    // Binary data begins after exactly one white-space character.
    if (text.AtEnd() || !IsSpace(text.Peek())) {
        return false;
    }
    text.Advance();
    h.Width = int64_t(width);
    h.Height = int64_t(height);
    h.MaxValue = uint32_t(maxValue);
    h.DataOffset = text.Pos();
    error = TImageError::None;
    return true;
}

void HeaderInfo(const TPnmHeader& h, TImageInfo& info) {
    info = TImageInfo();
    info.Type = ioPXM;
    info.Width = int(h.Width);
    info.Height = int(h.Height);
    info.SamplesPerPixel = h.Samples();
    // Maximum values above 255 mean two big-endian bytes per binary sample, reported as 16 bits.
    info.BitsPerSample = h.Bitmap() ? 1 : (h.MaxValue > 255 ? 16 : 8);
}

} // namespace

bool ProbePnm(const uint8_t* data, size_t size, TImageInfo& info, uint64_t) {
    TPnmHeader h;
    TImageError error;
    if (!ParseHeader(data, size, h, error)) {
        return ProbeDamagedHeader(error, ioPXM, info);
    }
    HeaderInfo(h, info);
    return true;
}

bool ReadPnm(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error) {
    TPnmHeader h;
    if (!ParseHeader(data, size, h, error)) {
        image = QImage();
        return false;
    }
    HeaderInfo(h, info);
    // These files hold one picture, so only frame 0 exists.
    if (options.Frame != 0) {
        return ReadFailed(TImageError::Unsupported, image, error);
    }
    if (!CheckOutputSize(uint64_t(h.Width), uint64_t(h.Height), options, image, error)) {
        return false;
    }
    const uint64_t width = uint64_t(h.Width), height = uint64_t(h.Height);
    const int samples = h.Samples();
    const int sampleBytes = h.MaxValue > 255 ? 2 : 1;
    // P4 packs eight pixels per byte, MSB first, and each row is padded to a whole byte; e.g. a
    // width of 10 gives 2 bytes.
    const uint64_t rowBytes =
        h.Kind == 4 ? (width + 7) / 8 : width * uint64_t(samples) * uint64_t(sampleBytes);
    // Text samples take at least one byte each (bits) or two (a digit and a separator).
    const uint64_t minBytes = h.Binary()
                                  ? rowBytes * height
                                  : width * height * uint64_t(samples) * (h.Kind == 1 ? 1 : 2) - 1;
    // This check comes before allocation, so a header claiming a huge size over a few bytes is
    // refused without allocating.
    if (!InRange(size, h.DataOffset, minBytes)) {
        return ReadFailed(TImageError::Damaged, image, error);
    }
    if (!AllocateImage(width, height, false, options, image, error)) {
        return false;
    }
    TTextReader text(data, size, h.DataOffset);
    const uint32_t maxValue = h.MaxValue;
    // The common binary 8-bit pictures are copied row by row.
    if (h.Binary() && !h.Bitmap() && maxValue == 255) {
        for (uint64_t y = 0; y < height; ++y) {
            const uint8_t* src = data + h.DataOffset + y * rowBytes;
            uchar* row = image.scanLine(int(y));
            if (samples == 3) {
                std::memcpy(row, src, size_t(rowBytes));
            } else {
                for (uint64_t x = 0; x < width; ++x) {
                    row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = src[x];
                }
            }
        }
        error = TImageError::None;
        return true;
    }
    // One entry per possible sample value, up to 65536, so each value is scaled once and not once
    // per sample.
    std::vector<uint8_t> scaled(size_t(maxValue) + 1);
    for (uint32_t v = 0; v <= maxValue; ++v) {
        scaled[v] = ScaleTo8(v, maxValue);
    }
    auto scale = [&](uint32_t v) { return scaled[v]; };
    uint8_t sample[3] = {};
    for (uint64_t y = 0; y < height; ++y) {
        uchar* row = image.scanLine(int(y));
        const uint8_t* src = data + h.DataOffset + y * rowBytes;
        for (uint64_t x = 0; x < width; ++x) {
            if (h.Bitmap()) {
                uint8_t bit = 0;
                if (h.Kind == 4) {
                    // Binary bits are read MSB first; e.g. x = 10 reads bit 5 of byte 1.
                    bit = (src[x / 8] >> (7 - x % 8)) & 1;
                } else if (!text.Bit(bit)) {
                    return ReadFailed(TImageError::Damaged, image, error);
                }
                // 1 is black.
                sample[0] = sample[1] = sample[2] = bit ? 0 : 255;
            } else {
                for (int s = 0; s < samples; ++s) {
                    uint64_t v = 0;
                    if (h.Binary()) {
                        const uint8_t* p = src + (x * samples + s) * sampleBytes;
                        v = sampleBytes == 2 ? LoadBe16(p) : p[0];
                    } else if (!text.Number(UINT32_MAX, v)) {
                        return ReadFailed(TImageError::Damaged, image, error);
                    }
                    if (v > maxValue) {
                        return ReadFailed(TImageError::Damaged, image, error);
                    }
                    sample[s] = scale(uint32_t(v));
                }
                // Grey is repeated into green and blue.
                if (samples == 1) {
                    sample[1] = sample[2] = sample[0];
                }
            }
            row[x * 3] = sample[0];
            row[x * 3 + 1] = sample[1];
            row[x * 3 + 2] = sample[2];
        }
    }
    error = TImageError::None;
    return true;
}
