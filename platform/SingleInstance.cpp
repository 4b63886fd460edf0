/*
 * Keeps one running copy per program path and lets a later copy hand its file names to it. The
 * program path becomes a fixed-length stem, and an exclusive flock on stem.lock in the user's
 * runtime folder decides the role. The first copy listens on stem.sock; TInstanceServer accepts
 * this user's connections, feeds each one into a THandOverParser, answers with one byte and emits
 * NamesReceived. A second copy calls SendHandOver, which retries the connect, writes the encoded
 * names, shuts its write side and waits for that byte, all within one deadline.
 */
#include "platform/SingleInstance.h"

#include "platform/HandOverFrame.h"

#include <QCryptographicHash>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// A name held in memory costs more than its bytes: its string and its place in the list.
constexpr size_t kNameOverhead = 64;
// Connections taken per wake of the listening socket, so a flood cannot hold the event loop.
constexpr int kAcceptsPerWake = 64;
// How long the listening socket rests when no file handle is left for a new connection, instead
// of waking the loop again at once.
constexpr int kAcceptPauseMs = 100;

// Monotonic milliseconds, so idle times and deadlines do not jump when the wall clock is changed.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// lstat does not follow a symbolic link, so a link to a folder fails. The folder must also belong
// to this user and give no rights to the group or to others.
bool SafeFolder(const std::string& folder) {
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// The path and its closing NUL must fit in sun_path; with the usual 108 bytes, a path of 107
// characters fits and one of 108 is refused.
bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sends until every byte is out or the deadline passes. MSG_NOSIGNAL turns a closed peer into an
// error instead of SIGPIPE; when the socket is full or the call was interrupted, it waits for
// POLLOUT for the time left.
bool WriteAll(int fd, const std::string& data, int64_t deadline) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        const int64_t left = deadline - NowMs();
        if (left <= 0) {
            return false;
        }
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
    return true;
}

} // namespace

// Slashes become '|' so the name holds no path separator; /usr/bin/app gives |usr|bin|app.
std::string InstanceMutexName(const std::string& programPath) {
    std::string name = programPath;
    std::replace(name.begin(), name.end(), '/', '|');
    return name;
}

// The first 32 hex digits of the SHA-256 give a stem of fixed length however long the program path
// is, which keeps the socket path within sun_path.
std::string InstanceFileStem(const std::string& mutexName) {
    const QByteArray hash = QCryptographicHash::hash(
        QByteArray(mutexName.data(), static_cast<qsizetype>(mutexName.size())),
        QCryptographicHash::Sha256);
    return "Tavenor-" + hash.toHex().left(32).toStdString();
}

// XDG_RUNTIME_DIR is used only when it is absolute and passes SafeFolder. Otherwise a folder under
// /tmp is made with mode 0700; one that already exists is used only if it passes SafeFolder too,
// else the result is empty.
std::string UserRuntimeFolder() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && xdg[0] == '/' && SafeFolder(xdg)) {
        return xdg;
    }
    std::string user;
    if (const passwd* pw = ::getpwuid(::getuid())) {
        user = pw->pw_name;
    } else {
        user = std::to_string(::getuid());
    }
    const std::string folder = "/tmp/runtime-" + user;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    return SafeFolder(folder) ? folder : std::string();
}

// Joins a relative name to the current folder, then drops empty parts and '.', while '..' removes
// the previous part and never climbs above the root. Given '/home/u', 'a/../b/./c' becomes
// '/home/u/b/c'. Symbolic links are not resolved.
std::string AbsoluteName(const std::string& name, const std::string& currentFolder) {
    const std::string joined = !name.empty() && name[0] == '/' ? name : currentFolder + "/" + name;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= joined.size()) {
        size_t end = joined.find('/', start);
        if (end == std::string::npos) {
            end = joined.size();
        }
        const std::string part = joined.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) {
        out += "/" + part;
    }
    return out.empty() ? std::string("/") : out;
}

// An empty folder or a failed open returns the lock with its default role. O_NOFOLLOW refuses a
// symbolic link at the lock name. Only EWOULDBLOCK, meaning another process holds the lock, makes
// this copy Second; any other flock failure gives Alone.
TInstanceLock AcquireInstanceLock(const std::string& folder, const std::string& stem) {
    TInstanceLock lock;
    if (folder.empty()) {
        return lock;
    }
    lock.LockPath = folder + "/" + stem + ".lock";
    lock.SocketPath = folder + "/" + stem + ".sock";
    const int fd = ::open(lock.LockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return lock;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lock.Role = TInstanceRole::First;
        lock.LockFd = fd; // held, and inherited by nobody, until the process ends
        return lock;
    }
    const int saved = errno;
    ::close(fd);
    lock.Role = saved == EWOULDBLOCK ? TInstanceRole::Second : TInstanceRole::Alone;
    return lock;
}

bool SendHandOver(const std::string& socketPath, const std::vector<std::string>& names,
                  int timeoutMs, std::string& error) {
    const int64_t deadline = NowMs() + timeoutMs;
    sockaddr_un address{};
    if (!FillAddress(socketPath, address)) {
        error = "the socket path is too long";
        return false;
    }
    int fd = -1;
    // The wait between attempts doubles from 10 ms and stops growing at 200 ms: 10, 20, 40, 80,
    // 160, 200, 200.
    int delayMs = 10;
    // The first copy listens only once its application object exists: retry for a while.
    for (;;) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            error = std::strerror(errno);
            return false;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            break;
        }
        const int saved = errno;
        // A nonblocking connect may still be under way. It counts as made only if the socket
        // becomes writable within the time left and SO_ERROR shows no error.
        if (saved == EINPROGRESS || saved == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            const int64_t left = deadline - NowMs();
            int soError = 0;
            socklen_t length = sizeof soError;
            if (left > 0 && ::poll(&p, 1, static_cast<int>(left)) == 1 &&
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) == 0 && soError == 0) {
                break;
            }
        }
        ::close(fd);
        fd = -1;
        // A retry is not made when its sleep would reach the deadline.
        if (NowMs() + delayMs >= deadline) {
            error = "the running copy does not answer";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        delayMs = std::min(delayMs * 2, 200);
    }
    if (!WriteAll(fd, EncodeHandOver(names), deadline)) {
        ::close(fd);
        error = "the running copy does not answer";
        return false;
    }
    ::shutdown(fd, SHUT_WR);
    // Shutting the write side marks the end of the message for the reader. The copy then waits for
    // the one-byte answer; end of stream or a hard error counts as a refusal.
    for (;;) {
        const int64_t left = deadline - NowMs();
        if (left <= 0) {
            break;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        char answer = 0;
        const ssize_t n = ::recv(fd, &answer, 1, 0);
        if (n == 1) {
            ::close(fd);
            return true;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            break;
        }
    }
    ::close(fd);
    error = "the running copy did not take the file names";
    return false;
}

// Counts each name as its bytes plus kNameOverhead, the measure WaitingBytes also uses; names of
// 10 and 20 bytes cost 158.
size_t HandOverCost(const std::vector<QByteArray>& names) {
    size_t cost = 0;
    for (const QByteArray& name : names) {
        cost += size_t(name.size()) + kNameOverhead;
    }
    return cost;
}

// Received counts the raw bytes read, and LastActive holds the steady time of the last data, which
// picks the connection to drop first.
struct TInstanceServer::Connection {
    int Fd = -1;
    QSocketNotifier* Notifier = nullptr;
    QTimer* Timeout = nullptr;
    THandOverParser Parser;
    size_t Received = 0;
    int64_t LastActive = 0;
};

TInstanceServer::TInstanceServer(QObject* parent) : QObject(parent) {}

// Drop removes each connection from the list, so taking the last one each time empties it. The
// socket file is unlinked only after Listen succeeded.
TInstanceServer::~TInstanceServer() {
    while (!connections_.empty()) {
        Drop(connections_.back());
    }
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
}

bool TInstanceServer::Listen(const std::string& socketPath) {
    sockaddr_un address{};
    if (!FillAddress(socketPath, address)) {
        return false;
    }
    // We hold the lock, so a socket file left here belongs to a copy that has ended.
    ::unlink(socketPath.c_str());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        return false;
    }
    // The umask of 077 during bind leaves the socket file to its owner alone.
    const mode_t old = ::umask(077);
    const bool bound =
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(old);
    if (!bound || ::listen(fd_, 16) != 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    path_ = socketPath;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TInstanceServer::Accept);
    return true;
}

// Read may drop connections, so the loop goes over a copy and reads only those still listed.
void TInstanceServer::ProcessPending() {
    Accept();
    const std::vector<Connection*> open = connections_;
    for (Connection* c : open) {
        if (std::find(connections_.begin(), connections_.end(), c) != connections_.end()) {
            Read(c);
        }
    }
}

// Turning the notifier off stops wakes for waiting connections, and paused_ keeps Accept from
// running until the timer turns it back on.
void TInstanceServer::PauseListening() {
    if (paused_ || notifier_ == nullptr) {
        return;
    }
    paused_ = true;
    notifier_->setEnabled(false);
    QTimer::singleShot(kAcceptPauseMs, this, [this] {
        paused_ = false;
        notifier_->setEnabled(true);
    });
}

void TInstanceServer::Accept() {
    if (fd_ < 0 || paused_) {
        return;
    }
    // What is left waiting wakes the loop again on its next turn.
    for (int taken = 0; taken < kAcceptsPerWake; ++taken) {
        // At the limit, the connection idle the longest is dropped to make room for the new one.
        if (connections_.size() >= kHandOverMaxConnections) {
            DropLongestIdle();
        }
        int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0 && (errno == EMFILE || errno == ENFILE) && !connections_.empty()) {
            // Out of file handles: an idle connection makes room for one that may be a real start.
            DropLongestIdle();
            fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        }
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The socket stays readable while the connection waits: without a rest the
                // loop would wake for it again at once and spin.
                PauseListening();
            }
            return;
        }
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
            peer.uid != ::getuid()) {
            // Only this user's own programs may hand names over.
            ::close(fd);
            continue;
        }
        // Each connection gets its own read notifier and a single-shot timer that drops it after
        // kHandOverReadTimeoutMs, however active it is. The first Read takes any bytes that have
        // already arrived.
        auto* c = new Connection;
        c->Fd = fd;
        c->LastActive = SteadyMs();
        c->Notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        c->Timeout = new QTimer(this);
        c->Timeout->setSingleShot(true);
        connect(c->Notifier, &QSocketNotifier::activated, this, [this, c] { Read(c); });
        connect(c->Timeout, &QTimer::timeout, this, [this, c] { Drop(c); });
        c->Timeout->start(kHandOverReadTimeoutMs);
        connections_.push_back(c);
        Read(c);
    }
}

// Adds the figure QueuedBytes reports, when it is set, to each open connection's raw bytes and the
// overhead of the names it has parsed.
size_t TInstanceServer::WaitingBytes() const {
    size_t bytes = QueuedBytes ? QueuedBytes() : 0;
    for (const Connection* c : connections_) {
        bytes += c->Received + c->Parser.Names().size() * kNameOverhead;
    }
    return bytes;
}

// The smallest LastActive is the connection idle the longest; an empty list leaves nothing to
// drop.
void TInstanceServer::DropLongestIdle() {
    const auto idle = std::min_element(
        connections_.begin(), connections_.end(),
        [](const Connection* a, const Connection* b) { return a->LastActive < b->LastActive; });
    if (idle != connections_.end()) {
        Drop(*idle);
    }
}

void TInstanceServer::Read(Connection* c) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::recv(c->Fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            c->Received += size_t(n);
            c->LastActive = SteadyMs();
            // A message that would take the memory held for hand-overs past its limit is refused.
            if (WaitingBytes() > kHandOverMaxWaitingBytes) {
                Drop(c);
                return;
            }
            const auto state = c->Parser.Feed(buffer, static_cast<size_t>(n));
            if (state == THandOverParser::TState::Bad) {
                Drop(c);
                return;
            }
            if (state == THandOverParser::TState::Done) {
                break;
            }
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            return; // more later
        }
        break; // the sender finished writing (or failed)
    }
    // Reached at end of stream or on an error: anything short of a complete message drops the
    // connection without an answer.
    if (c->Parser.State() != THandOverParser::TState::Done) {
        Drop(c);
        return;
    }
    std::vector<QByteArray> names;
    names.reserve(c->Parser.Names().size());
    for (const std::string& name : c->Parser.Names()) {
        names.emplace_back(name.data(), static_cast<qsizetype>(name.size()));
    }
    // The byte tells the sender its names were taken, and a failed send is ignored. The names are
    // emitted only after Drop, so a slot that handles them sees the connection already gone.
    const char ack = 1;
    (void)::send(c->Fd, &ack, 1, MSG_NOSIGNAL);
    Drop(c);
    emit NamesReceived(names);
}

// Deletes c, so each connection is dropped once. The lambdas that capture c are disconnected
// first, so none of them can run on a freed connection.
void TInstanceServer::Drop(Connection* c) {
    connections_.erase(std::remove(connections_.begin(), connections_.end(), c),
                       connections_.end());
    // Nothing queued for this connection may reach it once it is gone: its handle number is
    // soon given to a new connection.
    c->Notifier->setEnabled(false);
    c->Notifier->disconnect(this);
    c->Notifier->deleteLater();
    c->Timeout->stop();
    c->Timeout->disconnect(this);
    c->Timeout->deleteLater();
    ::close(c->Fd);
    delete c;
}
