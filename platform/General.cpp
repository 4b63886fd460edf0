/*
 * Defines the preferences record's defaults and its storage through one table, where each field
 * binds a store key to a TSettings member (by pointer to member) and to a default. The
 * constructor, LoadSettingsRecord, SaveSettingsRecord and SettingsRecordKeys all walk that table
 * in the same order, so a row added there gets a default, a load, a save and a key at once. The
 * type lists are strings of "|"-terminated extensions, each optionally preceded by "+" for
 * checked. The extension tests build such an entry from a path and look for it as a substring.
 */
#include "platform/General.h"

#include "platform/CodePage.h"
#include "platform/SettingsStore.h"

#include <vector>

// Each entry opens with "." and closes with "|", so a substring search matches only whole entries:
// ".TIF|" is not found inside "+.TIFF|".
const QString DefaultRegularTypes = QStringLiteral(
    "+.BAY|+.BMP|+.CRW|+.CR2|+.CUR|+.DCR|+.DCX|+.DIB|+.EMF|+.FAX|+.GIF|+.G3F|+.G3N|+.ICB|+.ICO|"
    "+.JIF|+.JPC|+.JPE|+.JPEG|+.JPG|+.JP2|+.J2C|+.J2K|+.MRW|+.NEF|+.ORF|+.PBM|+.PCX|+.PEF|+.PGM|"
    "+.PIX|+.PNG|+.PPM|+.PSD|+.PXM|+.RAF|+.RAW|+.RLE|+.SRF|+.TGA|+.TIF|+.TIFF|+.VDA|+.VST|"
    "+.WBMP|+.WMF|+.XIF|+.X3F|");

const QString DefaultEncryptedTypes = QStringLiteral("+.TVX|");

namespace {

// One value of the record: its key in the store, its member and its default. Exactly one of the
// three member pointers is set.
struct TSettingsField {
    // The key is plain ASCII and is turned into a QString with fromLatin1 on each use.
    const char* Key = nullptr;
    int32_t TSettings::*Int = nullptr;
    bool TSettings::*Bool = nullptr;
    QString TSettings::*Text = nullptr;
    int32_t IntDefault = 0;
    QString TextDefault;
    // The type lists are read with "?" for "not stored", so a stored empty string stays an empty
    // list while a stored "?" also gives the built-in list.
    bool QuestionMarkIsDefault = false;
};

// Each builder sets only its own member pointer and leaves the other two null; the loops below
// test those pointers to pick the type. Bool defaults are kept in IntDefault as 0 or 1.
TSettingsField IntField(const char* key, int32_t TSettings::*member, int32_t def) {
    TSettingsField f;
    f.Key = key;
    f.Int = member;
    f.IntDefault = def;
    return f;
}

TSettingsField BoolField(const char* key, bool TSettings::*member, bool def) {
    TSettingsField f;
    f.Key = key;
    f.Bool = member;
    f.IntDefault = def ? 1 : 0;
    return f;
}

TSettingsField TextField(const char* key, QString TSettings::*member, const QString& def,
                         bool questionMarkIsDefault = false) {
    TSettingsField f;
    f.Key = key;
    f.Text = member;
    f.TextDefault = def;
    f.QuestionMarkIsDefault = questionMarkIsDefault;
    return f;
}

// The record in the order it is read at start and written at exit.
const std::vector<TSettingsField>& SettingsFields() {
    // This is a function-local static, built once on the first call.
    static const std::vector<TSettingsField> fields = {
        IntField("ImageFilter", &TSettings::ImageFilter, 0),
        TextField("RegularTypes", &TSettings::RegularTypes, DefaultRegularTypes, true),
        TextField("EncryptedTypes", &TSettings::EncryptedTypes, DefaultEncryptedTypes, true),
        BoolField("PlaySound", &TSettings::PlaySound, false),
        BoolField("ProgressBar", &TSettings::ProgressBar, true),
        BoolField("StartLastFolder", &TSettings::StartLastFolder, true),
        BoolField("ShowHidden", &TSettings::ShowHidden, false),
        BoolField("SlideShowLoop", &TSettings::SlideShowLoop, false),
        BoolField("SlideShowReverse", &TSettings::SlideShowReverse, false),
        BoolField("SlideShowFullScreen", &TSettings::SlideShowFullScreen, false),
        IntField("SlideShowPause", &TSettings::SlideShowPause, 3000),
        IntField("SlideShowTransition", &TSettings::SlideShowTransition, 0),
        IntField("SlideShowTransTime", &TSettings::SlideShowTransTime, 500),
        IntField("ThumbnailSize", &TSettings::ThumbnailSize, 1),
        BoolField("ThumbnailShadow", &TSettings::ThumbnailShadow, true),
        BoolField("ThumbnailName", &TSettings::ThumbnailName, true),
        IntField("ThumbnailResample", &TSettings::ThumbnailResample, 1),
        IntField("PreviewResample", &TSettings::PreviewResample, 1),
        IntField("FullScreenResample", &TSettings::FullScreenResample, 2),
        IntField("FullScreenColor", &TSettings::FullScreenColor, 0),
        BoolField("ModifiedWarnings", &TSettings::ModifiedWarnings, true),
        BoolField("ExpandToFit", &TSettings::ExpandToFit, false),
        TextField("SerialPrefix", &TSettings::SerialPrefix, QStringLiteral("PIC")),
        TextField("SerialSuffix", &TSettings::SerialSuffix, QString()),
        IntField("SerialDigits", &TSettings::SerialDigits, 5),
        IntField("SerialStart", &TSettings::SerialStart, 1),
        IntField("IBGroup", &TSettings::IBGroup, 45),
        IntField("IBName", &TSettings::IBName, 150),
        IntField("IBSize", &TSettings::IBSize, 60),
        IntField("IBDate", &TSettings::IBDate, 125),
        IntField("IBWidth", &TSettings::IBWidth, 50),
        IntField("IBHeight", &TSettings::IBHeight, 50),
        IntField("IBColors", &TSettings::IBColors, 50),
        IntField("IBType", &TSettings::IBType, 50),
        IntField("IBCrc", &TSettings::IBCrc, 70),
        IntField("IBDir", &TSettings::IBDir, 150),
        // No real host serves this product yet: the defaults lie under the reserved ".example"
        // domain, and a user or distributor points them elsewhere.
        TextField("VersionHost", &TSettings::VersionHost, QStringLiteral("www.tavenor.example")),
        TextField("UpgradeURL", &TSettings::UpgradeURL,
                  QStringLiteral("http://www.tavenor.example/upgrade.html")),
        TextField("WebSiteURL", &TSettings::WebSiteURL, QStringLiteral("http://www.tavenor.example/")),
        TextField("ProductURL", &TSettings::ProductURL,
                  QStringLiteral("http://www.tavenor.example/tavro.html")),
    };
    return fields;
}

} // namespace

// The text branch is the fallback, so it relies on one of Int or Bool being set whenever Text is
// not.
TSettings::TSettings() {
    for (const TSettingsField& f : SettingsFields()) {
        if (f.Int) {
            this->*f.Int = f.IntDefault;
        } else if (f.Bool) {
            this->*f.Bool = f.IntDefault != 0;
        } else {
            this->*f.Text = f.TextDefault;
        }
    }
}

// This global is defined after the two type-list defaults. Within one file, globals are
// initialized in order, and this constructor copies those strings through the table.
TSettings Settings;

void LoadSettingsRecord(const TSettingsStore& s, TSettings& t) {
    for (const TSettingsField& f : SettingsFields()) {
        const QString key = QString::fromLatin1(f.Key);
        if (f.Int) {
            t.*f.Int = s.ReadInteger(key, f.IntDefault);
        } else if (f.Bool) {
            t.*f.Bool = s.ReadBool(key, f.IntDefault != 0);
        } else if (f.QuestionMarkIsDefault) {
            // A missing key yields "?" and so the built-in list; a stored "" stays an empty list.
            const QString text = s.ReadString(key, QStringLiteral("?"));
            t.*f.Text = text == QLatin1String("?") ? f.TextDefault : text;
        } else {
            t.*f.Text = s.ReadString(key, f.TextDefault);
        }
    }
}

// Every field is written as it stands, including type lists equal to their defaults.
void SaveSettingsRecord(TSettingsStore& s, const TSettings& t) {
    for (const TSettingsField& f : SettingsFields()) {
        const QString key = QString::fromLatin1(f.Key);
        if (f.Int) {
            s.WriteInteger(key, t.*f.Int);
        } else if (f.Bool) {
            s.WriteBool(key, t.*f.Bool);
        } else {
            s.WriteString(key, t.*f.Text);
        }
    }
}

QStringList SettingsRecordKeys() {
    QStringList keys;
    for (const TSettingsField& f : SettingsFields()) {
        keys << QString::fromLatin1(f.Key);
    }
    return keys;
}

QString TypeListExtension(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder: "a.b/file" has its dot at 1 and its slash
    // at 3, giving ".", while "x/photo.jpg" gives ".JPG".
    if (dot < 0 || dot < slash) {
        return QStringLiteral(".");
    }
    return UpperCaseCp1252(path.mid(dot));
}

bool IsEncryptedType(const QString& fileName, const TSettings& settings) {
    return settings.EncryptedTypes.contains(TypeListExtension(fileName) + QLatin1Char('|'));
}

bool PassesImageFilter(const QString& path, const TSettings& settings) {
    const QString entry = TypeListExtension(path) + QLatin1Char('|');
    // Filter 0 accepts any listed entry, since ".JPG|" is found inside "+.JPG|". Filter 1 adds "+"
    // and so accepts only checked entries. Any other value shows every file.
    switch (settings.ImageFilter) {
    case 0:
        return settings.RegularTypes.contains(entry) || settings.EncryptedTypes.contains(entry);
    case 1: {
        const QString checked = QLatin1Char('+') + entry;
        return settings.RegularTypes.contains(checked) || settings.EncryptedTypes.contains(checked);
    }
    default:
        return true;
    }
}
