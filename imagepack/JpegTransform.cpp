#include "imagepack/JpegTransform.h"

#include "imagepack/ByteSource.h"
#include "imagepack/ImageExtent.h"
#include "imagepack/JpegMarkers.h"
#include "platform/FileIo.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <new>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <vector>

namespace {

struct TTurnOp {
    int Op;
    bool TrimsWidth;  // the right edge of the source is dropped when partial
    bool TrimsHeight; // the bottom edge of the source is dropped when partial
};

TTurnOp TurnOp(int item) {
    switch (item) {
    case jtRotate90:
        return {TJXOP_ROT90, false, true};
    case jtRotate270:
        return {TJXOP_ROT270, true, false};
    case jtRotate180:
        return {TJXOP_ROT180, true, true};
    case jtMirror:
        return {TJXOP_HFLIP, true, false};
    case jtFlip:
        return {TJXOP_VFLIP, false, true};
    default:
        return {TJXOP_NONE, false, false};
    }
}

// The coefficients of the source and of the turned copy, two bytes each.
uint64_t TurnWorkBytes(const TJpegFrameHeader& frame) {
    return JpegFrameCoefficients(frame) * 2 * 2;
}

class TTjHandle {
public:
    TTjHandle() : handle_(tjInitTransform()) {}
    ~TTjHandle() {
        if (handle_) {
            tjDestroy(handle_);
        }
    }
    TTjHandle(const TTjHandle&) = delete;
    TTjHandle& operator=(const TTjHandle&) = delete;
    tjhandle Get() const { return handle_; }

private:
    tjhandle handle_;
};

// The library's output buffer, freed on every path (it is allocated also when a transform fails).
struct TTjBuffer {
    unsigned char* Data = nullptr;
    unsigned long Size = 0;
    TTjBuffer() = default;
    TTjBuffer(const TTjBuffer&) = delete;
    TTjBuffer& operator=(const TTjBuffer&) = delete;
    ~TTjBuffer() { tjFree(Data); }
};

// The checks and the turn itself; `out` holds the library's buffer on success.
bool Turn(const uint8_t* data, size_t size, int item, TTjBuffer& out, TJpegRefusal& refusal,
          uint64_t maxBytes) {
    const TJpegLayout layout = WalkJpegMarkers(data, size, false, kMaxJpegScans);
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) {
        refusal = TJpegRefusal::NotJpeg;
        return false;
    }
    if (!layout.Complete || layout.Malformed) {
        refusal = TJpegRefusal::Damaged;
        return false;
    }
    if (layout.TrailingData) {
        refusal = TJpegRefusal::TrailingData;
        return false;
    }
    TTjHandle handle;
    if (!handle.Get()) {
        refusal = TJpegRefusal::TooLarge;
        return false;
    }
    int width = 0, height = 0, subsamp = -1, colorspace = -1;
    if (tjDecompressHeader3(handle.Get(), data, static_cast<unsigned long>(size), &width, &height,
                            &subsamp, &colorspace) != 0 ||
        subsamp < 0 || subsamp >= TJ_NUMSAMP || width <= 0 || height <= 0) {
        refusal = TJpegRefusal::NotJpeg;
        return false;
    }
    const int mcuWidth = tjMCUWidth[subsamp];
    const int mcuHeight = tjMCUHeight[subsamp];
    TJpegFrameHeader frame;
    if (!ReadJpegFrameHeader(TMemorySource(data, size), frame)) {
        refusal = TJpegRefusal::NotJpeg;
        return false;
    }
    const uint64_t paddedPixels =
        (uint64_t(width) + uint64_t(mcuWidth) - 1) / uint64_t(mcuWidth) * uint64_t(mcuWidth) *
        ((uint64_t(height) + uint64_t(mcuHeight) - 1) / uint64_t(mcuHeight) * uint64_t(mcuHeight));
    if (paddedPixels > kDefaultMaxPixels || TurnWorkBytes(frame) > maxBytes) {
        refusal = TJpegRefusal::TooLarge;
        return false;
    }
    const TTurnOp op = TurnOp(item);
    // Trimming cannot drop the only, partial block group of a side: the library would "succeed"
    // and leave that side unturned.
    if ((op.TrimsWidth && width < mcuWidth) || (op.TrimsHeight && height < mcuHeight)) {
        refusal = TJpegRefusal::EdgeTooShort;
        return false;
    }
    tjtransform transform{};
    transform.op = op.Op;
    transform.options = TJXOPT_TRIM;
    // Without the flag a warning still returns -1 but hands back grey-padded output.
    if (tjTransform(handle.Get(), data, static_cast<unsigned long>(size), 1, &out.Data, &out.Size,
                    &transform, TJFLAG_STOPONWARNING) != 0 ||
        !out.Data || out.Size == 0) {
        refusal = TJpegRefusal::Damaged;
        return false;
    }
    refusal = TJpegRefusal::None;
    return true;
}

// Whether bytes other than 0x00 and 0xFF padding follow `from` (`trailing`); false when they
// cannot be read. A hole of a sparse file reads as zeros and is passed over unread.
bool OnlyPaddingFrom(const TInputFile& file, uint64_t from, bool& trailing) {
    trailing = false;
    constexpr size_t kPiece = 1u << 20;
    std::vector<uint8_t> piece;
    const uint64_t end = file.Size();
    uint64_t pos = from;
    while (pos < end) {
        const off_t data = ::lseek(file.Fd(), off_t(pos), SEEK_DATA);
        if (data < 0 && errno == ENXIO) {
            return true; // a hole up to the end
        }
        if (data > off_t(pos)) {
            pos = uint64_t(data);
        }
        const off_t hole = data < 0 ? -1 : ::lseek(file.Fd(), off_t(pos), SEEK_HOLE);
        const uint64_t stop = hole > off_t(pos) ? std::min(end, uint64_t(hole)) : end;
        while (pos < stop) {
            const size_t n = size_t(std::min<uint64_t>(kPiece, stop - pos));
            piece.resize(n);
            if (!file.ReadAt(pos, piece.data(), n)) {
                return false;
            }
            if (std::any_of(piece.begin(), piece.end(),
                            [](uint8_t b) { return b != 0x00 && b != 0xFF; })) {
                trailing = true;
                return true;
            }
            pos += n;
        }
    }
    return true;
}

} // namespace

QString JpegRefusalText(TJpegRefusal refusal) {
    switch (refusal) {
    case TJpegRefusal::None:
        return QString();
    case TJpegRefusal::CannotRead:
        return QStringLiteral("the file cannot be read");
    case TJpegRefusal::NotJpeg:
        return QStringLiteral("not a JPEG file that can be turned");
    case TJpegRefusal::ReadOnly:
        return QStringLiteral("the file is read-only");
    case TJpegRefusal::Damaged:
        return QStringLiteral("the JPEG data are damaged");
    case TJpegRefusal::TrailingData:
        return QStringLiteral("data after the end of the image would be lost");
    case TJpegRefusal::EdgeTooShort:
        return QStringLiteral("the picture is too small to be turned exactly");
    case TJpegRefusal::TooLarge:
        return QStringLiteral("the picture is too large");
    case TJpegRefusal::WriteFailed:
        return QStringLiteral("the turned file could not be written");
    }
    return QString();
}

bool TransformJpegData(const uint8_t* data, size_t size, int item, QByteArray& out,
                       TJpegRefusal& refusal, uint64_t maxBytes) {
    out.clear();
    TTjBuffer buffer;
    if (!Turn(data, size, item, buffer, refusal, maxBytes)) {
        return false;
    }
    out = QByteArray(reinterpret_cast<const char*>(buffer.Data), qsizetype(buffer.Size));
    return true;
}

std::unique_ptr<TSafeFileWriter> TurnJpegFileBeside(const QString& path, int item,
                                                    TJpegRefusal& refusal,
                                                    const TJpegTurnReserve& reserve,
                                                    int* systemError) {
    int noError = 0;
    int& error = systemError ? *systemError : noError;
    error = 0;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        error = errno;
        refusal = TJpegRefusal::CannotRead;
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        refusal = TJpegRefusal::CannotRead; // a folder, a device: no JPEG file
        return nullptr;
    }
    // The new file is renamed over the old one, which ignores the old file's mode: a file without
    // any write bit is refused also for a user (root) whom the system lets write anything.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        error = EACCES;
        refusal = TJpegRefusal::ReadOnly;
        return nullptr;
    }
    if (::access(name.constData(), W_OK) != 0) {
        error = errno;
        refusal = TJpegRefusal::ReadOnly;
        return nullptr;
    }
    // The file for what follows the picture, and the same file as a source for its structure.
    TInputFile file;
    TFileSource source;
    if (!file.Open(path) || !source.Open(path)) {
        error = file.Error();
        refusal = TJpegRefusal::CannotRead;
        return nullptr;
    }
    if (source.PrefixSize() < 2 || source.Prefix()[0] != 0xFF || source.Prefix()[1] != 0xD8) {
        refusal = TJpegRefusal::NotJpeg;
        return nullptr;
    }
    TJpegFrameHeader frame;
    if (!ReadJpegFrameHeader(source, frame)) {
        refusal = TJpegRefusal::Damaged;
        return nullptr;
    }
    // The picture's bytes alone are loaded. What follows them (a camera's video, another image)
    // must be seen to be refused, or it would be lost with the rewrite: it is looked at piece by
    // piece, never held.
    const uint64_t extent = ImageExtent(source);
    const uint64_t work = TurnWorkBytes(frame);
    if (extent > kMaxImageFileSize || work > kDefaultMaxBytes) {
        refusal = TJpegRefusal::TooLarge;
        return nullptr;
    }
    bool trailing = false;
    if (!OnlyPaddingFrom(file, extent, trailing)) {
        error = file.Error();
        refusal = TJpegRefusal::CannotRead;
        return nullptr;
    }
    if (trailing) {
        refusal = TJpegRefusal::TrailingData;
        return nullptr;
    }
    // Everything the turn holds at once counts against the batch's budget before it is taken:
    // the picture's bytes, the coefficients, and the turned copy in a buffer that grows by
    // doubling (up to three times its size while it moves).
    const std::shared_ptr<void> held = reserve ? reserve(extent * 4 + work) : nullptr;
    QByteArray bytes;
    try {
        bytes = QByteArray(qsizetype(extent), Qt::Uninitialized);
    } catch (const std::bad_alloc&) {
        refusal = TJpegRefusal::TooLarge;
        return nullptr;
    }
    if (extent > 0 && !file.ReadAt(0, bytes.data(), size_t(extent))) {
        error = file.Error();
        refusal = TJpegRefusal::CannotRead;
        return nullptr;
    }
    TTjBuffer buffer;
    if (!Turn(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), item,
              buffer, refusal, kDefaultMaxBytes)) {
        return nullptr;
    }
    bytes.clear();
    auto writer = std::make_unique<TSafeFileWriter>(path);
    // Flushed here, so that putting it in place is short.
    if (!writer->Open() || !writer->Write(buffer.Data, buffer.Size)) {
        error = writer->Error();
        refusal = TJpegRefusal::WriteFailed;
        return nullptr;
    }
    if (::fsync(writer->Fd()) != 0) {
        error = errno;
        refusal = TJpegRefusal::WriteFailed;
        return nullptr;
    }
    refusal = TJpegRefusal::None;
    return writer;
}

bool TransformJpegFile(const QString& path, int item, TJpegRefusal& refusal) {
    const std::unique_ptr<TSafeFileWriter> writer = TurnJpegFileBeside(path, item, refusal);
    if (!writer) {
        return false;
    }
    if (!writer->Commit()) {
        refusal = TJpegRefusal::WriteFailed;
        return false;
    }
    return true;
}
