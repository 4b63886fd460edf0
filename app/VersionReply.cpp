#include "app/VersionReply.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// The value of the first line whose name is `name` (without regard to case); null when none.
QString LineValue(const QStringList& lines, const QString& name) {
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            continue;
        }
        if (QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0) {
            return line.mid(eq + 1);
        }
    }
    return {};
}

} // namespace

QString VersionReplyMessage(const QByteArray& body) {
    QString text = QString::fromUtf8(body);
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    static const QRegularExpression kLineEnd(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(kLineEnd);
    const QString result = LineValue(lines, QStringLiteral("Result"));
    if (result == QLatin1String("Error")) {
        return LineValue(lines, QStringLiteral("Error"));
    }
    if (result == QLatin1String("Ok")) {
        return LineValue(lines, QStringLiteral("Version"));
    }
    return QStringLiteral("Error retrieving version info");
}

QString VersionFailureMessage(const QString& host) {
    return QStringLiteral("Error accessing ") + host;
}

QString VersionLabelText(const QString& text) {
    if (text.size() <= kMaxVersionLabelChars) {
        return text;
    }
    return text.left(kMaxVersionLabelChars - 1) + QChar(0x2026);
}
