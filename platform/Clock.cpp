/*
 * Keeps the current clock in a file-scope pointer that starts at the system clock and that
 * SetClock replaces. The system clock counts from a timer that starts on the first TickCount.
 */
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

namespace {
TSystemClock systemClock;
TClock* current = &systemClock;

QElapsedTimer& Monotonic() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}
} // namespace

TClock& Clock() {
    return *current;
}

void SetClock(TClock* clock) {
    current = clock ? clock : &systemClock;
}

uint64_t TSystemClock::TickCount() {
    return static_cast<uint64_t>(Monotonic().elapsed());
}

void TSystemClock::Sleep(uint32_t ms) {
    QThread::msleep(ms);
}

void TSystemClock::WaitProcessingMessages(uint32_t ms) {
    const uint64_t end = TickCount() + ms;
    for (;;) {
        // Events are processed at least once, even for a wait of 0 ms, and between sleeps of at
        // most 10 ms each.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const uint64_t now = TickCount();
        if (now >= end) {
            break;
        }
        QThread::msleep(static_cast<unsigned long>(std::min<uint64_t>(10, end - now)));
    }
}

void TManualClock::WaitProcessingMessages(uint32_t ms) {
    // Pending events are handled once, then the time jumps ahead by the whole wait.
    QCoreApplication::processEvents();
    now_ += ms;
}
