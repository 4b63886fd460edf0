/*
 * Formats numbers into the short status-bar texts.
 */
#include "app/StatusTexts.h"

QString ColoursText(int bits) {
    if (bits >= 31)
        return QString::number(bits) + QStringLiteral("bit");
    // A depth of 0 or less counts as one colour; 16 gives 65536, shown as "64k", and 24 gives
    // 16777216, shown as "16m".
    const uint64_t value = bits <= 0 ? 1 : uint64_t(1) << bits;
    if (value >= 1048576)
        return QString::number(value / 1048576) + QStringLiteral("m");
    if (value >= 1024)
        return QString::number(value / 1024) + QStringLiteral("k");
    return QString::number(value);
}

QString FileSizeText(uint64_t bytes) {
    if (bytes >= 10240)
        return QString::number(bytes / 1024) + QStringLiteral(" KB");
    return QString::number(bytes);
}

QString ImageSizeText(int width, int height, int bits, const QString& formatName) {
    return QStringLiteral("%1x%2x%3 %4").arg(width).arg(height).arg(ColoursText(bits), formatName);
}

QString SelectionText(int selected, int count) {
    return QStringLiteral("Selected: %1 of %2").arg(selected).arg(count);
}
