#pragma once
// Removing one file: a normal delete, a move to the trash, or a wipe that overwrites the file's
// bytes in place with 1, 3, 7 or 35 passes of fixed and random patterns before deleting it. The
// wipes of 3, 7 and 35 passes read the last pass back from the device and compare it.
#include "platform/StorageClass.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

constexpr int kDeleteNormal = 0;
constexpr int kDeleteRecycle = 1;
constexpr int kDeleteWipe1 = 2;
constexpr int kDeleteWipe35 = 5;
constexpr size_t kWipeBlock = 4096;

// The captions of the methods 0 to 5, in order.
extern const char* const kDeleteMethodNames[6];

// Why a wipe left a file alone before writing to it.
enum class TWipeRefusal {
    None,         // no refusal: the file was missing, or a write, read or check failed
    SymbolicLink, // a link is never followed: its target would be wiped and only the link go
    HardLinks,    // the file has other names, whose data would be destroyed with it
    HeldOpen,     // another program (or another Tavro wiping it) has the file open
    NotRegular,   // a folder, a FIFO or a device
};

// What a wipe reports beside its result, and a test's view of each pass.
struct TWipeObserver {
    // Why the file was refused, when it was.
    TWipeRefusal Refusal = TWipeRefusal::None;
    // Called after each pass has been flushed, with the open file.
    std::function<void(int pass, int fd)> AfterPass;
    // The storage the file was on (filled once the file is open).
    TStorageClass Storage;
    bool StorageKnown = false;
};

// Method 0 deletes, 1 moves to the trash, 2 to 5 wipe with level method - 2; any other method
// returns false and leaves the file.
bool DeleteFileByMethod(const QString& fileName, int32_t method, TWipeObserver* observer = nullptr);

// Moves the file to the trash; never deletes it permanently instead.
bool RecycleFile(const QString& fileName);

// Overwrites the file with the passes of `level` (0..3), cuts it back to its size, restores its
// access and write times and deletes it. False with the file left in place when it cannot be
// had alone (another program holds it open, another Tavro is wiping it), is not a plain regular
// file with one name (a symbolic link, a hard-linked file, a FIFO, a device), or a write, read or
// comparison fails.
bool WipeFile(const QString& fileName, int level, TWipeObserver* observer = nullptr);

// The reason for a message box, as a line that follows the message ("\r" and the reason), or
// empty when the wipe was not refused.
QString WipeRefusalLine(TWipeRefusal refusal);

// Fills the buffer with the pattern of this level and pass (passes count from 1) and returns true
// exactly for the random passes that are fresh per block. A level or pass outside the table
// leaves the buffer unchanged and returns false.
bool WipePattern(int level, int pass, size_t length, uint8_t* buffer);

// The number of passes of a level (0 outside 0..3).
int WipePasses(int level);
