#pragma once
// Scanners through SANE: the list of devices, and one picture acquired from a device. Widget-free:
// the caller shows the choice and the progress.
#include <QImage>
#include <QString>

#include <functional>
#include <vector>

struct TScanDevice {
    QString Name;        // SANE's device name ("test:0"), what Acquire takes
    QString Description; // vendor, model and type, for people
};

// The devices SANE finds (network backends may take seconds). Empty when there are none or SANE
// cannot start; `error` says why in the second case.
std::vector<TScanDevice> ScanDevices(QString& error);

// What an acquisition asks of its caller between two reads: whether to go on (false cancels the
// scan at the device), given the lines of the current frame so far and those announced (-1 when
// the device does not know).
using TScanProgress = std::function<bool(int linesDone, int linesExpected)>;

enum class TScanOutcome { Done, Cancelled, Failed };

// Scans one picture with the device's current settings into `image` (Format_RGB888).
TScanOutcome AcquireScan(const QString& device, const TScanProgress& progress, QImage& image,
                         QString& error);
