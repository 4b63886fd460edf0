#include "app/BinListFile.h"

#include "platform/CodePage.h"
#include "platform/FileIo.h"

#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <array>
#include <charconv>
#include <cstring>

namespace {

const QString kRoot = QStringLiteral("<Tavenor_Image_Bin>");
const QString kFilePath = kRoot + QStringLiteral("<File>");
const QString kVersionPath = kRoot + QStringLiteral("<Version>");
const QString kVersion = QStringLiteral("3.00");

enum TField { fName, fSize, fDate, fWidth, fHeight, fColors, fType, fCRC, fFolder, fCount };
const std::array<QString, fCount> kFieldTags = {
    QStringLiteral("<Name>"),  QStringLiteral("<Size>"),   QStringLiteral("<Date>"),
    QStringLiteral("<Width>"), QStringLiteral("<Height>"), QStringLiteral("<Colors>"),
    QStringLiteral("<Type>"),  QStringLiteral("<CRC>"),    QStringLiteral("<Folder>")};

QString DecodeText(QByteArrayView bytes, bool utf8) {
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

// Gathers the lines of one File element and turns them into a record.
class TEntryBuilder {
public:
    TEntryBuilder(TBinListContent& out, QString listFolder)
        : out_(out), listFolder_(std::move(listFolder)) {}

    void Line(const TXmlElement& e) {
        // A line is known by its name: the path up to a "=" that a tag may hold. Such a name
        // never ends in ">", so it names no field and no version; only where it begins counts.
        // Names longer than any that matter are looked at by their head alone.
        qsizetype nameSize = e.Prefix.indexOf(QLatin1Char('='));
        if (nameSize < 0) {
            const qsizetype inTag = e.Tag.indexOf(QLatin1Char('='));
            nameSize = inTag < 0 ? e.PathSize() : e.Prefix.size() + inTag;
        }
        constexpr qsizetype kHead = 64;
        head_.resize(0);
        head_ += e.Prefix.left(kHead);
        if (head_.size() < kHead) {
            head_ += e.Tag.left(kHead - head_.size());
        }
        head_.truncate(std::min(nameSize, kHead));
        const bool whole = nameSize <= kHead;
        const QStringView name(head_);
        if (!haveVersion_ && whole && name.compare(kVersionPath, Qt::CaseInsensitive) == 0) {
            haveVersion_ = true;
            version_ = e.Value();
        }
        if (whole && name == kFilePath) {
            Flush();
        } else if (name.startsWith(kFilePath)) {
            gathered_ = true;
            if (!whole) {
                return;
            }
            const QStringView suffix = name.mid(kFilePath.size());
            for (int f = 0; f < fCount; ++f) {
                if (!have_[f] && suffix.size() == kFieldTags[f].size() &&
                    (suffix == kFieldTags[f] ||
                     suffix.compare(kFieldTags[f], Qt::CaseInsensitive) == 0)) {
                    have_[f] = true;
                    // Kept as bytes in a buffer that lives on, so most fields cost nothing.
                    values_[f].resize(0);
                    values_[f].append(e.RawValue.data(), e.RawValue.size());
                    utf8_ = e.Utf8;
                }
            }
        }
    }

    void Flush() {
        if (gathered_) {
            Build();
        }
        gathered_ = false;
        have_.fill(false);
        for (QByteArray& v : values_) {
            v.resize(0);
        }
    }

    bool VersionOk() const { return haveVersion_ && version_ == kVersion; }

private:
    // Decodes a text field; a value equal to the previous record's reuses its text.
    const QString& Text(int field, QByteArray& lastRaw, QString& last) {
        if (last.isNull() || values_[field] != lastRaw) {
            lastRaw.resize(0);
            lastRaw.append(values_[field].constData(), values_[field].size());
            last = DecodeEntities(DecodeText(values_[field], utf8_));
            if (last.isNull()) {
                last = QString(QLatin1String(""));
            }
        }
        return last;
    }

    // The folder of an entry as the record keeps it. A bin holds many entries of few folders:
    // each folder is decoded once and its text shared by all its records.
    QString Folder() {
        const QByteArray& raw = values_[fFolder];
        auto it = folders_.constFind(raw);
        if (it != folders_.constEnd()) {
            return *it;
        }
        QString folder = DecodeEntities(DecodeText(raw, utf8_));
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
            folders_.insert(QByteArray(raw.constData(), raw.size()), folder);
        }
        return folder;
    }

    void Build() {
        const QString name = DecodeEntities(DecodeText(values_[fName], utf8_));
        // A name must stay one file in its folder: a "/" or a dot name would point elsewhere,
        // and a NUL would cut the path short when it reaches the system.
        const QString folder = Folder();
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
            name.contains(QLatin1Char('/')) || name.contains(QChar(0)) || folder.isEmpty()) {
            ++out_.Skipped;
            return;
        }
        auto r = std::make_unique<TFileRecord>();
        r->Group = kNoGroup;
        r->Name = name;
        r->Folder = folder;
        r->Date = Cut(Text(fDate, lastDateRaw_, lastDateText_), 20);
        r->Size = ParseDecimal<int64_t>(values_[fSize]);
        if (!TrimBytes(values_[fWidth]).isEmpty()) {
            r->Width = ParseDecimal<int32_t>(values_[fWidth]);
            r->Height = ParseDecimal<int32_t>(values_[fHeight]);
            r->Colors = ParseDecimal<int32_t>(values_[fColors]);
            r->Type = Cut(Text(fType, lastTypeRaw_, lastTypeText_), 4);
            r->DetailsPending = false;
        } else {
            r->DetailsPending = true;
        }
        const QByteArrayView crc = TrimBytes(values_[fCRC]);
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
    bool gathered_ = false;
    bool haveVersion_ = false;
    QString version_;
    std::array<bool, fCount> have_{};
    std::array<QByteArray, fCount> values_;
    bool utf8_ = true;
    QByteArray lastDateRaw_, lastTypeRaw_;
    QString lastDateText_, lastTypeText_;
    QHash<QByteArray, QString> folders_;
    QString head_;
};

void AppendLine(QString& out, const char* open, const QString& text, const char* close) {
    out += QLatin1String(open);
    out += text;
    out += QLatin1String(close);
    out += QLatin1String("\r\n");
}

} // namespace

QString XmlEscape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '&':
            out += QLatin1String("&amp;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString TXmlElement::Value() const {
    return DecodeEntities(DecodeText(RawValue, Utf8));
}

namespace {

constexpr size_t kChunk = 1u << 20;

// The bytes of a list file, one chunk at a time, so a large list is read through one small
// buffer: positions count from 1 as in the layout's description, and position n + 1 reads as
// NUL. Positions are asked for in increasing order, except the one just before the chunk.
class TChunkReader {
public:
    // `fill(offset, buffer, size)` supplies bytes of the file; false when it cannot.
    using TFill = std::function<bool(uint64_t offset, char* buffer, size_t size)>;
    TChunkReader(uint64_t size, TFill fill) : n_(size), fill_(std::move(fill)) {}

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
    void Scan(uint64_t& i, char c, QByteArray* out) {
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
                out->append(p, qsizetype(take));
            }
            i += take;
            if (hit) {
                return;
            }
        }
    }

    // The whole input in one piece, for text already in memory.
    void SetWhole(const char* data) {
        data_ = data;
        len_ = n_;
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
        const size_t want = size_t(std::min<uint64_t>(kChunk, n_ - (base_ - 1)));
        buffer_.resize(kChunk);
        if (!fill_ || !fill_(base_ - 1, buffer_.data(), want)) {
            failed_ = true;
            len_ = 0;
            return false;
        }
        data_ = buffer_.data();
        len_ = want;
        return true;
    }

    uint64_t n_;
    TFill fill_;
    std::vector<char> buffer_;
    const char* data_ = nullptr;
    uint64_t base_ = 1; // position of data_[0]
    uint64_t len_ = 0;
    char prevLast_ = 0;
    bool failed_ = false;
};

void AppendDecoded(QString& out, QByteArrayView bytes, bool utf8) {
    bool ascii = true;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        out += QLatin1String(bytes.data(), bytes.size());
    } else {
        out += DecodeText(bytes, utf8);
    }
}

void ScanChunks(TChunkReader& t, bool utf8, const TXmlElementSink& sink) {
    const uint64_t n = t.Size();
    if (n < 1) {
        return;
    }
    constexpr int kMaxDepth = 10;
    std::array<qsizetype, kMaxDepth + 1> prefixEnd{}; // length of the path after each depth
    QString prefix;
    QString tagText;
    QByteArray tag;
    QByteArray value;
    int depth = 0;
    uint64_t i = 1;
    for (;;) {
        t.Scan(i, '<', nullptr);
        ++i;
        if (t.At(i) == '/') {
            if (depth > 0) {
                --depth;
                prefix.truncate(prefixEnd[size_t(depth)]);
            }
        } else {
            tag.resize(0);
            t.Scan(i, '>', &tag);
            const bool selfClosing = t.At(i - 1) == '/';
            value.resize(0);
            if (!selfClosing) {
                ++i;
                t.Scan(i, '<', &value);
            }
            if (!tag.startsWith("?xml version") && i < n) {
                if (selfClosing) {
                    tag.chop(1);
                }
                // Blanks and control characters are ASCII in both encodings.
                qsizetype b = 0;
                qsizetype e = tag.size();
                while (b < e && static_cast<unsigned char>(tag[b]) <= 0x20) {
                    ++b;
                }
                while (e > b && static_cast<unsigned char>(tag[e - 1]) <= 0x20) {
                    --e;
                }
                tagText.resize(0);
                tagText += QLatin1Char('<');
                AppendDecoded(tagText, QByteArrayView(tag.constData() + b, e - b), utf8);
                tagText += QLatin1Char('>');
                TXmlElement element;
                element.Prefix = prefix;
                element.Tag = tagText;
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

// Whether the bytes that `fill` supplies are UTF-8 with a non-ASCII byte, read in chunks.
bool ChunksAreUtf8(uint64_t size, const TChunkReader::TFill& fill, bool& ok) {
    QStringDecoder decoder(QStringConverter::Utf8);
    std::vector<char> buffer(kChunk);
    std::vector<QChar> sink(kChunk + 4);
    bool nonAscii = false;
    ok = true;
    for (uint64_t at = 0; at < size;) {
        const size_t want = size_t(std::min<uint64_t>(kChunk, size - at));
        if (!fill(at, buffer.data(), want)) {
            ok = false;
            return false;
        }
        if (!nonAscii) {
            // Plain ASCII is UTF-8 already: the decoder only sees the file from its first
            // other byte on (the state before that byte is clean).
            size_t k = 0;
            while (k < want && static_cast<unsigned char>(buffer[k]) < 0x80) {
                ++k;
            }
            if (k == want) {
                at += want;
                continue;
            }
            nonAscii = true;
            decoder.appendToBuffer(sink.data(),
                                   QByteArrayView(buffer.data() + k, qsizetype(want - k)));
        } else {
            decoder.appendToBuffer(sink.data(), QByteArrayView(buffer.data(), qsizetype(want)));
        }
        if (decoder.hasError()) {
            return false;
        }
        at += want;
    }
    if (nonAscii) {
        // A sequence cut off by the end of the file shows as an error once more text follows.
        decoder.appendToBuffer(sink.data(), QByteArrayView("\n", 1));
    }
    return nonAscii && !decoder.hasError();
}

} // namespace

void ScanXmlNameValues(QByteArrayView bytes, const TXmlElementSink& sink) {
    const TChunkReader::TFill fill = [&](uint64_t offset, char* buffer, size_t size) {
        memcpy(buffer, bytes.data() + offset, size);
        return true;
    };
    bool ok = true;
    const bool utf8 = ChunksAreUtf8(uint64_t(bytes.size()), fill, ok);
    TChunkReader reader(uint64_t(bytes.size()), fill);
    reader.SetWhole(bytes.data());
    ScanChunks(reader, utf8, sink);
}

QByteArray BinListFileBytes(const TFileRecordList& records) {
    QString out;
    out.reserve(qsizetype(records.size()) * 256 + 128);
    out += QLatin1String("<?xml version=\"1.0\"?>\r\n<Tavenor_Image_Bin>\r\n"
                         "  <Version>3.00</Version>\r\n");
    for (const auto& r : records) {
        out += QLatin1String("  <File>\r\n");
        // Every text field is escaped, also those that normally hold only digits and letters:
        // values loaded from a list file may hold anything, and must not become structure.
        AppendLine(out, "    <Name>", XmlEscape(r->Name), "</Name>");
        AppendLine(out, "    <Size>", QString::number(r->Size), "</Size>");
        AppendLine(out, "    <Date>", XmlEscape(r->Date), "</Date>");
        if (!r->DetailsPending) {
            AppendLine(out, "    <Width>", QString::number(r->Width), "</Width>");
            AppendLine(out, "    <Height>", QString::number(r->Height), "</Height>");
            AppendLine(out, "    <Colors>", QString::number(r->Colors), "</Colors>");
            AppendLine(out, "    <Type>", XmlEscape(r->Type), "</Type>");
        }
        if (!r->CRCPending) {
            AppendLine(out, "    <CRC>",
                       QStringLiteral("%1").arg(r->CRC, 8, 16, QLatin1Char('0')).toUpper(),
                       "</CRC>");
        }
        AppendLine(out, "    <Folder>", XmlEscape(r->Folder), "</Folder>");
        out += QLatin1String("  </File>\r\n");
    }
    out += QLatin1String("</Tavenor_Image_Bin>\r\n");
    return out.toUtf8();
}

namespace {

TBinListContent Finish(TEntryBuilder& builder, TBinListContent& content) {
    builder.Flush();
    if (!builder.VersionOk()) {
        content.Records.clear();
        content.Skipped = 0;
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

TBinListContent ParseBinList(const QByteArray& bytes, const QString& listFolder) {
    TBinListContent content;
    TEntryBuilder builder(content, WithoutTrailingSlashes(listFolder));
    ScanXmlNameValues(bytes, [&](const TXmlElement& e) { builder.Line(e); });
    return Finish(builder, content);
}

TBinListContent ReadBinListFile(const QString& fileName) {
    TInputFile f;
    if (!f.Open(fileName) || f.Size() > kMaxBinListFileSize) {
        return TBinListContent{};
    }
    // Read through one small buffer, twice: once to learn the encoding, once to take the
    // entries apart. A list of 100,000 entries never sits in memory as a whole.
    const TChunkReader::TFill fill = [&](uint64_t offset, char* buffer, size_t size) {
        return f.ReadAt(offset, buffer, size);
    };
    bool ok = true;
    const bool utf8 = ChunksAreUtf8(f.Size(), fill, ok);
    if (!ok) {
        return TBinListContent{};
    }
    TBinListContent content;
    TEntryBuilder builder(content, WithoutTrailingSlashes(QFileInfo(fileName).absolutePath()));
    TChunkReader reader(f.Size(), fill);
    ScanChunks(reader, utf8, [&](const TXmlElement& e) { builder.Line(e); });
    if (reader.Failed()) {
        return TBinListContent{};
    }
    return Finish(builder, content);
}
