/*
 * Finds where a path's file name extension starts, so that ExtractFileExt and ChangeFileExt agree
 * on the same split.
 */
#include "platform/FileNames.h"

namespace {

// Where the extension starts, or -1.
qsizetype ExtensionStart(const QString& path) {
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot that starts the name or sits in a folder part starts no extension: for "/a.b/.rc"
    // nameStart and dot are both 5, so -1.
    return dot > nameStart ? dot : -1;
}

} // namespace

QString ExtractFileExt(const QString& path) {
    const qsizetype start = ExtensionStart(path);
    return start < 0 ? QString() : path.mid(start);
}

QString ChangeFileExt(const QString& path, const QString& extension) {
    const qsizetype start = ExtensionStart(path);
    return (start < 0 ? path : path.left(start)) + extension;
}
