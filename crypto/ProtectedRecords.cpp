#include "crypto/ProtectedRecords.h"

#include "platform/CodePage.h"

#include <cstring>

namespace {

void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = uint8_t(v >> (8 * i));
    }
}
void PutLe64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        p[i] = uint8_t(v >> (8 * i));
    }
}
uint32_t GetLe32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = v << 8 | p[i];
    }
    return v;
}
uint64_t GetLe64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = v << 8 | p[i];
    }
    return v;
}

} // namespace

void TProtectedPrefix::Serialize(uint8_t* out) const {
    std::memcpy(out, Salt.data(), 8);
    PutLe32(out + 8, Check);
    std::memcpy(out + 12, HeaderNonce.data(), 16);
}

TProtectedPrefix TProtectedPrefix::Parse(const uint8_t* in) {
    TProtectedPrefix p;
    std::memcpy(p.Salt.data(), in, 8);
    p.Check = GetLe32(in + 8);
    std::memcpy(p.HeaderNonce.data(), in + 12, 16);
    return p;
}

void TProtectedStreamEntry::Serialize(uint8_t* out) const {
    std::memcpy(out, Nonce.data(), 16);
    PutLe32(out + 16, Length);
    PutLe64(out + 20, uint64_t(Offset));
}

TProtectedStreamEntry TProtectedStreamEntry::Parse(const uint8_t* in) {
    TProtectedStreamEntry e;
    std::memcpy(e.Nonce.data(), in, 16);
    e.Length = GetLe32(in + 16);
    e.Offset = int64_t(GetLe64(in + 20));
    return e;
}

bool TProtectedHeader::HasMagic() const {
    return std::memcmp(Magic.data(), "TVRO", 4) == 0;
}

void TProtectedHeader::Serialize(uint8_t* out) const {
    std::memcpy(out, Magic.data(), 4);
    out[4] = Version;
    out[5] = Algorithm;
    for (size_t i = 0; i < Streams.size(); ++i) {
        Streams[i].Serialize(out + 6 + i * TProtectedStreamEntry::kSize);
    }
}

TProtectedHeader TProtectedHeader::Parse(const uint8_t* in) {
    TProtectedHeader h;
    std::memcpy(h.Magic.data(), in, 4);
    h.Version = in[4];
    h.Algorithm = in[5];
    for (size_t i = 0; i < h.Streams.size(); ++i) {
        h.Streams[i] = TProtectedStreamEntry::Parse(in + 6 + i * TProtectedStreamEntry::kSize);
    }
    return h;
}

bool TSourceFileInfo::SetNameBytes(const QByteArray& bytes) {
    Name.fill(0);
    if (size_t(bytes.size()) > kMaxName) {
        return false;
    }
    Name[0] = uint8_t(bytes.size());
    std::memcpy(Name.data() + 1, bytes.constData(), size_t(bytes.size()));
    return true;
}

QByteArray TSourceFileInfo::NameBytes() const {
    return QByteArray(reinterpret_cast<const char*>(Name.data()) + 1, Name[0]);
}

void TSourceFileInfo::Serialize(uint8_t* out) const {
    std::memcpy(out, Name.data(), Name.size());
    PutLe64(out + 256, CreationTime);
    PutLe64(out + 264, LastAccessTime);
    PutLe64(out + 272, LastWriteTime);
}

QByteArray TSourceFileInfo::ToBytes() const {
    QByteArray b(qsizetype(kSize), '\0');
    Serialize(reinterpret_cast<uint8_t*>(b.data()));
    return b;
}

TSourceFileInfo TSourceFileInfo::Parse(const uint8_t* in) {
    TSourceFileInfo info;
    std::memcpy(info.Name.data(), in, info.Name.size());
    info.CreationTime = GetLe64(in + 256);
    info.LastAccessTime = GetLe64(in + 264);
    info.LastWriteTime = GetLe64(in + 272);
    return info;
}

TSourceFileInfo TSourceFileInfo::FromBytes(const QByteArray& bytes) {
    uint8_t block[kSize] = {};
    std::memcpy(block, bytes.constData(), std::min<size_t>(kSize, size_t(bytes.size())));
    return Parse(block);
}

QString SafeFileNamePart(const QString& name) {
    QString part = name;
    const qsizetype nul = part.indexOf(QChar(0));
    if (nul >= 0) {
        part.truncate(nul);
    }
    qsizetype cut = -1;
    for (QChar sep : {QLatin1Char('\\'), QLatin1Char('/'), QLatin1Char(':')}) {
        cut = std::max(cut, part.lastIndexOf(sep));
    }
    part = part.mid(cut + 1);
    if (part == QLatin1String(".") || part == QLatin1String("..")) {
        return QString();
    }
    return part;
}

QString StoredSourceName(const TSourceFileInfo& info) {
    return SafeFileNamePart(DecodeStoredText(info.NameBytes()));
}
