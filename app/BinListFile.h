#pragma once
// The Image Bin list file (".ibin"): a fixed text layout that the writer produces line by line and
// a literal reader takes apart again. The reader is deliberately not a general XML parser: names
// on Linux may hold characters (control characters, CR, LF) that XML refuses, and such names must
// come back exactly as they were saved.
#include "app/FileRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <functional>

// "<", ">" and "&" as entities, in one pass; everything else unchanged.
QString XmlEscape(const QString& text);

// One element of a list file as the reader finds it: the path of its enclosing tags, its own
// tag ("<b>"), and its text before any child or end tag, entities still in place. The parts are
// views into the reader's buffers, valid during the call only; joining them is left to the
// consumer, so a deep or long path costs nothing for elements nobody looks at.
struct TXmlElement {
    QStringView Prefix;
    QStringView Tag;
    QStringView RawValue;
    qsizetype PathSize() const { return Prefix.size() + Tag.size(); }
    QString Path() const { return Prefix.toString() + Tag.toString(); }
    // The text with "&lt;", "&gt;" and "&amp;" decoded (in that order, ignoring case).
    QString Value() const;
};

// Walks the elements of a list file's text in file order. Nesting deeper than ten levels is not
// tracked (deeper tags join no path).
using TXmlElementSink = std::function<void(const TXmlElement& element)>;
void ScanXmlNameValues(QStringView text, const TXmlElementSink& sink);

// The whole list file for these records: UTF-8, CR LF after every line.
QByteArray BinListFileBytes(const TFileRecordList& records);

// List files larger than this are refused: no real bin comes near it, and a hostile file must not
// make the program allocate without end.
constexpr uint64_t kMaxBinListFileSize = 256ull * 1024 * 1024;

enum class TBinListStatus { Ok, ReadError, NotRecognized };

struct TBinListContent {
    TBinListStatus Status = TBinListStatus::ReadError;
    TFileRecordList Records;
    // Entries left out because their name or folder cannot stand for one file (a name with "/",
    // ".", "..", an empty name, a NUL character).
    int Skipped = 0;
};

// The records of a list file's bytes. A relative folder is taken relative to `listFolder` (the
// folder of the list file), never to the program's working folder.
TBinListContent ParseBinList(const QByteArray& bytes, const QString& listFolder);
// Reads and parses a list file.
TBinListContent ReadBinListFile(const QString& fileName);
