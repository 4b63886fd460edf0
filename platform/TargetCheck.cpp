/*
 * Checks a name with lstat, so a symbolic link is judged as itself first and then by what it leads
 * to.
 */
#include "platform/TargetCheck.h"

#include <QFile>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

bool NameTaken(const QString& path) {
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool IsWritableTarget(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (lstat(name.constData(), &st) != 0) {
        // Only a missing name is free; any other lstat failure, such as a denied search, refuses
        // the target.
        return errno == ENOENT;
    }
    if (S_ISLNK(st.st_mode) && stat(name.constData(), &st) != 0) {
        // A dangling link: replacing it loses nothing of the user's.
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        return false;
    }
    if (geteuid() == 0) {
        return (st.st_mode & 0222) != 0;
    }
    return access(name.constData(), W_OK) == 0;
}
