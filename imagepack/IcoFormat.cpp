/*
 * Recognises and reads ICO and CUR files. ParseDirectory reads the directory, and for each entry
 * ReadEntryHeader takes the size and depth from the image's own PNG or DIB header. ParseDirectory
 * rejects a file whose first image header is implausible, then reorders the entries so the best
 * one comes first. Probe reports that first entry; Read decodes the entry that options.Frame
 * picks, through ReadPng or DecodeDib. The four exported functions differ only in the directory's
 * kind value (1 or 2) and the type they report.
 */
#include "imagepack/IcoFormat.h"

#include "imagepack/BmpFormat.h"
#include "imagepack/LibraryFormats.h"
#include "platform/ByteOrder.h"

#include <algorithm>
#include <vector>

namespace {

// An entry whose data begins with these eight bytes is a PNG stream; any other entry is parsed as
// a bitmap.
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kDirHeaderSize = 6;
// Of each 16-byte entry, only the byte count at offset 8 and the data offset at 12 are read; the
// width and height bytes are ignored.
constexpr size_t kDirEntrySize = 16;

// One directory entry. Its dimensions and depth come from the image's own header; 64-bit fields
// hold the unsigned 32-bit values read there.
struct TIconEntry {
    uint64_t Offset = 0;
    uint64_t Bytes = 0;
    bool Png = false;
    bool Valid = false; // the image's own header could be read
    int64_t Width = 0;
    int64_t Height = 0;
    int BitsPerSample = 0;
    int SamplesPerPixel = 0;
    TDibHeader Dib;
};

bool IsPngAt(const uint8_t* data, size_t size, uint64_t offset) {
    return InRange(size, offset, 8) && std::equal(kPngSignature, kPngSignature + 8, data + offset);
}

// Valid is set only at the end of a path that read the header; each early return leaves it false.
void ReadEntryHeader(const uint8_t* data, size_t size, TIconEntry& e) {
    if (IsPngAt(data, size, e.Offset)) {
        e.Png = true;
        // Signature, then the IHDR chunk: length, "IHDR", width, height, depth, colour type.
        if (!InRange(size, e.Offset, 26) ||
            !std::equal(data + e.Offset + 12, data + e.Offset + 16, "IHDR")) {
            return;
        }
        // IHDR data starts 16 bytes in (8 signature, 4 length, 4 type), and the 26 bytes checked
        // reach through the colour type.
        const uint8_t* ihdr = data + e.Offset + 16;
        e.Width = LoadBe32(ihdr);
        e.Height = LoadBe32(ihdr + 4);
        e.BitsPerSample = ihdr[8];
        // Colour types 0 and 3 (palette index) give one sample, 2 gives three, 4 gives two and 6
        // gives four; any other value leaves the entry invalid.
        switch (ihdr[9]) {
        case 0:
            e.SamplesPerPixel = 1;
            break;
        case 2:
            e.SamplesPerPixel = 3;
            break;
        case 3:
            e.SamplesPerPixel = 1;
            break;
        case 4:
            e.SamplesPerPixel = 2;
            break;
        case 6:
            e.SamplesPerPixel = 4;
            break;
        default:
            return;
        }
        // Sizes above INT32_MAX are refused because EntryInfo and the output image use int.
        e.Valid = e.Width > 0 && e.Height > 0 && e.Width <= INT32_MAX && e.Height <= INT32_MAX;
        return;
    }
    TImageError error;
    // The offset is clamped to size so that the cast to size_t cannot truncate an offset from the
    // directory.
    if (!ParseDibHeader(data, size, size_t(std::min<uint64_t>(e.Offset, size)), TDibUse::Icon,
                        e.Dib, error)) {
        return;
    }
    TImageInfo info;
    DibInfo(e.Dib, info);
    e.Width = e.Dib.Width;
    e.Height = e.Dib.Height;
    e.BitsPerSample = info.BitsPerSample;
    // A 32-bit bitmap counts as four samples, so it outranks a 24-bit one of the same size.
    e.SamplesPerPixel = e.Dib.BitCount == 32 ? 4 : info.SamplesPerPixel;
    e.Valid = true;
}

// The directory in frame order, or false when the bytes are no icon file of this kind.
bool ParseDirectory(const uint8_t* data, size_t size, uint16_t kind,
                    std::vector<TIconEntry>& frames) {
    frames.clear();
    // A reserved zero word, then the kind word that separates icons from cursors.
    if (size < kDirHeaderSize || LoadLe16(data) != 0 || LoadLe16(data + 2) != kind) {
        return false;
    }
    const uint16_t count = LoadLe16(data + 4);
    // Example: a count of 3 gives dirEnd = 6 + 3 * 16 = 54, and all 54 bytes must be present.
    const uint64_t dirEnd = kDirHeaderSize + uint64_t(count) * kDirEntrySize;
    if (count == 0 || !InRange(size, 0, dirEnd)) {
        return false;
    }
    std::vector<TIconEntry> entries(count);
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* d = data + kDirHeaderSize + size_t(i) * kDirEntrySize;
        entries[i].Bytes = LoadLe32(d + 8);
        entries[i].Offset = LoadLe32(d + 12);
        ReadEntryHeader(data, size, entries[i]);
    }
    // Only the first image is checked for a plausible header, so that a file that merely begins
    // with the same six bytes is not taken for an icon.
    const uint64_t first = entries[0].Offset;
    // The first image must start after the directory.
    if (first < dirEnd || !InRange(size, first, 4)) {
        return false;
    }
    const uint32_t hs = LoadLe32(data + first);
    // A bitmap's first four bytes must be one of the accepted DIB header sizes.
    if (!entries[0].Png && hs != 12 && hs != 40 && hs != 52 && hs != 56 && hs != 108 && hs != 124) {
        return false;
    }
    size_t best = 0;
    // Readable entries rank first, then the larger area, then the larger bits per pixel. Only a
    // strictly better entry replaces the current best, so a tie keeps the earlier one.
    auto better = [](const TIconEntry& a, const TIconEntry& b) {
        if (a.Valid != b.Valid) {
            return a.Valid;
        }
        const int64_t areaA = a.Width * a.Height, areaB = b.Width * b.Height;
        if (areaA != areaB) {
            return areaA > areaB;
        }
        return a.BitsPerSample * a.SamplesPerPixel > b.BitsPerSample * b.SamplesPerPixel;
    };
    for (size_t i = 1; i < entries.size(); ++i) {
        if (better(entries[i], entries[best])) {
            best = i;
        }
    }
    // Frame 0 is the best entry; the rest keep directory order.
    frames.push_back(entries[best]);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i != best) {
            frames.push_back(entries[i]);
        }
    }
    return true;
}

void EntryInfo(const TIconEntry& e, int type, size_t count, TImageInfo& info) {
    info = TImageInfo();
    info.Type = type;
    info.FrameCount = int(count);
    info.HasAlpha = true;
    if (e.Valid) {
        // For an invalid entry the size and depth stay zero.
        info.Width = int(std::min<int64_t>(e.Width, INT32_MAX));
        info.Height = int(std::min<int64_t>(e.Height, INT32_MAX));
        info.BitsPerSample = e.BitsPerSample;
        info.SamplesPerPixel = e.SamplesPerPixel;
    }
}

bool Probe(const uint8_t* data, size_t size, uint16_t kind, int type, TImageInfo& info) {
    std::vector<TIconEntry> frames;
    if (!ParseDirectory(data, size, kind, frames)) {
        return false;
    }
    EntryInfo(frames[0], type, frames.size(), info);
    return true;
}

bool Read(const uint8_t* data, size_t size, uint16_t kind, int type, const TReadOptions& options,
          QImage& image, TImageInfo& info, TImageError& error) {
    std::vector<TIconEntry> frames;
    if (!ParseDirectory(data, size, kind, frames)) {
        return ReadFailed(TImageError::Unknown, image, error);
    }
    if (options.Frame < 0 || size_t(options.Frame) >= frames.size()) {
        return ReadFailed(TImageError::Unsupported, image, error);
    }
    const TIconEntry& e = frames[size_t(options.Frame)];
    EntryInfo(e, type, frames.size(), info);
    // info is filled before this failure, so the caller still sees the frame count.
    if (!e.Valid) {
        return ReadFailed(TImageError::Damaged, image, error);
    }
    if (e.Png) {
        if (!CheckOutputSize(uint64_t(e.Width), uint64_t(e.Height), options, image, error)) {
            return false;
        }
        // The directory's byte count may be off; the PNG stream ends itself.
        const uint64_t available = size - e.Offset;
        // A zero byte count is taken as unknown. Example: offset 100 in a 1000-byte file with a
        // count of 2000 gives 900 bytes.
        const uint64_t bytes = e.Bytes != 0 ? std::min(e.Bytes, available) : available;
        // Our own PNG reader, with the call's budget and its error kinds.
        QImage decoded;
        TImageInfo pngInfo;
        TReadOptions pngOptions = options;
        // The embedded PNG stream is read as its own single picture, so frame 0 is asked of it.
        pngOptions.Frame = 0;
        if (!ReadPng(data + e.Offset, size_t(bytes), pngOptions, decoded, pngInfo, error)) {
            // Only TooLarge is passed on; any other PNG failure is reported as Damaged.
            return ReadFailed(error == TImageError::TooLarge ? error : TImageError::Damaged, image,
                              error);
        }
        // The decoded picture must match the IHDR size that was checked against the budget.
        if (decoded.width() != e.Width || decoded.height() != e.Height) {
            return ReadFailed(TImageError::Damaged, image, error);
        }
        image = decoded.convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) {
            // A null result from the conversion is reported as TooLarge.
            return ReadFailed(TImageError::TooLarge, image, error);
        }
        error = TImageError::None;
        return true;
    }
    // The bitmap's pixels follow its header and colour table directly.
    return DecodeDib(data, size, e.Dib, e.Dib.HeaderEnd, TDibUse::Icon, options, image, error);
}

} // namespace

// The file size parameter is not used.
bool ProbeIco(const uint8_t* data, size_t size, TImageInfo& info, uint64_t) {
    return Probe(data, size, 1, ioICO, info);
}
bool ReadIco(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error) {
    return Read(data, size, 1, ioICO, options, image, info, error);
}
bool ProbeCur(const uint8_t* data, size_t size, TImageInfo& info, uint64_t) {
    return Probe(data, size, 2, ioCUR, info);
}
bool ReadCur(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error) {
    return Read(data, size, 2, ioCUR, options, image, info, error);
}
