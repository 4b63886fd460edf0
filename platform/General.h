#pragma once
// The preferences record and the type lists that decide which files are images and which are
// protected files.
#include <QString>
#include <QStringList>
#include <cstdint>

class TSettingsStore;

// The preferences record. A default-constructed record holds the defaults of a first run, taken
// from the one table that also drives loading and saving (General.cpp).
struct TSettings {
    TSettings();

    int32_t ImageFilter;
    bool SlideShowLoop;
    bool SlideShowReverse;
    bool PlaySound;
    bool SlideShowFullScreen;
    bool ProgressBar;
    bool StartLastFolder;
    bool ShowHidden;
    int32_t SlideShowPause;
    int32_t SlideShowTransition;
    int32_t SlideShowTransTime;
    int32_t FullScreenColor;
    int32_t ThumbnailResample;
    int32_t PreviewResample;
    int32_t FullScreenResample;
    int32_t ThumbnailSize;
    bool ThumbnailShadow;
    bool ThumbnailName;
    bool ModifiedWarnings;
    bool ExpandToFit;
    QString RegularTypes;
    QString EncryptedTypes;
    QString SerialPrefix;
    QString SerialSuffix;
    int32_t SerialDigits;
    int32_t SerialStart;
    int32_t IBGroup;
    int32_t IBName;
    int32_t IBSize;
    int32_t IBDate;
    int32_t IBWidth;
    int32_t IBHeight;
    int32_t IBColors;
    int32_t IBType;
    int32_t IBCrc;
    int32_t IBDir;
    // The version check's server (a host name, optionally with ":port") and the pages the Help
    // menu and the version dialog open.
    QString VersionHost;
    QString UpgradeURL;
    QString WebSiteURL;
    QString ProductURL;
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
// The keys of the record, in the order they are read and written.
QStringList SettingsRecordKeys();

// The extension of a path as the type lists hold it: from the last "." of the file name,
// upper-cased by the single-byte rule (ASCII and Windows-1252 letters only), "." when the name
// has none.
QString TypeListExtension(const QString& path);

// True when the file's extension, as the type lists hold it, is an entry of the protected types
// of the preferences (default "+.TVX|"), checked or not.
bool IsEncryptedType(const QString& fileName, const TSettings& settings = Settings);

// The type-list test of the folder list: whether a file is shown under `ImageFilter`.
bool PassesImageFilter(const QString& path, const TSettings& settings = Settings);
