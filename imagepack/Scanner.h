#pragma once
// Scanners through SANE: the list of devices, and one picture acquired from a device. Widget-free:
// the caller shows the choice and the progress.
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

struct TScanDevice {
    QString Name;        // SANE's device name ("test:0"), what Acquire takes
    QString Description; // vendor, model and type, for people
};

// The devices SANE finds (network backends may take seconds). Empty when there are none or SANE
// cannot start; `error` says why in the second case.
std::vector<TScanDevice> ScanDevices(QString& error);

// What an acquisition asks of its caller between two reads, and every fraction of a second while
// it waits for the device: whether to go on (false cancels the scan at the device), given the
// lines of the current frame so far and those announced (-1 when the device does not know). The
// caller keeps its window alive here. Once it has said no, it is still called while the device
// ends what it was doing; its answer no longer matters then.
using TScanProgress = std::function<bool(int linesDone, int linesExpected)>;

// A device that starts a scan or sends data and then delivers nothing for this long (as the
// program's clock counts) is stopped and the scan ends with an error: a backend that stalls never
// holds the window.
constexpr uint64_t kScanStallMs = 60000;

enum class TScanOutcome { Done, Cancelled, Failed };

// Scans one picture with the device's current settings into `image` (Format_RGB888). The device
// is read without blocking where its backend allows it (its select descriptor is waited on);
// otherwise its blocking calls run on a thread of their own while this one waits. A call that
// does not end after the device was told to cancel is left to its thread, which closes the device
// and SANE when it returns; until then no new session of SANE starts (ScanDevices and
// AcquireScan fail with a message).
TScanOutcome AcquireScan(const QString& device, const TScanProgress& progress, QImage& image,
                         QString& error);
