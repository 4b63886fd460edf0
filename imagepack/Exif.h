#pragma once
// The EXIF fields the information view lists, read from a file's header data without decoding
// its picture. A field the file does not carry keeps its default: an empty text, 0, or zeros.
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The 56 fields in the order the information view lists them.
enum TExifFieldId : int {
    efImageDescription,
    efMake,
    efModel,
    efOrientation,
    efXResolution,
    efYResolution,
    efResolutionUnit,
    efSoftware,
    efDateTime,
    efWhitePoint,
    efPrimaryChromaticities,
    efYCbCrCoefficients,
    efYCbCrPositioning,
    efReferenceBlackWhite,
    efCopyright,
    efExposureTime,
    efFNumber,
    efExposureProgram,
    efISOSpeedRatings,
    efExifVersion,
    efDateTimeOriginal,
    efDateTimeDigitized,
    efCompressedBitsPerPixel,
    efShutterSpeedValue,
    efApertureValue,
    efBrightnessValue,
    efExposureBiasValue,
    efMaxApertureValue,
    efSubjectDistance,
    efMeteringMode,
    efLightSource,
    efFlash,
    efFocalLength,
    efSubSecTime,
    efSubSecTimeOriginal,
    efSubSecTimeDigitized,
    efFlashpixVersion,
    efColorSpace,
    efPixelXDimension,
    efPixelYDimension,
    efRelatedSoundFile,
    efFocalPlaneXResolution,
    efFocalPlaneYResolution,
    efFocalPlaneResolutionUnit,
    efExposureIndex,
    efSensingMethod,
    efFileSource,
    efSceneType,
    efUserComment,
    efUserCommentCode,
    efArtist,
    efXPTitle,
    efXPComment,
    efXPAuthor,
    efXPKeywords,
    efXPSubject,
    kExifFieldCount
};

// How a field's value is shown.
enum class TExifKind {
    Text,        // as stored
    Integer,     // plain decimal
    Decimal,     // five decimals
    DecimalList, // a fixed number of decimals, each followed by a blank
    IntegerList, // a fixed number of integers, each followed by a blank
};

struct TExifFieldInfo {
    const char* Caption; // the row's caption in the information view
    TExifKind Kind;
    int Count; // values of a list; 1 otherwise
};

const TExifFieldInfo& ExifFieldInfo(int id);

// One field: Text for the text kinds, Numbers (always Count of them) for the others.
struct TExifValue {
    QString Text;
    std::vector<double> Numbers;
};

struct TExifFields {
    TExifFields(); // every field at its default
    std::array<TExifValue, kExifFieldCount> Values;
    const TExifValue& operator[](int id) const { return Values[size_t(id)]; }
    TExifValue& operator[](int id) { return Values[size_t(id)]; }
};

// Reads the fields of image `frame` from an image file in memory: of a TIFF (and the camera raw
// files built like one) that page's own directory and EXIF sub-directory; of a JPEG only what
// comes before its first scan; of the other formats with EXIF what the file carries for its one
// image. Defaults when there are none or the data are damaged; never throws.
TExifFields ReadExifData(const uint8_t* data, size_t size, int frame = 0);

// The same for a file of a format we read; defaults for any other file.
TExifFields ReadExifFile(const QString& path, int frame = 0);
