#include "imagepack/ImageRead.h"

#include "imagepack/ByteSource.h"
#include "imagepack/FaxG3Format.h"
#include "imagepack/LibraryFormats.h"
#include "imagepack/OwnFormats.h"
#include "platform/ByteOrder.h"

#include <QFileInfo>
#include <QStringList>
#include <cstring>

namespace {

// Files larger than this are not read whole (no image file of a sane size comes near it).
constexpr uint64_t kMaxFileSize = 2ull * 1024 * 1024 * 1024;
// Formats whose probe decodes the whole file are probed on at most this much of it.
constexpr uint64_t kMaxWholeFileProbe = 64ull * 1024 * 1024;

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
bool IsTiffMagic(const uint8_t* p, size_t n) {
    return Starts(p, n, "II*\0", 4) || Starts(p, n, "MM\0*", 4) || Starts(p, n, "II+\0", 4) ||
           Starts(p, n, "MM\0+", 4);
}
bool IsJpeg2000Magic(const uint8_t* p, size_t n) {
    return Starts(p, n, "\0\0\0\x0CjP  \r\n\x87\n", 12) || Starts(p, n, "\xFF\x4F\xFF\x51", 4);
}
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
    return (n >= 14 && Starts(p, n, "II", 2) && std::memcmp(p + 6, "HEAPCCDR", 8) == 0) ||
           (n >= 10 && Starts(p, n, "II*\0", 4) && p[8] == 'C' && p[9] == 'R') ||
           Starts(p, n, "\0MRM", 4) || Starts(p, n, "FUJIFILM", 8) || Starts(p, n, "FOVb", 4) ||
           Starts(p, n, "IIRO", 4) || Starts(p, n, "IIRS", 4) || Starts(p, n, "MMOR", 4) ||
           Starts(p, n, "IIU\0", 4);
}

// Extensions of camera raw files whose contents are plain TIFF.
bool HasCameraRawExtension(const QString& name) {
    static const QStringList kRaw = {"BAY", "CRW", "CR2", "DCR", "MRW", "NEF", "ORF",
                                     "PEF", "RAF", "RAW", "SRF", "X3F", "DNG"};
    return !name.isEmpty() && kRaw.contains(QFileInfo(name).suffix().toUpper());
}

struct TLibraryFormat {
    bool (*Magic)(const uint8_t*, size_t);
    bool (*Probe)(const TByteSource&, TImageInfo&);
    TReadFunction Read;
};

const TLibraryFormat kLibraryFormats[] = {
    {IsJpegMagic, ProbeJpeg, ReadJpeg}, {IsPngMagic, ProbePng, ReadPng},
    {IsGifMagic, ProbeGif, ReadGif},    {IsCameraRawMagic, ProbeCameraRaw, ReadCameraRaw},
    {IsTiffMagic, ProbeTiff, ReadTiff}, {IsJpeg2000Magic, ProbeJpeg2000, ReadJpeg2000},
    {IsWmfMagic, ProbeWmf, ReadWmf},
};
const TLibraryFormat kRawByExtension = {IsTiffMagic, ProbeCameraRaw, ReadCameraRaw};

// The candidate readers of some bytes, in the order they are tried.
struct TCandidates {
    const TLibraryFormat* library[3] = {};
    int libraryCount = 0;
    bool tryOwn = false;
};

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
    // A signature of ours decides; everything else is offered to our own readers.
    c.tryOwn = c.libraryCount == 0;
    return c;
}

void ResetInfo(TImageInfo& info) {
    info = TImageInfo();
}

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
    for (size_t i = 0; i < kOwnFormatCount; ++i) {
        TImageInfo candidate;
        if (kOwnFormats[i].Probe && kOwnFormats[i].Probe(prefix, prefixSize, candidate)) {
            std::vector<uint8_t> whole;
            size_t wholeSize = 0;
            const uint8_t* bytes = nullptr;
            if (kOwnFormats[i].ProbesWholeFile && source.Size() > prefixSize &&
                (bytes = BytesInMemory(source, kMaxWholeFileProbe, whole, wholeSize)) != nullptr) {
                TImageInfo all;
                if (kOwnFormats[i].Probe(bytes, wholeSize, all)) {
                    candidate = std::move(all);
                }
            }
            info = std::move(candidate);
            if (info.Type == ioUnknown) {
                info.Type = kOwnFormats[i].Type;
            }
            error = TImageError::None;
            return true;
        }
    }
    error = TImageError::Unknown;
    return false;
}

} // namespace

bool ProbeImageFile(const QString& path, TImageInfo& info, TImageError& error) {
    TFileSource source;
    if (!source.Open(path)) {
        ResetInfo(info);
        error = TImageError::CannotOpen;
        return false;
    }
    return ProbeSource(source, source.Prefix(), source.PrefixSize(), path, info, error);
}

bool ProbeImageFrame(const QString& path, int frame, TImageInfo& info, TImageError& error) {
    TFileSource source;
    if (!source.Open(path)) {
        ResetInfo(info);
        error = TImageError::CannotOpen;
        return false;
    }
    if (!ProbeSource(source, source.Prefix(), source.PrefixSize(), path, info, error) ||
        frame == 0) {
        return error == TImageError::None;
    }
    if (frame < 0 || frame >= info.FrameCount) {
        error = TImageError::Damaged;
        return false;
    }
    if (info.Type == ioTIFF) {
        if (ProbeTiffPage(source, frame, info)) {
            return true;
        }
        error = TImageError::Damaged;
        return false;
    }
    if (info.Type == ioGIF) {
        return true; // every frame is shown on the whole logical screen
    }
    TReadOptions options;
    options.Frame = frame;
    QImage image;
    const int frames = info.FrameCount;
    if (!ReadImageFile(path, options, image, info, error)) {
        return false;
    }
    info.Width = image.width();
    info.Height = image.height();
    info.FrameCount = frames;
    return true;
}

bool ProbeImageData(const uint8_t* data, size_t size, TImageInfo& info, TImageError& error,
                    const QString& nameHint) {
    TMemorySource source(data, size);
    return ProbeSource(source, data, size, nameHint, info, error);
}

bool ReadImageFile(const QString& path, const TReadOptions& options, QImage& image,
                   TImageInfo& info, TImageError& error) {
    QByteArray bytes;
    if (!ReadWholeFile(path, bytes, kMaxFileSize)) {
        image = QImage();
        ResetInfo(info);
        error = TImageError::CannotOpen;
        return false;
    }
    return ReadImageData(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                         options, image, info, error, path);
}

bool ReadImageData(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
                   TImageInfo& info, TImageError& error, const QString& nameHint) {
    image = QImage();
    ResetInfo(info);
    error = TImageError::None;
    if (!data) {
        data = reinterpret_cast<const uint8_t*>("");
        size = 0;
    }
    const TCandidates c = FindCandidates(data, size, nameHint);
    for (int i = 0; i < c.libraryCount; ++i) {
        TImageInfo candidate;
        TImageError candidateError = TImageError::None;
        QImage candidateImage;
        if (c.library[i]->Read(data, size, options, candidateImage, candidate, candidateError)) {
            image = std::move(candidateImage);
            info = std::move(candidate);
            return true;
        }
        // A later candidate may still read it; the first one's failure is what the caller hears.
        if (i == 0) {
            error = candidateError;
            info = candidate;
        }
    }
    if (c.libraryCount > 0) {
        if (error == TImageError::None) {
            error = TImageError::Damaged;
        }
        return false;
    }
    for (size_t i = 0; i < kOwnFormatCount; ++i) {
        TImageInfo candidate;
        if (!kOwnFormats[i].Probe || !kOwnFormats[i].Read ||
            !kOwnFormats[i].Probe(data, size, candidate)) {
            continue;
        }
        const bool ok = kOwnFormats[i].Read(data, size, options, image, info, error);
        if (info.Type == ioUnknown) {
            info.Type = kOwnFormats[i].Type;
        }
        if (!ok) {
            image = QImage();
            if (error == TImageError::None) {
                error = TImageError::Damaged;
            }
        }
        return ok;
    }
    error = TImageError::Unknown;
    return false;
}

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
