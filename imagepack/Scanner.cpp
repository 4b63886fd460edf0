#include "imagepack/Scanner.h"

#include "imagepack/ScanFrames.h"

#include <sane/sane.h>

#include <vector>

namespace {

// After a cancel a device may still hand over what it had buffered; this many reads are waited
// for at most.
constexpr int kMaxReadsAfterCancel = 100000;

// SANE started for the length of a scope.
class TSaneSession {
public:
    TSaneSession() {
        SANE_Int version = 0;
        status_ = sane_init(&version, nullptr);
    }
    ~TSaneSession() {
        if (status_ == SANE_STATUS_GOOD) {
            sane_exit();
        }
    }
    TSaneSession(const TSaneSession&) = delete;
    TSaneSession& operator=(const TSaneSession&) = delete;
    bool Ok() const { return status_ == SANE_STATUS_GOOD; }
    SANE_Status Status() const { return status_; }

private:
    SANE_Status status_;
};

// An open device, closed (after cancelling whatever it was doing) at the end of the scope.
class TSaneDevice {
public:
    explicit TSaneDevice(const QString& name) {
        status_ = sane_open(name.toUtf8().constData(), &handle_);
    }
    ~TSaneDevice() {
        if (status_ == SANE_STATUS_GOOD) {
            sane_cancel(handle_);
            sane_close(handle_);
        }
    }
    TSaneDevice(const TSaneDevice&) = delete;
    TSaneDevice& operator=(const TSaneDevice&) = delete;
    bool Ok() const { return status_ == SANE_STATUS_GOOD; }
    SANE_Status Status() const { return status_; }
    SANE_Handle Handle() const { return handle_; }

private:
    SANE_Handle handle_ = nullptr;
    SANE_Status status_;
};

QString StatusText(SANE_Status status) {
    return QString::fromUtf8(sane_strstatus(status));
}

QString Text(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

bool ToFrameKind(SANE_Frame frame, TScanFrameKind& kind) {
    switch (frame) {
    case SANE_FRAME_GRAY:
        kind = TScanFrameKind::Gray;
        return true;
    case SANE_FRAME_RGB:
        kind = TScanFrameKind::Rgb;
        return true;
    case SANE_FRAME_RED:
        kind = TScanFrameKind::Red;
        return true;
    case SANE_FRAME_GREEN:
        kind = TScanFrameKind::Green;
        return true;
    case SANE_FRAME_BLUE:
        kind = TScanFrameKind::Blue;
        return true;
    default:
        return false;
    }
}

} // namespace

std::vector<TScanDevice> ScanDevices(QString& error) {
    error.clear();
    std::vector<TScanDevice> out;
    TSaneSession session;
    if (!session.Ok()) {
        error =
            QStringLiteral("The scanner interface cannot start: ") + StatusText(session.Status());
        return out;
    }
    const SANE_Device** list = nullptr;
    const SANE_Status status = sane_get_devices(&list, SANE_FALSE);
    if (status != SANE_STATUS_GOOD) {
        error = QStringLiteral("No scanners can be listed: ") + StatusText(status);
        return out;
    }
    for (int i = 0; list != nullptr && list[i] != nullptr; ++i) {
        const SANE_Device* d = list[i];
        TScanDevice device;
        device.Name = Text(d->name);
        device.Description = (Text(d->vendor) + QLatin1Char(' ') + Text(d->model) +
                              QStringLiteral(" (") + Text(d->type) + QLatin1Char(')'))
                                 .simplified();
        out.push_back(device);
    }
    return out;
}

TScanOutcome AcquireScan(const QString& deviceName, const TScanProgress& progress, QImage& image,
                         QString& error) {
    image = QImage();
    error.clear();
    TSaneSession session;
    if (!session.Ok()) {
        error =
            QStringLiteral("The scanner interface cannot start: ") + StatusText(session.Status());
        return TScanOutcome::Failed;
    }
    // Backends expect the device list to have been asked for before a device is opened (SANE's own
    // test backend overruns a buffer otherwise); the local list costs nothing.
    const SANE_Device** list = nullptr;
    sane_get_devices(&list, SANE_TRUE);
    TSaneDevice device(deviceName);
    if (!device.Ok()) {
        error = QStringLiteral("The scanner cannot be opened: ") + StatusText(device.Status());
        return TScanOutcome::Failed;
    }
    TScanAssembler assembler;
    std::vector<SANE_Byte> buffer(64 * 1024);
    for (;;) {
        SANE_Status status = sane_start(device.Handle());
        if (status == SANE_STATUS_CANCELLED) {
            return TScanOutcome::Cancelled;
        }
        if (status != SANE_STATUS_GOOD) {
            error = QStringLiteral("The scan cannot start: ") + StatusText(status);
            return TScanOutcome::Failed;
        }
        SANE_Parameters p{};
        status = sane_get_parameters(device.Handle(), &p);
        TScanFrameParams params;
        if (status != SANE_STATUS_GOOD || !ToFrameKind(p.format, params.Kind)) {
            error = QStringLiteral("The scanner sends a kind of picture that cannot be read.");
            return TScanOutcome::Failed;
        }
        params.LastFrame = p.last_frame != 0;
        params.BytesPerLine = p.bytes_per_line;
        params.PixelsPerLine = p.pixels_per_line;
        params.Lines = p.lines < 0 ? -1 : p.lines;
        params.Depth = p.depth;
        if (!assembler.BeginFrame(params)) {
            error = assembler.Error();
            return TScanOutcome::Failed;
        }
        for (;;) {
            if (progress && !progress(assembler.LinesDone(), assembler.LinesExpected())) {
                // The device stops; reading on until it says so lets the backend end its own
                // reading cleanly (what it still delivers is dropped).
                sane_cancel(device.Handle());
                SANE_Int dropped = 0;
                for (int i = 0; i < kMaxReadsAfterCancel &&
                                sane_read(device.Handle(), buffer.data(), SANE_Int(buffer.size()),
                                          &dropped) == SANE_STATUS_GOOD;
                     ++i) {
                }
                return TScanOutcome::Cancelled;
            }
            SANE_Int length = 0;
            status = sane_read(device.Handle(), buffer.data(), SANE_Int(buffer.size()), &length);
            if (status == SANE_STATUS_EOF) {
                break;
            }
            if (status == SANE_STATUS_CANCELLED) {
                return TScanOutcome::Cancelled;
            }
            if (status != SANE_STATUS_GOOD) {
                error = QStringLiteral("The scan failed: ") + StatusText(status);
                return TScanOutcome::Failed;
            }
            if (length < 0 || size_t(length) > buffer.size() ||
                !assembler.Append(buffer.data(), size_t(length))) {
                error = assembler.Error().isEmpty()
                            ? QStringLiteral("The scanner sent more than it was asked for.")
                            : assembler.Error();
                return TScanOutcome::Failed;
            }
        }
        if (!assembler.EndFrame()) {
            error = assembler.Error();
            return TScanOutcome::Failed;
        }
        if (params.LastFrame) {
            break;
        }
    }
    image = assembler.Result();
    if (image.isNull()) {
        error = QStringLiteral("The scanner sent an incomplete picture.");
        return TScanOutcome::Failed;
    }
    return TScanOutcome::Done;
}
