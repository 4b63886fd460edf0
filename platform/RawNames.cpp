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
    if (ascii) {
        return true;
    }
    const QByteArray bytes = QByteArray::fromRawData(raw, static_cast<qsizetype>(length));
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}
