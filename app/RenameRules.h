#pragma once
// The names the rename commands make: a number series, a change of letter case, a change of
// extension, and the check every typed name passes before it reaches the disk.
#include <QString>
#include <cstdint>

// The extension of a name: from its last "." to the end, dot included; empty without a dot.
QString NameExtension(const QString& name);

// A typed name that stays inside its folder: not empty, no "/" and no NUL, and not "." or "..".
// "\" is an ordinary character here.
bool IsPlainName(const QString& name);

// The number in decimal with "0" put in front until it has at least `digits` characters (a
// longer number is not cut).
QString PaddedNumber(int64_t number, int digits);

// prefix + padded number + suffix + the extension of `oldName`.
QString SerialName(const QString& prefix, int64_t number, int digits, const QString& suffix,
                   const QString& oldName);

// The text of the serialize dialog's range line for `fileCount` files.
QString SerialRangeText(const QString& prefix, const QString& suffix, int digits, int64_t start,
                        int64_t fileCount);

// Letter-case modes of the case change dialog.
enum TCaseMode { kCaseNoChange = 0, kCaseCapitalize = 1, kCaseUpper = 2, kCaseLower = 3 };

// The name with its part before the extension and the extension after its dot changed by the two
// modes. Letters change one code point at a time with the simple case mappings, so the name keeps
// its length ("ß" stays, a letter beyond the basic plane changes too).
QString CaseChangedName(const QString& name, int nameMode, int extensionMode);

// The name with its extension replaced by `extension` ("." put in front when missing; an empty
// answer gives a bare "."), or with it appended when the name has none.
QString ExtensionChangedName(const QString& name, const QString& extension);

// Renames a file within its folder, never replacing another file. A name that stays as it is
// succeeds without touching the disk. On a file system that ignores letter case, a change of case
// alone is refused as taken by the file itself: it is then a plain rename. False with errno set.
bool RenameEntry(const QString& from, const QString& to);

// Whether a refused rename is the case-only change that such a file system reports as taken.
bool IsCaseOnlyRenameOfItself(const QString& from, const QString& to, int error);
