#pragma once
// Reader of the protected image files of earlier versions (format versions 10, 20 and 21): a clear
// header, then sections protected with RC4 or Blowfish under a key from the password. Read only.
#include "crypto/LegacyCiphers.h"
#include "crypto/ProtectedRecords.h"
#include "crypto/SecretBytes.h"
#include "crypto/StreamSink.h"
#include "platform/FileIo.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

class TPasswordSource;

struct TLegacyHeader {
    static constexpr size_t kSize = 38;
    std::array<char, 4> Magic{{'T', 'V', 'R', 'O'}};
    uint8_t Version = 20;
    uint8_t Cipher = 1; // 1, 2, 4: RC4 with a 10-, 15- or 12-byte key; 3: Blowfish in CBC mode
    uint8_t CaseSensitive = 0;
    std::array<uint8_t, 5> Salt{};
    std::array<uint8_t, 8> CheckIV{};
    uint16_t Check = 0;
    int32_t ImageSection = 0;
    int32_t ThumbnailSection = 0;
    int32_t SoundSection = 0;
    int32_t NameSection = 0; // versions 20 and 21 only

    // Magic, version and cipher of a legacy file.
    bool IsValid() const;
    bool IsVersion10() const { return Version == 10; }
    void Serialize(uint8_t* out) const;
    static TLegacyHeader Parse(const uint8_t* in);
};

struct TLegacySectionHeader {
    static constexpr size_t kSize = 18;      // thumbnail, sound and name sections
    static constexpr size_t kImageSize = 22; // the image section also stores the extension
    std::array<uint8_t, 6> Skipped{};
    std::array<uint8_t, 4> Extension{}; // a length byte and up to 3 characters, no dot
    uint32_t Size = 0;
    std::array<uint8_t, 8> IV{};

    void Serialize(uint8_t* out, bool image) const;
    static TLegacySectionHeader Parse(const uint8_t* in, bool image);
};

// RC4 key length of a cipher number (0 for Blowfish or an unknown number).
int LegacyRc4KeyLength(uint8_t cipher);

// The ciphers of one legacy file, keyed by the last password that passed the check.
struct TLegacyCipherState {
    TLegacyHeader Header;
    tsha Sha;
    tpc1 Rc4;
    tbfish Blowfish;
    ~TLegacyCipherState();
};

// Derives the key material of `password` for `state.Header`, keys its cipher and returns the
// check value it gives.
uint16_t LegacyCheckValue(TLegacyCipherState& state, const TSecretBytes& password,
                          bool isVersion10);

// Derives the key material of `password` for `state.Header`, keys its cipher and compares the
// check value. On success the cipher is left keyed for the sections.
bool CheckLegacyPassword(TLegacyCipherState& state, const TSecretBytes& password, bool isVersion10);

// True when the file starts with a whole legacy header with a known version and cipher.
bool IsLegacyProtectedFile(const TInputFile& file);
bool IsLegacyProtectedFile(const QString& path);

// True when one of the remembered passwords opens the legacy file.
bool LegacyPasswordKnown(const TInputFile& file, TPasswordSource& passwords);
bool LegacyPasswordKnown(const QString& path, TPasswordSource& passwords);

// Decrypts one stream (TProtectedStreamIndex) of a legacy file into `stream`, which is emptied
// first: index 0 a 280-byte TSourceFileInfo, 1 to 3 the thumbnail, image and sound bytes. False
// with the message in `errorText`, or with it empty when the user cancelled the password prompt.
// A typed password that opened the file is remembered only when the read succeeds.
bool ReadLegacyProtectedFile(const TInputFile& file, const QString& path, int index,
                             TSecretBytes& stream, QString& errorText, TPasswordSource& passwords);
// The same read with the plain bytes handed to `sink` piece by piece (see ReadProtectedStream).
bool ReadLegacyProtectedFile(const TInputFile& file, const QString& path, int index,
                             TStreamSink& sink, QString& errorText, TPasswordSource& passwords);
bool ReadLegacyProtectedFile(const QString& path, int index, TSecretBytes& stream,
                             QString& errorText, TPasswordSource& passwords);
