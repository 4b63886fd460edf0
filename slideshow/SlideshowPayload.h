#pragma once
// The show a slideshow program carries behind the player's executable: a header with the
// builder's options, one record per slide, then each slide's JPEG and its sound, every blob under
// its own counter-mode nonce when the show is encrypted. All numbers are little-endian and every
// record is read and written byte by byte, so nothing depends on the compiler's packing.
#include "crypto/SecretBytes.h"
#include "imagepack/ByteSource.h"
#include "platform/TColor.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct TSlideshowHeader {
    static constexpr size_t kSize = 141;
    static constexpr size_t kMaxCaption = 100;
    std::array<char, 4> Magic{{'T', 'V', 'R', 'O'}};
    std::array<uint8_t, 101> Caption{}; // a length byte, up to 100 stored bytes, zeros
    uint8_t Reserved = 0;
    int32_t Count = 0;
    int32_t TimePerSlide = 0; // milliseconds
    uint8_t Loop = 0;
    uint8_t Fade = 0;
    int32_t Width = 0; // client size of the player window; 0 in either: full screen
    int32_t Height = 0;
    uint32_t Color = 0; // background as 0x00BBGGRR
    uint8_t Encrypted = 0;
    std::array<uint8_t, 8> Salt{};
    uint32_t Check = 0;

    bool HasMagic() const;
    // Only the value 1 marks an encrypted show; any other byte is a plain one.
    bool IsEncrypted() const { return Encrypted == 1; }
    // Stores the caption in the code page of stored names, cut to the first characters that fit
    // in 100 bytes.
    void SetCaption(const QString& text);
    // The stored caption; a length byte above 100 counts as 100.
    QString CaptionText() const;

    void Serialize(uint8_t* out) const;
    static TSlideshowHeader Parse(const uint8_t* in);
};

struct TSlideRecord {
    static constexpr size_t kSize = 48;
    int32_t ImageLength = 0;
    int32_t ImageOffset = 0; // from the first byte of the program file
    std::array<uint8_t, 16> ImageNonce{};
    int32_t SoundLength = 0; // 0: no sound
    int32_t SoundOffset = 0;
    std::array<uint8_t, 16> SoundNonce{};

    void Serialize(uint8_t* out) const;
    static TSlideRecord Parse(const uint8_t* in);
};

// The header and records of a program, as read and checked.
struct TSlideshowPayload {
    uint64_t PayloadOffset = 0; // where the header starts: the end of the player's ELF image
    TSlideshowHeader Header;
    std::vector<TSlideRecord> Slides;
};

// Reads the header and the records behind the ELF image. False when there is no valid show: no
// ELF image, no magic, a count that is not positive or larger than the file can hold, or a
// record whose image or sound does not lie wholly in the data after the records.
bool ReadSlideshowPayload(const TByteSource& program, TSlideshowPayload& payload);

// Whether a record's blobs lie in the file between the end of the records and `fileSize`.
bool SlideRecordInside(const TSlideRecord& record, uint64_t dataStart, uint64_t fileSize);

// Reads one blob and, with a key, deciphers it under its nonce, into a buffer that is wiped when
// it goes (a slide or a sound of an encrypted show is a secret). False when it cannot be read.
bool ReadSlideBlob(const TByteSource& program, int32_t offset, int32_t length, const TAesKey* key,
                   const std::array<uint8_t, 16>& nonce, TSecretBytes& out);
