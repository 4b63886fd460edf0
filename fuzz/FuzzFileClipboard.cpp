// Clipboard contents and drops come from any program: the three formats must be read safely, and
// what was read must read back the same once written again.
#include "platform/FileClipboard.h"
#include "platform/FileTransfer.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input is the three formats' bytes separated by NUL bytes: gnome, kde flag, uri-list.
    const QByteArray all(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> parts = all.split('\0');
    const QByteArray gnome = parts.value(0);
    const QByteArray kde = parts.value(1);
    const QByteArray uris = parts.value(2);
    TFileClipboard read;
    const bool ok = ParseFileClipboard(gnome, kde, uris, read);
    if (ok != !read.Paths.isEmpty() || read.Paths.size() > kClipboardMaxEntries) {
        std::abort();
    }
    // Each entry made canonical names an entry of its own to go into the destination: never the
    // destination itself or the folder above it. What is refused keeps its spelling.
    for (const QString& path : read.Paths) {
        QString canonical;
        const bool named = CanonicalSource(path, canonical);
        const QString name = TransferItems({path}, QStringLiteral("/dest")).front().Target.mid(6);
        if (named ? name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
                        name.contains(QLatin1Char('/'))
                  : canonical != path) {
            std::abort();
        }
    }
    // Written again, the list reads back the same (when it still fits the limits).
    if (ok && UriListBytes(read.Paths).size() < kClipboardMaxBytes / 2) {
        TFileClipboard again;
        if (!ParseFileClipboard(GnomeCopiedFilesBytes(read.Paths, read.Cut), QByteArray(),
                                QByteArray(), again) ||
            again.Paths != read.Paths || again.Cut != read.Cut) {
            std::abort();
        }
        TFileClipboard fromList;
        if (!ParseFileClipboard(QByteArray(), KdeCutSelectionBytes(read.Cut),
                                UriListBytes(read.Paths), fromList) ||
            fromList.Paths != read.Paths || fromList.Cut != read.Cut) {
            std::abort();
        }
    }
    return 0;
}
