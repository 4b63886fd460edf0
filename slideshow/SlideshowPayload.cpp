/*
 * Writes and reads the show that follows the player's ELF image. The header and the records are
 * packed field by field at fixed little-endian offsets. The reader finds the header where the ELF
 * image ends and checks the slide count against the room left in the file. It then parses the
 * records in pieces, keeping each one only if its blobs lie inside the data area. A blob is then
 * read on its own and, for an encrypted show, deciphered with AES-CTR. The cipher is set up by
 * AesCtrInit and must be set up before AesCtrXor runs.
 */
#include "slideshow/SlideshowPayload.h"

#include "crypto/AESCTR.h"
#include "platform/ByteOrder.h"
#include "platform/CodePage.h"
#include "slideshow/ElfImageEnd.h"

#include <algorithm>
#include <cstring>
#include <new>

bool TSlideshowHeader::HasMagic() const {
    return std::memcmp(Magic.data(), "TVRO", 4) == 0;
}

void TSlideshowHeader::SetCaption(const QString& text) {
    qsizetype n = std::min<qsizetype>(text.size(), qsizetype(kMaxCaption));
    QByteArray bytes;
    // Each pass drops one more character until the encoding fits in 100 bytes, since a multi-byte
    // code page can turn 100 characters into more than 100 bytes. A high surrogate at the cut is
    // skipped so its pair is not split.
    for (;; --n) {
        if (n > 0 && text.at(n - 1).isHighSurrogate()) {
            continue; // never split a character in two
        }
        bytes = EncodeStoredText(text.left(n));
        if (bytes.size() <= qsizetype(kMaxCaption)) {
            break;
        }
    }
    // The fill leaves every byte after the stored text zero, and the length byte is at most 100,
    // so it fits in a uint8_t.
    Caption.fill(0);
    Caption[0] = uint8_t(bytes.size());
    std::memcpy(Caption.data() + 1, bytes.constData(), size_t(bytes.size()));
}

QString TSlideshowHeader::CaptionText() const {
    // A damaged length byte can be as large as 255; clamping it keeps the read inside the 100 data
    // bytes of the array.
    const size_t length = std::min<size_t>(Caption[0], kMaxCaption);
    return DecodeStoredText(reinterpret_cast<const char*>(Caption.data() + 1), qsizetype(length));
}

// Byte layout: magic 0–3, caption 4–104, reserved 105, count 106, time 110, loop 114, fade 115,
// width 116, height 120, colour 124, encrypted 128, salt 129–136, check 137–140. `out` must hold
// kSize (141) bytes.
void TSlideshowHeader::Serialize(uint8_t* out) const {
    std::memcpy(out, Magic.data(), 4);
    std::memcpy(out + 4, Caption.data(), Caption.size());
    out[105] = Reserved;
    StoreLe32(out + 106, uint32_t(Count));
    StoreLe32(out + 110, uint32_t(TimePerSlide));
    out[114] = Loop;
    out[115] = Fade;
    StoreLe32(out + 116, uint32_t(Width));
    StoreLe32(out + 120, uint32_t(Height));
    StoreLe32(out + 124, Color);
    out[128] = Encrypted;
    std::memcpy(out + 129, Salt.data(), Salt.size());
    StoreLe32(out + 137, Check);
}

// The exact mirror of Serialize. Nothing is validated here; ReadSlideshowPayload checks the parsed
// values.
TSlideshowHeader TSlideshowHeader::Parse(const uint8_t* in) {
    TSlideshowHeader h;
    std::memcpy(h.Magic.data(), in, 4);
    std::memcpy(h.Caption.data(), in + 4, h.Caption.size());
    h.Reserved = in[105];
    h.Count = int32_t(LoadLe32(in + 106));
    h.TimePerSlide = int32_t(LoadLe32(in + 110));
    h.Loop = in[114];
    h.Fade = in[115];
    h.Width = int32_t(LoadLe32(in + 116));
    h.Height = int32_t(LoadLe32(in + 120));
    h.Color = LoadLe32(in + 124);
    h.Encrypted = in[128];
    std::memcpy(h.Salt.data(), in + 129, h.Salt.size());
    h.Check = LoadLe32(in + 137);
    return h;
}

// 48 bytes: the image's length, offset and 16-byte nonce at 0–23, then the same three fields for
// the sound at 24–47.
void TSlideRecord::Serialize(uint8_t* out) const {
    StoreLe32(out, uint32_t(ImageLength));
    StoreLe32(out + 4, uint32_t(ImageOffset));
    std::memcpy(out + 8, ImageNonce.data(), 16);
    StoreLe32(out + 24, uint32_t(SoundLength));
    StoreLe32(out + 28, uint32_t(SoundOffset));
    std::memcpy(out + 32, SoundNonce.data(), 16);
}

TSlideRecord TSlideRecord::Parse(const uint8_t* in) {
    TSlideRecord r;
    r.ImageLength = int32_t(LoadLe32(in));
    r.ImageOffset = int32_t(LoadLe32(in + 4));
    std::memcpy(r.ImageNonce.data(), in + 8, 16);
    r.SoundLength = int32_t(LoadLe32(in + 24));
    r.SoundOffset = int32_t(LoadLe32(in + 28));
    std::memcpy(r.SoundNonce.data(), in + 32, 16);
    return r;
}

namespace {
// `offset <= fileSize` is tested first so `fileSize - offset` cannot wrap. For example, offset
// 1000, length 50 and fileSize 1040 fail, because 50 > 40.
bool BlobInside(int64_t offset, int64_t length, uint64_t dataStart, uint64_t fileSize) {
    return length > 0 && offset >= 0 && uint64_t(offset) >= dataStart &&
           uint64_t(offset) <= fileSize && uint64_t(length) <= fileSize - uint64_t(offset);
}
} // namespace

bool SlideRecordInside(const TSlideRecord& r, uint64_t dataStart, uint64_t fileSize) {
    // The image must be present. A sound length of 0 means no sound, and then its offset is never
    // checked.
    if (!BlobInside(r.ImageOffset, r.ImageLength, dataStart, fileSize) || r.SoundLength < 0) {
        return false;
    }
    return r.SoundLength == 0 || BlobInside(r.SoundOffset, r.SoundLength, dataStart, fileSize);
}

bool ReadSlideshowPayload(const TByteSource& program, TSlideshowPayload& payload) {
    payload = TSlideshowPayload();
    const uint64_t size = program.Size();
    const uint64_t start = ElfImageEnd(program);
    uint8_t h[TSlideshowHeader::kSize];
    if (start == 0 || size - start < TSlideshowHeader::kSize ||
        !program.ReadAt(start, h, sizeof h)) {
        return false;
    }
    const TSlideshowHeader header = TSlideshowHeader::Parse(h);
    // A count the file cannot hold is refused before anything is allocated for it.
    const uint64_t room = (size - start - TSlideshowHeader::kSize) / TSlideRecord::kSize;
    if (!header.HasMagic() || header.Count <= 0 || uint64_t(header.Count) > room) {
        return false;
    }
    const uint64_t recordsStart = start + TSlideshowHeader::kSize;
    // Count is at most room, so this sum stays within the file size and cannot overflow.
    const uint64_t dataStart = recordsStart + uint64_t(header.Count) * TSlideRecord::kSize;
    // The records are read and checked a piece at a time: memory grows only with records that
    // passed, so a damaged count over a large (or sparse) file is refused at its first bad record
    // instead of after allocating for all of them.
    constexpr size_t kRecordsPerPiece = 1024;
    std::vector<uint8_t> bytes;
    try {
        // One buffer of at most 1024 records is reused for every piece.
        bytes.resize(std::min<size_t>(size_t(header.Count), kRecordsPerPiece) *
                     TSlideRecord::kSize);
        for (int32_t i = 0; i < header.Count;) {
            const size_t n = std::min<size_t>(size_t(header.Count - i), kRecordsPerPiece);
            if (!program.ReadAt(recordsStart + uint64_t(i) * TSlideRecord::kSize, bytes.data(),
                                n * TSlideRecord::kSize)) {
                // Clearing the list means a failure never leaves a partial list of records behind.
                payload.Slides = {};
                return false;
            }
            for (size_t k = 0; k < n; ++k, ++i) {
                const TSlideRecord r = TSlideRecord::Parse(bytes.data() + k * TSlideRecord::kSize);
                if (!SlideRecordInside(r, dataStart, size)) {
                    payload.Slides = {};
                    return false;
                }
                payload.Slides.push_back(r);
            }
        }
    } catch (const std::bad_alloc&) {
        // More slides than memory can hold is no show this player can play.
        payload.Slides = {};
        return false;
    }
    // These are set only after every record has passed. On any false return, the payload keeps the
    // default it was reset to above.
    payload.PayloadOffset = start;
    payload.Header = header;
    // Only an RGB value is meaningful here; the high byte of a colour is never a real choice.
    payload.Header.Color &= 0x00FFFFFFu;
    return true;
}

bool ReadSlideBlob(const TByteSource& program, int32_t offset, int32_t length, const TAesKey* key,
                   const std::array<uint8_t, 16>& nonce, TSecretBytes& out) {
    // Clearing first means every false return leaves `out` empty.
    out.Clear();
    if (offset < 0 || length <= 0) {
        return false;
    }
    out.Resize(size_t(length));
    if (!program.ReadAt(uint64_t(offset), out.data(), size_t(length))) {
        out.Clear();
        return false;
    }
    if (key) {
        const TAesCtrScope cipherScope; // no keystream outlives the blob
        // Each blob restarts the counter at its own nonce, so blobs decipher correctly in any
        // order.
        AesCtrInit(key->Bytes, nonce.data());
        AesCtrXor(out.data(), size_t(length));
    }
    return true;
}
