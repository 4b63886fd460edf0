#pragma once
// Sounds in the codings the sound server does not take (IMA ADPCM, Microsoft ADPCM, GSM 6.10),
// decoded to 16-bit samples by the system's sound file library a piece at a time, as the sound
// plays: memory stays that of one piece however long the sound is. The library is opened at run
// time, like the sound server's client, so neither program needs it to start; without it such a
// sound is silently not played. Nothing is written to disk: the library reads the bytes through
// its virtual I/O, and the pieces are wiped memory, since the sound may be a protected file's.
#include "platform/SecretBytes.h"
#include "platform/WavFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// Whether the bytes are a WAV file in one of the codings decoded here and the library is there to
// decode it. Reads the header only.
bool CanDecodeWav(const uint8_t* bytes, size_t size);

class TWavDecoder {
public:
    // Opens a WAV file in one of those codings; the bytes must outlive the decoder. Nothing for any
    // other file, a damaged one, one whose header claims more samples than its bytes can hold in
    // its coding, or when the library is missing. Only the format and the samples are handed to
    // the library, in a minimal file rebuilt around them, so the other chunks of an outside file
    // never reach its parser.
    static std::unique_ptr<TWavDecoder> Open(const uint8_t* bytes, size_t size);
    ~TWavDecoder();
    TWavDecoder(const TWavDecoder&) = delete;
    TWavDecoder& operator=(const TWavDecoder&) = delete;

    // The decoded samples: 16-bit little-endian, interleaved (Data is null, Size 0).
    const TWavAudio& Format() const { return format_; }

    // Decodes the next `frames` frames at most into the decoder's own buffer and returns them,
    // whole frames, valid until the next call. Empty at the end of the sound, and from the first
    // block the library cannot decode on.
    std::span<const uint8_t> Next(size_t frames);

private:
    struct TLibraryFile;
    explicit TWavDecoder(std::unique_ptr<TLibraryFile> file, const TWavAudio& format);

    std::unique_ptr<TLibraryFile> file_;
    TWavAudio format_;
    TSecretBytes piece_; // reused, so one block of storage holds every piece
};
