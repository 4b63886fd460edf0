#pragma once
// A temporary home folder for the folder-tree tests: HOME and XDG_CONFIG_HOME point into a
// temporary folder for the life of the object (the desktop folder is set by user-dirs.dirs).
#include "tests/support/TestFiles.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <sched.h>
#include <sys/mount.h>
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

// Mount tests mount in a mount namespace of their own (this test process only). Empty when the
// process is now in one, else why the test is skipped.
inline QString EnterPrivateMountNamespace() {
    if (::getuid() != 0) {
        return QStringLiteral("mounting needs root");
    }
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return QStringLiteral("no private mount namespace here");
    }
    return QString();
}
