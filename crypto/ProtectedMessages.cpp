/*
 * Builds the English error texts for reading and writing protected files, each by joining a fixed
 * phrase with the path. Only the version text formats a number, and it does so with the current
 * locale.
 */
#include "crypto/ProtectedMessages.h"

#include <QLocale>

QString ErrorOpeningText(const QString& path) {
    return QStringLiteral("Error opening ") + path;
}

QString ErrorReadingText(const QString& path) {
    return QStringLiteral("Error reading ") + path;
}

QString ErrorCreatingText(const QString& path) {
    return QStringLiteral("Error creating ") + path;
}

QString ErrorWritingText(const QString& path) {
    return QStringLiteral("Error writing to ") + path;
}

QString NotValidFileText(const QString& path) {
    return path + QStringLiteral(" is not a valid Tavenor file");
}

// The version byte is shown in tenths with one decimal, so 30 gives "3.0" and 42 gives "4.2", with
// the decimal sign of the user's locale.
QString RequiresVersionText(const QString& path, int versionByte) {
    return path + QStringLiteral(" requires version ") +
           QLocale().toString(versionByte / 10.0, 'f', 1);
}

QString NoDataFoundText() {
    return QStringLiteral("No data found");
}

QString ThumbnailSourceText(const QString& source) {
    return QStringLiteral("Error loading ") + source + QStringLiteral(" for thumbnail creation");
}

QString ErrorOpeningSoundText(const QString& path) {
    return QStringLiteral("Error opening sound file ") + path;
}

QString ErrorReadingSoundText(const QString& path) {
    return QStringLiteral("Error reading sound file ") + path;
}
