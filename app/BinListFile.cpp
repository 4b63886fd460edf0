#include "app/BinListFile.h"

#include "platform/CodePage.h"
#include "platform/FileIo.h"
#include "platform/RawNames.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// The names of the lines that matter, as bytes: the tags are ASCII, so a name made of the same
// bytes is the same text in either encoding.
constexpr QByteArrayView kFilePath("<Tavenor_Image_Bin><File>");
constexpr QByteArrayView kVersionPath("<Tavenor_Image_Bin><Version>");
const QString kVersion = QStringLiteral("3.00");

enum TField { fName, fSize, fDate, fWidth, fHeight, fColors, fType, fCRC, fFolder, fCount };
constexpr std::array<QByteArrayView, fCount> kFieldTags = {
    QByteArrayView("<Name>"),  QByteArrayView("<Size>"),   QByteArrayView("<Date>"),
    QByteArrayView("<Width>"), QByteArrayView("<Height>"), QByteArrayView("<Colors>"),
    QByteArrayView("<Type>"),  QByteArrayView("<CRC>"),    QByteArrayView("<Folder>")};

// The length of the run of ASCII bytes at the start, looked at 32 bytes at a time.
size_t AsciiPrefix(const char* p, size_t n) {
    size_t k = 0;
    for (; k + 32 <= n; k += 32) {
        uint64_t w[4];
        memcpy(w, p + k, sizeof w);
        if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) != 0) {
            break;
        }
    }
    while (k < n && static_cast<unsigned char>(p[k]) < 0x80) {
        ++k;
    }
    return k;
}

bool IsAscii(QByteArrayView bytes) {
    return AsciiPrefix(bytes.data(), size_t(bytes.size())) == size_t(bytes.size());
}

QString DecodeText(QByteArrayView bytes, bool utf8) {
    // ASCII reads the same in both encodings.
    if (IsAscii(bytes)) {
        return QString::fromLatin1(bytes);
    }
    return utf8 ? QString::fromUtf8(bytes) : FromCp1252(bytes.data(), bytes.size());
}

QString DecodeEntities(QString v) {
    if (v.contains(QLatin1Char('&'))) {
        // This order gives back a literal "&lt;" that was saved as "&amp;lt;".
        v.replace(QLatin1String("&lt;"), QLatin1String("<"), Qt::CaseInsensitive);
        v.replace(QLatin1String("&gt;"), QLatin1String(">"), Qt::CaseInsensitive);
        v.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);
    }
    return v;
}

// A value's text: decoded, then its entities replaced. Entities are ASCII in both encodings.
QString DecodeValue(QByteArrayView raw, bool utf8) {
    QString text = DecodeText(raw, utf8);
    return raw.contains('&') ? DecodeEntities(std::move(text)) : text;
}

// Whether the ASCII bytes `bytes` equal the ASCII text `ascii` when letter case is ignored.
bool AsciiSameIgnoringCase(QByteArrayView bytes, QByteArrayView ascii) {
    if (bytes.size() != ascii.size()) {
        return false;
    }
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(ascii[i]);
        const unsigned char lower = a | 0x20;
        if (a != b && (lower != (b | 0x20) || lower < 'a' || lower > 'z')) {
            return false;
        }
    }
    return true;
}

// Whether the text of `bytes` equals the ASCII text `ascii` when letter case is ignored. Other
// characters can fold to ASCII letters, so text that is not plain ASCII is compared decoded.
bool SameIgnoringCase(QByteArrayView bytes, bool plain, QByteArrayView ascii, bool utf8) {
    if (plain) {
        return AsciiSameIgnoringCase(bytes, ascii);
    }
    return DecodeText(bytes, utf8)
               .compare(QLatin1String(ascii.data(), ascii.size()), Qt::CaseInsensitive) == 0;
}

// At most `max` characters, never ending inside a surrogate pair.
QString Cut(const QString& s, qsizetype max) {
    if (s.size() <= max) {
        return s;
    }
    qsizetype n = max;
    if (n > 0 && s[n - 1].isHighSurrogate()) {
        --n;
    }
    return s.left(n);
}

QByteArrayView TrimBytes(QByteArrayView s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) {
        ++b;
    }
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) {
        --e;
    }
    return QByteArrayView(s.data() + b, e - b);
}

// Digits are ASCII in both encodings, and no entity decodes to one, so numbers are read from
// the bytes as they stand.
template <typename T> T ParseDecimal(QByteArrayView raw) {
    QByteArrayView t = TrimBytes(raw);
    if (!t.isEmpty() && t[0] == '+') {
        t = QByteArrayView(t.data() + 1, t.size() - 1);
        if (!t.isEmpty() && t[0] == '-') {
            return T{};
        }
    }
    T v{};
    const auto [end, err] = std::from_chars(t.data(), t.data() + t.size(), v, 10);
    return err == std::errc() && end == t.data() + t.size() && !t.isEmpty() ? v : T{};
}

uint32_t ParseCrc(QByteArrayView s) {
    if (s.isEmpty() || s.size() > 8 || s[0] == '-') {
        return 0;
    }
    uint32_t v = 0;
    const auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    return err == std::errc() && end == s.data() + s.size() ? v : 0;
}

qsizetype IndexOf(QByteArrayView s, char c) {
    const char* end = s.data() + s.size();
    const char* hit = std::find(s.data(), end, c);
    return hit == end ? -1 : hit - s.data();
}

QByteArrayView View(const std::string& s) {
    return QByteArrayView(s.data(), qsizetype(s.size()));
}

// Gathers the lines of one File element and turns them into a record.
class TEntryBuilder {
public:
    TEntryBuilder(TBinListContent& out, QString listFolder, size_t maxEntries)
        : out_(out), listFolder_(std::move(listFolder)), maxEntries_(maxEntries) {}

    void Line(const TXmlElement& e) {
        // Nearly every line is a field of an entry: its enclosing tags are exactly the entry's.
        if (e.Prefix == kFilePath) {
            gathered_ = true;
            // A "=" in the tag ends the name before its ">", so such a name is no field's.
            if (e.Tag.size() <= kHead - kFilePath.size() && IndexOf(e.Tag, '=') < 0) {
                Field(e.Tag, e);
            }
            return;
        }
        // A line is known by its name: the path up to a "=" that a tag may hold. Such a name
        // never ends in ">", so it names no field and no version; only where it begins counts.
        QByteArrayView prefix = e.Prefix;
        QByteArrayView tag = e.Tag;
        if (const qsizetype eq = IndexOf(prefix, '='); eq >= 0) {
            prefix = prefix.first(eq);
            tag = QByteArrayView();
        } else if (const qsizetype inTag = IndexOf(tag, '='); inTag >= 0) {
            tag = tag.first(inTag);
        }
        // Names longer than any that matter are looked at by their head alone. The head is long
        // enough for any text that could equal a field's name once case is folded.
        const qsizetype nameSize = prefix.size() + tag.size();
        const qsizetype fromPrefix = std::min(prefix.size(), kHead);
        const qsizetype fromTag = std::min(tag.size(), kHead - fromPrefix);
        std::copy_n(prefix.data(), fromPrefix, head_.data());
        std::copy_n(tag.data(), fromTag, head_.data() + fromPrefix);
        const QByteArrayView name(head_.data(), fromPrefix + fromTag);
        const bool whole = nameSize <= kHead;
        if (!haveVersion_ && whole && SameIgnoringCase(name, IsAscii(name), kVersionPath, e.Utf8)) {
            haveVersion_ = true;
            version_ = e.Value();
        }
        if (whole && name == kFilePath) {
            Flush();
        } else if (name.startsWith(kFilePath)) {
            gathered_ = true;
            if (whole) {
                Field(name.sliced(kFilePath.size()), e);
            }
        }
    }

    void Flush() {
        if (gathered_) {
            Build();
        }
        gathered_ = false;
        have_.fill(false);
        for (std::string& v : values_) {
            v.clear();
        }
    }

    bool VersionOk() const { return haveVersion_ && version_ == kVersion; }

private:
    static constexpr qsizetype kHead = 128;

    // The first line of each field counts; the tag is matched ignoring case.
    void Field(QByteArrayView tag, const TXmlElement& e) {
        const bool plain = IsAscii(tag);
        for (int f = 0; f < fCount; ++f) {
            if (!have_[f] && SameIgnoringCase(tag, plain, kFieldTags[f], e.Utf8)) {
                have_[f] = true;
                values_[f].assign(e.RawValue.data(), size_t(e.RawValue.size()));
                utf8_ = e.Utf8;
                return;
            }
        }
    }

    // Decodes a text field; a value equal to the previous record's reuses its text.
    const QString& Text(int field, std::string& lastRaw, QString& last) {
        if (last.isNull() || values_[field] != lastRaw) {
            lastRaw = values_[field];
            last = DecodeValue(View(values_[field]), utf8_);
            if (last.isNull()) {
                last = QString(QLatin1String(""));
            }
        }
        return last;
    }

    // The folder of an entry as the record keeps it. A bin holds many entries of few folders:
    // each folder is decoded once and its text shared by all its records.
    QString Folder() {
        const std::string& raw = values_[fFolder];
        if (auto it = folders_.find(raw); it != folders_.end()) {
            return it->second;
        }
        QString folder = DecodeValue(View(raw), utf8_);
        if (folder.contains(QChar(0))) {
            return QString(); // refused with its entry
        }
        if (!folder.startsWith(QLatin1Char('/'))) {
            folder = listFolder_ + QLatin1Char('/') + folder;
        }
        if (!folder.endsWith(QLatin1Char('/'))) {
            // Otherwise the name would be glued onto the folder's last part.
            folder += QLatin1Char('/');
        }
        if (folders_.size() < 65536) {
            folders_.emplace(raw, folder);
        }
        return folder;
    }

    void Build() {
        // A name must stay one file in its folder: a "/" or a dot name would point elsewhere,
        // and a NUL would cut the path short when it reaches the system. Entities give only
        // "<", ">" and "&", and ASCII bytes are the same characters in both encodings, so this
        // is seen on the bytes.
        const std::string& rawName = values_[fName];
        if (out_.Records.size() >= maxEntries_) {
            ++out_.OverCap;
            return;
        }
        // A stored character takes at most five bytes ("&amp;"), so a longer value is too long
        // for a name or a path before it is decoded.
        if (rawName.empty() || rawName == "." || rawName == ".." ||
            rawName.size() > kMaxFileNameBytes * 5 || values_[fFolder].size() > kMaxPathBytes * 5 ||
            rawName.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
            ++out_.Skipped;
            return;
        }
        const QString folder = Folder();
        if (folder.isEmpty()) {
            ++out_.Skipped;
            return;
        }
        const QString name = DecodeValue(View(rawName), utf8_);
        if (!UsableFileName(QFile::encodeName(folder + name))) {
            ++out_.Skipped;
            return;
        }
        auto r = std::make_unique<TFileRecord>();
        r->Group = kNoGroup;
        r->Name = name;
        r->Folder = folder;
        r->Date = Cut(Text(fDate, lastDateRaw_, lastDateText_), 20);
        r->Size = ParseDecimal<int64_t>(View(values_[fSize]));
        if (!TrimBytes(View(values_[fWidth])).isEmpty()) {
            r->Width = ParseDecimal<int32_t>(View(values_[fWidth]));
            r->Height = ParseDecimal<int32_t>(View(values_[fHeight]));
            r->Colors = ParseDecimal<int32_t>(View(values_[fColors]));
            r->Type = Cut(Text(fType, lastTypeRaw_, lastTypeText_), 4);
            r->DetailsPending = false;
        } else {
            r->DetailsPending = true;
        }
        const QByteArrayView crc = TrimBytes(View(values_[fCRC]));
        if (!crc.isEmpty()) {
            r->CRC = ParseCrc(crc);
            r->CRCPending = false;
            // A saved list keeps no note of files that could not be read; their CRC was stored
            // as 0, which a file with bytes has only by rare chance. Keep them out of CRC groups.
            r->CRCUnreadable = r->CRC == 0 && r->Size != 0;
        } else {
            r->CRCPending = true;
        }
        out_.Records.push_back(std::move(r));
    }

    TBinListContent& out_;
    QString listFolder_;
    size_t maxEntries_;
    bool gathered_ = false;
    bool haveVersion_ = false;
    QString version_;
    std::array<bool, fCount> have_{};
    std::array<std::string, fCount> values_;
    bool utf8_ = true;
    std::string lastDateRaw_, lastTypeRaw_;
    QString lastDateText_, lastTypeText_;
    std::unordered_map<std::string, QString> folders_;
    std::array<char, kHead> head_{};
};

void AppendLine(QByteArray& out, const char* open, const QString& text, const char* close) {
    out += open;
    XmlEscape(out, text);
    out += close;
    out += "\r\n";
}

void AppendRawLine(QByteArray& out, const char* open, QByteArrayView number, const char* close) {
    out += open;
    out += number;
    out += close;
    out += "\r\n";
}

} // namespace

void XmlEscape(QByteArray& out, const QString& text) {
    // The three are ASCII, so they are found in the bytes directly; most texts hold none.
    const QByteArray utf8 = text.toUtf8();
    if (!utf8.contains('<') && !utf8.contains('>') && !utf8.contains('&')) {
        out += utf8;
        return;
    }
    for (const char c : utf8) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        default:
            out += c;
        }
    }
}

QString TXmlElement::Path() const {
    // Each tag is whole characters in either encoding ("<" and ">" are never inside one), so the
    // joined tags decode as the tags one by one would.
    return DecodeText(Prefix, Utf8) + DecodeText(Tag, Utf8);
}

QString TXmlElement::Value() const {
    return DecodeValue(RawValue, Utf8);
}

namespace {

constexpr size_t kChunk = 64u << 10;

// Supplies `size` bytes of the input from `offset`: a pointer to them that stays valid until
// the next call, or null when they cannot be read.
using TFetch = std::function<const char*(uint64_t offset, size_t size)>;

// The bytes of a list file, one chunk at a time, so a large list is read through one small
// buffer: positions count from 1 as in the layout's description, and position n + 1 reads as
// NUL. Positions are asked for in increasing order, except the one just before the chunk.
class TChunkReader {
public:
    TChunkReader(uint64_t size, TFetch fetch, size_t chunk)
        : n_(size), fetch_(std::move(fetch)), chunk_(chunk) {}

    uint64_t Size() const { return n_; }
    bool Failed() const { return failed_; }

    char At(uint64_t p) {
        if (p < 1 || p > n_) {
            return 0;
        }
        if (p + 1 == base_) {
            return prevLast_;
        }
        while (p >= base_ + len_) {
            if (!Refill()) {
                return 0;
            }
        }
        return data_[p - base_];
    }

    // Advances i while i < n and the byte at i is not c, appending the bytes passed to `out`.
    void Scan(uint64_t& i, char c, std::string* out) {
        while (i < n_) {
            if (i >= base_ + len_) {
                if (!Refill()) {
                    i = n_;
                    return;
                }
                continue;
            }
            const size_t off = size_t(i - base_);
            const size_t avail = size_t(std::min<uint64_t>(len_ - off, n_ - i));
            const char* p = data_ + off;
            const void* hit = memchr(p, c, avail);
            const size_t take = hit ? size_t(static_cast<const char*>(hit) - p) : avail;
            if (out) {
                out->append(p, take);
            }
            i += take;
            if (hit) {
                return;
            }
        }
    }

    // As Scan, giving the bytes passed: in place while they lie in one chunk (valid until the
    // next read), else gathered in `spill`.
    QByteArrayView Take(uint64_t& i, char c, std::string& spill) {
        if (i >= base_ && i < base_ + len_ && i < n_) {
            const size_t off = size_t(i - base_);
            const size_t avail = size_t(std::min<uint64_t>(len_ - off, n_ - i));
            const char* p = data_ + off;
            const void* hit = memchr(p, c, avail);
            if (hit || i + avail == n_) {
                const size_t take = hit ? size_t(static_cast<const char*>(hit) - p) : avail;
                i += take;
                return QByteArrayView(p, qsizetype(take));
            }
        }
        spill.clear();
        Scan(i, c, &spill);
        return QByteArrayView(spill.data(), qsizetype(spill.size()));
    }

private:
    bool Refill() {
        if (failed_ || base_ + len_ > n_) {
            return false;
        }
        if (len_ > 0) {
            prevLast_ = data_[len_ - 1];
        }
        base_ += len_;
        const size_t want = size_t(std::min<uint64_t>(chunk_, n_ - (base_ - 1)));
        data_ = fetch_ ? fetch_(base_ - 1, want) : nullptr;
        if (data_ == nullptr) {
            failed_ = true;
            len_ = 0;
            return false;
        }
        len_ = want;
        return true;
    }

    uint64_t n_;
    TFetch fetch_;
    size_t chunk_;
    const char* data_ = nullptr;
    uint64_t base_ = 1; // position of data_[0]
    uint64_t len_ = 0;
    char prevLast_ = 0;
    bool failed_ = false;
};

template <typename TSink> void ScanChunks(TChunkReader& t, bool utf8, TSink&& sink) {
    const uint64_t n = t.Size();
    if (n < 1) {
        return;
    }
    constexpr int kMaxDepth = 10;
    std::array<size_t, kMaxDepth + 1> prefixEnd{}; // length of the path after each depth
    std::string prefix;
    std::string tag;
    std::string tagText;
    std::string spill;
    int depth = 0;
    uint64_t i = 1;
    for (;;) {
        t.Scan(i, '<', nullptr);
        ++i;
        if (t.At(i) == '/') {
            if (depth > 0) {
                --depth;
                prefix.resize(prefixEnd[size_t(depth)]);
            }
        } else {
            tag.clear();
            t.Scan(i, '>', &tag);
            const bool selfClosing = t.At(i - 1) == '/';
            QByteArrayView value;
            if (!selfClosing) {
                ++i;
                value = t.Take(i, '<', spill);
            }
            if (tag.rfind("?xml version", 0) != 0 && i < n) {
                if (selfClosing && !tag.empty()) {
                    tag.pop_back();
                }
                // Blanks and control characters are ASCII in both encodings.
                size_t b = 0;
                size_t e = tag.size();
                while (b < e && static_cast<unsigned char>(tag[b]) <= 0x20) {
                    ++b;
                }
                while (e > b && static_cast<unsigned char>(tag[e - 1]) <= 0x20) {
                    --e;
                }
                tagText.assign(1, '<');
                tagText.append(tag, b, e - b);
                tagText += '>';
                TXmlElement element;
                element.Prefix = View(prefix);
                element.Tag = View(tagText);
                element.RawValue = value;
                element.Utf8 = utf8;
                sink(element);
                if (!selfClosing && depth < kMaxDepth) {
                    prefixEnd[size_t(depth)] = prefix.size();
                    ++depth;
                    prefix += tagText;
                }
            }
        }
        if (i > n) {
            break;
        }
    }
}

// Whether the input is UTF-8 with a non-ASCII byte, looked at one chunk at a time; `ok` is
// false when it could not be read.
bool ChunksAreUtf8(uint64_t size, const TFetch& fetch, bool& ok) {
    QStringDecoder decoder(QStringConverter::Utf8);
    std::vector<QChar> sink;
    bool nonAscii = false;
    ok = true;
    for (uint64_t at = 0; at < size;) {
        const size_t want = size_t(std::min<uint64_t>(kChunk, size - at));
        const char* data = fetch(at, want);
        if (data == nullptr) {
            ok = false;
            return false;
        }
        at += want;
        QByteArrayView rest(data, qsizetype(want));
        if (!nonAscii) {
            // Plain ASCII is UTF-8 already: the decoder only sees the file from its first
            // other byte on (the state before that byte is clean).
            const size_t k = AsciiPrefix(data, want);
            if (k == want) {
                continue;
            }
            nonAscii = true;
            sink.resize(size_t(std::min<uint64_t>(kChunk, size)) + 4);
            rest = rest.sliced(qsizetype(k));
        }
        decoder.appendToBuffer(sink.data(), rest);
        if (decoder.hasError()) {
            return false;
        }
    }
    if (nonAscii) {
        // A sequence cut off by the end of the file shows as an error once more text follows.
        decoder.appendToBuffer(sink.data(), QByteArrayView("\n", 1));
    }
    return nonAscii && !decoder.hasError();
}

// Bytes already in memory are looked at where they are.
TFetch MemoryFetch(QByteArrayView bytes) {
    return [bytes](uint64_t offset, size_t) { return bytes.data() + offset; };
}

} // namespace

void ScanXmlNameValues(QByteArrayView bytes, const TXmlElementSink& sink) {
    bool ok = true;
    const uint64_t size = uint64_t(bytes.size());
    const bool utf8 = ChunksAreUtf8(size, MemoryFetch(bytes), ok);
    TChunkReader reader(size, MemoryFetch(bytes), size_t(size));
    ScanChunks(reader, utf8, sink);
}

void BinListFilePieces(const TFileRecordList& records, const TBinListSink& sink) {
    constexpr qsizetype kPiece = 1 << 20;
    QByteArray out;
    out.reserve(kPiece + 4096);
    out += "<?xml version=\"1.0\"?>\r\n<Tavenor_Image_Bin>\r\n  <Version>3.00</Version>\r\n";
    for (const auto& r : records) {
        out += "  <File>\r\n";
        // Every text field is escaped, also those that normally hold only digits and letters:
        // values loaded from a list file may hold anything, and must not become structure.
        AppendLine(out, "    <Name>", r->Name, "</Name>");
        AppendRawLine(out, "    <Size>", QByteArray::number(qint64(r->Size)), "</Size>");
        AppendLine(out, "    <Date>", r->Date, "</Date>");
        if (!r->DetailsPending) {
            AppendRawLine(out, "    <Width>", QByteArray::number(r->Width), "</Width>");
            AppendRawLine(out, "    <Height>", QByteArray::number(r->Height), "</Height>");
            AppendRawLine(out, "    <Colors>", QByteArray::number(r->Colors), "</Colors>");
            AppendLine(out, "    <Type>", r->Type, "</Type>");
        }
        if (!r->CRCPending) {
            char crc[9];
            std::snprintf(crc, sizeof crc, "%08X", unsigned(r->CRC));
            AppendRawLine(out, "    <CRC>", QByteArrayView(crc, 8), "</CRC>");
        }
        AppendLine(out, "    <Folder>", r->Folder, "</Folder>");
        out += "  </File>\r\n";
        if (out.size() >= kPiece) {
            if (!sink(out)) {
                return;
            }
            out.clear();
        }
    }
    out += "</Tavenor_Image_Bin>\r\n";
    sink(out);
}

QByteArray BinListFileBytes(const TFileRecordList& records) {
    QByteArray bytes;
    BinListFilePieces(records, [&](QByteArrayView piece) {
        bytes += piece;
        return true;
    });
    return bytes;
}

uint64_t BinListFileSize(const TFileRecordList& records) {
    uint64_t size = 0;
    BinListFilePieces(records, [&](QByteArrayView piece) {
        size += uint64_t(piece.size());
        return true;
    });
    return size;
}

bool WriteBinListFile(const QString& fileName, const TFileRecordList& records) {
    TSafeFileWriter writer(fileName);
    if (!writer.Open()) {
        return false;
    }
    bool ok = true;
    BinListFilePieces(records, [&](QByteArrayView piece) {
        ok = writer.Write(piece.data(), size_t(piece.size()));
        return ok;
    });
    return ok && writer.Commit();
}

QString BinListSaveRefusal(const TFileRecordList& records, size_t maxEntries, uint64_t maxBytes) {
    if (records.size() > maxEntries) {
        return QStringLiteral("Image Bin holds %1 entries: a list file holds at most %2, so it "
                              "cannot be saved.")
            .arg(QLocale().toString(qulonglong(records.size())),
                 QLocale().toString(qulonglong(maxEntries)));
    }
    for (const auto& r : records) {
        if (!UsableFileName(QFile::encodeName(r->Folder + r->Name))) {
            return QStringLiteral("The entry %1 does not name a file on this system, so the Image "
                                  "Bin cannot be saved.")
                .arg(r->Folder + r->Name);
        }
    }
    if (const uint64_t size = BinListFileSize(records); size > maxBytes) {
        return QStringLiteral("The Image Bin's list would take %1 bytes: a list file holds at most "
                              "%2 bytes, so it cannot be saved.")
            .arg(QLocale().toString(qulonglong(size)), QLocale().toString(qulonglong(maxBytes)));
    }
    return QString();
}

namespace {

TBinListContent Finish(TEntryBuilder& builder, TBinListContent& content) {
    builder.Flush();
    if (!builder.VersionOk()) {
        content.Records.clear();
        content.Skipped = 0;
        content.OverCap = 0;
        content.Status = TBinListStatus::NotRecognized;
    } else {
        content.Status = TBinListStatus::Ok;
    }
    return std::move(content);
}

QString WithoutTrailingSlashes(QString folder) {
    while (folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    return folder;
}

} // namespace

TBinListContent ParseBinList(const QByteArray& bytes, const QString& listFolder,
                             size_t maxEntries) {
    TBinListContent content;
    TEntryBuilder builder(content, WithoutTrailingSlashes(listFolder), maxEntries);
    bool ok = true;
    const uint64_t size = uint64_t(bytes.size());
    const bool utf8 = ChunksAreUtf8(size, MemoryFetch(bytes), ok);
    TChunkReader reader(size, MemoryFetch(bytes), size_t(size));
    ScanChunks(reader, utf8, [&](const TXmlElement& e) { builder.Line(e); });
    return Finish(builder, content);
}

TBinListContent ReadBinListFile(const QString& fileName) {
    TInputFile f;
    if (!f.Open(fileName) || f.Size() > kMaxBinListFileSize) {
        return TBinListContent{};
    }
    // Read through one small buffer, twice: once to learn the encoding, once to take the
    // entries apart. A list of 100,000 entries never sits in memory as a whole.
    std::vector<char> buffer(size_t(std::min<uint64_t>(kChunk, f.Size())));
    const TFetch fetch = [&](uint64_t offset, size_t size) -> const char* {
        return f.ReadAt(offset, buffer.data(), size) ? buffer.data() : nullptr;
    };
    bool ok = true;
    const bool utf8 = ChunksAreUtf8(f.Size(), fetch, ok);
    if (!ok) {
        return TBinListContent{};
    }
    TBinListContent content;
    TEntryBuilder builder(content, WithoutTrailingSlashes(QFileInfo(fileName).absolutePath()),
                          kMaxBinListEntries);
    TChunkReader reader(f.Size(), fetch, kChunk);
    ScanChunks(reader, utf8, [&](const TXmlElement& e) { builder.Line(e); });
    if (reader.Failed()) {
        return TBinListContent{};
    }
    return Finish(builder, content);
}
