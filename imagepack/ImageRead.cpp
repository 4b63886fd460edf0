/*
 * Recognises a picture's format from its first bytes, then probes its header or decodes one frame
 * with the matching reader. FindCandidates picks library readers by signature, with a camera-raw
 * reader put first for TIFF bytes whose name has a raw extension. The own readers in kOwnFormats
 * are tried only when no signature matches. ProbeSource and ReadImageData keep the same rule: a
 * file whose signature matched but whose readers all fail is Damaged and is never offered to the
 * own readers. The file entry points load bytes only up to the picture's extent and a per-format
 * cap, or hand a video to a streamed reader, and the reading work runs inside GuardAllocations so
 * a failed allocation becomes TooLarge. TFrameReader keeps a GIF cursor or an open video between
 * calls, keyed by path, size and modification time, or by identical bytes.
 */
#include "imagepack/ImageRead.h"

#include "imagepack/ByteSource.h"
#include "imagepack/FaxG3Format.h"
#include "imagepack/GifFormat.h"
#include "imagepack/ImageExtent.h"
#include "imagepack/ImageLimits.h"
#include "imagepack/LibraryFormats.h"
#include "imagepack/OwnFormats.h"
#include "platform/ByteOrder.h"
#include "platform/FileIo.h"

#include <QFileInfo>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

// True only when at least m bytes are present and they equal `magic`; the length is passed in
// because several signatures contain zero bytes, which would end a C string early.
bool Starts(const uint8_t* p, size_t n, const char* magic, size_t m) {
    return n >= m && std::memcmp(p, magic, m) == 0;
}

bool IsJpegMagic(const uint8_t* p, size_t n) {
    return Starts(p, n, "\xFF\xD8\xFF", 3);
}
bool IsPngMagic(const uint8_t* p, size_t n) {
    return Starts(p, n, "\x89PNG\r\n\x1A\n", 8);
}
bool IsGifMagic(const uint8_t* p, size_t n) {
    return Starts(p, n, "GIF8", 4);
}
// The four accepted marks are little- and big-endian byte orders, each with '*' (42, classic TIFF)
// or '+' (43, BigTIFF).
bool IsTiffMagic(const uint8_t* p, size_t n) {
    return Starts(p, n, "II*\0", 4) || Starts(p, n, "MM\0*", 4) || Starts(p, n, "II+\0", 4) ||
           Starts(p, n, "MM\0+", 4);
}
// Either the twelve-byte JP2 signature box or a bare code stream that opens with its start and
// size markers.
bool IsJpeg2000Magic(const uint8_t* p, size_t n) {
    return Starts(p, n, "\0\0\0\x0CjP  \r\n\x87\n", 12) || Starts(p, n, "\xFF\x4F\xFF\x51", 4);
}
// Either a four-byte key, or three little-endian 16-bit words that must each match one of the
// accepted values; fewer than six bytes never match the second form.
bool IsWmfMagic(const uint8_t* p, size_t n) {
    if (Starts(p, n, "\xD7\xCD\xC6\x9A", 4)) {
        return true;
    }
    return n >= 6 && (LoadLe16(p) == 1 || LoadLe16(p) == 2) && LoadLe16(p + 2) == 9 &&
           (LoadLe16(p + 4) == 0x0300 || LoadLe16(p + 4) == 0x0100);
}
// Camera raw formats with a signature of their own (Canon CRW and CR2, Minolta, Fuji, Sigma,
// Olympus, Panasonic).
bool IsCameraRawMagic(const uint8_t* p, size_t n) {
    // Each test first checks its own length: the first needs 14 bytes, because "HEAPCCDR" sits at
    // offset 6; the second needs 10 bytes, for a TIFF header with 'C' 'R' at offsets 8 and 9. The
    // second test also matches IsTiffMagic, so the order of kLibraryFormats decides which reader
    // wins.
    return (n >= 14 && Starts(p, n, "II", 2) && std::memcmp(p + 6, "HEAPCCDR", 8) == 0) ||
           (n >= 10 && Starts(p, n, "II*\0", 4) && p[8] == 'C' && p[9] == 'R') ||
           Starts(p, n, "\0MRM", 4) || Starts(p, n, "FUJIFILM", 8) || Starts(p, n, "FOVb", 4) ||
           Starts(p, n, "IIRO", 4) || Starts(p, n, "IIRS", 4) || Starts(p, n, "MMOR", 4) ||
           Starts(p, n, "IIU\0", 4);
}

// Extensions of camera raw files whose contents are plain TIFF.
bool HasCameraRawExtension(const QString& name) {
    // The suffix is upper-cased before the lookup, so "a.nef" and "A.NEF" both match; a name with
    // no suffix gives an empty suffix, which is not in the list.
    static const QStringList kRaw = {"BAY", "CRW", "CR2", "DCR", "MRW", "NEF", "ORF",
                                     "PEF", "RAF", "RAW", "SRF", "X3F", "DNG"};
    return !name.isEmpty() && kRaw.contains(QFileInfo(name).suffix().toUpper());
}

// One library format: a signature test on the first bytes, a header probe over the whole source,
// and a full decoder.
struct TLibraryFormat {
    bool (*Magic)(const uint8_t*, size_t);
    bool (*Probe)(const TByteSource&, TImageInfo&);
    TReadFunction Read;
};

// FindCandidates stops at the first entry whose signature matches, so the order matters. Camera
// raw comes before TIFF so that a file with a TIFF header and the 'CR' mark goes to the raw
// reader, not the TIFF one.
const TLibraryFormat kLibraryFormats[] = {
    {IsJpegMagic, ProbeJpeg, ReadJpeg}, {IsPngMagic, ProbePng, ReadPng},
    {IsGifMagic, ProbeGif, ReadGif},    {IsCameraRawMagic, ProbeCameraRaw, ReadCameraRaw},
    {IsTiffMagic, ProbeTiff, ReadTiff}, {IsJpeg2000Magic, ProbeJpeg2000, ReadJpeg2000},
    {IsWmfMagic, ProbeWmf, ReadWmf},    {IsAviMagic, ProbeAvi, ReadAvi},
};
// Used only for TIFF bytes whose name has a raw extension. It is listed before the table match, so
// if the raw reader fails, the plain TIFF entry still gets its try.
const TLibraryFormat kRawByExtension = {IsTiffMagic, ProbeCameraRaw, ReadCameraRaw};

// The library readers whose signature the first bytes carry, in the order they are tried. None
// means the bytes are offered to our own readers.
struct TCandidates {
    // FindCandidates fills at most two slots: one for the raw-by-extension entry and one for the
    // first table match.
    const TLibraryFormat* library[3] = {};
    int libraryCount = 0;
};

// Example: "x.nef" holding "II*\0" gives [kRawByExtension, TIFF]; the same bytes named "x.tif"
// give [TIFF]; bytes that match no signature give an empty list.
TCandidates FindCandidates(const uint8_t* prefix, size_t n, const QString& nameHint) {
    TCandidates c;
    if (IsTiffMagic(prefix, n) && HasCameraRawExtension(nameHint)) {
        c.library[c.libraryCount++] = &kRawByExtension;
    }
    for (const TLibraryFormat& f : kLibraryFormats) {
        if (f.Magic(prefix, n)) {
            c.library[c.libraryCount++] = &f;
            break;
        }
    }
    return c;
}

// How much of the data an own reader is given: a raw fax page, which only decoding recognises,
// is never longer than its cap, so a long file of noise is not scanned whole.
size_t OwnReaderSpan(const TOwnFormat& format, size_t size) {
    // Formats that probe the whole file get at most kMaxFaxFileSize bytes; other formats get all
    // `size` bytes. When `size` is below the cap, every format gets the same span.
    return format.ProbesWholeFile ? size_t(std::min<uint64_t>(size, kMaxFaxFileSize)) : size;
}

// The first own reader whose probe recognises the first bytes of a file of `fileSize` bytes.
const TOwnFormat* FindOwnFormat(const uint8_t* prefix, size_t prefixSize, uint64_t fileSize,
                                TImageInfo& info) {
    // Formats are tried in table order, and an entry without a probe is skipped. Each probe sees
    // only the given bytes, with the true file size passed apart. `info` is left untouched when
    // nothing matches; when a probe reports no type, the format's own type is filled in.
    for (size_t i = 0; i < kOwnFormatCount; ++i) {
        const TOwnFormat& f = kOwnFormats[i];
        TImageInfo candidate;
        if (f.Probe && f.Probe(prefix, OwnReaderSpan(f, prefixSize), candidate, fileSize)) {
            info = std::move(candidate);
            if (info.Type == ioUnknown) {
                info.Type = f.Type;
            }
            return &f;
        }
    }
    return nullptr;
}

void ResetInfo(TImageInfo& info) {
    info = TImageInfo();
}

// Runs one entry point with memory refusals turned into the caller's "too large": an allocation
// that fails deep inside a library or a container ends that call, never the program.
template <typename TCall> bool GuardAllocations(TImageError& error, QImage* image, TCall&& call) {
    try {
        return call();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    if (image) {
        *image = QImage();
    }
    error = TImageError::TooLarge;
    return false;
}

// The library candidates are probed in their order, and the first success wins. If every candidate
// fails, the result is Damaged, and the own readers are not tried. Otherwise the own readers are
// probed on the prefix, and a format that needs the whole file is probed again on up to its cap.
bool ProbeSource(const TByteSource& source, const uint8_t* prefix, size_t prefixSize,
                 const QString& nameHint, TImageInfo& info, TImageError& error) {
    ResetInfo(info);
    const TCandidates c = FindCandidates(prefix, prefixSize, nameHint);
    for (int i = 0; i < c.libraryCount; ++i) {
        TImageInfo candidate;
        if (c.library[i]->Probe(source, candidate)) {
            info = std::move(candidate);
            error = TImageError::None;
            return true;
        }
    }
    if (c.libraryCount > 0) {
        error = TImageError::Damaged;
        return false;
    }
    const TOwnFormat* own = FindOwnFormat(prefix, prefixSize, source.Size(), info);
    if (!own) {
        error = TImageError::Unknown;
        return false;
    }
    // A raw fax page tells its height only when decoded to its end.
    if (own->ProbesWholeFile && source.Size() > prefixSize) {
        std::vector<uint8_t> whole;
        size_t wholeSize = 0;
        const uint8_t* bytes = BytesInMemory(source, kMaxFaxFileSize, whole, wholeSize);
        TImageInfo all;
        if (bytes && own->Probe(bytes, wholeSize, all, 0)) {
            info = std::move(all);
            if (info.Type == ioUnknown) {
                info.Type = own->Type;
            }
        }
    }
    error = TImageError::None;
    return true;
}

} // namespace

namespace {

// The bytes of an opened image file, as LoadImageFileBytes gives them.
bool LoadOpenedFileBytes(const TFileSource& source, const QString& path, QByteArray& bytes,
                         TImageError& error, bool wholeFile) {
    uint64_t cap = kMaxImageFileSize;
    if (IsAviMagic(source.Prefix(), source.PrefixSize())) {
        // A video is read from the file as its frames are needed, never loaded whole.
        error = TImageError::Unsupported;
        return false;
    }
    if (FindCandidates(source.Prefix(), source.PrefixSize(), path).libraryCount == 0) {
        // Content that no reader recognises is refused on its first bytes, unread.
        TImageInfo info;
        const TOwnFormat* own =
            FindOwnFormat(source.Prefix(), source.PrefixSize(), source.Size(), info);
        if (!own) {
            error = TImageError::Unknown;
            return false;
        }
        if (own->ProbesWholeFile) {
            cap = kMaxFaxFileSize;
        }
    }
    // Bytes after the picture's own end are not loaded, however many there are.
    const uint64_t extent = wholeFile ? source.Size() : ImageExtent(source);
    if (extent > kMaxImageFileSize) {
        error = TImageError::TooLarge;
        return false;
    }
    const uint64_t size = std::min(extent, cap);
    // Left uninitialised because ReadAt overwrites all `size` bytes. An empty file skips the read
    // and succeeds with empty bytes.
    bytes = QByteArray(qsizetype(size), Qt::Uninitialized);
    AdviseLargeBuffer(bytes.data(), size_t(size));
    if (size > 0 && !source.ReadAt(0, bytes.data(), size_t(size))) {
        bytes.clear();
        error = TImageError::CannotOpen;
        return false;
    }
    error = TImageError::None;
    return true;
}

// Opens the file and loads its bytes; a video file is left open in `source` for reading from
// it, with `streamed` set.
bool OpenImageFile(TFileSource& source, const QString& path, QByteArray& bytes, TImageError& error,
                   bool& streamed) {
    bytes.clear();
    streamed = false;
    return GuardAllocations(error, nullptr, [&] {
        if (!source.Open(path)) {
            error = TImageError::CannotOpen;
            return false;
        }
        streamed = IsAviMagic(source.Prefix(), source.PrefixSize());
        return streamed || LoadOpenedFileBytes(source, path, bytes, error, false);
    });
}

// Decodes one frame straight from the open file; on an allocation failure the image is emptied and
// the error is TooLarge.
bool ReadStreamedFile(const TFileSource& source, const TReadOptions& options, QImage& image,
                      TImageInfo& info, TImageError& error) {
    return GuardAllocations(error, &image,
                            [&] { return ReadAviSource(source, options, image, info, error); });
}

} // namespace

// Opens its own source, which lasts only for this call. `bytes` is cleared first, so a failure
// never leaves old contents behind.
bool LoadImageFileBytes(const QString& path, QByteArray& bytes, TImageError& error,
                        bool wholeFile) {
    bytes.clear();
    return GuardAllocations(error, nullptr, [&] {
        TFileSource source;
        if (!source.Open(path)) {
            error = TImageError::CannotOpen;
            return false;
        }
        return LoadOpenedFileBytes(source, path, bytes, error, wholeFile);
    });
}

namespace {

// Opens the file and probes it from its first bytes.
bool ProbeOpenedFile(TFileSource& source, const QString& path, TImageInfo& info,
                     TImageError& error) {
    // On an open failure, `info` is reset here, because ProbeSource, which would reset it, is
    // never reached.
    if (!source.Open(path)) {
        ResetInfo(info);
        error = TImageError::CannotOpen;
        return false;
    }
    return ProbeSource(source, source.Prefix(), source.PrefixSize(), path, info, error);
}

} // namespace

bool ProbeImageFile(const QString& path, TImageInfo& info, TImageError& error) {
    return GuardAllocations(error, nullptr, [&] {
        TFileSource source;
        return ProbeOpenedFile(source, path, info, error);
    });
}

// Example: a 1000 × 800 header gives 1000 × 800 × 4 = 3,200,000. Both sides are widened to 64 bits
// before multiplying, so large sizes do not overflow an int. A failed probe, or a width or height
// that is not positive, gives 0.
uint64_t DecodedImageBytes(const QString& path) {
    TImageInfo info;
    TImageError error = TImageError::None;
    if (!ProbeImageFile(path, info, error) || info.Width <= 0 || info.Height <= 0) {
        return 0;
    }
    return uint64_t(info.Width) * uint64_t(info.Height) * 4;
}

bool ProbeImageFrame(const QString& path, int frame, TImageInfo& info, TImageError& error) {
    return GuardAllocations(error, nullptr, [&] {
        TFileSource source;
        // For frame 0, or when the probe failed, the probe's own result is returned: its error is
        // None exactly when it succeeded.
        if (!ProbeOpenedFile(source, path, info, error) || frame == 0) {
            return error == TImageError::None;
        }
        // Example: with FrameCount 3, frames 1 and 2 go on, while 3 or -1 give Damaged.
        if (frame < 0 || frame >= info.FrameCount) {
            error = TImageError::Damaged;
            return false;
        }
        const int frames = info.FrameCount;
        if (info.Type == ioTIFF) {
            // The page's own directory, without walking the chain again.
            if (ProbeTiffPage(source, frame, info)) {
                info.FrameCount = frames;
                return true;
            }
            error = TImageError::Damaged;
            return false;
        }
        // The probe's info is returned unchanged, including its FrameCount.
        if (info.Type == ioGIF || info.Type == ioAVI) {
            return true; // every frame has the size of the whole picture
        }
        TReadOptions options;
        options.Frame = frame;
        QImage image;
        // ReadImageFile resets `info`, so the size is taken from the decoded image and the count
        // saved in `frames` is put back.
        if (!ReadImageFile(path, options, image, info, error)) {
            return false;
        }
        info.Width = image.width();
        info.Height = image.height();
        info.FrameCount = frames;
        return true;
    });
}

bool ProbeImageFrames(const QString& path, int maxFrames, std::vector<TImageInfo>& frames,
                      TImageError& error) {
    frames.clear();
    const bool ok = GuardAllocations(error, nullptr, [&] {
        TFileSource source;
        TImageInfo info;
        if (!ProbeOpenedFile(source, path, info, error)) {
            return false;
        }
        // Example: FrameCount 5 and maxFrames 3 give 3. A maxFrames of 0 or less still gives one
        // entry, and every type is capped at kMaxTiffPages.
        const int count = std::clamp(std::min(info.FrameCount, maxFrames), 1, kMaxTiffPages);
        if (info.Type == ioTIFF && count > 1) {
            std::vector<TImageInfo> pages;
            // The TIFF page chain is walked once for all pages. Each page gets the whole file's
            // count, and an empty list makes the call fail.
            ProbeTiffPages(source, count, pages);
            for (TImageInfo& page : pages) {
                page.FrameCount = info.FrameCount;
                frames.push_back(std::move(page));
            }
            return !frames.empty();
        }
        frames.push_back(info);
        for (int frame = 1; frame < count; ++frame) {
            if (info.Type == ioGIF || info.Type == ioAVI) {
                frames.push_back(info); // every frame has the size of the whole picture
                continue;
            }
            TReadOptions options;
            options.Frame = frame;
            QImage image;
            TImageInfo read;
            // A frame that fails to decode ends the list early. The frames already gathered are
            // kept, and the call still succeeds.
            if (!ReadImageFile(path, options, image, read, error)) {
                break;
            }
            read.Width = image.width();
            read.Height = image.height();
            read.FrameCount = info.FrameCount;
            frames.push_back(std::move(read));
        }
        // Cleared because a broken-off decode above may have left its error here.
        error = TImageError::None;
        return true;
    });
    // Any failure, including TooLarge from the guard, leaves `frames` empty rather than partly
    // filled.
    if (!ok) {
        frames.clear();
    }
    return ok;
}

// All the given bytes serve as the prefix, so both the library signatures and the own probes see
// the whole data.
bool ProbeImageData(const uint8_t* data, size_t size, TImageInfo& info, TImageError& error,
                    const QString& nameHint) {
    return GuardAllocations(error, nullptr, [&] {
        TMemorySource source(data, size);
        return ProbeSource(source, data, size, nameHint, info, error);
    });
}

// A video is decoded from the open file. Any other file is decoded from the bytes that
// OpenImageFile loaded, which stop at the picture's extent, with the path as the name hint for
// camera raw files.
bool ReadImageFile(const QString& path, const TReadOptions& options, QImage& image,
                   TImageInfo& info, TImageError& error) {
    image = QImage();
    ResetInfo(info);
    QByteArray bytes;
    TFileSource source;
    bool streamed = false;
    if (!OpenImageFile(source, path, bytes, error, streamed)) {
        return false;
    }
    if (streamed) {
        return ReadStreamedFile(source, options, image, info, error);
    }
    return ReadImageData(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                         options, image, info, error, path);
}

// Readers are tried in the same order as ProbeSource. Each library candidate decodes into its own
// image, info and error, so a failed attempt leaves nothing behind. The own readers are tried only
// when no signature matched, and the whole data counts as the file size.
bool ReadImageData(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
                   TImageInfo& info, TImageError& error, const QString& nameHint) {
    image = QImage();
    ResetInfo(info);
    error = TImageError::None;
    if (!data) {
        // A null pointer is replaced by a valid empty one, so the signature tests and memcmp never
        // get null; they all fail on size 0.
        data = reinterpret_cast<const uint8_t*>("");
        size = 0;
    }
    return GuardAllocations(error, &image, [&] {
        const TCandidates c = FindCandidates(data, size, nameHint);
        for (int i = 0; i < c.libraryCount; ++i) {
            TImageInfo candidate;
            TImageError candidateError = TImageError::None;
            QImage candidateImage;
            if (c.library[i]->Read(data, size, options, candidateImage, candidate,
                                   candidateError)) {
                image = std::move(candidateImage);
                info = std::move(candidate);
                error = TImageError::None; // an earlier candidate's failure is not this read's
                return true;
            }
            // A later candidate may still read it; the first one's failure is what the caller
            // hears.
            if (i == 0) {
                error = candidateError;
                info = candidate;
            }
        }
        // A candidate that failed without naming an error is reported as Damaged.
        if (c.libraryCount > 0) {
            if (error == TImageError::None) {
                error = TImageError::Damaged;
            }
            return false;
        }
        TImageInfo probed;
        const TOwnFormat* own = FindOwnFormat(data, size, size, probed);
        // A format the probe recognises but that has no decoder is reported as Unknown, just like
        // unrecognised bytes.
        if (!own || !own->Read) {
            error = TImageError::Unknown;
            return false;
        }
        // The probe only chose the format; the decoder runs on the whole data, cut to the fax cap
        // for whole-file formats, and fills `info` itself.
        const bool ok = own->Read(data, OwnReaderSpan(*own, size), options, image, info, error);
        if (info.Type == ioUnknown) {
            info.Type = own->Type;
        }
        if (!ok) {
            image = QImage();
            if (error == TImageError::None) {
                error = TImageError::Damaged;
            }
        }
        return ok;
    });
}

namespace {

// The preview's video decoder may use a few cores; more gains little for one picture and costs a
// decoding context each.
int PreviewDecoderThreads() {
    // Example: 16 logical cores give 4; a count of 0 or less gives 1.
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

} // namespace

TFrameReader::TFrameReader() = default;
TFrameReader::~TFrameReader() = default;

// The video reader is dropped before its source, so it never outlives the source it was opened on.
// fileSize_ is set to -1 so that the size check in KeepsFile, used after a KeepFile, cannot match
// by chance.
void TFrameReader::Clear() {
    gif_.reset();
    video_.reset();
    videoSource_.reset();
    bytes_.Clear();
    path_.clear();
    fileSize_ = -1;
    fileTime_ = 0;
    info_ = TImageInfo();
}

// Only a GIF is continued across calls, and only with the same pixel and byte budget it was opened
// with; a changed budget makes the caller decode again from the start.
bool TFrameReader::Keeps(const TReadOptions& options) const {
    return gif_ && options.MaxPixels == maxPixels_ && options.MaxBytes == maxBytes_;
}

// The path must be the same string, with the same size and the same modification time in
// milliseconds. An empty path_ means the kept state came from memory, so it never matches here.
bool TFrameReader::KeepsFile(const QString& path) const {
    if (path_.isEmpty() || path != path_) {
        return false;
    }
    const QFileInfo file(path);
    return file.size() == fileSize_ && file.lastModified().toMSecsSinceEpoch() == fileTime_;
}

// Only state kept from memory can match. The whole buffer is compared byte by byte, so the cost
// grows with its size; size 0 skips memcmp, so a null `data` is fine.
bool TFrameReader::KeepsBytes(const uint8_t* data, size_t size) const {
    return path_.isEmpty() && (gif_ || video_) && size == bytes_.size() &&
           (size == 0 || std::memcmp(data, bytes_.data(), size) == 0);
}

void TFrameReader::KeepFile(const QString& path, qint64 size, qint64 time) {
    path_ = path;
    fileSize_ = size;
    fileTime_ = time;
}

// The source is stored first so the reader is opened on the copy that is kept. On any failure,
// including TooLarge, Clear drops the reader, the source and any kept bytes.
bool TFrameReader::OpenVideo(std::unique_ptr<TByteSource> source, TImageError& error) {
    videoSource_ = std::move(source);
    video_ = std::make_unique<TAviReader>(PreviewDecoderThreads());
    if (!GuardAllocations(error, nullptr, [&] { return video_->Open(*videoSource_, error); })) {
        Clear();
        return false;
    }
    return true;
}

// `video_` must be open. `info` comes from the reader before the frame is decoded.
bool TFrameReader::ReadVideo(const TReadOptions& options, QImage& image, TImageInfo& info,
                             TImageError& error) {
    info = video_->Info();
    // The file stays open whatever the read gave: a frame too slow to reach, or a damaged one,
    // says nothing of the next.
    return GuardAllocations(error, &image, [&] { return video_->Read(options, image, error); });
}

// A video already kept for this file is described without being opened again. Otherwise the file
// is opened only to test for a video, and anything else goes to ProbeImageFile, which opens the
// file itself; a kept GIF is not cleared on that path.
bool TFrameReader::ProbeFile(const QString& path, TImageInfo& info, TImageError& error) {
    ResetInfo(info);
    error = TImageError::None;
    if (video_ && KeepsFile(path)) {
        info = video_->Info();
        return true;
    }
    // The time and size are taken before the file is read: a change meanwhile shows next time.
    const QFileInfo file(path);
    const qint64 size = file.size();
    const qint64 time = file.lastModified().toMSecsSinceEpoch();
    auto source = std::make_unique<TFileSource>();
    if (!source->Open(path) || !IsAviMagic(source->Prefix(), source->PrefixSize())) {
        return ProbeImageFile(path, info, error);
    }
    Clear();
    if (!OpenVideo(std::move(source), error)) {
        return false;
    }
    KeepFile(path, size, time);
    info = video_->Info();
    return true;
}

// A kept video or GIF for an unchanged file is continued. Otherwise everything is dropped and the
// file is loaded afresh. A video is opened and kept, and a GIF is copied into bytes_ and kept. Any
// other format is decoded once, with nothing kept. A kept GIF with a different budget falls
// through to a fresh load.
bool TFrameReader::ReadFile(const QString& path, const TReadOptions& options, QImage& image,
                            TImageInfo& info, TImageError& error) {
    image = QImage();
    ResetInfo(info);
    if (KeepsFile(path)) {
        if (video_) {
            return ReadVideo(options, image, info, error);
        }
        if (Keeps(options)) {
            return Continue(options, image, info, error);
        }
    }
    // The time and size are taken before the bytes: a change while they are read shows next time.
    const QFileInfo file(path);
    const qint64 size = file.size();
    const qint64 time = file.lastModified().toMSecsSinceEpoch();
    Clear();
    QByteArray bytes;
    auto source = std::make_unique<TFileSource>();
    bool streamed = false;
    if (!OpenImageFile(*source, path, bytes, error, streamed)) {
        return false;
    }
    if (streamed) {
        if (!OpenVideo(std::move(source), error)) {
            return false;
        }
        KeepFile(path, size, time);
        return ReadVideo(options, image, info, error);
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    if (!IsGifMagic(data, size_t(bytes.size()))) {
        return ReadImageData(data, size_t(bytes.size()), options, image, info, error, path);
    }
    // KeepFile comes before Start, and a failed Start clears it again, so a file is never marked
    // kept without a cursor.
    bytes_ = TSecretBytes(data, size_t(bytes.size()));
    KeepFile(path, size, time);
    return Start(options, image, info, error);
}

// Works like ReadFile, but state is kept by content: path_ stays empty after Clear, which is what
// KeepsBytes requires.
bool TFrameReader::ReadData(QByteArrayView bytes, const TReadOptions& options, QImage& image,
                            TImageInfo& info, TImageError& error, const QString& nameHint) {
    image = QImage();
    ResetInfo(info);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t size = size_t(bytes.size());
    if (KeepsBytes(data, size)) {
        if (video_) {
            return ReadVideo(options, image, info, error);
        }
        if (Keeps(options)) {
            return Continue(options, image, info, error);
        }
    }
    Clear();
    const bool video = IsAviMagic(data, size);
    if (!video && !IsGifMagic(data, size)) {
        return ReadImageData(data, size, options, image, info, error, nameHint);
    }
    // A copy of our own, as the caller's bytes may go before the next frame is read. They may be
    // the plain bytes of a protected file, so the copy is wiped when it goes.
    bytes_ = TSecretBytes(data, size);
    if (video) {
        // The memory source views bytes_, so the copy must outlive the reader; OpenVideo's failure
        // path drops both together.
        if (!OpenVideo(std::make_unique<TMemorySource>(bytes_.data(), bytes_.size()), error)) {
            return false;
        }
        return ReadVideo(options, image, info, error);
    }
    return Start(options, image, info, error);
}

// The budget is stored so Keeps can compare it later. The cursor fills info_, the per-file
// description that Continue hands out on each call. On failure, the caller gets whatever info_ the
// cursor managed to fill before Clear resets it.
bool TFrameReader::Start(const TReadOptions& options, QImage& image, TImageInfo& info,
                         TImageError& error) {
    error = TImageError::None;
    maxPixels_ = options.MaxPixels;
    maxBytes_ = options.MaxBytes;
    gif_ = std::make_unique<TGifCursor>();
    const bool opened = GuardAllocations(error, &image, [&] {
        return gif_->Open(bytes_.data(), bytes_.size(), options, info_, error);
    });
    if (!opened) {
        info = info_;
        Clear();
        return false;
    }
    return Continue(options, image, info, error);
}

// Example: with the cursor at frame 4, asking for frame 5 counts as next, so no progress callback
// is set; asking for 2 or 7 passes options.Progress. A cursor that has not yet read a frame
// reports below 0, so the first frame always reports progress. A failed seek clears everything, so
// the next call loads the picture again.
bool TFrameReader::Continue(const TReadOptions& options, QImage& image, TImageInfo& info,
                            TImageError& error) {
    error = TImageError::None;
    info = info_;
    // The next frame of a playing animation is one frame's decode, too short for a gauge that
    // would flash at every step; a jump reports as a read does.
    const bool nextFrame = gif_->Frame() >= 0 && options.Frame == gif_->Frame() + 1;
    gif_->SetProgress(nextFrame ? std::function<void(int)>() : options.Progress);
    const bool ok =
        GuardAllocations(error, &image, [&] { return gif_->Seek(options.Frame, image, error); });
    if (!ok) {
        Clear();
    }
    return ok;
}

// Unknown types give an empty string, without any coding appended. Example: a TIFF with
// Compression "LZW" gives "TIFF Bitmap (TIF) LZW".
QString ImageFileTypeText(const TImageInfo& info) {
    QString name;
    switch (info.Type) {
    case ioTIFF:
        name = QStringLiteral("TIFF Bitmap (TIF)");
        break;
    case ioGIF:
        name = QStringLiteral("CompuServe Bitmap (GIF)");
        break;
    case ioJPEG:
        name = QStringLiteral("JPEG Bitmap (JPG)");
        break;
    case ioPCX:
        name = QStringLiteral("PaintBrush (PCX)");
        break;
    case ioBMP:
        name = QStringLiteral("Windows Bitmap (BMP)");
        break;
    case ioICO:
        name = QStringLiteral("Windows Icon (ICO)");
        break;
    case ioCUR:
        name = QStringLiteral("Windows Cursor (CUR)");
        break;
    case ioPNG:
        name = QStringLiteral("Portable Network Graphics (PNG)");
        break;
    case ioWMF:
        name = QStringLiteral("Windows Metafile (WMF)");
        break;
    case ioEMF:
        name = QStringLiteral("Enhanced Windows Metafile (EMF)");
        break;
    case ioTGA:
        name = QStringLiteral("Targa Bitmap (TGA)");
        break;
    case ioPXM:
        name = QStringLiteral("Portable Pixmap (PXM)");
        break;
    case ioJP2:
        name = QStringLiteral("JPEG 2000 (JP2)");
        break;
    case ioJ2K:
        name = QStringLiteral("JPEG 2000 code stream (J2K)");
        break;
    case ioAVI:
        name = QStringLiteral("Video for Windows (AVI)");
        break;
    case ioWBMP:
        name = QStringLiteral("Wireless Bitmap (WBMP)");
        break;
    case ioPS:
        name = QStringLiteral("PostScript (PS)");
        break;
    case ioPDF:
        name = QStringLiteral("Portable Document Format (PDF)");
        break;
    case ioDCX:
        name = QStringLiteral("Multipage PCX (DCX)");
        break;
    case ioRAW:
        name = QStringLiteral("Camera Raw (RAW)");
        break;
    case ioUSER:
        // Our own additions share the type; raw fax pages tell themselves by their coding.
        name = IsFaxCoding(info.Compression) ? QStringLiteral("Group 3 Fax (FAX)")
                                             : QStringLiteral("Photoshop (PSD)");
        break;
    default:
        return QString();
    }
    if (!info.Compression.isEmpty()) {
        name += QLatin1Char(' ') + info.Compression;
    }
    return name;
}
