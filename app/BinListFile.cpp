#include "app/BinListFile.h"

#include "platform/CodePage.h"
#include "platform/FileIo.h"

#include <QFileInfo>
#include <array>

namespace {

const QString kRoot = QStringLiteral("<Tavenor_Image_Bin>");
const QString kFilePath = kRoot + QStringLiteral("<File>");
const QString kVersionPath = kRoot + QStringLiteral("<Version>");
const QString kVersion = QStringLiteral("3.00");

enum TField { fName, fSize, fDate, fWidth, fHeight, fColors, fType, fCRC, fFolder, fCount };
const std::array<QString, fCount> kFieldTags = {
    QStringLiteral("<Name>"),   QStringLiteral("<Size>"),   QStringLiteral("<Date>"),
    QStringLiteral("<Width>"),  QStringLiteral("<Height>"), QStringLiteral("<Colors>"),
    QStringLiteral("<Type>"),   QStringLiteral("<CRC>"),    QStringLiteral("<Folder>")};

// Blanks and control characters, as the reader strips them from tags.
bool IsBlankOrControl(QChar c) {
    return c.unicode() <= 0x20;
}

QStringView TrimBlanks(QStringView s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && IsBlankOrControl(s[b])) {
        ++b;
    }
    while (e > b && IsBlankOrControl(s[e - 1])) {
        --e;
    }
    return s.mid(b, e - b);
}

QString DecodeEntities(QStringView raw) {
    QString v = raw.toString();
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

template <typename T> T ParseDecimal(const QString& s) {
    bool ok = false;
    const QStringView t = TrimBlanks(s);
    T v{};
    if constexpr (sizeof(T) == 8) {
        v = T(t.toLongLong(&ok, 10));
    } else {
        v = T(t.toInt(&ok, 10));
    }
    return ok ? v : T{};
}

uint32_t ParseCrc(QStringView s) {
    if (s.isEmpty() || s.size() > 8) {
        return 0;
    }
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'))) {
            return 0;
        }
    }
    bool ok = false;
    const uint32_t v = s.toUInt(&ok, 16);
    return ok ? v : 0;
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
                    values_[f] = e.Value();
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
        for (QString& s : values_) {
            s.clear();
        }
    }

    bool VersionOk() const { return haveVersion_ && version_ == kVersion; }

private:
    void Build() {
        const QString& name = values_[fName];
        QString folder = values_[fFolder];
        // A name must stay one file in its folder: a "/" or a dot name would point elsewhere,
        // and a NUL would cut the path short when it reaches the system.
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
            name.contains(QLatin1Char('/')) || name.contains(QChar(0)) ||
            folder.contains(QChar(0))) {
            ++out_.Skipped;
            return;
        }
        if (!folder.startsWith(QLatin1Char('/'))) {
            folder = listFolder_ + QLatin1Char('/') + folder;
        }
        if (!folder.endsWith(QLatin1Char('/'))) {
            // Otherwise the name would be glued onto the folder's last part.
            folder += QLatin1Char('/');
        }
        auto r = std::make_unique<TFileRecord>();
        r->Group = kNoGroup;
        r->Name = name;
        r->Folder = folder;
        r->Date = Cut(values_[fDate], 20);
        r->Size = ParseDecimal<int64_t>(values_[fSize]);
        if (!TrimBlanks(values_[fWidth]).isEmpty()) {
            r->Width = ParseDecimal<int32_t>(values_[fWidth]);
            r->Height = ParseDecimal<int32_t>(values_[fHeight]);
            r->Colors = ParseDecimal<int32_t>(values_[fColors]);
            r->Type = Cut(values_[fType], 4);
            r->DetailsPending = false;
        } else {
            r->DetailsPending = true;
        }
        const QStringView crc = TrimBlanks(values_[fCRC]);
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
    std::array<QString, fCount> values_;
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
    return DecodeEntities(RawValue);
}

void ScanXmlNameValues(QStringView t, const TXmlElementSink& sink) {
    // Positions count from 1 as in the layout's description; position n + 1 reads as NUL.
    const qsizetype n = t.size();
    auto at = [&](qsizetype i) -> char16_t { return i >= 1 && i <= n ? t[i - 1].unicode() : 0; };
    if (n < 1) {
        return;
    }
    constexpr int kMaxDepth = 10;
    std::array<qsizetype, kMaxDepth + 1> prefixEnd{}; // length of the path after each depth
    QString prefix;
    QString tagText;
    int depth = 0;
    qsizetype i = 1;
    for (;;) {
        while (i < n && at(i) != u'<') {
            ++i;
        }
        ++i;
        if (at(i) == u'/') {
            if (depth > 0) {
                --depth;
                prefix.truncate(prefixEnd[size_t(depth)]);
            }
        } else {
            const qsizetype tagStart = i;
            while (i < n && at(i) != u'>') {
                ++i;
            }
            QStringView tag = t.mid(std::min(tagStart, n + 1) - 1,
                                    std::max<qsizetype>(0, std::min(i, n + 1) - tagStart));
            const bool selfClosing = at(i - 1) == u'/';
            qsizetype valueStart = 0;
            qsizetype valueEnd = 0;
            if (!selfClosing) {
                ++i;
                valueStart = i;
                while (i < n && at(i) != u'<') {
                    ++i;
                }
                valueEnd = i;
            }
            if (!tag.startsWith(QLatin1String("?xml version")) && i < n) {
                if (selfClosing) {
                    tag.chop(1);
                }
                tagText.resize(0);
                tagText += QLatin1Char('<');
                tagText += TrimBlanks(tag);
                tagText += QLatin1Char('>');
                TXmlElement e;
                e.Prefix = prefix;
                e.Tag = tagText;
                if (!selfClosing) {
                    e.RawValue = t.mid(valueStart - 1, valueEnd - valueStart);
                }
                sink(e);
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

TBinListContent ParseBinList(const QByteArray& bytes, const QString& listFolder) {
    TBinListContent content;
    // Lists are mostly plain ASCII, which reads the same in either encoding.
    bool ascii = true;
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    const QString text = ascii ? QString::fromLatin1(bytes) : DecodeStoredText(bytes);
    QString folder = listFolder;
    while (folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    TEntryBuilder builder(content, folder);
    ScanXmlNameValues(text, [&](const TXmlElement& e) { builder.Line(e); });
    builder.Flush();
    if (!builder.VersionOk()) {
        content.Records.clear();
        content.Skipped = 0;
        content.Status = TBinListStatus::NotRecognized;
        return content;
    }
    content.Status = TBinListStatus::Ok;
    return content;
}

TBinListContent ReadBinListFile(const QString& fileName) {
    QByteArray bytes;
    if (!ReadWholeFile(fileName, bytes, kMaxBinListFileSize)) {
        return TBinListContent{};
    }
    return ParseBinList(bytes, QFileInfo(fileName).absolutePath());
}
