#include "imagepack/Exif.h"

#include "imagepack/ByteSource.h"
#include "imagepack/ImageRead.h"
#include "imagepack/ImageTypes.h"
#include "imagepack/JpegMarkers.h"
#include "imagepack/TiffDirectoryBudget.h"
#include "platform/ByteOrder.h"
#include "platform/CodePage.h"

#include <QFile>
#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

// exiv2 0.27 hands its images out in std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace {

struct TFieldRow {
    TExifFieldInfo Info;
    const char* Key; // exiv2's key
    bool Utf16;      // the Windows tags: UTF-16LE in bytes
};

using K = TExifKind;
constexpr TFieldRow kRows[kExifFieldCount] = {
    {{"Image Description", K::Text, 1}, "Exif.Image.ImageDescription", false},
    {{"Camera Make", K::Text, 1}, "Exif.Image.Make", false},
    {{"Camera Model", K::Text, 1}, "Exif.Image.Model", false},
    {{"Orientation", K::Integer, 1}, "Exif.Image.Orientation", false},
    {{"X Resolution", K::Decimal, 1}, "Exif.Image.XResolution", false},
    {{"Y Resolution", K::Decimal, 1}, "Exif.Image.YResolution", false},
    {{"Resolution Unit", K::Integer, 1}, "Exif.Image.ResolutionUnit", false},
    {{"Software", K::Text, 1}, "Exif.Image.Software", false},
    {{"Date", K::Text, 1}, "Exif.Image.DateTime", false},
    {{"White Points", K::DecimalList, 2}, "Exif.Image.WhitePoint", false},
    {{"Primary Chromaticities", K::DecimalList, 6}, "Exif.Image.PrimaryChromaticities", false},
    {{"YCbCr Coefficients", K::DecimalList, 3}, "Exif.Image.YCbCrCoefficients", false},
    {{"YCbCr Positioning", K::Integer, 1}, "Exif.Image.YCbCrPositioning", false},
    {{"Reference Black White", K::DecimalList, 6}, "Exif.Image.ReferenceBlackWhite", false},
    {{"Copyright", K::Text, 1}, "Exif.Image.Copyright", false},
    {{"Exposure Time", K::Decimal, 1}, "Exif.Photo.ExposureTime", false},
    {{"F-Number", K::Decimal, 1}, "Exif.Photo.FNumber", false},
    {{"ExposureProgram", K::Integer, 1}, "Exif.Photo.ExposureProgram", false},
    {{"ISO Speed Ratings", K::IntegerList, 2}, "Exif.Photo.ISOSpeedRatings", false},
    {{"Exif Version", K::Text, 1}, "Exif.Photo.ExifVersion", false},
    {{"Date Original", K::Text, 1}, "Exif.Photo.DateTimeOriginal", false},
    {{"Date Digitized", K::Text, 1}, "Exif.Photo.DateTimeDigitized", false},
    {{"Compressed Bits per Pixel", K::Decimal, 1}, "Exif.Photo.CompressedBitsPerPixel", false},
    {{"Shutter Speed Value", K::Decimal, 1}, "Exif.Photo.ShutterSpeedValue", false},
    {{"Aperture Value", K::Decimal, 1}, "Exif.Photo.ApertureValue", false},
    {{"Brightness Value", K::Decimal, 1}, "Exif.Photo.BrightnessValue", false},
    {{"Exposure Bias Value", K::Decimal, 1}, "Exif.Photo.ExposureBiasValue", false},
    {{"Max Aperture Value", K::Decimal, 1}, "Exif.Photo.MaxApertureValue", false},
    {{"Subject Distance", K::Decimal, 1}, "Exif.Photo.SubjectDistance", false},
    {{"Metering Mode", K::Integer, 1}, "Exif.Photo.MeteringMode", false},
    {{"Light Source", K::Integer, 1}, "Exif.Photo.LightSource", false},
    {{"Flash", K::Integer, 1}, "Exif.Photo.Flash", false},
    {{"Focal Length", K::Decimal, 1}, "Exif.Photo.FocalLength", false},
    {{"Subsecond Time", K::Text, 1}, "Exif.Photo.SubSecTime", false},
    {{"Subsecond Time Original", K::Text, 1}, "Exif.Photo.SubSecTimeOriginal", false},
    {{"Subsecond Time Digitized", K::Text, 1}, "Exif.Photo.SubSecTimeDigitized", false},
    {{"Flash Pix Version", K::Text, 1}, "Exif.Photo.FlashpixVersion", false},
    {{"Color Space", K::Integer, 1}, "Exif.Photo.ColorSpace", false},
    {{"Exif Image Width", K::Integer, 1}, "Exif.Photo.PixelXDimension", false},
    {{"Exif Image Height", K::Integer, 1}, "Exif.Photo.PixelYDimension", false},
    {{"Related Sound File", K::Text, 1}, "Exif.Photo.RelatedSoundFile", false},
    {{"Focal Plane X Resolution", K::Decimal, 1}, "Exif.Photo.FocalPlaneXResolution", false},
    {{"Focal Plane Y Resolution", K::Decimal, 1}, "Exif.Photo.FocalPlaneYResolution", false},
    {{"Focal Plane Resolution Unit", K::Integer, 1}, "Exif.Photo.FocalPlaneResolutionUnit", false},
    {{"Exposure Index", K::Decimal, 1}, "Exif.Photo.ExposureIndex", false},
    {{"Sensing Method", K::Integer, 1}, "Exif.Photo.SensingMethod", false},
    {{"File Source", K::Integer, 1}, "Exif.Photo.FileSource", false},
    {{"SceneType", K::Integer, 1}, "Exif.Photo.SceneType", false},
    {{"User Comment", K::Text, 1}, "Exif.Photo.UserComment", false},
    // The character code that starts the user comment: filled from that field.
    {{"User Comment Code", K::Text, 1}, nullptr, false},
    {{"Artist", K::Text, 1}, "Exif.Image.Artist", false},
    {{"XP Title", K::Text, 1}, "Exif.Image.XPTitle", true},
    {{"XP Comment", K::Text, 1}, "Exif.Image.XPComment", true},
    {{"XP Author", K::Text, 1}, "Exif.Image.XPAuthor", true},
    {{"XP Keywords", K::Text, 1}, "Exif.Image.XPKeywords", true},
    {{"XP Subject", K::Text, 1}, "Exif.Image.XPSubject", true},
};

// No field needs more numbers than this; longer lists are not looked at.
constexpr size_t kMaxNumbers = 8;
// No text field is shown longer than this many bytes.
constexpr size_t kMaxTextBytes = 64 * 1024;

// A tag's value as either reader found it.
struct TRawValue {
    std::vector<uint8_t> Bytes;  // ASCII, BYTE and UNDEFINED values
    std::vector<double> Numbers; // every number, rationals divided out (0 for a zero divisor)
    bool BigEndian = false;      // the byte order of the file (wide user comments)
    bool HasComment = false;     // exiv2 decoded the user comment itself
    QString Comment;
};

double Finite(double v) {
    return std::isfinite(v) ? v : 0.0;
}

double Ratio(double numerator, double denominator) {
    return denominator == 0 ? 0.0 : Finite(numerator / denominator);
}

// Bytes up to the first NUL.
QByteArray UpToNul(const std::vector<uint8_t>& bytes) {
    const size_t n = std::min(bytes.size(), kMaxTextBytes);
    const auto end = std::find(bytes.begin(), bytes.begin() + ptrdiff_t(n), uint8_t(0));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), end - bytes.begin());
}

QString Utf16Text(const uint8_t* data, size_t size, bool bigEndian) {
    size = std::min(size, kMaxTextBytes) & ~size_t(1); // an odd last byte is dropped
    QString text;
    text.reserve(qsizetype(size / 2));
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t c =
            bigEndian ? char16_t(data[i] << 8 | data[i + 1]) : char16_t(data[i] | data[i + 1] << 8);
        if (c == 0) {
            break;
        }
        text.append(QChar(c));
    }
    return text;
}

QString CommentCode(const std::vector<uint8_t>& bytes) {
    QByteArray code(reinterpret_cast<const char*>(bytes.data()),
                    qsizetype(std::min<size_t>(bytes.size(), 8)));
    code.replace('\0', QByteArray());
    return QString::fromLatin1(code);
}

// The user comment without its code: wide text in the file's byte order, else as stored.
QString CommentText(const TRawValue& raw) {
    if (raw.HasComment) {
        const qsizetype nul = raw.Comment.indexOf(QChar(0));
        return nul < 0 ? raw.Comment : raw.Comment.left(nul);
    }
    if (raw.Bytes.size() <= 8) {
        return QString();
    }
    const uint8_t* text = raw.Bytes.data() + 8;
    const size_t size = raw.Bytes.size() - 8;
    if (CommentCode(raw.Bytes) == QLatin1String("UNICODE")) {
        return Utf16Text(text, size, raw.BigEndian);
    }
    return DecodeStoredText(UpToNul(std::vector<uint8_t>(text, text + size)));
}

void Apply(int id, const TRawValue& raw, TExifFields& fields) {
    const TFieldRow& row = kRows[id];
    TExifValue& value = fields[id];
    switch (row.Info.Kind) {
    case TExifKind::Text:
        if (id == efUserComment) {
            value.Text = CommentText(raw);
            fields[efUserCommentCode].Text = CommentCode(raw.Bytes);
        } else if (row.Utf16) {
            value.Text = Utf16Text(raw.Bytes.data(), raw.Bytes.size(), false);
        } else if (id == efExifVersion || id == efFlashpixVersion) {
            value.Text = QString::fromLatin1(UpToNul(raw.Bytes));
        } else {
            value.Text = DecodeStoredText(UpToNul(raw.Bytes));
        }
        break;
    case TExifKind::Integer:
        if (!raw.Numbers.empty()) {
            value.Numbers[0] = std::trunc(std::clamp(raw.Numbers[0], -2147483648.0, 4294967295.0));
        }
        break;
    case TExifKind::IntegerList:
    case TExifKind::Decimal:
    case TExifKind::DecimalList:
        for (size_t i = 0; i < value.Numbers.size() && i < raw.Numbers.size(); ++i) {
            value.Numbers[i] =
                row.Info.Kind == TExifKind::IntegerList
                    ? std::trunc(std::clamp(raw.Numbers[i], -2147483648.0, 4294967295.0))
                    : raw.Numbers[i];
        }
        break;
    }
}

// --- exiv2 ---

bool IsByteType(Exiv2::TypeId type) {
    return type == Exiv2::unsignedByte || type == Exiv2::asciiString || type == Exiv2::signedByte ||
           type == Exiv2::undefined || type == Exiv2::comment;
}

TRawValue RawFromExiv2(const Exiv2::Exifdatum& datum, Exiv2::ByteOrder order) {
    TRawValue raw;
    const Exiv2::Value& value = datum.value();
    const Exiv2::TypeId type = value.typeId();
    raw.BigEndian = order == Exiv2::bigEndian;
    if (IsByteType(type)) {
        const long size = value.size();
        if (size > 0) {
            raw.Bytes.resize(size_t(size));
            value.copy(raw.Bytes.data(), order);
        }
        for (size_t i = 0; i < raw.Bytes.size() && i < kMaxNumbers; ++i) {
            raw.Numbers.push_back(type == Exiv2::signedByte ? double(int8_t(raw.Bytes[i]))
                                                            : double(raw.Bytes[i]));
        }
        if (type == Exiv2::comment) {
            if (const auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&value)) {
                raw.HasComment = true;
                raw.Comment = QString::fromUtf8(comment->comment().c_str());
            }
        }
        return raw;
    }
    const long count = std::min<long>(value.count(), long(kMaxNumbers));
    // exiv2 hands every fraction out as a signed pair, so an unsigned one of 2^31 and more would
    // turn negative: those are taken from the stored unsigned values.
    const auto* unsignedFractions = type == Exiv2::unsignedRational
                                        ? dynamic_cast<const Exiv2::URationalValue*>(&value)
                                        : nullptr;
    for (long i = 0; i < count; ++i) {
        if (unsignedFractions && size_t(i) < unsignedFractions->value_.size()) {
            const Exiv2::URational& r = unsignedFractions->value_[size_t(i)];
            raw.Numbers.push_back(Ratio(double(r.first), double(r.second)));
        } else if (type == Exiv2::unsignedRational || type == Exiv2::signedRational) {
            const Exiv2::Rational r = value.toRational(i);
            raw.Numbers.push_back(Ratio(double(r.first), double(r.second)));
        } else if (type == Exiv2::tiffFloat || type == Exiv2::tiffDouble) {
            raw.Numbers.push_back(Finite(double(value.toFloat(i))));
        } else if (type == Exiv2::unsignedShort || type == Exiv2::unsignedLong ||
                   type == Exiv2::signedShort || type == Exiv2::signedLong ||
                   type == Exiv2::tiffIfd) {
            // The stored type decides the sign: exiv2 widens each to a long, which holds both.
            static_assert(sizeof(long) > sizeof(uint32_t));
            raw.Numbers.push_back(double(value.toLong(i)));
        }
    }
    return raw;
}

void MuteExiv2() {
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

// exiv2's reader of the format our probe found, never its own guess: hostile bytes reach only the
// readers of the formats we read.
Exiv2::Image::AutoPtr OpenWithExiv2(const uint8_t* data, size_t size, int type) {
    Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo(data, long(size)));
    switch (type) {
    case ioJPEG:
        return Exiv2::Image::AutoPtr(new Exiv2::JpegImage(io, false));
    case ioPNG:
        return Exiv2::Image::AutoPtr(new Exiv2::PngImage(io, false));
    case ioJP2:
        return Exiv2::Image::AutoPtr(new Exiv2::Jp2Image(io, false));
    case ioTIFF:
        return Exiv2::Image::AutoPtr(new Exiv2::TiffImage(io, false));
    case ioRAW:
        return Exiv2::ImageFactory::open(io);
    default:
        return Exiv2::Image::AutoPtr();
    }
}

void ReadWithExiv2(const uint8_t* data, size_t size, int type, TExifFields& fields) {
    if (!data || size == 0 || size > size_t(LONG_MAX)) {
        return;
    }
    MuteExiv2();
    try {
        Exiv2::Image::AutoPtr image = OpenWithExiv2(data, size, type);
        if (image.get() == nullptr) {
            return;
        }
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        const Exiv2::ByteOrder order = image->byteOrder();
        for (int id = 0; id < kExifFieldCount; ++id) {
            if (!kRows[id].Key) {
                continue;
            }
            const auto it = exif.findKey(Exiv2::ExifKey(kRows[id].Key));
            if (it != exif.end()) {
                Apply(id, RawFromExiv2(*it, order), fields);
            }
        }
    } catch (...) {
        // Damaged or hostile data: what was read stays, the rest keeps its defaults.
    }
}

// --- one page of a TIFF file ---

// exiv2 reads a TIFF's first directory as the image's and names the later ones after other roles
// (the second is "Thumbnail"), so no group names a page; and it wants the whole file in memory.
// So the page's own directory and its EXIF sub-directory are read from the file, each with the
// values of the tags the rows show and nothing else (no picture data, no other directory), into a
// small TIFF of their own whose first directory is that page.

constexpr uint16_t kExifDirectoryTag = 0x8769;
// No copied value is longer than this: enough for the longest text shown and its character code.
constexpr uint32_t kMaxTiffValueBytes = kMaxTextBytes + 64;

// The tags of the rows, by the directory they live in.
struct TWantedTags {
    std::vector<uint16_t> Image; // the page's own directory
    std::vector<uint16_t> Photo; // its EXIF sub-directory
};

const TWantedTags& WantedTags() {
    static const TWantedTags tags = [] {
        TWantedTags t;
        for (const TFieldRow& row : kRows) {
            if (!row.Key) {
                continue;
            }
            const Exiv2::ExifKey key(row.Key);
            (key.groupName() == "Image" ? t.Image : t.Photo).push_back(key.tag());
        }
        return t;
    }();
    return tags;
}

struct TTiffEntry {
    uint8_t Raw[12];            // tag, type, count and the value or its offset, in file order
    std::vector<uint8_t> Value; // a value of more than four bytes
};

class TTiffPageCopy {
public:
    TTiffPageCopy(const TByteSource& source, bool little) : source_(source), little_(little) {}

    // The entries of the directory at `offset` whose tags are in `wanted` (the first of each),
    // with their values; false when the directory cannot be read.
    bool ReadDirectory(uint64_t offset, const std::vector<uint16_t>& wanted,
                       std::vector<TTiffEntry>& entries) const {
        std::vector<TTiffDirEntry> found;
        if (!ReadTiffDirectory(source_, TTiffLayout{little_, false, 0}, offset, found)) {
            return false;
        }
        std::vector<uint16_t> seen;
        for (const TTiffDirEntry& e : found) {
            const size_t typeSize = TiffTypeSize(e.Type);
            TTiffEntry entry;
            if (typeSize == 0 || std::find(wanted.begin(), wanted.end(), e.Tag) == wanted.end() ||
                std::find(seen.begin(), seen.end(), e.Tag) != seen.end() ||
                !source_.ReadAt(e.Position, entry.Raw, 12)) {
                continue;
            }
            const uint32_t values =
                uint32_t(std::min<uint64_t>(e.Count, kMaxTiffValueBytes / typeSize));
            Store32(entry.Raw + 4, values);
            const size_t bytes = values * typeSize;
            if (bytes > 4) {
                entry.Value.resize(bytes);
                if (!source_.ReadAt(e.ValueOffset, entry.Value.data(), bytes)) {
                    continue;
                }
            }
            seen.push_back(e.Tag);
            entries.push_back(std::move(entry));
        }
        return true;
    }

    // Appends a directory of `entries` and their values; returns its offset. The offset of the
    // entry with tag `pointerTag`, if any, goes to `pointerAt`.
    uint32_t Append(std::vector<TTiffEntry>& entries, uint16_t pointerTag, size_t* pointerAt) {
        const uint32_t start = uint32_t(out_.size());
        out_.resize(out_.size() + 2 + entries.size() * 12 + 4, 0);
        Store16(out_.data() + start, uint16_t(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            TTiffEntry& entry = entries[i];
            const size_t at = start + 2 + i * 12;
            if (!entry.Value.empty()) {
                if (out_.size() % 2) {
                    out_.push_back(0); // values start on a word boundary
                }
                Store32(entry.Raw + 8, uint32_t(out_.size()));
                out_.insert(out_.end(), entry.Value.begin(), entry.Value.end());
            }
            std::copy_n(entry.Raw, 12, out_.data() + at);
            if (pointerAt && Load16(entry.Raw) == pointerTag) {
                *pointerAt = at + 8;
            }
        }
        return start;
    }

    void Header() {
        out_.assign(8, 0);
        out_[0] = out_[1] = little_ ? 'I' : 'M';
        Store16(out_.data() + 2, 42);
        Store32(out_.data() + 4, 8);
    }

    std::vector<uint8_t>& Out() { return out_; }
    uint16_t Load16(const uint8_t* p) const { return little_ ? LoadLe16(p) : LoadBe16(p); }
    uint32_t Load32(const uint8_t* p) const { return little_ ? LoadLe32(p) : LoadBe32(p); }
    void Store16(uint8_t* p, uint16_t v) const { little_ ? StoreLe16(p, v) : StoreBe16(p, v); }
    void Store32(uint8_t* p, uint32_t v) const { little_ ? StoreLe32(p, v) : StoreBe32(p, v); }

private:
    const TByteSource& source_;
    const bool little_;
    std::vector<uint8_t> out_;
};

void CopyTiffPage(const TByteSource& source, int page, TExifFields& fields) {
    // The page's directory, found as the readers find it and within their budget (exiv2 reads
    // classic TIFF only).
    TTiffLayout layout;
    if (!ReadTiffLayout(source, layout) || layout.Big) {
        return;
    }
    const uint64_t offset = TiffPageOffset(source, layout, page);
    if (offset == 0 || !MeasureTiffDirectory(source, layout, offset).WithinBudget()) {
        return;
    }
    TTiffPageCopy copy(source, layout.Little);
    const TWantedTags& wanted = WantedTags();
    std::vector<uint16_t> imageTags = wanted.Image;
    imageTags.push_back(kExifDirectoryTag);
    std::vector<TTiffEntry> image;
    if (!copy.ReadDirectory(offset, imageTags, image)) {
        return;
    }
    // The EXIF sub-directory, when the page names one that can be read.
    std::vector<TTiffEntry> photo;
    const auto pointer = std::find_if(image.begin(), image.end(), [&](const TTiffEntry& e) {
        return copy.Load16(e.Raw) == kExifDirectoryTag;
    });
    if (pointer != image.end()) {
        const uint16_t type = copy.Load16(pointer->Raw + 2);
        const bool usable = (type == 4 || type == 13) && copy.Load32(pointer->Raw + 4) == 1 &&
                            copy.ReadDirectory(copy.Load32(pointer->Raw + 8), wanted.Photo, photo);
        if (!usable) {
            image.erase(pointer);
        }
    }
    copy.Header();
    size_t pointerAt = 0;
    copy.Append(image, kExifDirectoryTag, &pointerAt);
    if (pointerAt != 0) {
        if (copy.Out().size() % 2) {
            copy.Out().push_back(0);
        }
        const uint32_t photoAt = copy.Append(photo, 0, nullptr);
        copy.Store32(copy.Out().data() + pointerAt, photoAt);
    }
    ReadWithExiv2(copy.Out().data(), copy.Out().size(), ioTIFF, fields);
}

void ReadTiffPage(const TByteSource& source, int page, TExifFields& fields) {
    try {
        CopyTiffPage(source, page, fields);
    } catch (const std::bad_alloc&) {
        fields = TExifFields(); // never half read
    }
}

// A classic TIFF or a BigTIFF (which exiv2 does not read: its fields keep their defaults).
bool IsTiff(const TByteSource& source) {
    TTiffLayout layout;
    return ReadTiffLayout(source, layout);
}

} // namespace

const TExifFieldInfo& ExifFieldInfo(int id) {
    return kRows[std::clamp(id, 0, kExifFieldCount - 1)].Info;
}

TExifFields::TExifFields() {
    for (int id = 0; id < kExifFieldCount; ++id) {
        const TExifFieldInfo& info = kRows[id].Info;
        if (info.Kind != TExifKind::Text) {
            Values[size_t(id)].Numbers.assign(size_t(info.Count), 0.0);
        }
    }
}

TExifFields ReadExifData(const uint8_t* data, size_t size, int frame) {
    TExifFields fields;
    if (!data || size < 4) {
        return fields;
    }
    if (const TMemorySource source(data, size); IsTiff(source)) {
        ReadTiffPage(source, frame, fields);
        return fields;
    }
    TImageInfo info;
    TImageError error = TImageError::None;
    if (!ProbeImageData(data, size, info, error)) {
        return fields;
    }
    if (info.Type == ioJPEG) {
        // Every APPn segment comes before the first scan: exiv2 gets the header and the scan's
        // marker, where it stops.
        const TJpegLayout layout = WalkJpegMarkers(data, size, true);
        if (layout.FirstScan > 0) {
            size = layout.FirstScan + 2;
        }
    }
    ReadWithExiv2(data, size, info.Type, fields);
    return fields;
}

TExifFields ReadExifFile(const QString& path, int frame) {
    {
        // A TIFF's page is read from its headers: the file may be far larger than memory.
        TFileSource source;
        if (source.Open(path) && IsTiff(source)) {
            TExifFields fields;
            ReadTiffPage(source, frame, fields);
            return fields;
        }
    }
    QByteArray bytes;
    TImageError error = TImageError::None;
    if (!LoadImageFileBytes(path, bytes, error)) {
        return TExifFields();
    }
    return ReadExifData(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()),
                        frame);
}

#pragma GCC diagnostic pop
