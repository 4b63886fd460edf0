#include "app/VersionReply.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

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
    // Printable characters only: a control character, a direction override or a line separator
    // from a server would hide, reorder or split what the label says.
    QString shown;
    shown.reserve(std::min(text.size(), kMaxVersionLabelChars));
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (!QChar::isPrint(c) || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph) {
            continue;
        }
        const QString piece = QString::fromUcs4(&c, 1);
        if (shown.size() + piece.size() > kMaxVersionLabelChars) {
            // Cut with an ellipsis, never between the halves of a character.
            while (shown.size() > kMaxVersionLabelChars - 1) {
                shown.chop(shown.back().isLowSurrogate() ? 2 : 1);
            }
            return shown + QChar(0x2026);
        }
        shown += piece;
    }
    return shown;
}
