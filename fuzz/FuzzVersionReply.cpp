// The version dialog shows what a server on the network answers: any bytes must parse, and what
// is shown is one line of the reply (or the fixed message), never more than a label holds, and
// its label shows printable characters only.
#include "app/VersionReply.h"

#include <QList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString message = VersionReplyMessage(body);
    if (message.contains(QLatin1Char('\n')) || message.contains(QLatin1Char('\r'))) {
        std::abort();
    }
    if (message != QLatin1String("Error retrieving version info") &&
        !QString::fromUtf8(body).contains(message)) {
        std::abort();
    }
    const QString shown = VersionLabelText(message);
    if (shown.size() > kMaxVersionLabelChars) {
        std::abort();
    }
    // What a label shows is printable: no control, format or separator characters.
    for (const char32_t c : shown.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (!QChar::isPrint(c) || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph) {
            std::abort();
        }
    }
    return 0;
}
