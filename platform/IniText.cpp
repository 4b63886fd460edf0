#include "platform/IniText.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The bytes that end a run of plain line bytes: line breaks first, then quotes, escapes and
// comments.
constexpr char kLineSpecials[] = {'\n', '\r', '"', ';', '\\'};
constexpr int kLineBreakSpecials = 2;

// Finds the next of some special bytes in a piece of text. Each byte's next place is remembered
// until it is passed, so finding them all through the piece reads it about once per byte sought.
class TSpecialFinder {
public:
    explicit TSpecialFinder(const char* end) : end_(end) { next_.fill(nullptr); }
    // The first of the first `count` specials at or after `from`, or the end.
    const char* First(const char* from, int count) {
        const char* best = end_;
        for (int k = 0; k < count; ++k) {
            if (next_[size_t(k)] != end_ &&
                (next_[size_t(k)] == nullptr || next_[size_t(k)] < from)) {
                const void* q = std::memchr(from, kLineSpecials[k], size_t(end_ - from));
                next_[size_t(k)] = q != nullptr ? static_cast<const char*>(q) : end_;
            }
            best = std::min(best, next_[size_t(k)]);
        }
        return best;
    }

private:
    const char* end_;
    std::array<const char*, std::size(kLineSpecials)> next_;
};

bool IsLineSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The position of the "=" that ends the key: the first one outside quotes and escapes.
qsizetype EqualsPosition(const QByteArray& line) {
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            ++i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == '=' && !inQuotes) {
            return i;
        }
    }
    return -1;
}

// Whether bytes written after "key=" and followed by a line break end their line there: no quote
// and no escape left open, and no escaped CR that the line break would join.
bool EndsClosed(QByteArrayView raw) {
    bool inQuotes = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\') {
            if (i + 1 == raw.size() || (i + 2 == raw.size() && raw[i + 1] == '\r')) {
                return false;
            }
            ++i;
        } else if (raw[i] == '"') {
            inQuotes = !inQuotes;
        }
    }
    return !inQuotes;
}

// A key or section name: "\" stands for "/", "%XX" and "%UXXXX" for a character.
QString UnescapeKey(QByteArrayView key) {
    const QString decoded = QString::fromUtf8(key);
    const qsizetype size = decoded.size();
    QString result;
    result.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        const QChar ch = decoded[i];
        if (ch == QLatin1Char('\\')) {
            result += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != QLatin1Char('%') || i == size - 1) {
            result += ch;
            ++i;
            continue;
        }
        int digits = 2;
        qsizetype first = i + 1;
        if (decoded[first] == QLatin1Char('U')) {
            ++first;
            digits = 4;
        }
        if (first + digits > size) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        bool ok = false;
        const ushort code = QStringView(decoded).sliced(first, digits).toUShort(&ok, 16);
        if (!ok) {
            result += QLatin1Char('%');
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
    return result;
}

void ChopTrailingSpaces(QString& text, qsizetype limit) {
    qsizetype n = text.size();
    while (n > limit && (text[n - 1] == QLatin1Char(' ') || text[n - 1] == QLatin1Char('\t'))) {
        --n;
    }
    text.truncate(n);
}

int OctalDigit(char c) {
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

int HexDigit(char c) {
    if (c >= 'a') {
        c = char(c - ('a' - 'A'));
    }
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A value's text: quotes keep spaces and commas, backslash escapes stand for characters, and
// commas outside quotes make a list. True for a list (then `list` holds its items).
bool UnescapeValue(QByteArrayView str, QString& text, QStringList& list) {
    static const char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                       {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                       {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    bool isList = false;
    bool inQuotes = false;
    bool currentQuoted = false;
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    const qsizetype n = str.size();
    qsizetype i = 0;
    auto skipSpaces = [&] {
        while (i < n && (str[i] == ' ' || str[i] == '\t')) {
            ++i;
        }
    };
    skipSpaces();
    qsizetype chopLimit = text.size();
    bool chopAtEnd = true;
    while (i < n) {
        const char c = str[i];
        if (c == '\\') {
            ++i;
            if (i >= n) {
                chopAtEnd = false;
                break;
            }
            const char e = str[i++];
            const auto* code = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                            [e](const char* pair) { return pair[0] == e; });
            if (code != std::end(kEscapes)) {
                text += QLatin1Char((*code)[1]);
                chopLimit = text.size();
                continue;
            }
            // A run of hexadecimal or octal digits gives one character (its code kept to 16 bits).
            int base = 0;
            char16_t value = 0;
            if (e == 'x') {
                if (i >= n) {
                    chopAtEnd = false;
                    break;
                }
                if (HexDigit(str[i]) >= 0) {
                    base = 16;
                }
            } else if (OctalDigit(e) >= 0) {
                base = 8;
                value = char16_t(OctalDigit(e));
            } else if ((e == '\n' || e == '\r') && i < n) {
                // An escaped line break continues the value on the next line.
                const char next = str[i];
                if ((next == '\n' || next == '\r') && next != e) {
                    ++i;
                }
            }
            if (base != 0) {
                int digit = 0;
                while (i < n && (digit = base == 16 ? HexDigit(str[i]) : OctalDigit(str[i])) >= 0) {
                    value = char16_t(value * base + digit);
                    ++i;
                }
                text += QChar(value);
                if (i >= n) {
                    chopAtEnd = false;
                    break;
                }
            }
            chopLimit = text.size();
            continue;
        }
        if (c == '"') {
            ++i;
            currentQuoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipSpaces();
                chopLimit = text.size();
            }
            continue;
        }
        if (c == ',' && !inQuotes) {
            if (!currentQuoted) {
                ChopTrailingSpaces(text, chopLimit);
            }
            if (!isList) {
                isList = true;
                list.clear();
            }
            list.append(text);
            text.clear();
            currentQuoted = false;
            ++i;
            skipSpaces();
            chopLimit = 0;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && str[j] != '\\' && str[j] != '"' && str[j] != ',') {
            ++j;
        }
        text += fromUtf8(str.sliced(i, j - i));
        i = j;
    }
    if (chopAtEnd && !currentQuoted) {
        ChopTrailingSpaces(text, chopLimit);
    }
    if (isList) {
        list.append(text);
    }
    return isList;
}

// The value of a line's bytes after its "=": a plain string, or one of the @-forms QSettings
// writes. Only strings are text; the rest is kept as its bytes.
TIniValue ValueOf(QByteArrayView bytes) {
    TIniValue value;
    QString text;
    QStringList list;
    if (UnescapeValue(bytes, text, list)) {
        value.IsText = false;
        value.Raw = bytes.toByteArray();
        return value;
    }
    if (text.startsWith(QLatin1Char('@'))) {
        if (text.endsWith(QLatin1Char(')'))) {
            if (text.startsWith(QLatin1String("@ByteArray("))) {
                value.Text = QString::fromUtf8(QStringView(text).sliced(11).chopped(1).toLatin1());
                return value;
            }
            if (text.startsWith(QLatin1String("@String("))) {
                value.Text = QStringView(text).sliced(8).chopped(1).toString();
                return value;
            }
            for (const char* form : {"@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point("}) {
                if (text.startsWith(QLatin1String(form))) {
                    value.IsText = false;
                }
            }
            if (text == QLatin1String("@Invalid()")) {
                value.IsText = false;
            }
            if (!value.IsText) {
                value.Raw = bytes.toByteArray();
                return value;
            }
        }
        if (text.startsWith(QLatin1String("@@"))) {
            text.remove(0, 1);
        }
    }
    value.Text = text;
    return value;
}

void AppendHex(QByteArray& out, uint code, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out += kHexDigits[(code >> shift) & 0xF];
    }
}

void EscapeKey(const QString& key, QByteArray& out) {
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char16_t c = key[i].unicode();
        if (c == u'/' && i + 1 < key.size()) {
            out += '\\';
        } else if (c == u'/') {
            // A "\" at the end would escape the "=" that follows the key.
            out += "%2F";
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                   (c >= u'0' && c <= u'9') || c == u'_' || c == u'-' || c == u'.') {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            AppendHex(out, c, 2);
        } else {
            out += "%U";
            AppendHex(out, c, 4);
        }
    }
}

bool IsHexChar(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A string value: a leading "@" is doubled and a string with NUL becomes "@String(...)", so that
// neither reads as another form; control characters, quotes and backslashes are escaped, and the
// whole is quoted when it holds ";", "," or "=" or begins or ends with a blank.
void EscapeString(const QString& value, QByteArray& out) {
    QString str = value;
    if (str.contains(QChar(0))) {
        str = QStringLiteral("@String(") + str + QLatin1Char(')');
    } else if (str.startsWith(QLatin1Char('@'))) {
        str.prepend(QLatin1Char('@'));
    }
    const qsizetype start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    qsizetype plainFrom = 0; // the run of characters taken as they are, encoded at once
    auto flushPlain = [&](qsizetype to) {
        if (to > plainFrom) {
            out += QStringView(str).sliced(plainFrom, to - plainFrom).toUtf8();
        }
        plainFrom = to + 1;
    };
    for (qsizetype i = 0; i < str.size(); ++i) {
        const char16_t c = str[i].unicode();
        if (c == u';' || c == u',' || c == u'=') {
            needsQuotes = true;
        }
        const bool digitAfterNumber = escapeNextIfDigit && IsHexChar(c);
        // Half of a surrogate pair without its other half has no UTF-8 form: it is escaped.
        const bool loneSurrogate =
            QChar::isSurrogate(c) &&
            (QChar::isHighSurrogate(c)
                 ? i + 1 == str.size() || !QChar::isLowSurrogate(str[i + 1].unicode())
                 : i == 0 || !QChar::isHighSurrogate(str[i - 1].unicode()));
        // A byte-order mark would be dropped where the reader begins to decode.
        const bool byteOrderMark = c == 0xFEFF;
        if (!digitAfterNumber && !loneSurrogate && !byteOrderMark && c > 0x1F && c != u'"' &&
            c != u'\\') {
            escapeNextIfDigit = false;
            continue;
        }
        flushPlain(i);
        // After a numeric escape a digit would be read as part of it.
        if (digitAfterNumber) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (c) {
        case u'\0':
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case u'\a':
            out += "\\a";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\v':
            out += "\\v";
            break;
        case u'"':
        case u'\\':
            out += '\\';
            out += char(c);
            break;
        default:
            out += "\\x" + QByteArray::number(c, 16);
            escapeNextIfDigit = true;
        }
    }
    flushPlain(str.size());
    if (needsQuotes || (start < out.size() && (out[start] == ' ' || out[out.size() - 1] == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

} // namespace

TIniReader::TIniReader(qsizetype maxLineBytes, qsizetype maxHeldBytes)
    : maxLine_(maxLineBytes), maxHeld_(maxHeldBytes) {}

void TIniReader::Feed(const char* data, size_t size) {
    const char* p = data;
    const char* end = data + size;
    // A byte-order mark at the very start is no part of the text.
    static constexpr char kBom[3] = {'\xEF', '\xBB', '\xBF'};
    while (!started_ && p < end) {
        if (*p != kBom[bomHeld_]) {
            started_ = true;
            Take(bom_, bom_ + bomHeld_);
            break;
        }
        bom_[bomHeld_++] = *p++;
        if (bomHeld_ == 3) {
            started_ = true;
        }
    }
    Take(p, end);
}

void TIniReader::Finish() {
    if (!started_) {
        started_ = true;
        Take(bom_, bom_ + bomHeld_);
    }
    if (mode_ == TMode::Line) {
        EndLine();
    }
    mode_ = TMode::Between;
}

void TIniReader::Take(const char* p, const char* end) {
    TSpecialFinder specials(end);
    while (p < end) {
        switch (mode_) {
        case TMode::Between:
            while (p < end && IsLineSpace(*p)) {
                ++p;
            }
            if (p == end) {
                return;
            }
            if (*p == ';') {
                mode_ = TMode::Comment;
                ++p;
                break;
            }
            mode_ = TMode::Line;
            line_.clear();
            lineBytes_ = 0;
            inQuotes_ = false;
            escapeNext_ = false;
            pairOf_ = 0;
            break;
        case TMode::Comment:
            p = specials.First(p, kLineBreakSpecials);
            if (p < end) {
                mode_ = TMode::Between;
            }
            break;
        case TMode::Line: {
            if (escapeNext_) {
                escapeNext_ = false;
                pairOf_ = *p == '\n' ? '\r' : *p == '\r' ? '\n' : 0;
                TakeLineBytes(p++, 1);
                break;
            }
            if (pairOf_ != 0) {
                const bool pair = *p == pairOf_;
                pairOf_ = 0;
                if (pair) {
                    TakeLineBytes(p++, 1);
                    break;
                }
            }
            const char* run = p;
            p = specials.First(p, int(std::size(kLineSpecials)));
            if (p > run) {
                TakeLineBytes(run, p - run);
            }
            if (p == end) {
                return;
            }
            const char c = *p;
            if ((c == '\n' || c == '\r' || c == ';') && !inQuotes_) {
                EndLine();
                mode_ = c == ';' ? TMode::Comment : TMode::Between;
                ++p;
                break;
            }
            if (c == '\\') {
                escapeNext_ = true;
            } else if (c == '"') {
                inQuotes_ = !inQuotes_;
            }
            TakeLineBytes(p++, 1);
            break;
        }
        }
    }
}

void TIniReader::TakeLineBytes(const char* p, qsizetype n) {
    lineBytes_ += n;
    if (lineBytes_ <= maxLine_) {
        line_.append(p, n);
        return;
    }
    // Too long to hold: only its beginning is kept, to tell which key it was.
    if (line_.size() > kIniKeyBytes) {
        line_.truncate(kIniKeyBytes);
        line_.squeeze();
    } else if (line_.size() < kIniKeyBytes) {
        line_.append(p, std::min(n, kIniKeyBytes - line_.size()));
    }
}

void TIniReader::EndLine() {
    if (lineBytes_ > maxLine_) {
        TakeLine(line_, true);
    } else {
        held_ += line_.size();
        if (held_ > maxHeld_) {
            damaged_ = true;
        } else {
            TakeLine(line_, false);
        }
    }
    line_.clear();
    lineBytes_ = 0;
}

bool TIniReader::ReadSection(const QByteArray& line) {
    const qsizetype close = line.indexOf(']');
    QByteArrayView name =
        close < 0 ? QByteArrayView(line).sliced(1) : QByteArrayView(line).sliced(1, close - 1);
    name = name.trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0) {
        section_.clear();
    } else {
        if (name.compare("%general", Qt::CaseInsensitive) == 0) {
            section_ = QString::fromLatin1(name.sliced(1));
        } else {
            section_ = UnescapeKey(name);
        }
        section_ += QLatin1Char('/');
    }
    return close >= 0;
}

void TIniReader::TakeLine(const QByteArray& line, bool skipped) {
    // A section header, one too long to hold whole too: the keys after it belong to a section
    // whose name must be known.
    if (line.startsWith('[')) {
        if (!ReadSection(line)) {
            damaged_ = true;
        }
        return;
    }
    const qsizetype equals = EqualsPosition(line);
    if (equals < 0) {
        // Of a skipped line only its beginning was kept: its "=" may come later.
        (skipped ? skippedUnknown_ : damaged_) = true;
        return;
    }
    const QString key = section_ + UnescapeKey(QByteArrayView(line).first(equals).trimmed());
    if (skipped) {
        values_.remove(key);
        skipped_.insert(key);
        return;
    }
    const TIniValue value = ValueOf(QByteArrayView(line).sliced(equals + 1));
    // Bytes kept to be written back must end their line as they did here: left open, they would
    // swallow the lines written after them.
    if (!value.IsText && !EndsClosed(value.Raw)) {
        damaged_ = true;
    }
    values_.insert(key, value);
    skipped_.remove(key);
}

TIniValues ParseIni(const QByteArray& text, bool* damaged) {
    TIniReader reader(text.size() + 1, text.size() + 1);
    reader.Feed(text.constData(), size_t(text.size()));
    reader.Finish();
    if (damaged != nullptr) {
        *damaged = reader.Damaged();
    }
    return reader.Values();
}

QByteArray FormatIni(const TIniValues& values) {
    // Sections by name, the general one first; keys within a section by name.
    QMap<QString, QMap<QString, const TIniValue*>> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // A key that begins with "/" stays in the general section, its "/" escaped.
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        const QString section = slash <= 0 ? QString() : it.key().left(slash);
        sections[section].insert(slash <= 0 ? it.key() : it.key().mid(slash + 1), &it.value());
    }
    QByteArray out;
    bool first = true;
    for (auto s = sections.cbegin(); s != sections.cend(); ++s) {
        QByteArray header;
        EscapeKey(s.key(), header);
        if (header.isEmpty()) {
            header = "[General]";
        } else if (header.compare("general", Qt::CaseInsensitive) == 0) {
            // A "%" keeps a section of that name apart from the general one.
            header = "[%" + header + ']';
        } else {
            header = '[' + header + ']';
        }
        if (!first) {
            out += '\n';
        }
        first = false;
        out += header + '\n';
        for (auto k = s.value().cbegin(); k != s.value().cend(); ++k) {
            EscapeKey(k.key(), out);
            out += '=';
            if (k.value()->IsText) {
                EscapeString(k.value()->Text, out);
            } else {
                out += k.value()->Raw;
            }
            out += '\n';
        }
    }
    return out;
}
