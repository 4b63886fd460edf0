#pragma once
// One listed file, on the File Manager page or in the Image Bin, and the small routines that
// fill it. Names and folders are kept whole: a cut name would name a different file.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

struct stat;

constexpr int32_t kNoGroup = 0x7FFFFFFF;

struct TFileRecord {
    int32_t Group = kNoGroup; // group number given by grouping in the bin; kNoGroup = none
    QString Name;             // file name with extension, without folder
    int64_t Size = 0;         // bytes
    QString Date;             // last-write time as GetFileDateText gives it; "?" when unknown
    int32_t Width = 0;        // pixels; 0 until details are read or when unknown
    int32_t Height = 0;
    int32_t Colors = 0;         // bits per pixel
    QString Type;               // "jpeg", "png", ...; "?" when not recognised; empty until read
    uint32_t CRC = 0;           // CRC-32 of the file's bytes
    QString Folder;             // folder of the file, ending with "/"
    bool DetailsPending = true; // Width, Height, Colors and Type not read yet
    bool CRCPending = true;     // CRC not computed yet
    // The file could not be read when its CRC was due: CRC stays 0 but matches no other file.
    bool CRCUnreadable = false;
    uint8_t Mark = 0;           // scratch mark of sorting and of the file commands

    // Folder followed by Name.
    QString Path() const { return Folder + Name; }
};

// Each list owns its records. A record put into another list is a copy, never shared.
using TFileRecordList = std::vector<std::unique_ptr<TFileRecord>>;

// The size of the file (following links); 0 when it cannot be found.
int64_t GetFileSize64(const QString& path);
// The last-write time in local time as "yyyy-mm-dd  hh:nn:ss", seconds rounded down to even;
// "?" when the file cannot be found or its time is outside the years 1601 to 9999.
QString GetFileDateText(const QString& path);
// The same text for a time in Unix seconds.
QString FileDateText(int64_t unixSeconds);
// A FILETIME (100 ns units since 1601 UTC) in local time as "yyyy-mm-dd  hh:nn:ss am"; zero or
// unconvertible times give "0000-00-00  00:00:00".
QString FileTimeToText(uint64_t fileTime);

// A record for a path, which need not exist: Folder is the path up to and including its last
// "/", Name the rest; Size and Date from the file (0 and "?" when missing); details and CRC
// pending.
std::unique_ptr<TFileRecord> NewFileRecord(const QString& path);
// The same from a folder (ending in "/"), a name and the already read status of the file (null
// when it could not be read), so a folder listing stats each file once.
std::unique_ptr<TFileRecord> NewFileRecord(const QString& folder, const QString& name,
                                           const struct stat* status);

// Order of records by Name alone: the user's locale, case ignored, ties by exact name. -1, 0, 1.
int CompareRecordNames(const TFileRecord& a, const TFileRecord& b);
// Sorts a list with CompareRecordNames (sort keys built once per record).
void SortRecordsByName(TFileRecordList& list);
