#pragma once
// Windows-1252, the code page in which passwords become bytes and in which names and captions are
// stored in binary files.
#include <QByteArray>
#include <QString>

// Converts text to Windows-1252. Returns false, and leaves `out` empty, when a character has no
// Windows-1252 byte; `badChar` (when given) receives the first such character.
bool ToCp1252(const QString& text, QByteArray& out, QChar* badChar = nullptr);

// True when every character of the text has a Windows-1252 byte.
bool FitsCp1252(const QString& text);

// Windows-1252 bytes to text. Every byte has a character; the five bytes the code page leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 control of the same value, as Windows
// does.
QString FromCp1252(const QByteArray& bytes);
QString FromCp1252(const char* bytes, qsizetype size);

// Names and captions stored in binary formats: Windows-1252 where every character fits, else UTF-8.
QByteArray EncodeStoredText(const QString& text);
// The reverse: bytes that are valid UTF-8 and hold a non-ASCII byte are UTF-8, anything else is
// Windows-1252.
QString DecodeStoredText(const QByteArray& bytes);
QString DecodeStoredText(const char* bytes, qsizetype size);

// Upper case by the single-byte rule of the code page: the ASCII letters and the Windows-1252
// letters (à-þ, š, œ, ž, ÿ) get their capitals; every other character, also a letter outside the
// code page ("ı"), stays as it is.
QString UpperCaseCp1252(const QString& text);
