/*
 * Converts the records of a protected file to and from their fixed byte layouts, using explicit
 * offsets and little-endian integer helpers, and turns a stored name into a single file-name part.
 * Each Serialize and Parse pair writes or reads exactly its type's kSize bytes, so the caller's
 * buffer must be at least that long. The header nests its four stream entries at 28-byte steps
 * after six leading bytes. The name block keeps a length-prefixed name followed by three 64-bit
 * times.
 */
#include "crypto/ProtectedRecords.h"

#include "crypto/SecretBytes.h"
#include "platform/ByteOrder.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cstring>

// The salt fills bytes 0..7, the check bytes 8..11 and the header nonce bytes 12..27, which makes
// the 28 bytes of kSize.
void TProtectedPrefix::Serialize(uint8_t* out) const {
    std::memcpy(out, Salt.data(), 8);
    StoreLe32(out + 8, Check);
    std::memcpy(out + 12, HeaderNonce.data(), 16);
}

TProtectedPrefix TProtectedPrefix::Parse(const uint8_t* in) {
    TProtectedPrefix p;
    std::memcpy(p.Salt.data(), in, 8);
    p.Check = LoadLe32(in + 8);
    std::memcpy(p.HeaderNonce.data(), in + 12, 16);
    return p;
}

// The nonce fills bytes 0..15, the length bytes 16..19 and the 64-bit offset bytes 20..27.
void TProtectedStreamEntry::Serialize(uint8_t* out) const {
    std::memcpy(out, Nonce.data(), 16);
    StoreLe32(out + 16, Length);
    StoreLe64(out + 20, uint64_t(Offset));
}

TProtectedStreamEntry TProtectedStreamEntry::Parse(const uint8_t* in) {
    TProtectedStreamEntry e;
    std::memcpy(e.Nonce.data(), in, 16);
    e.Length = LoadLe32(in + 16);
    e.Offset = int64_t(LoadLe64(in + 20));
    return e;
}

bool TProtectedHeader::HasMagic() const {
    return std::memcmp(Magic.data(), "TVRO", 4) == 0;
}

// The magic takes bytes 0..3, the version byte 4 and the algorithm byte 5, then entry i starts at
// 6 + 28*i. Entry 3 ends at 6 + 112 = 118, the header's kSize.
void TProtectedHeader::Serialize(uint8_t* out) const {
    std::memcpy(out, Magic.data(), 4);
    out[4] = Version;
    out[5] = Algorithm;
    for (size_t i = 0; i < Streams.size(); ++i) {
        Streams[i].Serialize(out + 6 + i * TProtectedStreamEntry::kSize);
    }
}

// Parsing takes the bytes as they are; the magic, version and algorithm are not checked here, so
// HasMagic and Version are left for the caller to test.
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
    return SetNameBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

bool TSourceFileInfo::SetNameBytes(const TSecretBytes& bytes) {
    return SetNameBytes(bytes.data(), bytes.size());
}

// The array is zeroed first, so a rejected name leaves length byte 0 and a shorter name leaves no
// bytes of an earlier one. 255 is the most a single length byte can hold, and such a name fills
// Name[1..255].
bool TSourceFileInfo::SetNameBytes(const uint8_t* data, size_t size) {
    Name.fill(0);
    if (size > kMaxName) {
        return false;
    }
    Name[0] = uint8_t(size);
    if (size > 0) {
        std::memcpy(Name.data() + 1, data, size);
    }
    return true;
}

// Name[0] sets how much is copied. It is at most 255, so the read stays inside the 256-byte array
// whatever length byte a parsed block carries.
QByteArray TSourceFileInfo::NameBytes() const {
    return QByteArray(reinterpret_cast<const char*>(Name.data()) + 1, Name[0]);
}

// The name block holds 256 name bytes, then the creation, last-access and last-write times at
// offsets 256, 264 and 272.
void TSourceFileInfo::Serialize(uint8_t* out) const {
    std::memcpy(out, Name.data(), Name.size());
    StoreLe64(out + 256, CreationTime);
    StoreLe64(out + 264, LastAccessTime);
    StoreLe64(out + 272, LastWriteTime);
}

QByteArray TSourceFileInfo::ToBytes() const {
    QByteArray b(qsizetype(kSize), '\0');
    Serialize(reinterpret_cast<uint8_t*>(b.data()));
    return b;
}

TSourceFileInfo TSourceFileInfo::Parse(const uint8_t* in) {
    TSourceFileInfo info;
    std::memcpy(info.Name.data(), in, info.Name.size());
    info.CreationTime = LoadLe64(in + 256);
    info.LastAccessTime = LoadLe64(in + 264);
    info.LastWriteTime = LoadLe64(in + 272);
    return info;
}

TSourceFileInfo TSourceFileInfo::FromBytes(const QByteArray& bytes) {
    return FromBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

TSourceFileInfo TSourceFileInfo::FromBytes(const TSecretBytes& bytes) {
    return FromBytes(bytes.data(), bytes.size());
}

// The bytes are copied into a zeroed 280-byte block first, so Parse never reads past the caller's
// data. A 100-byte stream gives a block whose last 180 bytes are zero, and a 300-byte stream has
// its last 20 bytes ignored. The block's copy of the name is wiped after parsing.
TSourceFileInfo TSourceFileInfo::FromBytes(const uint8_t* data, size_t size) {
    uint8_t block[kSize] = {};
    if (size > 0) {
        std::memcpy(block, data, std::min(kSize, size));
    }
    const TSourceFileInfo info = Parse(block);
    WipeMemory(block, sizeof block);
    return info;
}

QString SafeFileNamePart(const QString& name) {
    QString part = name;
    const qsizetype nul = part.indexOf(QChar(0));
    if (nul >= 0) {
        part.truncate(nul);
    }
    // A name stored on either platform comes back as its own last part: "/" and "\\" both end a
    // folder, and a leading drive ("C:") goes. Any other ":" is part of the name, so "12:30:05.jpg"
    // comes back as itself.
    part = part.mid(
        std::max(part.lastIndexOf(QLatin1Char('/')), part.lastIndexOf(QLatin1Char('\\'))) + 1);
    // This runs after the folder parts are gone. Only an ASCII letter followed by a colon counts
    // as a drive: "C:photo.jpg" becomes "photo.jpg", while "12:30.jpg" keeps its colon because '1'
    // is not a letter.
    if (part.size() >= 2 && part[1] == QLatin1Char(':') && part[0].unicode() < 128 &&
        part[0].isLetter()) {
        part = part.mid(2);
    }
    // After stripping, "." and ".." would still name the current or parent folder, so they give
    // the same empty result as an empty name.
    if (part == QLatin1String(".") || part == QLatin1String("..")) {
        return QString();
    }
    return part;
}

// The stored bytes are decoded with the program's stored-text encoding before the same reduction
// is applied.
QString StoredSourceName(const TSourceFileInfo& info) {
    return SafeFileNamePart(DecodeStoredText(info.NameBytes()));
}
