#pragma once
// The text of a settings file in the INI form that QSettings reads and writes: sections, keys with
// their %-escapes, values with their quotes, backslash escapes and @-forms. It is read from bytes
// fed in pieces, in bounded memory, and made into bytes in memory: nothing goes through a
// temporary file, so a small or full temporary folder changes nothing.
#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <cstddef>

// One value: its text, or, for a value that is no single string (a list, a serialised variant),
// the bytes it stood as after its "=", written back as they were.
struct TIniValue {
    QString Text;
    bool IsText = true;
    QByteArray Raw;
    bool operator==(const TIniValue&) const = default;
};

// Keys are "name" in the general section and "section/name" in the others.
using TIniValues = QMap<QString, TIniValue>;

// Reads INI text as QSettings does: a line is a section header "[name]", a key "name=value" or a
// comment from ";" to the end of the line; a quoted value and an escaped line break carry a value
// over several lines; the last of two lines with one key counts. A logical line longer than the
// line limit is skipped without being held, and the lines after it are read.
class TIniReader {
public:
    TIniReader(qsizetype maxLineBytes, qsizetype maxHeldBytes);
    void Feed(const char* data, size_t size);
    // Ends the text; the results below are final after it.
    void Finish();

    const TIniValues& Values() const { return values_; }
    // Keys whose last line was skipped as too long: they read as missing.
    const QSet<QString>& SkippedKeys() const { return skipped_; }
    // A line was skipped whose key could not be told from its first kIniKeyBytes.
    bool SkippedUnknown() const { return skippedUnknown_; }
    // The text is not settings through and through: a line that is no key, section or comment, a
    // section header without its "]", a value that is no string left open at the end, or more
    // lines than the held limit allows.
    bool Damaged() const { return damaged_; }

    // How much of a skipped line is kept to tell its key.
    static constexpr qsizetype kIniKeyBytes = 64 * 1024;

private:
    enum class TMode { Between, Comment, Line };
    void Take(const char* p, const char* end);
    void TakeLineBytes(const char* p, qsizetype n);
    void EndLine();
    // A whole line, or the beginning of one skipped as too long.
    void TakeLine(const QByteArray& line, bool skipped);
    bool ReadSection(const QByteArray& line);

    qsizetype maxLine_;
    qsizetype maxHeld_;
    qsizetype held_ = 0;
    TMode mode_ = TMode::Between;
    QByteArray line_;
    qsizetype lineBytes_ = 0;
    bool inQuotes_ = false;
    bool escapeNext_ = false;
    char pairOf_ = 0; // after an escaped CR or LF, the LF or CR that makes it one line break
    char bom_[3] = {};
    int bomHeld_ = 0;
    bool started_ = false;
    QString section_; // "" or "name/"
    TIniValues values_;
    QSet<QString> skipped_;
    bool skippedUnknown_ = false;
    bool damaged_ = false;
};

// The values of a whole text (no line limit), for callers that hold it already.
TIniValues ParseIni(const QByteArray& text, bool* damaged = nullptr);

// The INI text of these values as QSettings writes it: the general section first, then the others
// by name, keys by name, one per line.
QByteArray FormatIni(const TIniValues& values);
