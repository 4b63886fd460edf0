#pragma once
// One running copy per program file. The first copy holds a lock file and listens on a socket,
// both in the user's runtime folder under a name hashed from the program's path; a second copy
// finds the lock held, sends its file names to the first and ends. The second copy does all of
// this before any Qt application object exists, so it needs no display.
#include <QByteArray>
#include <QObject>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class QSocketNotifier;
class QTimer;

// The instance name of a program path: the path with every "/" replaced by "|".
std::string InstanceMutexName(const std::string& programPath);
// The file names of the lock and the socket: "Tavenor-" and the first 32 hex digits of the
// SHA-256 of the instance name.
std::string InstanceFileStem(const std::string& mutexName);
// The user's runtime folder ($XDG_RUNTIME_DIR, else /tmp/runtime-<user>, made 0700), checked to
// belong to this user and to be closed to others; empty when no safe folder exists.
std::string UserRuntimeFolder();
// A name made absolute against the given folder, "." and ".." resolved by text (links are not
// followed). Bytes are kept exactly.
std::string AbsoluteName(const std::string& name, const std::string& currentFolder);

enum class TInstanceRole { First, Second, Alone };

// Decides the role of this start. `Alone`: no safe runtime folder or no lock could be made, so
// the program runs without hand-over. The lock is held until the process ends.
struct TInstanceLock {
    TInstanceRole Role = TInstanceRole::Alone;
    std::string LockPath;
    std::string SocketPath;
    int LockFd = -1;
};
TInstanceLock AcquireInstanceLock(const std::string& folder, const std::string& stem);

// The second copy's side: connects (retrying while the first copy is still starting), sends the
// names and waits for the one-byte answer. False with a reason after `timeoutMs`.
bool SendHandOver(const std::string& socketPath, const std::vector<std::string>& names,
                  int timeoutMs, std::string& error);

// Limits of the first copy's side, so that other programs of the user cannot make it hold
// memory or file handles without end: the connections open at once, the time one may take to
// deliver its message, and the bytes held for messages being received and for names received
// but not applied yet, all together.
constexpr size_t kHandOverMaxConnections = 32;
constexpr int kHandOverReadTimeoutMs = 3000;
constexpr size_t kHandOverMaxWaitingBytes = 16u << 20;

// What names held in memory count against kHandOverMaxWaitingBytes: their bytes and a fixed
// share for each.
size_t HandOverCost(const std::vector<QByteArray>& names);

// The first copy's side: accepts connections of this user only, reads one message from each,
// answers one byte on receipt and reports the names. Messages that break the layout or a limit
// are dropped with their connection, so their sender reports that its names were not taken.
// With kHandOverMaxConnections open, the one idle longest is closed for a new one.
class TInstanceServer : public QObject {
    Q_OBJECT
public:
    explicit TInstanceServer(QObject* parent = nullptr);
    ~TInstanceServer() override;
    // Removes a stale socket file and listens; false when that fails.
    bool Listen(const std::string& socketPath);
    // Accepts and reads what is waiting now (the event loop does the same on its own).
    void ProcessPending();
    size_t ConnectionCount() const { return connections_.size(); }
    // The cost (HandOverCost) of names reported and not applied yet, which counts against the
    // same limit as the messages being received. Unset: none.
    std::function<size_t()> QueuedBytes;

signals:
    void NamesReceived(const std::vector<QByteArray>& names);

private:
    struct Connection;
    void Accept();
    void Read(Connection* connection);
    void Drop(Connection* connection);
    void DropLongestIdle();
    size_t WaitingBytes() const;
    void PauseListening();

    int fd_ = -1;
    std::string path_;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<Connection*> connections_;
    bool paused_ = false;
};
