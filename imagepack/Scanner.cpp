#include "imagepack/Scanner.h"

#include "imagepack/ScanFrames.h"
#include "platform/Clock.h"

#include <sane/sane.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <poll.h>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// After a cancel a device may still hand over what it had buffered; this many reads are waited
// for at most.
constexpr int kMaxReadsAfterCancel = 100000;
// One wait for the device lasts this long before the caller is asked again, so its window
// repaints and its Cancel is seen.
constexpr int kWaitSliceMs = 50;
// How long a device told to cancel gets to end the call under way before it is left to itself.
constexpr uint64_t kCancelGraceMs = 5000;
constexpr size_t kReadBytes = 64 * 1024;

// SANE started and, once opened, one device. Only one exists at a time in the process. A call
// left running on a reading thread keeps it alive until the call returns: closing the device or
// ending SANE under a running call would free what that call uses.
class TSaneUse {
public:
    // SANE started; null with `error` when it cannot start or an earlier scan still holds it.
    static std::shared_ptr<TSaneUse> Start(QString& error);
    ~TSaneUse();
    TSaneUse(const TSaneUse&) = delete;
    TSaneUse& operator=(const TSaneUse&) = delete;

    bool Open(const QString& name, QString& error);
    SANE_Handle Handle() const { return handle_; }

private:
    TSaneUse() = default;
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static bool inUse_; // guarded by Mutex()
    SANE_Handle handle_ = nullptr;
    bool started_ = false;
    bool open_ = false;
};

bool TSaneUse::inUse_ = false;

QString StatusText(SANE_Status status) {
    return QString::fromUtf8(sane_strstatus(status));
}

std::shared_ptr<TSaneUse> TSaneUse::Start(QString& error) {
    {
        std::lock_guard lock(Mutex());
        if (inUse_) {
            error = QStringLiteral(
                "The scanner has not ended the last scan; it cannot be used until it does.");
            return nullptr;
        }
        inUse_ = true;
    }
    std::shared_ptr<TSaneUse> use(new TSaneUse);
    SANE_Int version = 0;
    const SANE_Status status = sane_init(&version, nullptr);
    if (status != SANE_STATUS_GOOD) {
        error = QStringLiteral("The scanner interface cannot start: ") + StatusText(status);
        return nullptr;
    }
    use->started_ = true;
    return use;
}

TSaneUse::~TSaneUse() {
    if (open_) {
        sane_cancel(handle_);
        sane_close(handle_);
    }
    if (started_) {
        sane_exit();
    }
    std::lock_guard lock(Mutex());
    inUse_ = false;
}

bool TSaneUse::Open(const QString& name, QString& error) {
    const SANE_Status status = sane_open(name.toUtf8().constData(), &handle_);
    if (status != SANE_STATUS_GOOD) {
        error = QStringLiteral("The scanner cannot be opened: ") + StatusText(status);
        return false;
    }
    open_ = true;
    return true;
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

// How a wait for the device ended.
enum class TWait { Done, Stalled, Cancelled };

// The blocking calls of a device that offers no way to wait without blocking, made on a thread of
// their own: the scan waits for each with a deadline and keeps its caller's window alive. What
// the thread uses (the device, the buffer it reads into) is shared with it, so a call that never
// returns can be left behind safely.
class TCallThread {
public:
    enum class TCall { None, Start, Read, Quit };

    explicit TCallThread(std::shared_ptr<TSaneUse> use) : state_(std::make_shared<TState>()) {
        state_->Use = std::move(use);
        state_->Buffer.resize(kReadBytes);
        thread_ = std::thread([state = state_] { Serve(*state); });
    }
    ~TCallThread() {
        {
            std::lock_guard lock(state_->Mutex);
            state_->Pending = TCall::Quit;
        }
        state_->Changed.notify_all();
        if (Idle()) {
            thread_.join();
        } else {
            // Still inside the backend: the thread ends, and lets go of the device, when its
            // call returns.
            thread_.detach();
        }
    }
    TCallThread(const TCallThread&) = delete;
    TCallThread& operator=(const TCallThread&) = delete;

    void Begin(TCall call) {
        {
            std::lock_guard lock(state_->Mutex);
            state_->Pending = call;
            state_->Finished = false;
        }
        state_->Changed.notify_all();
    }
    // Waits at most `ms` for the call under way; true when it has returned.
    bool WaitFor(int ms) {
        std::unique_lock lock(state_->Mutex);
        return state_->Changed.wait_for(lock, std::chrono::milliseconds(ms),
                                        [this] { return state_->Finished; });
    }
    bool Idle() {
        std::lock_guard lock(state_->Mutex);
        return state_->Finished;
    }
    // What the last call returned (read only once it has returned).
    SANE_Status Status() const { return state_->Status; }
    SANE_Int Length() const { return state_->Length; }
    const SANE_Byte* Data() const { return state_->Buffer.data(); }

private:
    struct TState {
        std::mutex Mutex;
        std::condition_variable Changed;
        TCall Pending = TCall::None;
        bool Finished = true;
        SANE_Status Status = SANE_STATUS_GOOD;
        SANE_Int Length = 0;
        std::vector<SANE_Byte> Buffer;
        std::shared_ptr<TSaneUse> Use;
    };

    static void Serve(TState& state) {
        for (;;) {
            TCall call;
            {
                std::unique_lock lock(state.Mutex);
                state.Changed.wait(lock, [&state] { return state.Pending != TCall::None; });
                call = state.Pending;
                if (call == TCall::Quit) {
                    return;
                }
                state.Pending = TCall::None;
            }
            SANE_Int length = 0;
            const SANE_Status status = call == TCall::Start
                                           ? sane_start(state.Use->Handle())
                                           : sane_read(state.Use->Handle(), state.Buffer.data(),
                                                       SANE_Int(state.Buffer.size()), &length);
            {
                std::lock_guard lock(state.Mutex);
                state.Status = status;
                state.Length = length;
                state.Finished = true;
            }
            state.Changed.notify_all();
        }
    }

    std::shared_ptr<TState> state_;
    std::thread thread_;
};

// Waits until `fd` can be read, at most `ms`.
bool Readable(int fd, int ms) {
    pollfd p{};
    p.fd = fd;
    p.events = POLLIN;
    return ::poll(&p, 1, ms) > 0;
}

// One acquisition: frames read from an open device into the assembler, every wait for the device
// bounded.
class TScanRun {
public:
    TScanRun(std::shared_ptr<TSaneUse> use, const TScanProgress& progress)
        : use_(std::move(use)), progress_(progress), handle_(use_->Handle()) {}

    TScanOutcome Acquire(QImage& image, QString& error);

private:
    // Asks the caller whether to go on; it keeps its window alive meanwhile.
    bool GoOn() {
        return !progress_ || progress_(assembler_.LinesDone(), assembler_.LinesExpected());
    }
    bool Stalled() const { return Clock().TickCount() - lastDelivery_ >= kScanStallMs; }
    // Runs a blocking call on the call thread and waits for it.
    TWait Call(TCallThread::TCall call);
    // The next piece of the current frame: `status`, and `length` bytes at `data`.
    TWait Read(SANE_Status& status, SANE_Int& length, const SANE_Byte*& data);
    TWait PolledRead(SANE_Status& status, SANE_Int& length);
    // Tells the device to stop and lets it end what it was doing, within a grace time.
    void Cancel();
    TScanOutcome EndWait(TWait wait, QString& error);
    TScanOutcome ReadFrame(QString& error);

    std::shared_ptr<TSaneUse> use_;
    const TScanProgress& progress_;
    SANE_Handle handle_;
    std::unique_ptr<TCallThread> calls_;
    TScanAssembler assembler_;
    std::vector<SANE_Byte> buffer_;
    int selectFd_ = -1; // the frame is read without blocking, waiting on this descriptor
    uint64_t lastDelivery_ = 0;
};

TWait TScanRun::Call(TCallThread::TCall call) {
    if (!calls_) {
        calls_ = std::make_unique<TCallThread>(use_);
    }
    calls_->Begin(call);
    while (!calls_->WaitFor(kWaitSliceMs)) {
        if (Stalled()) {
            return TWait::Stalled;
        }
        if (!GoOn()) {
            return TWait::Cancelled;
        }
    }
    return TWait::Done;
}

TWait TScanRun::PolledRead(SANE_Status& status, SANE_Int& length) {
    // The backend says when data is there. Once the announced lines are in only the end is left
    // to collect, and a frame of unknown length may end at any read: both are read after each
    // wait, ready or not (the read does not block).
    const bool whole =
        assembler_.LinesExpected() >= 0 && assembler_.LinesDone() >= assembler_.LinesExpected();
    const bool openEnded = assembler_.LinesExpected() < 0;
    for (int round = 0;; ++round) {
        const bool ready = Readable(selectFd_, round == 0 && whole ? 0 : kWaitSliceMs);
        if (ready || whole || openEnded) {
            length = 0;
            status = sane_read(handle_, buffer_.data(), SANE_Int(buffer_.size()), &length);
            if (status != SANE_STATUS_GOOD || length != 0) {
                return TWait::Done;
            }
        }
        if (Stalled()) {
            return TWait::Stalled;
        }
        if (!GoOn()) {
            return TWait::Cancelled;
        }
    }
}

TWait TScanRun::Read(SANE_Status& status, SANE_Int& length, const SANE_Byte*& data) {
    if (selectFd_ >= 0) {
        data = buffer_.data();
        return PolledRead(status, length);
    }
    const TWait wait = Call(TCallThread::TCall::Read);
    if (wait == TWait::Done) {
        status = calls_->Status();
        length = calls_->Length();
        data = calls_->Data();
    }
    return wait;
}

void TScanRun::Cancel() {
    // Allowed while another thread is inside a call of the same device: it makes that call end.
    sane_cancel(handle_);
    const uint64_t since = Clock().TickCount();
    auto inGrace = [&] { return Clock().TickCount() - since < kCancelGraceMs; };
    // Reading on until the device says it has stopped lets the backend end its own reading
    // cleanly; what it still delivers is dropped.
    if (selectFd_ >= 0) {
        SANE_Int length = 0;
        for (int i = 0; i < kMaxReadsAfterCancel &&
                        sane_read(handle_, buffer_.data(), SANE_Int(buffer_.size()), &length) ==
                            SANE_STATUS_GOOD &&
                        length > 0;
             ++i) {
        }
        return;
    }
    if (!calls_) {
        return;
    }
    // The call under way, if any, ends first.
    auto ended = [&] {
        while (!calls_->WaitFor(kWaitSliceMs)) {
            if (!inGrace()) {
                return false; // the call is left to its thread
            }
            GoOn();
        }
        return true;
    };
    if (!ended()) {
        return;
    }
    for (int i = 0; i < kMaxReadsAfterCancel; ++i) {
        calls_->Begin(TCallThread::TCall::Read);
        if (!ended() || calls_->Status() != SANE_STATUS_GOOD) {
            return;
        }
    }
}

TScanOutcome TScanRun::EndWait(TWait wait, QString& error) {
    Cancel();
    if (wait == TWait::Cancelled) {
        return TScanOutcome::Cancelled;
    }
    error = QStringLiteral("The scanner has sent nothing for %1 seconds; the scan is stopped.")
                .arg(kScanStallMs / 1000);
    return TScanOutcome::Failed;
}

TScanOutcome TScanRun::ReadFrame(QString& error) {
    for (;;) {
        if (!GoOn()) {
            return EndWait(TWait::Cancelled, error);
        }
        SANE_Status status = SANE_STATUS_GOOD;
        SANE_Int length = 0;
        const SANE_Byte* data = nullptr;
        const TWait wait = Read(status, length, data);
        if (wait != TWait::Done) {
            return EndWait(wait, error);
        }
        if (status == SANE_STATUS_EOF) {
            return TScanOutcome::Done;
        }
        if (status == SANE_STATUS_CANCELLED) {
            return TScanOutcome::Cancelled;
        }
        if (status != SANE_STATUS_GOOD) {
            error = QStringLiteral("The scan failed: ") + StatusText(status);
            return TScanOutcome::Failed;
        }
        if (length < 0 || size_t(length) > kReadBytes || !assembler_.Append(data, size_t(length))) {
            error = assembler_.Error().isEmpty()
                        ? QStringLiteral("The scanner sent more than it was asked for.")
                        : assembler_.Error();
            return TScanOutcome::Failed;
        }
        if (length > 0) {
            lastDelivery_ = Clock().TickCount();
        }
    }
}

TScanOutcome TScanRun::Acquire(QImage& image, QString& error) {
    buffer_.resize(kReadBytes);
    for (;;) {
        // Starting may take long (a lamp warms up, a page is fed): it runs on the call thread.
        selectFd_ = -1;
        lastDelivery_ = Clock().TickCount();
        TWait wait = TWait::Done;
        try {
            wait = Call(TCallThread::TCall::Start);
        } catch (const std::system_error&) {
            error = QStringLiteral("The scan cannot start: no thread can wait for the scanner.");
            return TScanOutcome::Failed;
        }
        if (wait != TWait::Done) {
            return EndWait(wait, error);
        }
        SANE_Status status = calls_->Status();
        if (status == SANE_STATUS_CANCELLED) {
            return TScanOutcome::Cancelled;
        }
        if (status != SANE_STATUS_GOOD) {
            error = QStringLiteral("The scan cannot start: ") + StatusText(status);
            return TScanOutcome::Failed;
        }
        SANE_Parameters p{};
        status = sane_get_parameters(handle_, &p);
        TScanFrameParams params;
        if (status != SANE_STATUS_GOOD || !ToFrameKind(p.format, params.Kind)) {
            Cancel();
            error = QStringLiteral("The scanner sends a kind of picture that cannot be read.");
            return TScanOutcome::Failed;
        }
        params.LastFrame = p.last_frame != 0;
        params.BytesPerLine = p.bytes_per_line;
        params.PixelsPerLine = p.pixels_per_line;
        params.Lines = p.lines < 0 ? -1 : p.lines;
        params.Depth = p.depth;
        if (!assembler_.BeginFrame(params)) {
            Cancel();
            error = assembler_.Error();
            return TScanOutcome::Failed;
        }
        // Where the backend can say when data is there, the frame is read here without
        // blocking; otherwise each read blocks on the call thread.
        SANE_Int fd = -1;
        if (sane_get_select_fd(handle_, &fd) == SANE_STATUS_GOOD && fd >= 0 &&
            sane_set_io_mode(handle_, SANE_TRUE) == SANE_STATUS_GOOD) {
            selectFd_ = fd;
        }
        const TScanOutcome frame = ReadFrame(error);
        if (frame != TScanOutcome::Done) {
            return frame;
        }
        if (!assembler_.EndFrame()) {
            error = assembler_.Error();
            return TScanOutcome::Failed;
        }
        if (params.LastFrame) {
            break;
        }
    }
    image = assembler_.Result();
    if (image.isNull()) {
        error = QStringLiteral("The scanner sent an incomplete picture.");
        return TScanOutcome::Failed;
    }
    return TScanOutcome::Done;
}

} // namespace

std::vector<TScanDevice> ScanDevices(QString& error) {
    error.clear();
    std::vector<TScanDevice> out;
    const std::shared_ptr<TSaneUse> use = TSaneUse::Start(error);
    if (!use) {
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
    const std::shared_ptr<TSaneUse> use = TSaneUse::Start(error);
    if (!use) {
        return TScanOutcome::Failed;
    }
    // Backends expect the device list to have been asked for before a device is opened (SANE's own
    // test backend overruns a buffer otherwise); the local list costs nothing.
    const SANE_Device** list = nullptr;
    sane_get_devices(&list, SANE_TRUE);
    if (!use->Open(deviceName, error)) {
        return TScanOutcome::Failed;
    }
    TScanRun run(use, progress);
    return run.Acquire(image, error);
}
