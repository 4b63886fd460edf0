/*
 * Checks that names given as bytes keep their exact bytes through the platform's file-name
 * decoding, and that paths stay within the system's length limits.
 */
#include "platform/RawNames.h"

#include <QFile>
#include <QString>

bool NameSurvivesDecoding(const char* raw, size_t length) {
    bool ascii = true;
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(raw[i]) >= 0x80) {
            ascii = false;
            break;
        }
    }
    // Pure ASCII always comes back unchanged, so the decode and encode are skipped.
    if (ascii) {
        return true;
    }
    const QByteArray bytes = QByteArray::fromRawData(raw, static_cast<qsizetype>(length));
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

bool UsableFileName(const QByteArray& raw) {
    if (raw.isEmpty() || size_t(raw.size()) > kMaxPathBytes || raw.contains('\0') ||
        !NameSurvivesDecoding(raw)) {
        return false;
    }
    qsizetype partStart = 0;
    // The scan runs one past the end so that the last part, which has no trailing slash, is
    // measured too.
    for (qsizetype i = 0; i <= raw.size(); ++i) {
        if (i == raw.size() || raw.at(i) == '/') {
            if (size_t(i - partStart) > kMaxFileNameBytes) {
                return false;
            }
            partStart = i + 1;
        }
    }
    return true;
}
