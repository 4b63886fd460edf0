#pragma once
// The sound that belongs to an image: the same name with the extension ".wav".
#include <QString>

// The name of an image's sound: the extension of the file name (not of a folder) replaced by
// ".wav", or ".wav" appended when the name has none.
QString SoundNameFor(const QString& imagePath);

// The image's sound file when one exists: ".wav" is tried first, then ".WAV", since file names are
// case-sensitive here. Only a regular file (or a link to one) is a sound; anything else gives "".
QString SoundPathFor(const QString& imagePath);
