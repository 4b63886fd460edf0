/*
 * Converts lists of local paths to and from the uri-list, gnome and kde clipboard formats. Every
 * format is written through PathToUri. Reading goes through PathsOfLines, which caps how many
 * bytes and entries it reads and hands each line to UriToPath, so a bad line is skipped and does
 * not fail the whole list. ParseFileClipboard prefers the gnome list and otherwise uses the
 * uri-list together with the kde cut flag; ReadFileClipboard only pulls the three formats out of
 * the mime data for it.
 */
#include "platform/FileClipboard.h"

#include "platform/RawNames.h"

#include <QFile>
#include <QMimeData>
#include <typeinfo>

const char* const kUriListFormat = "text/uri-list";
const char* const kGnomeCopiedFormat = "x-special/gnome-copied-files";
const char* const kKdeCutFormat = "application/x-kde-cutselection";

QByteArray PathToUri(const QString& path) {
    // Built by hand: a path that starts with "//" must not turn into a host name.
    return "file://" + QFile::encodeName(path).toPercentEncoding("/");
}

bool UriToPath(const QByteArray& uri, QString& path) {
    constexpr char kScheme[] = "file:";
    // sizeof counts the terminating NUL, so at least one byte must follow the scheme: "file:"
    // alone is refused.
    if (uri.size() < qsizetype(sizeof(kScheme)) ||
        qstrnicmp(uri.constData(), kScheme, sizeof(kScheme) - 1) != 0) {
        return false;
    }
    QByteArray rest = uri.mid(sizeof(kScheme) - 1);
    if (rest.startsWith("//")) {
        const qsizetype slash = rest.indexOf('/', 2);
        if (slash < 0) {
            return false;
        }
        const QByteArray host = rest.mid(2, slash - 2);
        if (!host.isEmpty() && host.toLower() != "localhost") {
            return false;
        }
        rest = rest.mid(slash);
    }
    // Query and fragment marks are checked before percent decoding, so a name holding an encoded
    // "%3F" still passes.
    if (!rest.startsWith('/') || rest.contains('?') || rest.contains('#')) {
        return false;
    }
    const QByteArray raw = QByteArray::fromPercentEncoding(rest);
    // A NUL cannot be part of a path, and names whose bytes would not come back unchanged through
    // text are refused.
    if (raw.contains('\0') || !NameSurvivesDecoding(raw)) {
        return false;
    }
    path = QFile::decodeName(raw);
    return true;
}

namespace {

// The URIs of a list, one per line: CR LF or LF ends a line, "#" starts a comment line.
QStringList PathsOfLines(const QByteArray& bytes, qsizetype from) {
    QStringList paths;
    qsizetype pos = from;
    const qsizetype end = std::min(bytes.size(), kClipboardMaxBytes);
    while (pos < end && paths.size() < kClipboardMaxEntries) {
        qsizetype next = bytes.indexOf('\n', pos);
        // A line that runs past the byte bound is cut at the bound and still parsed as a URI.
        if (next < 0 || next > end) {
            next = end;
        }
        QByteArray line = bytes.mid(pos, next - pos);
        pos = next + 1;
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        QString path;
        // A line that is no local file URI is dropped, and the lines after it are still read.
        if (UriToPath(line, path)) {
            paths.append(path);
        }
    }
    return paths;
}

} // namespace

QByteArray UriListBytes(const QStringList& paths) {
    QByteArray out;
    for (const QString& path : paths) {
        out += PathToUri(path) + "\r\n";
    }
    return out;
}

QByteArray GnomeCopiedFilesBytes(const QStringList& paths, bool cut) {
    QByteArray out = cut ? "cut" : "copy";
    for (const QString& path : paths) {
        out += '\n' + PathToUri(path);
    }
    return out;
}

QByteArray KdeCutSelectionBytes(bool cut) {
    return cut ? "1" : "0";
}

void WriteFileClipboard(QMimeData& data, const QStringList& paths, bool cut) {
    data.setData(QString::fromLatin1(kUriListFormat), UriListBytes(paths));
    data.setData(QString::fromLatin1(kGnomeCopiedFormat), GnomeCopiedFilesBytes(paths, cut));
    // The kde flag is written only for a cut; the reader takes its absence as a copy.
    if (cut) {
        data.setData(QString::fromLatin1(kKdeCutFormat), KdeCutSelectionBytes(true));
    }
    data.setText(paths.join(QLatin1Char('\n')));
}

bool ParseFileClipboard(const QByteArray& gnome, const QByteArray& kdeCut,
                        const QByteArray& uriList, TFileClipboard& out) {
    // Cleared first, so that no paths or cut flag from an earlier call survive a false result.
    out = TFileClipboard();
    if (!gnome.isEmpty()) {
        qsizetype firstEnd = gnome.indexOf('\n');
        if (firstEnd < 0) {
            firstEnd = gnome.size();
        }
        const QByteArray verb = gnome.left(firstEnd).trimmed();
        if (verb == "cut" || verb == "copy") {
            out.Cut = verb == "cut";
            // Without a newline the start lies past the end, the list comes back empty and the
            // uri-list is tried.
            out.Paths = PathsOfLines(gnome, firstEnd + 1);
            if (!out.Paths.isEmpty()) {
                return true;
            }
        }
    }
    out.Paths = PathsOfLines(uriList, 0);
    // On this path the gnome verb plays no part; only the kde flag decides whether it is a cut.
    out.Cut = kdeCut.trimmed() == "1";
    return !out.Paths.isEmpty();
}

bool ReadFileClipboard(const QMimeData& data, TFileClipboard& out) {
    return ParseFileClipboard(data.data(QString::fromLatin1(kGnomeCopiedFormat)),
                              data.data(QString::fromLatin1(kKdeCutFormat)),
                              data.data(QString::fromLatin1(kUriListFormat)), out);
}

bool OfferIsHeld(const QMimeData& data) {
    // The platform's offers of other programs' data are subclasses that fetch on request.
    return typeid(data) == typeid(QMimeData);
}
