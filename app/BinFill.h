#pragma once
// Filling the Image Bin and reading what its records leave pending: the folder-tree scan, the
// CRC-32 and the image details of one record, and the two passes over the bin.
#include "app/FileRecord.h"
#include "platform/OrderedWork.h"

#include <QString>
#include <functional>
#include <vector>

class QWidget;
class TImageBin;

// What the scan asks its caller while it runs.
struct TFolderScanHooks {
    // A folder is about to be read (its path ends with "/"); false stops the scan.
    std::function<bool(const QString& folder)> EnterFolder;
    // One regular file (or a link to one) of the folder, in the order the folder lists it.
    std::function<void(const QString& folder, const QString& name, const struct stat& status)> File;
    // Called every kScanPulseFiles entries inside one folder; false stops the scan.
    std::function<bool()> Pulse;
};
constexpr int kScanPulseFiles = 1000;

// Scans a folder and all folders below it: the files of a folder first, then its subfolders in
// the order found. Links to folders are followed, but every real folder (device and inode) is
// read once, which ends loops through links or bind mounts. Names starting with "." are left out
// unless `showHidden`; names that are not valid UTF-8 are left out always, because no text can
// name such a file without naming a different one. Runs without recursion, so depth is no limit.
// Returns false when a hook stopped it.
bool ScanFolderTree(const QString& folder, bool showHidden, const TFolderScanHooks& hooks);

// CRC-32 of the record's file. A file that cannot be opened or read completely keeps CRC 0 and
// is marked unreadable. `pulse` runs between chunks of a large file so the window stays alive.
void CalcRecordCRC(TFileRecord& record, const std::function<void()>& pulse = {});
// Width, height, bits per pixel and format text from the file's headers; "?" and zeros when the
// contents are not a known image.
void LoadRecordDetails(TFileRecord& record);

// The image details and CRC values of records, read on the pool a few files ahead of a pass that
// takes them in the records' order. The pool works on copies of the names only; the values reach
// the records on the pass's thread. A file too large to read without the window painting is left
// to the pass, which reads it as before.
class TRecordReadAhead {
public:
    TRecordReadAhead(const std::vector<TFileRecord*>& records, bool details, bool crc);
    // Gives the next record (the pass's current one) its values.
    void Apply(TFileRecord& record);
    // The pass goes on without the next record's values.
    void Skip() { work_.Skip(); }

private:
    bool details_;
    bool crc_;
    TOrderedWork<TFileRecord> work_;
};

// The passes over every pending record of the bin, with the progress window; false when the
// user cancelled (records done before keep their values, the others stay pending). An exception
// inside the loop ends the pass silently, as the end of the bin would.
bool CalcBinCRCs(TImageBin& bin, QWidget* mainWindow);
bool LoadBinDetails(TImageBin& bin, QWidget* mainWindow);

// "Add all files + subfolders": scans the folder tree into new records appended to `added`
// (filtered by the type lists, read at once as the bin's options say), with the progress window.
// The records found stay in `added` also when the scan is cancelled or ends by an exception.
void AddFolderToBin(const QString& folder, const TImageBin& bin, TFileRecordList& added);
