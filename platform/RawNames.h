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
