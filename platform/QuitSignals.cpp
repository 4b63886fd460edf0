/*
 * Turns SIGTERM and SIGHUP into a call on the event loop's thread through a pipe: the handler
 * writes one byte, and a socket notifier on the read end empties the pipe and runs the quit
 * callback.
 */
#include "platform/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int gPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    // Nothing else is safe in a signal handler.
    const ssize_t ignored = ::write(gPipe[1], &byte, 1);
    (void)ignored;
}

} // namespace

void InstallQuitSignals(std::function<void()> quit) {
    // A second call returns at once because the pipe is already open; non-blocking ends keep the
    // handler from ever blocking and let the drain loop stop when the pipe is empty.
    if (gPipe[0] >= 0 || ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier =
        new QSocketNotifier(gPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [quit = std::move(quit)] {
        char buffer[64];
        // Emptying the pipe first keeps the notifier from firing again for bytes already seen.
        while (::read(gPipe[0], buffer, sizeof buffer) > 0) {
        }
        quit();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}
