/*
 * String rules for the rename commands, plus the one call that touches the disk. A serial name is
 * a prefix, a zero-padded number, a suffix and the old extension. A case change splits a name at
 * its last dot and treats the two parts by separate modes. RenameEntry first tries a rename that
 * refuses to replace; only when that fails with EEXIST for a case-only change of the same file
 * does it fall back to std::rename.
 */
#include "app/RenameRules.h"

#include "platform/FileIo.h"

#include <QChar>
#include <QFile>
#include <QList>
#include <cerrno>
#include <cstdio>

QString NameExtension(const QString& name) {
    // Only the last dot counts: "a.tar.gz" gives ".gz", and a leading-dot name such as ".profile"
    // is all extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

bool IsPlainName(const QString& name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QChar(QChar::Null)) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

QString PaddedNumber(int64_t number, int digits) {
    QString text = QString::number(number);
    if (text.size() < digits) {
        // Example: 7 with 3 digits gives "007"; 12345 with 3 digits stays "12345".
        text.prepend(QString(digits - text.size(), QLatin1Char('0')));
    }
    return text;
}

QString SerialName(const QString& prefix, int64_t number, int digits, const QString& suffix,
                   const QString& oldName) {
    return prefix + PaddedNumber(number, digits) + suffix + NameExtension(oldName);
}

QString SerialRangeText(const QString& prefix, const QString& suffix, int digits, int64_t start,
                        int64_t fileCount) {
    const QString star = QStringLiteral(".*");
    QString text = prefix + PaddedNumber(start, digits) + suffix + star;
    // Example: prefix "img", empty suffix, 3 digits, start 1 and 12 files give "img001.*  to
    // img012.*"; with one file or none, only the first name shows.
    if (fileCount > 1) {
        text += QStringLiteral("  to  ") + prefix + PaddedNumber(start + fileCount - 1, digits) +
                suffix + star;
    }
    return text;
}

namespace {

char32_t Upper(char32_t c) {
    return QChar::toUpper(c);
}

char32_t Lower(char32_t c) {
    return QChar::toLower(c);
}

// Capitalize, upper or lower case for the code points [begin, end).
void ChangeCase(QList<uint>& text, qsizetype begin, qsizetype end, int mode) {
    for (qsizetype i = begin; i < end; ++i) {
        switch (mode) {
        case kCaseCapitalize:
            // Capitalize raises only the range's first code point and lowers the rest, so "hELLO
            // wORLD" becomes "Hello world".
            text[i] = i == begin ? Upper(text[i]) : Lower(text[i]);
            break;
        case kCaseUpper:
            text[i] = Upper(text[i]);
            break;
        case kCaseLower:
            text[i] = Lower(text[i]);
            break;
        default:
            break;
        }
    }
}

} // namespace

QString CaseChangedName(const QString& name, int nameMode, int extensionMode) {
    QList<uint> text = name.toUcs4();
    const qsizetype length = text.size();
    qsizetype before = length; // code points before the extension's dot
    for (qsizetype i = length - 1; i >= 0; --i) {
        if (text[i] == '.') {
            before = i;
            break;
        }
    }
    // With no dot, the whole name takes nameMode and extensionMode is unused. "photo.JPG" with
    // capitalize and lower gives "Photo.jpg".
    ChangeCase(text, 0, before, nameMode);
    // A trailing dot leaves an empty extension range, so the loop below does nothing.
    if (before < length) {
        ChangeCase(text, before + 1, length, extensionMode);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(text.constData()), text.size());
}

QString ExtensionChangedName(const QString& name, const QString& extension) {
    QString ext = extension;
    if (!ext.startsWith(QLatin1Char('.'))) {
        ext.prepend(QLatin1Char('.'));
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Example: "a.txt" with "md" gives "a.md"; "notes" with ".md" gives "notes.md".
    return (dot < 0 ? name : name.left(dot)) + ext;
}

bool IsCaseOnlyRenameOfItself(const QString& from, const QString& to, int error) {
    return error == EEXIST && from != to && from.toCaseFolded() == to.toCaseFolded() &&
           IsSameFile(from, to);
}

bool RenameEntry(const QString& from, const QString& to) {
    if (from == to) {
        return true;
    }
    if (RenameNoReplace(from, to)) {
        return true;
    }
    // errno is kept before the check, whose calls may change it, and restored at the failure exit
    // so callers see the rename's own error.
    const int error = errno;
    if (IsCaseOnlyRenameOfItself(from, to, error)) {
        // std::rename may replace its target, but the check above found that the target is this
        // same file under other letter case. On failure, errno is std::rename's.
        return std::rename(QFile::encodeName(from).constData(),
                           QFile::encodeName(to).constData()) == 0;
    }
    errno = error;
    return false;
}
