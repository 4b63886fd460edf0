#pragma once
// File names are bytes here. A name whose bytes do not come back unchanged through QString (an
// invalid UTF-8 sequence) would be shown, and acted on, as a different name: "a\xff.jpg" and
// "a\uFFFD.jpg" decode to the same text. Listings skip such names.
#include <QByteArray>
#include <cstddef>

bool NameSurvivesDecoding(const char* raw, size_t length);
inline bool NameSurvivesDecoding(const QByteArray& raw) {
    return NameSurvivesDecoding(raw.constData(), static_cast<size_t>(raw.size()));
}

// The longest name one folder entry can have on the file systems of this platform, and the
// longest path the system takes, in bytes.
constexpr size_t kMaxFileNameBytes = 255;
constexpr size_t kMaxPathBytes = 4095;

// True when a path given as bytes (a command line, a second start, a list file) can stand for
// one file: it is not empty, holds no NUL (which would cut it short when it reaches the system),
// survives the trip through QString, is at most kMaxPathBytes long and none of its parts is
// longer than kMaxFileNameBytes.
bool UsableFileName(const QByteArray& raw);
