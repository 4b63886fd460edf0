#include "imagepack/JpegTransform.h"

#include "imagepack/ImageRead.h"
#include "imagepack/JpegMarkers.h"
#include "platform/FileIo.h"

#include <QFile>
#include <sys/stat.h>
#include <turbojpeg.h>
#include <unistd.h>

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

// Twice the coefficient samples per pixel of each subsampling (TJSAMP_444 .. TJSAMP_411).
constexpr int kDoubleSamplesPerPixel[TJ_NUMSAMP] = {6, 4, 3, 2, 4, 3};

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

// The checks and the turn itself; `out` holds the library's buffer on success. With `reserve`,
// the memory of the turn is reserved before the library takes it, and `held` keeps it.
bool Turn(const uint8_t* data, size_t size, int item, TTjBuffer& out, TJpegRefusal& refusal,
          uint64_t maxBytes, const TJpegTurnReserve& reserve = {},
          std::shared_ptr<void>* held = nullptr) {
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
    // The source's coefficients and the turned ones, two bytes a sample, over whole block groups.
    const uint64_t paddedPixels =
        (uint64_t(width) + uint64_t(mcuWidth) - 1) / uint64_t(mcuWidth) * uint64_t(mcuWidth) *
        ((uint64_t(height) + uint64_t(mcuHeight) - 1) / uint64_t(mcuHeight) * uint64_t(mcuHeight));
    const bool fourComponents = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    const uint64_t doubleSamples = fourComponents ? 8 : uint64_t(kDoubleSamplesPerPixel[subsamp]);
    const uint64_t workBytes = paddedPixels * doubleSamples * 2;
    if (paddedPixels > kDefaultMaxPixels || workBytes > maxBytes) {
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
    if (reserve && held) {
        *held = reserve(workBytes);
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
                                                    const TJpegTurnReserve& reserve) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        refusal = TJpegRefusal::CannotRead;
        return nullptr;
    }
    // The new file is renamed over the old one, which ignores the old file's mode: a file without
    // any write bit is refused also for a user (root) whom the system lets write anything.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
        ::access(name.constData(), W_OK) != 0) {
        refusal = TJpegRefusal::ReadOnly;
        return nullptr;
    }
    QByteArray bytes;
    TImageError error = TImageError::None;
    // The whole file: what follows the picture (a camera's video, another image) must be seen
    // to be refused, or it would be lost with the rewrite.
    if (!LoadImageFileBytes(path, bytes, error, true)) {
        refusal = error == TImageError::Unknown ? TJpegRefusal::NotJpeg : TJpegRefusal::CannotRead;
        return nullptr;
    }
    std::shared_ptr<void> held;
    TTjBuffer buffer;
    if (!Turn(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), item,
              buffer, refusal, kDefaultMaxBytes, reserve, &held)) {
        return nullptr;
    }
    bytes.clear();
    auto writer = std::make_unique<TSafeFileWriter>(path);
    // Flushed here, so that putting it in place is short.
    if (!writer->Open() || !writer->Write(buffer.Data, buffer.Size) || ::fsync(writer->Fd()) != 0) {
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
