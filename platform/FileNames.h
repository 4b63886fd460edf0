#pragma once
// File name parts as the commands use them: the extension is the name's part from its last ".",
// except a leading "." of a hidden file's name, which starts no extension.
#include <QString>

// The extension of the path's file name, with its ".", or empty.
QString ExtractFileExt(const QString& path);
// The path with the extension of its file name replaced by `extension` (which carries its own
// ".", or is empty to remove the extension).
QString ChangeFileExt(const QString& path, const QString& extension);
