// GIO comes before any Qt header: its structures have members named like Qt's keywords.
#include <gio/gio.h>

#include "platform/Trash.h"

#include <QFile>
#include <QFileInfo>

bool MoveToTrash(const QString& fileName, QString* errorText) {
    // absoluteFilePath keeps a symbolic link as it stands, so the link is trashed, not its target.
    const QByteArray path = QFile::encodeName(QFileInfo(fileName).absoluteFilePath());
    GFile* file = g_file_new_for_path(path.constData());
    GError* error = nullptr;
    const bool ok = g_file_trash(file, nullptr, &error) != FALSE;
    if (!ok && errorText) {
        *errorText = error ? QString::fromUtf8(error->message) : QString();
    }
    if (error) {
        g_error_free(error);
    }
    g_object_unref(file);
    return ok;
}
