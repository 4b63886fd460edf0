#include "imagepack/FaxG3Format.h"

#include "imagepack/FaxG3Codes.h"
#include "imagepack/OwnFormatsSupport.h"

#include <array>
#include <cstring>
#include <vector>

namespace {

constexpr int kStandardWidths[] = {1728, 2048, 2432};
constexpr int kMaxWidth = 2432;
constexpr int kEolZeros = 11; // an end-of-line code is 11 zeros and a one
constexpr int kMaxCodeBits = 13;
constexpr uint64_t kProbeLines = 3;

// Each byte with its bits in the opposite order.
constexpr std::array<uint8_t, 256> kReversedBits = [] {
    std::array<uint8_t, 256> t{};
    for (int b = 0; b < 256; ++b) {
        for (int k = 0; k < 8; ++k) {
            t[size_t(b)] = uint8_t(t[size_t(b)] | (((b >> k) & 1) << (7 - k)));
        }
    }
    return t;
}();

// Reads the data as a bit stream, most significant bit first, or least significant first when the
// file was written in that order. Bits past the end read as zero; callers check Left().
class TBitReader {
public:
    TBitReader(const uint8_t* data, size_t size, bool lsbFirst)
        : data_(data), size_(size), end_(uint64_t(size) * 8), lsbFirst_(lsbFirst) {}

    uint64_t Left() const { return end_ - pos_; }

    // The next n (1..24) bits as a number, first bit highest.
    uint32_t Peek(int n) const {
        const uint64_t byte = pos_ / 8;
        if (byte != wordByte_) {
            // The four bytes from here, kept while the position stays in the first of them.
            word_ = 0;
            for (uint64_t i = 0; i < 4; ++i) {
                word_ = (word_ << 8) | (byte + i < size_ ? Byte(byte + i) : 0u);
            }
            wordByte_ = byte;
        }
        return (word_ << (pos_ % 8)) >> (32 - n);
    }
    void Skip(int n) { pos_ = uint64_t(n) > Left() ? end_ : pos_ + uint64_t(n); }
    // Reads n bits; false when fewer are left.
    bool Read(int n, uint32_t& value) {
        if (uint64_t(n) > Left()) {
            return false;
        }
        value = Peek(n);
        pos_ += uint64_t(n);
        return true;
    }

private:
    uint8_t Byte(uint64_t i) const { return lsbFirst_ ? kReversedBits[data_[i]] : data_[i]; }

    const uint8_t* data_;
    size_t size_;
    uint64_t end_;
    uint64_t pos_ = 0;
    bool lsbFirst_;
    mutable uint64_t wordByte_ = UINT64_MAX;
    mutable uint32_t word_ = 0;
};

// Lookup of the run codes by their next 13 bits: the code length (0 when no code matches) and the
// run it stands for.
struct TRunEntry {
    uint8_t Bits = 0;
    uint16_t Run = 0;
};
using TRunTable = std::array<TRunEntry, 1u << kMaxCodeBits>;

void AddCodes(TRunTable& table, const TFaxCode* codes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const int bits = int(std::strlen(codes[i].Bits));
        uint32_t value = 0;
        for (int k = 0; k < bits; ++k) {
            value = (value << 1) | uint32_t(codes[i].Bits[k] == '1');
        }
        const uint32_t first = value << (kMaxCodeBits - bits);
        const uint32_t count13 = 1u << (kMaxCodeBits - bits);
        for (uint32_t j = 0; j < count13; ++j) {
            table[first + j] = TRunEntry{uint8_t(bits), codes[i].Run};
        }
    }
}

const TRunTable& RunTable(bool black) {
    static const std::array<TRunTable, 2> tables = [] {
        std::array<TRunTable, 2> t{};
        AddCodes(t[0], kFaxWhiteCodes, kFaxWhiteCodeCount);
        AddCodes(t[0], kFaxExtendedMakeupCodes, kFaxExtendedMakeupCodeCount);
        AddCodes(t[1], kFaxBlackCodes, kFaxBlackCodeCount);
        AddCodes(t[1], kFaxExtendedMakeupCodes, kFaxExtendedMakeupCodeCount);
        return t;
    }();
    return tables[black ? 1 : 0];
}

bool IsStandardWidth(int width) {
    for (int w : kStandardWidths) {
        if (w == width) {
            return true;
        }
    }
    return false;
}

// How the bits of a file are laid out.
struct TFaxLayout {
    bool LsbFirst = false;
    bool TwoDimensional = false; // a tag bit follows each end-of-line code
};
constexpr TFaxLayout kLayouts[] = {{false, false}, {true, false}, {false, true}, {true, true}};

struct TFaxScan {
    int Width = 0;
    uint64_t Lines = 0;
    bool Clean = false;    // ended at the end of the page or of the data, not at a bad code
    bool TooLarge = false; // stopped when the lines kept would pass the pixel limit
};

// The changing elements of a line: the positions where the colour changes, white before the
// first. Two changes at one place cancel.
class TChanges {
public:
    void Clear() { pos_.clear(); }
    void Add(int x) {
        if (!pos_.empty() && pos_.back() == x) {
            pos_.pop_back();
        } else {
            pos_.push_back(x);
        }
    }
    size_t Count() const { return pos_.size(); }
    int At(size_t i, int width) const { return i < pos_.size() ? pos_[i] : width; }
    void Swap(TChanges& other) { pos_.swap(other.pos_); }
    // Drops a change at the right edge, which is no change.
    void DropAt(int x) {
        if (!pos_.empty() && pos_.back() == x) {
            pos_.pop_back();
        }
    }

private:
    std::vector<int> pos_;
};

class TFaxDecoder {
public:
    TFaxDecoder(const uint8_t* data, size_t size, TFaxLayout layout)
        : bits_(data, size, layout.LsbFirst), layout_(layout) {}

    // Decodes the page. With `rows`, keeps the lines there, one bit per pixel (1 for black),
    // (width + 7) / 8 bytes each, and stops with TooLarge before they would hold more than
    // maxPixels pixels.
    TFaxScan Run(std::vector<uint8_t>* rows = nullptr, uint64_t maxPixels = UINT64_MAX) {
        TFaxScan scan;
        if (SkipEol() != TEol::Found) {
            return scan;
        }
        for (;;) {
            bool oneDimensional = true;
            if (layout_.TwoDimensional) {
                uint32_t tag = 0;
                if (!bits_.Read(1, tag)) {
                    scan.Clean = true;
                    break;
                }
                oneDimensional = tag == 1;
            }
            // An empty line (a second end-of-line code) is the end of the page.
            if (AtLineEnd()) {
                scan.Clean = true;
                break;
            }
            cur_.Clear();
            const bool ok = oneDimensional ? Decode1D() : (width_ > 0 && Decode2D());
            if (!ok) {
                break;
            }
            if (rows) {
                if (uint64_t(width_) * (scan.Lines + 1) > maxPixels) {
                    scan.TooLarge = true;
                    break;
                }
                KeepLine(*rows);
            }
            ++scan.Lines;
            scan.Width = width_;
            ref_.Swap(cur_);
            const TEol eol = SkipEol();
            if (eol != TEol::Found) {
                scan.Clean = eol == TEol::EndOfData;
                break;
            }
        }
        return scan;
    }

private:
    enum class TEol { Found, EndOfData, Missing };

    // Fill zeros and an end-of-line code.
    TEol SkipEol() {
        uint64_t zeros = 0;
        uint32_t bit = 0;
        while (bits_.Left() >= 8 && bits_.Peek(8) == 0) {
            bits_.Skip(8);
            zeros += 8;
        }
        while (bits_.Read(1, bit)) {
            if (bit == 1) {
                return zeros >= kEolZeros ? TEol::Found : TEol::Missing;
            }
            ++zeros;
        }
        return TEol::EndOfData;
    }

    // The next bits start an end-of-line code, or only zero bits are left.
    bool AtLineEnd() const { return bits_.Peek(kEolZeros) == 0; }

    // One run of the colour: make-up codes, then a terminating code. -1 on a bad code.
    int ReadRun(bool black) {
        const TRunTable& table = RunTable(black);
        int run = 0;
        for (;;) {
            const TRunEntry e = table[bits_.Peek(kMaxCodeBits)];
            if (e.Bits == 0 || e.Bits > bits_.Left()) {
                return -1;
            }
            bits_.Skip(e.Bits);
            run += e.Run;
            if (run > kMaxWidth) {
                return -1;
            }
            if (e.Run < 64) {
                return run;
            }
        }
    }

    // A one-dimensional line, up to the next end-of-line code or the end of the data. Its width
    // must be that of the lines before it, or a standard width for the first line.
    bool Decode1D() {
        const int limit = width_ > 0 ? width_ : kMaxWidth;
        int x = 0;
        bool black = false;
        // A line of a known width ends with the run that fills it; the first line ends at the
        // end-of-line code that follows it.
        while (!(width_ > 0 && x == width_) && !AtLineEnd()) {
            const int run = ReadRun(black);
            if (run < 0 || run > limit - x) {
                return false;
            }
            x += run;
            black = !black;
            if (x < limit) { // the right edge is not a change
                cur_.Add(x);
            }
        }
        if (width_ == 0) {
            if (!IsStandardWidth(x)) {
                return false;
            }
            width_ = x;
            cur_.DropAt(x);
        }
        return x == width_;
    }

    enum class TMode { Pass, Horizontal, Vertical, Bad };

    // The mode code of a two-dimensional line; for a vertical mode, the offset of a1 from b1.
    TMode ReadMode(int& vertical) {
        struct TModeCode {
            uint32_t Bits;
            int Length;
            TMode Mode;
            int Vertical;
        };
        static constexpr TModeCode kModes[] = {
            {0x1, 1, TMode::Vertical, 0},  {0x3, 3, TMode::Vertical, 1},
            {0x2, 3, TMode::Vertical, -1}, {0x1, 3, TMode::Horizontal, 0},
            {0x1, 4, TMode::Pass, 0},      {0x3, 6, TMode::Vertical, 2},
            {0x2, 6, TMode::Vertical, -2}, {0x3, 7, TMode::Vertical, 3},
            {0x2, 7, TMode::Vertical, -3},
        };
        for (const TModeCode& m : kModes) {
            if (uint64_t(m.Length) <= bits_.Left() && bits_.Peek(m.Length) == m.Bits) {
                bits_.Skip(m.Length);
                vertical = m.Vertical;
                return m.Mode;
            }
        }
        return TMode::Bad;
    }

    // A two-dimensional line against the line above (ref_).
    bool Decode2D() {
        const int width = width_;
        int a0 = -1;
        bool black = false;
        size_t r = 0;
        while (a0 < width) {
            if (AtLineEnd()) {
                return false;
            }
            // b1: the first change on the line above, right of a0, to the colour opposite a0's;
            // b2: the change after it.
            while (r > 0 && ref_.At(r - 1, width) > a0) {
                --r;
            }
            const size_t parity = black ? 1 : 0;
            while (r < ref_.Count() && (ref_.At(r, width) <= a0 || (r & 1) != parity)) {
                ++r;
            }
            const int b1 = ref_.At(r, width);
            const int b2 = ref_.At(r + 1, width);
            const int start = a0 < 0 ? 0 : a0;
            int vertical = 0;
            const TMode mode = ReadMode(vertical);
            if (mode == TMode::Bad) {
                return false; // an extension, a stray end of line or the end of the data
            }
            if (mode == TMode::Horizontal) {
                // A run of each colour.
                const int run1 = ReadRun(black);
                const int run2 = run1 < 0 ? -1 : ReadRun(!black);
                if (run2 < 0 || int64_t(start) + run1 + run2 > width) {
                    return false;
                }
                if (start + run1 < width) {
                    cur_.Add(start + run1);
                }
                if (start + run1 + run2 < width) {
                    cur_.Add(start + run1 + run2);
                }
                a0 = start + run1 + run2;
                continue;
            }
            if (mode == TMode::Pass) {
                // The colour goes on to below b2.
                if (b2 > width || b2 <= a0) {
                    return false;
                }
                a0 = b2;
                continue;
            }
            const int a1 = b1 + vertical;
            if (a1 < start || a1 > width) {
                return false;
            }
            if (a1 < width) {
                cur_.Add(a1);
            }
            a0 = a1;
            black = !black;
        }
        return a0 == width;
    }

    void KeepLine(std::vector<uint8_t>& rows) const {
        const size_t start = rows.size();
        rows.resize(start + size_t(width_ + 7) / 8, 0);
        uint8_t* row = rows.data() + start;
        for (size_t i = 0; i < cur_.Count(); i += 2) {
            const int to = cur_.At(i + 1, width_);
            int x = cur_.At(i, width_);
            for (; x < to && x % 8 != 0; ++x) {
                row[x / 8] = uint8_t(row[x / 8] | (0x80 >> (x % 8)));
            }
            if (to - x >= 8) {
                std::memset(row + x / 8, 0xFF, size_t((to - x) / 8));
                x += (to - x) / 8 * 8;
            }
            for (; x < to; ++x) {
                row[x / 8] = uint8_t(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
    }

    TBitReader bits_;
    TFaxLayout layout_;
    int width_ = 0;
    TChanges ref_;
    TChanges cur_;
};

// The layout that decodes the most lines, and what it decodes; false when none is acceptable.
bool ScanFax(const uint8_t* data, size_t size, TFaxLayout& layout, TFaxScan& best,
             std::vector<uint8_t>* rows = nullptr, uint64_t maxPixels = UINT64_MAX) {
    best = TFaxScan();
    std::vector<uint8_t> kept;
    for (const TFaxLayout& l : kLayouts) {
        TFaxDecoder decoder(data, size, l);
        kept.clear();
        const TFaxScan scan = decoder.Run(rows ? &kept : nullptr, maxPixels);
        if (scan.TooLarge) {
            // The layout that decodes the most lines decodes at least as many.
            best = scan;
            layout = l;
            return true;
        }
        if (scan.Lines > best.Lines) {
            best = scan;
            layout = l;
            if (rows) {
                rows->swap(kept);
            }
        }
        if (best.Clean && best.Lines >= kProbeLines) {
            break; // a whole page: the other layouts cannot do better
        }
    }
    return best.Lines >= kProbeLines || (best.Clean && best.Lines > 0);
}

// The data opens with an end-of-line code in either bit order.
bool StartsWithEol(const uint8_t* data, size_t size) {
    for (bool lsb : {false, true}) {
        TBitReader bits(data, size, lsb);
        uint64_t zeros = 0;
        uint32_t bit = 0;
        while (bits.Read(1, bit) && bit == 0) {
            ++zeros;
        }
        if (bit == 1 && zeros >= kEolZeros) {
            return true;
        }
    }
    return false;
}

void FillInfo(const TFaxScan& scan, const TFaxLayout& layout, TImageInfo& info) {
    info = TImageInfo();
    info.Type = ioUSER;
    info.Width = scan.Width;
    info.Height = int(std::min<uint64_t>(scan.Lines, uint64_t(INT32_MAX)));
    info.BitsPerSample = 1;
    info.SamplesPerPixel = 1;
    info.DpiX = 204;
    info.DpiY = 196;
    info.Compression =
        layout.TwoDimensional ? QLatin1String(kFaxCoding2D) : QLatin1String(kFaxCoding1D);
}

} // namespace

bool IsFaxCoding(const QString& compression) {
    return compression == QLatin1String(kFaxCoding1D) || compression == QLatin1String(kFaxCoding2D);
}

bool ProbeFaxG3(const uint8_t* data, size_t size, TImageInfo& info, uint64_t) {
    TFaxLayout layout;
    TFaxScan scan;
    if (!ScanFax(data, size, layout, scan)) {
        return false;
    }
    FillInfo(scan, layout, info);
    return true;
}

bool ReadFaxG3(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
               TImageInfo& info, TImageError& error) {
    info = TImageInfo();
    TFaxLayout layout;
    TFaxScan scan;
    std::vector<uint8_t> rows;
    if (!ScanFax(data, size, layout, scan, &rows, options.MaxPixels)) {
        // Lines that open with an end-of-line code and then do not decode are a damaged fax;
        // anything else is not one.
        return ReadFailed(StartsWithEol(data, size) ? TImageError::Damaged : TImageError::Unknown,
                          image, error);
    }
    FillInfo(scan, layout, info);
    if (scan.TooLarge) {
        return ReadFailed(TImageError::TooLarge, image, error);
    }
    if (options.Frame != 0) {
        return ReadFailed(TImageError::Unsupported, image, error);
    }
    if (!AllocateImage(uint64_t(scan.Width), scan.Lines, false, options, image, error)) {
        return false;
    }
    const size_t rowBytes = size_t(scan.Width + 7) / 8;
    for (int y = 0; y < int(scan.Lines); ++y) {
        const uint8_t* bits = rows.data() + size_t(y) * rowBytes;
        uchar* row = image.scanLine(y);
        std::memset(row, 0xFF, size_t(scan.Width) * 3);
        for (size_t i = 0; i < rowBytes; ++i) {
            for (int k = 0; bits[i] != 0 && k < 8; ++k) {
                if ((bits[i] >> (7 - k)) & 1) {
                    std::memset(row + (i * 8 + size_t(k)) * 3, 0, 3);
                }
            }
        }
    }
    error = TImageError::None;
    return true;
}
