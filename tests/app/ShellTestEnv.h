#pragma once
// A temporary home folder for the folder-tree tests: HOME and XDG_CONFIG_HOME point into a
// temporary folder for the life of the object (the desktop folder is set by user-dirs.dirs).
#include "tests/support/ChildTest.h"
#include "tests/support/TestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

class TTempHome {
public:
    explicit TTempHome(const QString& desktopName = QString())
        : oldHome_(qgetenv("HOME")), oldConfig_(qgetenv("XDG_CONFIG_HOME")) {
        QDir().mkpath(Home());
        QDir().mkpath(dir_.Path("config"));
        if (!desktopName.isEmpty()) {
            QDir().mkpath(Home() + "/" + desktopName);
            dir_.Write("config/user-dirs.dirs",
                       ("XDG_DESKTOP_DIR=\"$HOME/" + desktopName + "\"\n").toUtf8());
        } else {
            dir_.Write("config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
        }
        qputenv("HOME", Home().toUtf8());
        qputenv("XDG_CONFIG_HOME", dir_.Path("config").toUtf8());
    }
    ~TTempHome() {
        qputenv("HOME", oldHome_);
        if (oldConfig_.isEmpty()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", oldConfig_);
        }
    }
    QString Home() const { return QDir::cleanPath(dir_.Path("home")); }
    QString Path(const QString& rel) const { return Home() + "/" + rel; }
    void Mkdir(const QString& rel) const { QDir().mkpath(Path(rel)); }

private:
    TTestDir dir_;
    QByteArray oldHome_;
    QByteArray oldConfig_;
};

// Mount tests mount in a mount namespace of their own. unshare() moves only the thread that calls
// it: threads the test program made before (a transfer batch's pool) would stay outside and see
// other mounts, and every later test would run in the changed namespace. So such a test runs in
// a process of its own: the test program again, filtered to that one test, which enters the
// namespace before its body runs. The test program itself waits for it (within a deadline) and
// reports its failures as the test's own; where no namespace can be made the test is skipped.
//
// A test begins with RUN_IN_PRIVATE_MOUNT_NAMESPACE(); the rest of its body runs only in the
// child.
#define RUN_IN_PRIVATE_MOUNT_NAMESPACE()                                                           \
    do {                                                                                           \
        const TMountNamespaceStep mountStep = EnterPrivateMountNamespace();                        \
        if (!mountStep.Skip.isEmpty()) {                                                           \
            GTEST_SKIP() << mountStep.Skip.toStdString();                                          \
        }                                                                                          \
        if (!mountStep.RunBody) {                                                                  \
            return;                                                                                \
        }                                                                                          \
    } while (false)

struct TMountNamespaceStep {
    bool RunBody = false; // in the child, inside its namespace
    QString Skip;         // why the test is skipped
};

// Long enough for a start of the test program with sanitizers on a loaded machine.
inline constexpr int kMountNamespaceDeadlineMs = 300'000;

// Whether a process may make a private mount namespace here: tried in a forked process that
// does nothing else, so this one stays as it is.
inline bool CanMakePrivateMountNamespace() {
    const pid_t pid = ::fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        const bool made = ::unshare(CLONE_NEWNS) == 0 &&
                          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        ::_exit(made ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline TMountNamespaceStep EnterPrivateMountNamespace() {
    if (::getuid() != 0) {
        return {false, QStringLiteral("mounting needs root")};
    }
    if (IsChildTestRun()) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ADD_FAILURE() << "no private mount namespace in the child";
            return {};
        }
        return {true, QString()};
    }
    if (!CanMakePrivateMountNamespace()) {
        return {false, QStringLiteral("no private mount namespace here")};
    }
    RunCurrentTestInChild(kMountNamespaceDeadlineMs);
    return {};
}
