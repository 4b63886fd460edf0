#pragma once
// The Image Bin list file (".ibin"): a fixed text layout that the writer produces line by line and
// a literal reader takes apart again. The reader is deliberately not a general XML parser: names
// on Linux may hold characters (control characters, CR, LF) that XML refuses, and such names must
// come back exactly as they were saved.
#include "app/FileRecord.h"

#include <QByteArray>
#include <QString>
#include <functional>

// Appends the text to `out` as UTF-8 with "<", ">" and "&" as entities, in one pass; everything
// else unchanged.
void XmlEscape(QByteArray& out, const QString& text);

// One element of a list file as the reader finds it, in the file's own bytes: the tags that
// enclose it, each as "<tag>" and joined, its own tag ("<b>"), and its text before any child or
// end tag, with its entities. The parts are valid during the call only; decoding is left to the
// consumer, so elements nobody looks at cost nothing.
struct TXmlElement {
    QByteArrayView Prefix;
    QByteArrayView Tag;
    QByteArrayView RawValue;
    bool Utf8 = true; // how the file's text is encoded (else Windows-1252)
    // The enclosing tags followed by the element's own, decoded.
    QString Path() const;
    // The text decoded, with "&lt;", "&gt;" and "&amp;" replaced (in that order, ignoring case).
    QString Value() const;
};

// Walks the elements of a list file's bytes in file order. The text is UTF-8 when the bytes are
// valid UTF-8 with a non-ASCII byte, else Windows-1252. Nesting deeper than ten levels is not
// tracked (deeper tags join no path).
using TXmlElementSink = std::function<void(const TXmlElement& element)>;
void ScanXmlNameValues(QByteArrayView bytes, const TXmlElementSink& sink);

// One limit for the list files the bin saves and loads, in entries and in bytes. The reader
// refuses a larger file (a hostile one must not make the program allocate without end) and
// leaves out the entries past the count; the writer refuses a bin whose list would pass either
// before it writes anything, so a list it saves always loads whole. A million entries of the
// usual length (about 300 bytes each) fit both.
constexpr size_t kMaxBinListEntries = 1000000;
constexpr uint64_t kMaxBinListFileSize = 512ull * 1024 * 1024;

// The list file for these records (UTF-8, CR LF after every line), handed to `sink` in pieces of
// about a mebibyte, in file order; stops when the sink returns false.
using TBinListSink = std::function<bool(QByteArrayView piece)>;
void BinListFilePieces(const TFileRecordList& records, const TBinListSink& sink);
// The whole list file in memory.
QByteArray BinListFileBytes(const TFileRecordList& records);
// Its length in bytes, without holding it.
uint64_t BinListFileSize(const TFileRecordList& records);

// Why these records cannot be saved as a list file that loads them all again (more entries or
// more bytes than a list loads, or an entry whose path cannot stand for one file); empty when
// they can.
QString BinListSaveRefusal(const TFileRecordList& records, size_t maxEntries = kMaxBinListEntries,
                           uint64_t maxBytes = kMaxBinListFileSize);

// Writes the list file piece by piece beside `fileName` and puts it in place only when complete;
// false on any error, with an existing file of that name untouched.
bool WriteBinListFile(const QString& fileName, const TFileRecordList& records);

enum class TBinListStatus { Ok, ReadError, NotRecognized };

struct TBinListContent {
    TBinListStatus Status = TBinListStatus::ReadError;
    TFileRecordList Records;
    // Entries left out because their name or folder cannot stand for one file (a name with "/",
    // ".", "..", an empty name, a NUL character, a name longer than a file system allows).
    int Skipped = 0;
    // Entries after the most that are loaded (kMaxBinListEntries), left out.
    int64_t OverCap = 0;
};

// The records of a list file's bytes. A relative folder is taken relative to `listFolder` (the
// folder of the list file), never to the program's working folder. At most `maxEntries` are
// loaded.
TBinListContent ParseBinList(const QByteArray& bytes, const QString& listFolder,
                             size_t maxEntries = kMaxBinListEntries);
// Reads and parses a list file.
TBinListContent ReadBinListFile(const QString& fileName);
