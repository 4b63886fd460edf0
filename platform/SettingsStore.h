#pragma once
// The settings store: string values of the section "Tavenor 3" of the maker "Orrendale", kept in
// the user's configuration folder, and nowhere else (no maker-wide or system-wide fallback).
// Integers are decimal text and Booleans "1" and "0".
//
// The file is read once, within the limits of PlatformLimits.h, by the first store made and shared
// by every store alive in the process; the last one to go writes the changes back. It is read and
// parsed in memory (IniText.h). A file that could not be read whole (it cannot be opened or read,
// is too large, or holds a line that is no setting) reads as defaults and is never written over;
// a value too long to hold is skipped and the values after it are read, and the file is written
// again only when this run gave that key a value of its own. Only a regular file is read (a FIFO
// or device under the name reads as defaults), and the file is written through TSafeFileWriter: a
// device, FIFO, socket or folder under the name, also behind a symbolic link, is never replaced
// (nothing is written, the program goes on).
#include <QString>

class TSettingsStore {
public:
    TSettingsStore();
    ~TSettingsStore();
    TSettingsStore(const TSettingsStore&) = delete;
    TSettingsStore& operator=(const TSettingsStore&) = delete;

    QString ReadString(const QString& name, const QString& def) const;
    // A value that is missing or not a decimal 32-bit integer reads as the default.
    int ReadInteger(const QString& name, int def) const;
    // An integer read with default 0 or 1; any non-zero value is true.
    bool ReadBool(const QString& name, bool def) const;
    bool ValueExists(const QString& name) const;
    // A folder's path: a value that cannot be one (longer than a path may be, or holding a line
    // break or NUL) reads as empty.
    QString ReadPath(const QString& name) const;
    // Folders one per line (CR LF, CR or LF): the first kSettingsMaxFolders lines are kept, and
    // lines that cannot be a folder's path are dropped.
    QString ReadFolderLines(const QString& name) const;

    void WriteString(const QString& name, const QString& value);
    void WriteInteger(const QString& name, int value);
    void WriteBool(const QString& name, bool value);

    // Writes pending values to disk; false when they could not be written.
    bool Flush();

    // Tests point the store at a folder of their own.
    static void SetFolder(const QString& folder);
    // The settings file the stores read and write.
    static QString FilePath();

    struct TShared;

private:
    TShared* shared_;
};

// Parses an optionally signed run of decimal digits that fits in 32 bits; anything else, spaces
// and hexadecimal forms included, gives `def`.
int ParseDecimalInt(const QString& text, int def);
