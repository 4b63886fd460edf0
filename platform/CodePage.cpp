/*
 * Converts between QString and the Windows-1252 code page: bytes 0x80 to 0x9F come from kHigh, and
 * every other byte equals its Latin-1 character. Stored text is written as Windows-1252 when every
 * character fits and the bytes do not also read as UTF-8 with a non-ASCII character; otherwise it
 * is written as UTF-8. Reading picks UTF-8 only for bytes that pass that same test.
 */
#include "platform/CodePage.h"

#include <array>
#include <cstdint>

namespace {

// Unicode code points of the bytes 0x80 to 0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The byte for a character, or -1 when the code page has none.
int ByteFor(char16_t c) {
    // ASCII and 0xA0 to 0xFF map to themselves; any other code unit is looked up in kHigh, and its
    // index gives the byte.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return c;
    }
    for (size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == c) {
            return static_cast<int>(0x80 + i);
        }
    }
    return -1;
}

// True only for a buffer that is well-formed UTF-8 throughout and has at least one byte of 0x80 or
// above. Pure ASCII gives false, and it reads the same either way.
bool IsUtf8WithNonAscii(const unsigned char* p, qsizetype n) {
    bool nonAscii = false;
    qsizetype i = 0;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        nonAscii = true;
        int extra;
        uint32_t cp;
        // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, so starting at 0xC2
        // needs no separate check for two-byte values: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the buffer fails.
        if (n - i - 1 < extra) {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = p[i + k];
            if ((cc & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return nonAscii;
}

} // namespace

// Works one UTF-16 code unit at a time, so a character outside the BMP arrives as a surrogate
// half, which has no byte. On failure out is emptied, and badChar, when given, gets the first such
// unit.
bool ToCp1252(const QString& text, QByteArray& out, QChar* badChar) {
    out.clear();
    out.reserve(text.size());
    for (QChar ch : text) {
        int b = ByteFor(ch.unicode());
        if (b < 0) {
            out.clear();
            if (badChar) {
                *badChar = ch;
            }
            return false;
        }
        out.append(static_cast<char>(b));
    }
    return true;
}

bool FitsCp1252(const QString& text) {
    for (QChar ch : text) {
        if (ByteFor(ch.unicode()) < 0) {
            return false;
        }
    }
    return true;
}

// Never fails, since every byte has a character.
QString FromCp1252(const char* bytes, qsizetype size) {
    QString s;
    s.resize(size);
    for (qsizetype i = 0; i < size; ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        s[i] = QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b));
    }
    return s;
}

QString FromCp1252(const QByteArray& bytes) {
    return FromCp1252(bytes.constData(), bytes.size());
}

QByteArray EncodeStoredText(const QString& text) {
    QByteArray out;
    // A Windows-1252 form that happens to read as UTF-8 (such as "Ã©") would come back as other
    // text, so such a name is written as UTF-8, which reads back unchanged.
    if (ToCp1252(text, out) &&
        !IsUtf8WithNonAscii(reinterpret_cast<const unsigned char*>(out.constData()), out.size())) {
        return out;
    }
    return text.toUtf8();
}

QString DecodeStoredText(const char* bytes, qsizetype size) {
    if (IsUtf8WithNonAscii(reinterpret_cast<const unsigned char*>(bytes), size)) {
        return QString::fromUtf8(bytes, size);
    }
    return FromCp1252(bytes, size);
}

QString DecodeStoredText(const QByteArray& bytes) {
    return DecodeStoredText(bytes.constData(), bytes.size());
}

QString UpperCaseCp1252(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // ASCII and Latin-1 lowercase letters move down by 0x20, except 0xF7, the division sign.
        if ((u >= u'a' && u <= u'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) {
            c = QChar(char16_t(u - 0x20));
        } else if (u == 0x0161 || u == 0x0153 || u == 0x017E) { // š œ ž
            c = QChar(char16_t(u - 1));
        } else if (u == 0xFF) { // ÿ
            c = QChar(char16_t(0x0178));
        }
    }
    return out;
}
