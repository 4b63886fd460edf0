#pragma once
// The settings store: string values of the section "Tavenor 3" of the maker "Orrendale", kept in
// the user's configuration folder, and nowhere else (no maker-wide or system-wide fallback).
// Integers are decimal text and Booleans "1" and "0".
#include <QString>
#include <memory>

class QSettings;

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

    void WriteString(const QString& name, const QString& value);
    void WriteInteger(const QString& name, int value);
    void WriteBool(const QString& name, bool value);

    // Writes pending values to disk.
    void Flush();

    // Tests point the store at a folder of their own.
    static void SetFolder(const QString& folder);

private:
    std::unique_ptr<QSettings> settings_;
};

// Parses an optionally signed run of decimal digits that fits in 32 bits; anything else, spaces
// and hexadecimal forms included, gives `def`.
int ParseDecimalInt(const QString& text, int def);
