/*
 * Packs the header into its fixed 293-byte little-endian layout and unpacks it again. Check is at
 * 0, the 256-byte name field at 4, type at 260, size at 261, the three times at 265, 273 and 281,
 * and the CRC at 289. Parse checks nothing.
 */
#include "stego/StegoHeader.h"

#include "platform/ByteOrder.h"
#include "platform/CodePage.h"

#include <cstring>

QByteArray StegoStoredName(const QString& name) {
    QByteArray bytes = EncodeStoredText(name);
    if (size_t(bytes.size()) <= TStegoHeader::kMaxName) {
        return bytes;
    }
    // Shorten by whole characters (a surrogate pair counts as one) until the encoded form fits;
    // the encoding may change on the way, so each candidate is encoded anew.
    qsizetype end = name.size();
    while (end > 0) {
        --end;
        if (end > 0 && name[end].isLowSurrogate() && name[end - 1].isHighSurrogate()) {
            --end;
        }
        bytes = EncodeStoredText(name.left(end));
        if (size_t(bytes.size()) <= TStegoHeader::kMaxName) {
            return bytes;
        }
    }
    return {};
}

void TStegoHeader::SetName(const QString& name) {
    const QByteArray bytes = StegoStoredName(name);
    // Clearing first keeps no trailing bytes of an earlier, longer name.
    FileName.fill(0);
    // The length byte holds at most 255, which is what StegoStoredName guarantees.
    FileName[0] = uint8_t(bytes.size());
    std::memcpy(FileName.data() + 1, bytes.constData(), size_t(bytes.size()));
}

QByteArray TStegoHeader::NameBytes() const {
    // The length byte can be at most 255, so a read from offset 1 stays inside the 256-byte array
    // even for a foreign header.
    return QByteArray(reinterpret_cast<const char*>(FileName.data()) + 1, FileName[0]);
}

QString TStegoHeader::Name() const {
    return DecodeStoredText(NameBytes());
}

void TStegoHeader::Serialize(uint8_t* out) const {
    StoreLe32(out, Check);
    std::memcpy(out + 4, FileName.data(), FileName.size());
    out[260] = DataType;
    StoreLe32(out + 261, uint32_t(Size));
    StoreLe64(out + 265, CreationTime);
    StoreLe64(out + 273, LastAccessTime);
    StoreLe64(out + 281, LastWriteTime);
    StoreLe32(out + 289, Crc);
}

TStegoHeader TStegoHeader::Parse(const uint8_t* in) {
    TStegoHeader h;
    h.Check = LoadLe32(in);
    std::memcpy(h.FileName.data(), in + 4, h.FileName.size());
    h.DataType = in[260];
    // The raw 32 bits are reinterpreted as signed, so a damaged header may give a negative size.
    h.Size = int32_t(LoadLe32(in + 261));
    h.CreationTime = LoadLe64(in + 265);
    h.LastAccessTime = LoadLe64(in + 273);
    h.LastWriteTime = LoadLe64(in + 281);
    h.Crc = LoadLe32(in + 289);
    return h;
}
