/*
 * Derives an image's sound name by swapping the file name's extension, and finds a regular file
 * under that name.
 */
#include "platform/SoundPath.h"

#include <QFile>

#include <sys/stat.h>

namespace {

QString WithExtension(const QString& path, const QString& extension) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot before the last slash belongs to a folder, so the name has no extension: "a.b/c" gives
    // "a.b/c.wav".
    const qsizetype stemEnd = dot > slash ? dot : path.size();
    return path.left(stemEnd) + extension;
}

bool IsRegularFile(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

QString SoundNameFor(const QString& imagePath) {
    return WithExtension(imagePath, QStringLiteral(".wav"));
}

QString SoundPathFor(const QString& imagePath) {
    for (const QString& extension : {QStringLiteral(".wav"), QStringLiteral(".WAV")}) {
        const QString candidate = WithExtension(imagePath, extension);
        // A candidate equal to the image itself, as for "x.wav", is skipped, so an image is never
        // its own sound.
        if (candidate != imagePath && IsRegularFile(candidate))
            return candidate;
    }
    return QString();
}
