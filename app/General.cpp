/*
 * Holds the global preferences record, loads and saves it field by field through a TSettingsStore,
 * and decides from the type lists which file names count as images. A type list is one string of
 * entries such as "+.JPG|", each an upper-case extension followed by a bar, where a leading "+"
 * marks the entry as checked. TypeListExtension turns a path into the ".EXT" key, which
 * PassesImageFilter and IsEncryptedType search for with a bar appended. Load and save use the same
 * key names, and a type list stored as "?" reads back as the default list.
 */
#include "app/General.h"

#include "platform/SettingsStore.h"

// The single instance that IsEncryptedType reads; PassesImageFilter takes its record as an
// argument instead.
TSettings Settings;

// Every default entry is checked; the closing bar stops ".JPE" from matching inside ".JPEG|".
const QString DefaultRegularTypes = QStringLiteral(
    "+.BAY|+.BMP|+.CRW|+.CR2|+.CUR|+.DCR|+.DCX|+.DIB|+.EMF|+.FAX|+.GIF|+.G3F|+.G3N|+.ICB|+.ICO|"
    "+.JIF|+.JPC|+.JPE|+.JPEG|+.JPG|+.JP2|+.J2C|+.J2K|+.MRW|+.NEF|+.ORF|+.PBM|+.PCX|+.PEF|+.PGM|"
    "+.PIX|+.PNG|+.PPM|+.PSD|+.PXM|+.RAF|+.RAW|+.RLE|+.SRF|+.TGA|+.TIF|+.TIFF|+.VDA|+.VST|"
    "+.WBMP|+.WMF|+.XIF|+.X3F|");

const QString DefaultEncryptedTypes = QStringLiteral("+.TVX|");

// Each read names a default for a missing key, so an empty store yields exactly the values given
// here.
void LoadSettingsRecord(const TSettingsStore& s, TSettings& t) {
    t.ImageFilter = s.ReadInteger("ImageFilter", 0);
    // "?" stands for "not stored": a stored empty string is an empty list.
    t.RegularTypes = s.ReadString("RegularTypes", "?");
    if (t.RegularTypes == QLatin1String("?")) {
        t.RegularTypes = DefaultRegularTypes;
    }
    t.EncryptedTypes = s.ReadString("EncryptedTypes", "?");
    if (t.EncryptedTypes == QLatin1String("?")) {
        t.EncryptedTypes = DefaultEncryptedTypes;
    }
    t.PlaySound = s.ReadBool("PlaySound", false);
    t.ProgressBar = s.ReadBool("ProgressBar", true);
    t.StartLastFolder = s.ReadBool("StartLastFolder", true);
    t.ShowHidden = s.ReadBool("ShowHidden", false);
    t.SlideShowLoop = s.ReadBool("SlideShowLoop", false);
    t.SlideShowReverse = s.ReadBool("SlideShowReverse", false);
    t.SlideShowFullScreen = s.ReadBool("SlideShowFullScreen", false);
    t.SlideShowPause = s.ReadInteger("SlideShowPause", 3000);
    t.SlideShowTransition = s.ReadInteger("SlideShowTransition", 0);
    t.SlideShowTransTime = s.ReadInteger("SlideShowTransTime", 500);
    t.ThumbnailSize = s.ReadInteger("ThumbnailSize", 1);
    t.ThumbnailShadow = s.ReadBool("ThumbnailShadow", true);
    t.ThumbnailName = s.ReadBool("ThumbnailName", true);
    t.ThumbnailResample = s.ReadInteger("ThumbnailResample", 1);
    t.PreviewResample = s.ReadInteger("PreviewResample", 1);
    t.FullScreenResample = s.ReadInteger("FullScreenResample", 2);
    t.FullScreenColor = s.ReadInteger("FullScreenColor", 0);
    t.ModifiedWarnings = s.ReadBool("ModifiedWarnings", true);
    t.ExpandToFit = s.ReadBool("ExpandToFit", false);
    t.SerialPrefix = s.ReadString("SerialPrefix", "PIC");
    t.SerialSuffix = s.ReadString("SerialSuffix", "");
    t.SerialDigits = s.ReadInteger("SerialDigits", 5);
    t.SerialStart = s.ReadInteger("SerialStart", 1);
    t.IBGroup = s.ReadInteger("IBGroup", 45);
    t.IBName = s.ReadInteger("IBName", 150);
    t.IBSize = s.ReadInteger("IBSize", 60);
    t.IBDate = s.ReadInteger("IBDate", 125);
    t.IBWidth = s.ReadInteger("IBWidth", 50);
    t.IBHeight = s.ReadInteger("IBHeight", 50);
    t.IBColors = s.ReadInteger("IBColors", 50);
    t.IBType = s.ReadInteger("IBType", 50);
    t.IBCrc = s.ReadInteger("IBCrc", 70);
    t.IBDir = s.ReadInteger("IBDir", 150);
}

// Writes every field LoadSettingsRecord reads, under the same keys and in the same order, so a
// save followed by a load gives back the record.
void SaveSettingsRecord(TSettingsStore& s, const TSettings& t) {
    s.WriteInteger("ImageFilter", t.ImageFilter);
    s.WriteString("RegularTypes", t.RegularTypes);
    s.WriteString("EncryptedTypes", t.EncryptedTypes);
    s.WriteBool("PlaySound", t.PlaySound);
    s.WriteBool("ProgressBar", t.ProgressBar);
    s.WriteBool("StartLastFolder", t.StartLastFolder);
    s.WriteBool("ShowHidden", t.ShowHidden);
    s.WriteBool("SlideShowLoop", t.SlideShowLoop);
    s.WriteBool("SlideShowReverse", t.SlideShowReverse);
    s.WriteBool("SlideShowFullScreen", t.SlideShowFullScreen);
    s.WriteInteger("SlideShowPause", t.SlideShowPause);
    s.WriteInteger("SlideShowTransition", t.SlideShowTransition);
    s.WriteInteger("SlideShowTransTime", t.SlideShowTransTime);
    s.WriteInteger("ThumbnailSize", t.ThumbnailSize);
    s.WriteBool("ThumbnailShadow", t.ThumbnailShadow);
    s.WriteBool("ThumbnailName", t.ThumbnailName);
    s.WriteInteger("ThumbnailResample", t.ThumbnailResample);
    s.WriteInteger("PreviewResample", t.PreviewResample);
    s.WriteInteger("FullScreenResample", t.FullScreenResample);
    s.WriteInteger("FullScreenColor", t.FullScreenColor);
    s.WriteBool("ModifiedWarnings", t.ModifiedWarnings);
    s.WriteBool("ExpandToFit", t.ExpandToFit);
    s.WriteString("SerialPrefix", t.SerialPrefix);
    s.WriteString("SerialSuffix", t.SerialSuffix);
    s.WriteInteger("SerialDigits", t.SerialDigits);
    s.WriteInteger("SerialStart", t.SerialStart);
    s.WriteInteger("IBGroup", t.IBGroup);
    s.WriteInteger("IBName", t.IBName);
    s.WriteInteger("IBSize", t.IBSize);
    s.WriteInteger("IBDate", t.IBDate);
    s.WriteInteger("IBWidth", t.IBWidth);
    s.WriteInteger("IBHeight", t.IBHeight);
    s.WriteInteger("IBColors", t.IBColors);
    s.WriteInteger("IBType", t.IBType);
    s.WriteInteger("IBCrc", t.IBCrc);
    s.WriteInteger("IBDir", t.IBDir);
}

QString TypeListExtension(const QString& path) {
    // The last dot counts only when it comes after the last slash: "/a.b/file" has its dot in a
    // folder name and gives ".".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash) {
        // A name without an extension gives ".", so it matches only a list that holds a ".|"
        // entry.
        return QStringLiteral(".");
    }
    // Upper-cased so "photo.jpg" gives ".JPG", the form the lists store; a trailing dot, as in
    // "x.", also gives ".".
    return path.mid(dot).toUpper();
}

bool PassesImageFilter(const QString& path, const TSettings& settings) {
    const QString entry = TypeListExtension(path) + QLatin1Char('|');
    switch (settings.ImageFilter) {
    // Filter 0 accepts any listed extension, checked or not.
    case 0:
        return settings.RegularTypes.contains(entry) || settings.EncryptedTypes.contains(entry);
    case 1: {
        // Filter 1 accepts only checked entries: ".PNG|" must appear as "+.PNG|".
        const QString checked = QLatin1Char('+') + entry;
        return settings.RegularTypes.contains(checked) || settings.EncryptedTypes.contains(checked);
    }
    // Any other filter value lets every file through.
    default:
        return true;
    }
}

bool IsEncryptedType(const QString& fileName) {
    // Ignores both the check mark and ImageFilter, and reads the global Settings rather than a
    // passed record.
    return Settings.EncryptedTypes.contains(TypeListExtension(fileName) + QLatin1Char('|'));
}
