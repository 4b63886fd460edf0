#pragma once
// The hidden header: the first 293 bytes of the hidden stream, followed at once by the data. It
// proves the password, says what kind of data follows and how long it is, with the data file's
// name and times and the data's CRC-32. Read and written byte by byte, little-endian.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

enum TStegoDataType : uint8_t {
    sdtImageFile = 0,
    sdtDataFile = 1,
    sdtTextMessage = 2,
};

struct TStegoHeader {
    static constexpr size_t kSize = 293;
    static constexpr size_t kMaxName = 255;
    uint32_t Check = 0;                  // check value of the key
    std::array<uint8_t, 256> FileName{}; // a length byte, the name's bytes, then zeros
    uint8_t DataType = 0;                // TStegoDataType; any other value is a foreign header
    int32_t Size = 0;                    // number of data bytes
    uint64_t CreationTime = 0;           // FILETIME; zero for a text message
    uint64_t LastAccessTime = 0;
    uint64_t LastWriteTime = 0;
    uint32_t Crc = 0; // CRC-32 of the data bytes

    // Stores the name's bytes, cut to at most 255 bytes without splitting a character.
    void SetName(const QString& name);
    QByteArray NameBytes() const;
    QString Name() const;

    void Serialize(uint8_t* out) const;
    static TStegoHeader Parse(const uint8_t* in);
};

// A name as the header stores it: the stored-text bytes of the longest leading part of the name
// that fits in 255 bytes, never ending inside a character.
QByteArray StegoStoredName(const QString& name);
