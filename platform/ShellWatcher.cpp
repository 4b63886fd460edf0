/*
 * Turns the process's one inotify descriptor and the mount table into Qt signals, sent from the
 * event loop through socket notifiers that call ProcessPending and CheckMounts. AddWatch and
 * RemoveWatch keep a count per watch number, because inotify hands back the same number when one
 * folder is added twice; the kernel watch is removed only when that count falls to zero.
 * Everything read in one pass becomes a single DirEvents batch, or an Overflow instead.
 */
#include "platform/ShellWatcher.h"

#include <QSocketNotifier>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// IN_ONLYDIR makes the watch fail for anything that is not a folder; only entries created, removed
// and the two halves of a rename are reported.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

// Rewinds and reads the whole table. A failed read ends the loop and returns what was gathered so
// far, so an error gives a short or empty text that may compare as a change.
QByteArray ReadMounts(int fd) {
    QByteArray all;
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) < 0) {
        return all;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        all.append(buffer, static_cast<qsizetype>(n));
    }
    return all;
}

} // namespace

TShellWatcher& TShellWatcher::Instance() {
    // Lives until the end of the run; its notifiers need the application's event loop.
    static TShellWatcher* watcher = new TShellWatcher;
    return *watcher;
}

TShellWatcher::TShellWatcher() {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &TShellWatcher::ProcessPending);
    }
    // The mount table signals a change as an exceptional condition on its descriptor.
    mountFd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (mountFd_ >= 0) {
        lastMounts_ = ReadMounts(mountFd_);
        mountNotifier_ = new QSocketNotifier(mountFd_, QSocketNotifier::Exception, this);
        connect(mountNotifier_, &QSocketNotifier::activated, this, &TShellWatcher::CheckMounts);
    }
}

TShellWatcher::~TShellWatcher() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (mountFd_ >= 0) {
        ::close(mountFd_);
    }
}

int TShellWatcher::AddWatch(const QByteArray& rawPath) {
    if (fd_ < 0 || rawPath.isEmpty()) {
        return -1;
    }
    const int watch = ::inotify_add_watch(fd_, rawPath.constData(), kWatchMask);
    if (watch >= 0) {
        ++counts_[watch];
    }
    return watch;
}

void TShellWatcher::RemoveWatch(int watch) {
    auto it = counts_.find(watch);
    if (it == counts_.end()) {
        return;
    }
    if (--it->second == 0) {
        counts_.erase(it);
        ::inotify_rm_watch(fd_, watch);
    }
}

void TShellWatcher::ProcessPending() {
    if (fd_ < 0) {
        return;
    }
    std::vector<TDirEvent> events;
    bool overflow = false;
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        // Records vary in length: each header is followed by len name bytes, so the offset moves
        // past both. The loop stops when a whole header no longer fits in what was read.
        for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                overflow = true;
                continue;
            }
            if ((event->mask & IN_IGNORED) != 0) {
                // The kernel dropped the watch (its folder is gone): forget our count.
                counts_.erase(event->wd);
            }
            TDirEvent e;
            e.Watch = event->wd;
            e.Mask = event->mask;
            e.Cookie = event->cookie;
            // The name field is padded with NULs up to len, so qstrnlen cuts it back to the real
            // name.
            if (event->len > 0) {
                e.Name = QByteArray(event->name,
                                    static_cast<qsizetype>(qstrnlen(event->name, event->len)));
            }
            events.push_back(std::move(e));
        }
    }
    // After an overflow the gathered events are not sent, since every tree brings itself in line
    // on Overflow.
    if (overflow) {
        emit Overflow();
    } else if (!events.empty()) {
        emit DirEvents(events);
    }
}

void TShellWatcher::CheckMounts() {
    // Read afresh: the open descriptor only tells that something changed.
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    const QByteArray now = ReadMounts(fd);
    if (fd >= 0) {
        ::close(fd);
    }
    // Consume the change on the watched descriptor too.
    ReadMounts(mountFd_);
    // A signal goes out only on a real difference, so a wake that left the text unchanged stays
    // quiet.
    if (now != lastMounts_) {
        lastMounts_ = now;
        emit MountsChanged();
    }
}
