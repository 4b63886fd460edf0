/*
 * Hides a keyed header and its data in a 24-bit carrier, finds that header again by password, and
 * reads the data back. Each function opens a TAesCtrScope, keys the cipher with StegoKeyCipher
 * from the password and the carrier's signature, and only then shuffles the first n units. It
 * resets the position, reads or writes from the front, and unshuffles the same n units before it
 * returns. The same password and signature therefore lead to the same positions on hiding and on
 * reading.
 */
#include "stego/StegoAccess.h"

#include "crypto/AESCTR.h"
#include "crypto/Crc.h"
#include "stego/Stego.h"

#include <string_view>

void StegoHide(QImage& carrier, const TSecretBytes& password, TStegoHeader& header,
               const QByteArray& data) {
    // The keystream state is process-wide; nothing of this password outlives the call.
    const TAesCtrScope cipherScope;
    // Taken before the shuffle touches any pixel, just as the readers take theirs before anything
    // changes.
    const QByteArray signature = StegoSignature(carrier);
    header.Check = StegoKeyCipher(password, signature);
    header.Size = int32_t(data.size());
    // The CRC covers the plain data bytes only; extraction compares it after reading them back.
    header.Crc = CrcOfString(std::string_view(data.constData(), size_t(data.size())));
    uint8_t head[TStegoHeader::kSize];
    header.Serialize(head);
    // The shuffled span covers the header and the data together, so both land in the keyed order.
    const int32_t n = StegoShuffleLength(carrier, kStegoHeaderSize + data.size());
    StegoShuffle(carrier, 0, n);
    // Reset after the shuffle, so the header is written from the front of the shuffled order.
    StegoReset(carrier);
    StegoWrite(carrier, head, int32_t(sizeof head));
    StegoWrite(carrier, data.constData(), int32_t(data.size()));
    // Unshuffling with the same n puts every pixel back; leaving this out would leave the picture
    // scrambled.
    StegoUnshuffle(carrier, 0, n);
}

void StegoWriteHeader(QImage& carrier, const TSecretBytes& password, TStegoHeader& header) {
    // The keystream state is process-wide; nothing of this password outlives the call.
    const TAesCtrScope cipherScope;
    header.Check = StegoKeyCipher(password, StegoSignature(carrier));
    uint8_t head[TStegoHeader::kSize];
    header.Serialize(head);
    // Only the header's span is shuffled, so the data bits after it stay where an earlier hide put
    // them.
    const int32_t n = StegoShuffleLength(carrier, kStegoHeaderSize);
    StegoShuffle(carrier, 0, n);
    StegoReset(carrier);
    StegoWrite(carrier, head, int32_t(sizeof head));
    StegoUnshuffle(carrier, 0, n);
}

bool StegoTryPassword(QImage& carrier, const TSecretBytes& password, const QByteArray& signature,
                      TStegoHeader& header) {
    // The keystream state is process-wide; nothing of this password outlives the call.
    const TAesCtrScope cipherScope;
    const uint32_t check = StegoKeyCipher(password, signature);
    uint8_t head[TStegoHeader::kSize];
    const int32_t n = StegoShuffleLength(carrier, kStegoHeaderSize);
    StegoShuffle(carrier, 0, n);
    StegoReset(carrier);
    StegoRead(carrier, head, int32_t(sizeof head));
    StegoUnshuffle(carrier, 0, n);
    // Parsed whatever the password was; the fields are only meaningful when the check matches and
    // StegoHeaderUsable agrees.
    header = TStegoHeader::Parse(head);
    return header.Check == check;
}

bool StegoHeaderUsable(const TStegoHeader& header, const QImage& carrier) {
    // DataType is unsigned, so this keeps 0 to 2. Size comes from 32 raw bits and may be negative.
    return header.DataType <= sdtTextMessage && header.Size >= 0 &&
           header.Size <= StegoCapacity(carrier);
}

QByteArray StegoReadData(QImage& carrier, const TSecretBytes& password, const QByteArray& signature,
                         const TStegoHeader& header) {
    // The keystream state is process-wide; nothing of this password outlives the call.
    const TAesCtrScope cipherScope;
    // The return value is not needed here; the call keys the cipher again in the order
    // StegoTryPassword used.
    StegoKeyCipher(password, signature);
    // Allocates header.Size bytes, so the header must have passed StegoHeaderUsable first.
    QByteArray data(header.Size, Qt::Uninitialized);
    uint8_t head[TStegoHeader::kSize];
    const int32_t n = StegoShuffleLength(carrier, kStegoHeaderSize + header.Size);
    StegoShuffle(carrier, 0, n);
    StegoReset(carrier);
    // The header is read again and thrown away, so the data read starts right after it.
    StegoRead(carrier, head, int32_t(sizeof head));
    StegoRead(carrier, data.data(), header.Size);
    StegoUnshuffle(carrier, 0, n);
    return data;
}
