// Camera raw files through LibRaw, developed with the camera's white balance to 8-bit RGB.
#include "imagepack/ImageLimits.h"
#include "imagepack/LibraryFormats.h"
#include "imagepack/TiffDirectoryBudget.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <libraw/libraw.h>

namespace {

// Constructing LibRaw clears megabytes of tables, which would dominate probing a folder; each
// thread keeps one processor and recycles it after every file.
class TRawLease {
public:
    // `maxBytes`: what LibRaw's own buffers may take.
    explicit TRawLease(uint64_t maxBytes) {
        // One processor per thread, built on first use and kept for the thread's life, so a lease
        // never shares it with another thread.
        static thread_local std::unique_ptr<LibRaw> cached;
        if (!cached) {
            cached = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
        }
        raw_ = cached.get();
        auto& p = raw_->imgdata.params;
        p.use_camera_wb = 1;
        p.output_bps = 8;
        p.user_qual = 0; // bilinear demosaic: fast, and thumbnails dominate
        // Reset on every lease because ReadCameraRaw may switch half size on for one file, and the
        // cached processor would otherwise keep it.
        p.half_size = 0;
        // The budget in MiB, held between 16 and kMaxCameraRawMiB: a budget of 8 MiB still gives
        // LibRaw 16.
        p.max_raw_memory_mb = unsigned(std::clamp<uint64_t>(maxBytes / kMiB, 16, kMaxCameraRawMiB));
    }
    // Releasing the lease recycles the processor, so the next file on this thread starts from a
    // recycled state.
    ~TRawLease() { raw_->recycle(); }
    TRawLease(const TRawLease&) = delete;
    TRawLease& operator=(const TRawLease&) = delete;
    LibRaw* operator->() const { return raw_; }
    LibRaw& operator*() const { return *raw_; }

private:
    LibRaw* raw_;
};

// LibRaw reading straight from a file or a stream in memory, so that probing touches only the
// headers. Small reads (LibRaw reads two and four bytes at a time) go through a window of the
// source held in memory.
class TSourceStream final : public LibRaw_abstract_datastream {
public:
    explicit TSourceStream(const TByteSource& source) : source_(source) {}
    int valid() override { return 1; }
    int read(void* buffer, size_t size, size_t count) override {
        if (size == 0 || count == 0) {
            return 0;
        }
        // The count <= SIZE_MAX / size test keeps the product from wrapping; when it would,
        // nothing is read.
        const size_t want = size * count <= SIZE_MAX && count <= SIZE_MAX / size ? size * count : 0;
        const size_t got = Fetch(static_cast<uint8_t*>(buffer), want);
        // Reports whole items: with size 4 and count 3, a fetch of 10 bytes returns 2. The result
        // is capped to fit an int.
        return int(std::min<size_t>(got / size, INT32_MAX));
    }
    int seek(INT64 offset, int whence) override {
        // Any whence other than SEEK_CUR and SEEK_END counts from the start.
        int64_t base = whence == SEEK_CUR ? int64_t(pos_) : whence == SEEK_END ? size() : 0;
        // Refuses positions that would overflow or fall below zero. A position past the end is
        // accepted, and reads there return nothing.
        if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) {
            return -1;
        }
        pos_ = uint64_t(base + offset);
        return 0;
    }
    INT64 tell() override { return INT64(pos_); }
    // Clamped so a source larger than INT64 can hold still reports a positive size.
    INT64 size() override { return INT64(std::min<uint64_t>(source_.Size(), INT64_MAX)); }
    int get_char() override {
        uint8_t c;
        return Fetch(&c, 1) == 1 ? c : -1;
    }
    // Stores at most n - 1 characters, stopping after a newline, and always ends the string with
    // 0. Returns null when nothing was read, as at the end of the data.
    char* gets(char* out, int n) override {
        if (n <= 0) {
            return nullptr;
        }
        int i = 0;
        while (i < n - 1) {
            const int c = get_char();
            if (c < 0) {
                break;
            }
            out[i++] = char(c);
            if (c == '\n') {
                break;
            }
        }
        out[i] = 0;
        return i > 0 ? out : nullptr;
    }
    // Skips leading whitespace, gathers at most 31 characters up to the next whitespace, and
    // parses them with sscanf. The whitespace that ends the token is consumed. Returns -1 when no
    // token is found.
    int scanf_one(const char* format, void* value) override {
        char token[32];
        int c = get_char();
        while (c >= 0 && std::isspace(c)) {
            c = get_char();
        }
        int n = 0;
        while (c >= 0 && !std::isspace(c) && n < int(sizeof token) - 1) {
            token[n++] = char(c);
            c = get_char();
        }
        token[n] = 0;
        return n > 0 ? std::sscanf(token, format, value) : -1;
    }
    int eof() override { return pos_ >= source_.Size(); }
    void* make_jas_stream() override { return nullptr; }

private:
    // Reads of kWindow bytes or more go straight to the source. Smaller reads are served from a
    // cached window, which is refilled at pos_ whenever pos_ falls outside it. With a full window
    // at 0, a 4-byte read at 65534 takes 2 bytes from the window, refills it at 65536 and takes
    // the other 2.
    size_t Fetch(uint8_t* out, size_t n) {
        size_t done = 0;
        if (n >= kWindow) {
            done = source_.ReadSome(pos_, out, n);
            pos_ += done;
            return done;
        }
        while (done < n) {
            if (pos_ < windowStart_ || pos_ >= windowStart_ + window_.size()) {
                windowStart_ = pos_;
                window_.resize(kWindow);
                // The window shrinks to what was actually read, so near the end it is shorter than
                // kWindow; an empty window means no data is left.
                window_.resize(source_.ReadSome(pos_, window_.data(), kWindow));
                if (window_.empty()) {
                    break;
                }
            }
            const size_t at = size_t(pos_ - windowStart_);
            const size_t k = std::min(n - done, window_.size() - at);
            std::memcpy(out + done, window_.data() + at, k);
            done += k;
            pos_ += k;
        }
        return done;
    }

    static constexpr size_t kWindow = 64 * 1024;
    const TByteSource& source_;
    uint64_t pos_ = 0;
    uint64_t windowStart_ = 0;
    std::vector<uint8_t> window_;
};

void FillInfo(const LibRaw& raw, TImageInfo& info) {
    const auto& s = raw.imgdata.sizes;
    // Flip values 5 and 6 turn the picture a quarter turn, so width and height are swapped.
    const bool swap = s.flip == 5 || s.flip == 6;
    info.Type = ioRAW;
    info.Width = swap ? s.height : s.width;
    info.Height = swap ? s.width : s.height;
    info.BitsPerSample = 8;
    info.SamplesPerPixel = 3;
    info.FrameCount = 1;
    // The make and the model are stored in the Compression field.
    info.Compression = QString::fromLatin1(raw.imgdata.idata.make).trimmed() + QLatin1Char(' ') +
                       QString::fromLatin1(raw.imgdata.idata.model).trimmed();
}

// LibRaw (0.20) takes a colour filter pattern of 36 values for a 6 x 6 one, and crashes when the
// directory has not declared a 6 x 6 repeat before it, as every real file of such sensors does.
// A raw file built like a TIFF is refused when any directory LibRaw walks (the pages and their
// sub-directories; LibRaw reads ten at most) holds such a pattern.
constexpr uint16_t kCfaRepeatTag = 33421, kCfaPatternTag = 33422, kKodakCfaPatternTag = 64777;
constexpr uint16_t kSubDirectoriesTag = 330;
constexpr size_t kMaxRawDirectories = 64;

// Up to `max` unsigned values of an entry of SHORT, LONG or IFD type.
std::vector<uint64_t> EntryNumbers(const TByteSource& source, const TTiffLayout& layout,
                                   const TTiffDirEntry& entry, size_t max) {
    std::vector<uint64_t> numbers;
    // Element size by TIFF type: SHORT (3) is 2 bytes, LONG (4) and IFD (13) are 4. Any other type
    // gives size 0 and an empty result.
    const size_t size = entry.Type == 3 ? 2 : entry.Type == 4 || entry.Type == 13 ? 4 : 0;
    const size_t count = size_t(std::min<uint64_t>(entry.Count, max));
    std::vector<uint8_t> bytes(count * size);
    // An inline value sits in the entry's value field. That field starts 8 bytes into a classic
    // entry (tag, type, 4-byte count) and 12 into a BigTIFF entry (8-byte count).
    const uint64_t at = entry.Inline ? entry.Position + (layout.Big ? 12 : 8) : entry.ValueOffset;
    // A failed read also gives an empty result, so callers cannot tell it from a missing value.
    if (size == 0 || !source.ReadAt(at, bytes.data(), bytes.size())) {
        return numbers;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + i * size;
        numbers.push_back(size == 2 ? (layout.Little ? LoadLe16(p) : LoadBe16(p))
                                    : (layout.Little ? LoadLe32(p) : LoadBe32(p)));
    }
    return numbers;
}

bool HasUndeclaredSixBySixPattern(const TByteSource& source) {
    TTiffLayout layout;
    if (!ReadTiffLayout(source, layout)) {
        return false;
    }
    // The page directories come first, and sub-directory offsets found along the way are appended
    // behind them. The index cap stops the walk after kMaxRawDirectories visits, even when offsets
    // repeat or point back at each other.
    std::vector<uint64_t> pending = TiffPageOffsets(source, layout, int(kMaxRawDirectories));
    std::vector<TTiffDirEntry> entries;
    for (size_t i = 0; i < pending.size() && i < kMaxRawDirectories; ++i) {
        if (!ReadTiffDirectory(source, layout, pending[i], entries)) {
            continue;
        }
        // Reset for each directory: a 6 x 6 repeat only covers patterns that come after it in the
        // same directory.
        bool sixBySix = false;
        for (const TTiffDirEntry& entry : entries) {
            if (entry.Tag == kCfaRepeatTag) {
                sixBySix = EntryNumbers(source, layout, entry, 2) == std::vector<uint64_t>{6, 6};
            } else if ((entry.Tag == kCfaPatternTag || entry.Tag == kKodakCfaPatternTag) &&
                       entry.Count == 36 && !sixBySix) {
                return true;
            } else if (entry.Tag == kSubDirectoriesTag) {
                // At most 16 sub-directory offsets are taken from each such entry.
                for (const uint64_t offset : EntryNumbers(source, layout, entry, 16)) {
                    pending.push_back(offset);
                }
            }
        }
    }
    return false;
}

} // namespace

bool ProbeCameraRaw(const TByteSource& source, TImageInfo& info) {
    // The check runs before LibRaw opens anything, so a refused file never reaches it.
    if (HasUndeclaredSixBySixPattern(source)) {
        return false;
    }
    TSourceStream stream(source);
    TRawLease raw(WorkingBudget(TReadOptions()));
    // A file that opens but reports a zero side is treated as not a camera raw.
    if (raw->open_datastream(&stream) != LIBRAW_SUCCESS || raw->imgdata.sizes.width == 0 ||
        raw->imgdata.sizes.height == 0) {
        return false;
    }
    FillInfo(*raw, info);
    return true;
}

bool ReadCameraRaw(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
                   TImageInfo& info, TImageError& error) {
    image = QImage();
    TRawLease raw(WorkingBudget(options));
    // The same refusal for data in memory. open_buffer takes a non-const pointer, so the data is
    // passed without const.
    if (HasUndeclaredSixBySixPattern(TMemorySource(data, size)) ||
        raw->open_buffer(const_cast<uint8_t*>(data), size) != LIBRAW_SUCCESS ||
        raw->imgdata.sizes.width == 0 || raw->imgdata.sizes.height == 0) {
        error = TImageError::Damaged;
        return false;
    }
    FillInfo(*raw, info);
    const auto& s = raw->imgdata.sizes;
    // Both the sensor size and the output size are checked before unpacking allocates for them;
    // either check sets error when it fails.
    if (!CheckImageSize(s.raw_width, s.raw_height, options, error) ||
        !CheckImageSize(s.width, s.height, options, error)) {
        return false;
    }
    // Half size skips demosaicing and is plenty when only a small picture is wanted.
    if (options.MinWidth > 0 && options.MinHeight > 0 && info.Width / 2 >= options.MinWidth &&
        info.Height / 2 >= options.MinHeight) {
        raw->imgdata.params.half_size = 1;
    }
    int status = raw->unpack();
    if (status == LIBRAW_SUCCESS) {
        status = raw->dcraw_process();
    }
    if (status != LIBRAW_SUCCESS) {
        // LibRaw's memory and size failures become TooLarge; every other failure is reported as
        // Damaged.
        error = status == LIBRAW_UNSUFFICIENT_MEMORY || status == LIBRAW_TOO_BIG
                    ? TImageError::TooLarge
                    : TImageError::Damaged;
        return false;
    }
    int makeError = 0;
    libraw_processed_image_t* out = raw->dcraw_make_mem_image(&makeError);
    if (!out) {
        error = TImageError::Damaged;
        return false;
    }
    // Only 8-bit bitmaps with one or three channels are copied. A failed size check keeps its own
    // error, because Unsupported is set only while error is still None.
    if (out->type == LIBRAW_IMAGE_BITMAP && out->bits == 8 &&
        (out->colors == 3 || out->colors == 1) &&
        CheckImageSize(out->width, out->height, options, error)) {
        image = QImage(int(out->width), int(out->height), QImage::Format_RGB888);
        // The LibRaw rows are read as packed, with no padding. Each row is copied separately
        // because QImage scanlines may be padded.
        const size_t rowBytes = size_t(out->width) * out->colors;
        for (int y = 0; !image.isNull() && y < int(out->height); ++y) {
            const uint8_t* in = out->data + size_t(y) * rowBytes;
            uint8_t* o = image.scanLine(y);
            if (out->colors == 3) {
                std::copy(in, in + rowBytes, o);
            } else {
                for (size_t x = 0; x < out->width; ++x) {
                    // A grey sample is written to all three channels.
                    o[3 * x] = o[3 * x + 1] = o[3 * x + 2] = in[x];
                }
            }
        }
        // A null image here means the QImage could not be allocated.
        if (image.isNull()) {
            error = TImageError::TooLarge;
        }
    } else if (error == TImageError::None) {
        error = TImageError::Unsupported;
    }
    // The LibRaw output is released on every path after it was made, whether or not the copy
    // succeeded.
    LibRaw::dcraw_clear_mem(out);
    return !image.isNull();
}
