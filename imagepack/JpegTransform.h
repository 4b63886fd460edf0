#pragma once
// Turning and mirroring JPEG files without decoding their pixels: the coefficients are moved, so
// nothing is lost. Partial edge blocks that cannot be moved are trimmed off; every APPn and COM
// marker is copied unchanged (the library brings the EXIF pixel dimensions up to date when EXIF is
// the first marker; orientation and thumbnail stay). What cannot be done exactly is refused before
// anything is written, and the file stays as it was.
#include "imagepack/ImageLimits.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class TSafeFileWriter;

// The turns in the order of the transform dialog's items.
enum TJpegTurn : int {
    jtRotate90 = 0,  // 90 degrees clockwise
    jtRotate270 = 1, // 90 degrees counter-clockwise
    jtRotate180 = 2,
    jtMirror = 3, // left and right
    jtFlip = 4,   // top and bottom
};

enum class TJpegRefusal {
    None,
    CannotRead,   // not a readable regular file, or not of a format we read
    NotJpeg,      // not a JPEG the library can turn (another format, 12-bit, unknown sampling)
    ReadOnly,     // the user may not write the file, or it has no write bit at all
    Damaged,      // cut short, stray bytes, or any warning of the library
    TrailingData, // data after the image's end that the turn would drop
    EdgeTooShort, // a side that must be trimmed is shorter than one block group
    TooLarge,     // more memory than the turn may use
    WriteFailed,  // the new file could not be written; the old one is untouched
};

// Why a turn was refused, in a few words (for logs and tests; the command shows its own box).
QString JpegRefusalText(TJpegRefusal refusal);

// Turns JPEG bytes in memory. `item` is a dialog item (TJpegTurn); any other value rewrites the
// image unturned. `maxBytes` bounds the library's coefficient buffers. False with the refusal and
// `out` empty.
bool TransformJpegData(const uint8_t* data, size_t size, int item, QByteArray& out,
                       TJpegRefusal& refusal, uint64_t maxBytes = kDefaultMaxBytes);

// Turns the file at `path` in place: its picture read (what follows it only looked at), turned in
// memory, and put in place through the safe writer (a link is written through, the mode bits
// kept). On false the file is byte for byte what it was and nothing new is left in its folder.
bool TransformJpegFile(const QString& path, int item, TJpegRefusal& refusal);

// Reserves `bytes` of memory for one turn before the library allocates them; the turn holds what
// it returns until its buffers are freed. For a batch that turns several files at once within a
// memory budget.
using TJpegTurnReserve = std::function<std::shared_ptr<void>(uint64_t bytes)>;

// TransformJpegFile in two steps, for a batch that turns files on several threads but puts them in
// place in its own order: the checks, the turn, and the new file written and flushed beside the
// file (on any thread); Commit on the returned writer puts it in place. Null with the refusal
// where TransformJpegFile refuses before writing; dropping the writer leaves nothing behind.
// `reserve` is asked for all the memory the turn holds before the picture is read. Where the
// system refused (a file that cannot be read or written, a full disk), `systemError` gets its
// error number, else 0.
std::unique_ptr<TSafeFileWriter> TurnJpegFileBeside(const QString& path, int item,
                                                    TJpegRefusal& refusal,
                                                    const TJpegTurnReserve& reserve = {},
                                                    int* systemError = nullptr);
