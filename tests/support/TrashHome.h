#pragma once
// GLib reads the data folder once, at its first use, so a test process that moves files to the
// trash points it at a temporary folder of its own before anything in the process asks for it:
// call this from a global of the test file. Empty when the folder could not be made.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdlib>

inline QString TestTrashHome() {
    static const QString home = [] {
        QByteArray templ = QDir::tempPath().toUtf8() + "/tavenor-trash-XXXXXX";
        const char* made = mkdtemp(templ.data());
        const QString path = made ? QString::fromUtf8(made) : QString();
        qputenv("XDG_DATA_HOME", QFile::encodeName(path));
        return path;
    }();
    return home;
}
