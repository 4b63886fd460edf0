#pragma once
// The records of a protected image file, with their exact byte layouts. Every record is read from
// and written to bytes explicitly, little-endian, so nothing depends on the compiler's packing.
#include "platform/SecretBytes.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

// Which stream of a protected file a reader returns; the value is the header's entry number.
enum TProtectedStreamIndex : int {
    psiNameBlock = 0,
    psiThumbnail = 1,
    psiImage = 2,
    psiSound = 3,
};

// The clear start of the file: what proves a password right before anything is decrypted.
struct TProtectedPrefix {
    static constexpr size_t kSize = 28;
    std::array<uint8_t, 8> Salt{};
    uint32_t Check = 0;
    std::array<uint8_t, 16> HeaderNonce{};

    void Serialize(uint8_t* out) const;
    static TProtectedPrefix Parse(const uint8_t* in);
};

struct TProtectedStreamEntry {
    static constexpr size_t kSize = 28;
    std::array<uint8_t, 16> Nonce{};
    uint32_t Length = 0; // 0: the stream is absent
    int64_t Offset = 0;  // absolute file offset of the stream's first byte

    void Serialize(uint8_t* out) const;
    static TProtectedStreamEntry Parse(const uint8_t* in);
};

// The header as it reads after decryption.
struct TProtectedHeader {
    static constexpr size_t kSize = 118;
    static constexpr uint8_t kVersion = 30;
    static constexpr uint8_t kAlgorithm = 5;
    std::array<char, 4> Magic{{'T', 'V', 'R', 'O'}};
    uint8_t Version = kVersion;
    uint8_t Algorithm = kAlgorithm;
    std::array<TProtectedStreamEntry, 4> Streams{}; // by TProtectedStreamIndex

    bool HasMagic() const;
    void Serialize(uint8_t* out) const;
    static TProtectedHeader Parse(const uint8_t* in);
};

// The name block: the source file's name and its three file times (FILETIME).
struct TSourceFileInfo {
    static constexpr size_t kSize = 280;
    static constexpr size_t kMaxName = 255;
    std::array<uint8_t, 256> Name{}; // a length byte, then the stored name, then zeros
    uint64_t CreationTime = 0;
    uint64_t LastAccessTime = 0;
    uint64_t LastWriteTime = 0;

    // Stores the bytes as the name; false (and the name left empty) when they do not fit.
    bool SetNameBytes(const QByteArray& bytes);
    bool SetNameBytes(const TSecretBytes& bytes);
    bool SetNameBytes(const uint8_t* data, size_t size);
    QByteArray NameBytes() const;

    void Serialize(uint8_t* out) const;
    QByteArray ToBytes() const;
    static TSourceFileInfo Parse(const uint8_t* in);
    // A name block read from a stream: at most 280 bytes are taken, a shorter one is zero-filled.
    static TSourceFileInfo FromBytes(const QByteArray& bytes);
    static TSourceFileInfo FromBytes(const TSecretBytes& bytes);
    static TSourceFileInfo FromBytes(const uint8_t* data, size_t size);
};

// The name a stored name block gives a restored file: the stored text reduced to its last
// component (after the last "/"), cut at a NUL; "", "." and ".." give an empty name,
// so a stored name can never lead outside the folder it is restored into.
QString StoredSourceName(const TSourceFileInfo& info);
// The same rule on a name already decoded.
QString SafeFileNamePart(const QString& name);

// The offset of the first stream: the clear prefix and the encrypted header come before it.
constexpr uint64_t kProtectedHeaderEnd = TProtectedPrefix::kSize + TProtectedHeader::kSize;
