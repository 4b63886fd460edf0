#pragma once
// One running copy per program file. The first copy holds a lock file and listens on a socket,
// both in the user's runtime folder under a name hashed from the program's path; a second copy
// finds the lock held, sends its file names to the first and ends. The second copy does all of
// this before any Qt application object exists, so it needs no display.
#include <QByteArray>
#include <QObject>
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

// The first copy's side: accepts connections of this user only, reads one message from each,
// answers one byte on receipt and reports the names. Messages that break the layout or a limit
// are dropped with their connection.
class TInstanceServer : public QObject {
    Q_OBJECT
public:
    explicit TInstanceServer(QObject* parent = nullptr);
    ~TInstanceServer() override;
    // Removes a stale socket file and listens; false when that fails.
    bool Listen(const std::string& socketPath);
    // Accepts and reads what is waiting now (the event loop does the same on its own).
    void ProcessPending();

signals:
    void NamesReceived(const std::vector<QByteArray>& names);

private:
    struct Connection;
    void Accept();
    void Read(Connection* connection);
    void Drop(Connection* connection);

    int fd_ = -1;
    std::string path_;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<Connection*> connections_;
};
