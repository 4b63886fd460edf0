#pragma once
// The texts the readers and the writer of protected files report, built in one place so that both
// readers and the writer say the same thing for the same failure.
#include <QString>

QString ErrorOpeningText(const QString& path);
QString ErrorReadingText(const QString& path);
QString ErrorCreatingText(const QString& path);
QString ErrorWritingText(const QString& path);
// A file whose decrypted header does not carry the magic.
QString NotValidFileText(const QString& path);
// A file of another format version: the version byte divided by 10, one decimal, in the user's
// notation ("requires version 4.2").
QString RequiresVersionText(const QString& path, int versionByte);
// The stream asked for is not in the file.
QString NoDataFoundText();
// The writer could not take the thumbnail of the source.
QString ThumbnailSourceText(const QString& source);
QString ErrorOpeningSoundText(const QString& path);
QString ErrorReadingSoundText(const QString& path);
