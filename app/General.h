#pragma once
// The preferences record and the type lists that decide which files are images and which are
// protected files.
#include <QString>
#include <cstdint>

class TSettingsStore;

struct TSettings {
    int32_t ImageFilter = 0;
    bool SlideShowLoop = false;
    bool SlideShowReverse = false;
    bool PlaySound = false;
    bool SlideShowFullScreen = false;
    bool ProgressBar = true;
    bool StartLastFolder = true;
    bool ShowHidden = false;
    int32_t SlideShowPause = 3000;
    int32_t SlideShowTransition = 0;
    int32_t SlideShowTransTime = 500;
    int32_t FullScreenColor = 0;
    int32_t ThumbnailResample = 1;
    int32_t PreviewResample = 1;
    int32_t FullScreenResample = 2;
    int32_t ThumbnailSize = 1;
    bool ThumbnailShadow = true;
    bool ThumbnailName = true;
    bool ModifiedWarnings = true;
    bool ExpandToFit = false;
    QString RegularTypes;
    QString EncryptedTypes;
    QString SerialPrefix = QStringLiteral("PIC");
    QString SerialSuffix;
    int32_t SerialDigits = 5;
    int32_t SerialStart = 1;
    int32_t IBGroup = 45;
    int32_t IBName = 150;
    int32_t IBSize = 60;
    int32_t IBDate = 125;
    int32_t IBWidth = 50;
    int32_t IBHeight = 50;
    int32_t IBColors = 50;
    int32_t IBType = 50;
    int32_t IBCrc = 70;
    int32_t IBDir = 150;
};

// The process-wide preferences.
extern TSettings Settings;

// The 48 checked image types of a first run (also the Preferences dialog's "Reset").
extern const QString DefaultRegularTypes;
extern const QString DefaultEncryptedTypes; // "+.TVX|"

// Reads the record's values from the store (defaults where missing or not a number), in the
// order the store is read at start.
void LoadSettingsRecord(const TSettingsStore& store, TSettings& settings);
// Writes every field of the record, in the order of the settings file.
void SaveSettingsRecord(TSettingsStore& store, const TSettings& settings);

// The extension of a path as the type lists hold it: from the last "." of the file name,
// upper-cased, "." when the name has none.
QString TypeListExtension(const QString& path);

// The type-list test of the folder list: whether a file is shown under `ImageFilter`.
bool PassesImageFilter(const QString& path, const TSettings& settings = Settings);
// True when the file's extension, as the type lists hold it, is an entry of the protected types
// of the preferences (default "+.TVX|").
bool IsEncryptedType(const QString& fileName);
