#pragma once
// Change notifications for the folder trees: one inotify instance for the whole process (the
// number of instances per user is small, and every tree shares it) and the mount table.
// Watches are counted, so two trees may watch one folder and each release it on its own.
#include <QByteArray>
#include <QObject>
#include <cstdint>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

struct TDirEvent {
    int Watch = -1;
    uint32_t Mask = 0; // IN_* bits
    uint32_t Cookie = 0;
    QByteArray Name; // raw bytes, empty for events on the watched folder itself
};

class TShellWatcher : public QObject {
    Q_OBJECT
public:
    static TShellWatcher& Instance();

    // Watches a folder for subfolders created, removed and renamed; -1 when the system refuses
    // (no such folder, or the watch limit is reached: refreshing by hand still works).
    int AddWatch(const QByteArray& rawPath);
    void RemoveWatch(int watch);

    // Reads and delivers everything the kernel has queued, now. The event loop does the same on
    // its own; tests call this instead of waiting.
    void ProcessPending();
    // Compares the mount table with the last one read and signals a change.
    void CheckMounts();

signals:
    // One batch of events, in the order the kernel queued them, so a rename's two halves (same
    // cookie) arrive together.
    void DirEvents(const std::vector<TDirEvent>& events);
    // Events were lost: every tree must bring itself in line.
    void Overflow();
    void MountsChanged();

private:
    TShellWatcher();
    ~TShellWatcher() override;

    int fd_ = -1;
    int mountFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QSocketNotifier* mountNotifier_ = nullptr;
    QByteArray lastMounts_;
    std::unordered_map<int, int> counts_;
};
