/*
 * Reads one stream of a legacy protected file. It parses the clear header, proves a password
 * against the header's check value, then locates and decrypts one section. The check, run through
 * CheckLegacyPassword, leaves a TLegacyCipherState keyed from the password's digest. KeySection
 * then only sets the per-section chain or RC4 IV bytes, so sections can be read only after a
 * successful check on the same state. LocateSection finds the data, DecryptSection decrypts it in
 * pieces into a TStreamSink, and the sink's Begin receives the plain size before any Put.
 */
#include "crypto/OldTVX.h"

#include "crypto/CryptoLimits.h"
#include "crypto/PasswordSource.h"
#include "crypto/PasswordUnlock.h"
#include "crypto/ProtectedMessages.h"
#include "platform/ByteOrder.h"
#include "platform/CodePage.h"
#include "platform/FileIo.h"
#include "platform/FileTimes.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The number of RC4 keystream bytes discarded before the two bytes that form the check value.
constexpr int kRc4DroppedBytes = 10000;

bool ReadHeader(const TInputFile& file, TLegacyHeader& header) {
    uint8_t raw[TLegacyHeader::kSize];
    if (!file.ReadAt(0, raw, sizeof raw)) {
        return false;
    }
    header = TLegacyHeader::Parse(raw);
    return true;
}

// Reads a section header at a file offset, which must lie with the header inside the file.
bool ReadSectionHeader(const TInputFile& file, int32_t offset, bool image,
                       TLegacySectionHeader& section) {
    const size_t size = image ? TLegacySectionHeader::kImageSize : TLegacySectionHeader::kSize;
    // The bound check comes before the read, so a negative offset or one too close to the end is
    // an error. It also keeps the header inside the file, which LocateSection relies on when it
    // subtracts.
    if (offset < 0 || uint64_t(offset) + size > file.Size()) {
        return false;
    }
    // Sized for the larger image header so one buffer serves both layouts; only `size` bytes are
    // read into it.
    uint8_t raw[TLegacySectionHeader::kImageSize];
    if (!file.ReadAt(uint64_t(offset), raw, size)) {
        return false;
    }
    section = TLegacySectionHeader::Parse(raw, image);
    return true;
}

// Builds the version-10 name: the protected file's name with the stored extension. The result
// always fits the name block; a long name loses characters before its extension.
QByteArray Version10Name(const QString& path, const TLegacySectionHeader& image) {
    // The length byte is capped at 3 so decoding never reaches past the four-byte extension field.
    const uint8_t length = std::min<uint8_t>(image.Extension[0], 3);
    const QString ext =
        DecodeStoredText(reinterpret_cast<const char*>(image.Extension.data()) + 1, length);
    QString base = QFileInfo(path).fileName();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        base.truncate(dot);
    }
    // The suffix is the dot plus at most three characters; a stored length of 0 leaves only the
    // dot.
    const QString suffix = (QLatin1Char('.') + ext).left(4);
    QByteArray bytes = EncodeStoredText(base + suffix);
    // Characters are dropped from the base, never the suffix. The name is re-encoded after each
    // chop because only its encoded length is measured.
    while (size_t(bytes.size()) > TSourceFileInfo::kMaxName && !base.isEmpty()) {
        base.chop(1);
        bytes = EncodeStoredText(base + suffix);
    }
    return bytes;
}

// Decrypts `count` bytes (a whole number of blocks for Blowfish) with the keyed cipher.
void DecryptPiece(TLegacyCipherState& state, uint8_t* data, size_t count) {
    if (state.Header.Cipher == 3) {
        // Blowfish carries its CBC chain and RC4 its keystream from call to call, so a section's
        // pieces must be passed in order.
        state.Blowfish.DecryptCBC(state.Header.IsVersion10(), count, data);
    } else {
        state.Rc4.Crypt(count, data);
    }
}

void KeySection(TLegacyCipherState& state, const TLegacySectionHeader& section) {
    if (state.Header.Cipher == 3) {
        // For Blowfish the key schedule from the password check is kept; only the chain restarts
        // from the section's IV.
        state.Blowfish.SetChain(section.IV.data());
    } else {
        // RC4 key bytes 1 to 5 take the section IV, while bytes 6 onwards still hold the digest
        // bytes written by LegacyCheckValue. SetKey then restarts the keystream for this section,
        // with no bytes dropped as they are for the check.
        std::memcpy(state.Rc4.Key + 1, section.IV.data(), 5);
        state.Rc4.SetKey(LegacyRc4KeyLength(state.Header.Cipher));
    }
}

TPasswordCheck LegacyCheck(TLegacyCipherState& state) {
    // The check captures state by reference, so state must outlive it. Each candidate tried rekeys
    // state, replacing the previous candidate's keys.
    return [&state](const TSecretBytes& candidate) {
        return CheckLegacyPassword(state, candidate, state.Header.IsVersion10());
    };
}

// The section of a stream index; false for an index the format does not have.
bool SectionOffset(const TLegacyHeader& header, int index, int32_t& offset) {
    switch (index) {
    case psiNameBlock:
        offset = header.NameSection;
        return true;
    case psiThumbnail:
        offset = header.ThumbnailSection;
        return true;
    case psiImage:
        offset = header.ImageSection;
        return true;
    case psiSound:
        offset = header.SoundSection;
        return true;
    default:
        return false;
    }
}

// Where a section's data lie: after its header, `Size` bytes rounded up to whole cipher blocks.
struct TLegacySection {
    TLegacySectionHeader Header;
    uint64_t DataStart = 0;
    uint64_t Rounded = 0;
};

// Reads the header of the section at `offset` and checks that its data lie inside the file. False
// with the message: "No data found" for a section the file does not have (an offset inside the
// clear header, or a size of 0), the reading error for one that does not fit.
bool LocateSection(const TInputFile& file, const QString& path, int32_t offset, bool image,
                   TLegacySection& section, QString& errorText) {
    // Offsets below the header size, including 0 and negative ones, mean the section is absent
    // rather than damaged.
    if (offset < int32_t(TLegacyHeader::kSize)) {
        errorText = NoDataFoundText();
        return false;
    }
    if (!ReadSectionHeader(file, offset, image, section.Header)) {
        errorText = ErrorReadingText(path);
        return false;
    }
    if (section.Header.Size == 0) {
        errorText = NoDataFoundText();
        return false;
    }
    section.DataStart =
        uint64_t(offset) + (image ? TLegacySectionHeader::kImageSize : TLegacySectionHeader::kSize);
    // Size counts plain bytes, but the data fill whole eight-byte blocks: a Size of 13 gives 16,
    // and 16 stays 16.
    section.Rounded = (uint64_t(section.Header.Size) + 7) & ~uint64_t(7);
    // Comparing against the remaining length avoids an overflowing sum. DataStart cannot be past
    // the end, since ReadSectionHeader checked that the header fits.
    if (section.Rounded > file.Size() - section.DataStart) {
        errorText = ErrorReadingText(path);
        return false;
    }
    return true;
}

// Decrypts a located section into the sink with the keyed cipher, in whole cipher blocks; the
// padding of the last block is not passed on.
enum class TSectionEnd { Done, ReadFailed, SinkStopped };
TSectionEnd DecryptSection(const TInputFile& file, TLegacyCipherState& state,
                           const TLegacySection& section, TStreamSink& sink) {
    KeySection(state, section.Header);
    TSecretBytes piece;
    // The buffer holds one read piece at most, and never more than the section needs.
    piece.Resize(size_t(std::min<uint64_t>(kLegacyReadPiece, section.Rounded)));
    const uint64_t plain = section.Header.Size;
    for (uint64_t done = 0; done < section.Rounded;) {
        const size_t size = size_t(std::min<uint64_t>(piece.size(), section.Rounded - done));
        if (!file.ReadAt(section.DataStart + done, piece.data(), size)) {
            return TSectionEnd::ReadFailed;
        }
        DecryptPiece(state, piece.data(), size);
        // Only bytes below the stored size reach the sink. For a Size of 13 read as one 16-byte
        // piece, 13 bytes are put and the 3 padding bytes are dropped.
        const size_t kept = size_t(std::min<uint64_t>(size, plain - done));
        if (!sink.Put(piece.data(), kept)) {
            return TSectionEnd::SinkStopped;
        }
        done += size;
    }
    return TSectionEnd::Done;
}

// The name of the name block: stored in versions 20 and 21; in version 10 the protected file's
// own name with the stored extension.
bool ReadLegacyName(const TInputFile& file, const QString& path, TLegacyCipherState& state,
                    TSourceFileInfo& info, QString& errorText) {
    if (state.Header.IsVersion10()) {
        TLegacySectionHeader image;
        // Version 10 has no name section; the stored extension is in the image section's header,
        // read with the image layout.
        if (!ReadSectionHeader(file, state.Header.ImageSection, true, image)) {
            errorText = ErrorReadingText(path);
            return false;
        }
        info.SetNameBytes(Version10Name(path, image));
        return true;
    }
    TLegacySection section;
    if (!LocateSection(file, path, state.Header.NameSection, false, section, errorText)) {
        return false;
    }
    // A name longer than the block holds is refused rather than cut.
    TSecretBytes name;
    TBufferSink nameSink(name);
    // The size check comes before Begin, so an oversized name is refused before the sink is
    // started. The name is kept only when every piece decrypts and the sink takes it.
    if (section.Header.Size > TSourceFileInfo::kMaxName || !nameSink.Begin(section.Header.Size) ||
        DecryptSection(file, state, section, nameSink) != TSectionEnd::Done) {
        errorText = ErrorReadingText(path);
        return false;
    }
    info.SetNameBytes(name);
    return true;
}

} // namespace

bool TLegacyHeader::IsValid() const {
    // Only magic, version and cipher are checked; section offsets are checked as each section is
    // read.
    return std::memcmp(Magic.data(), "TVRO", 4) == 0 &&
           (Version == 10 || Version == 20 || Version == 21) && Cipher >= 1 && Cipher <= 4;
}

// Magic at 0; version, cipher and case flag at 4 to 6; salt at 7 to 11; check IV at 12 to 19. A
// little-endian 16-bit check follows at 20, then four little-endian 32-bit offsets at 22, 26, 30
// and 34, ending at byte 38.
void TLegacyHeader::Serialize(uint8_t* out) const {
    std::memcpy(out, Magic.data(), 4);
    out[4] = Version;
    out[5] = Cipher;
    out[6] = CaseSensitive;
    std::memcpy(out + 7, Salt.data(), 5);
    std::memcpy(out + 12, CheckIV.data(), 8);
    StoreLe16(out + 20, Check);
    StoreLe32(out + 22, uint32_t(ImageSection));
    StoreLe32(out + 26, uint32_t(ThumbnailSection));
    StoreLe32(out + 30, uint32_t(SoundSection));
    StoreLe32(out + 34, uint32_t(NameSection));
}

TLegacyHeader TLegacyHeader::Parse(const uint8_t* in) {
    TLegacyHeader h;
    std::memcpy(h.Magic.data(), in, 4);
    h.Version = in[4];
    h.Cipher = in[5];
    h.CaseSensitive = in[6];
    std::memcpy(h.Salt.data(), in + 7, 5);
    std::memcpy(h.CheckIV.data(), in + 12, 8);
    h.Check = LoadLe16(in + 20);
    h.ImageSection = int32_t(LoadLe32(in + 22));
    h.ThumbnailSection = int32_t(LoadLe32(in + 26));
    h.SoundSection = int32_t(LoadLe32(in + 30));
    h.NameSection = int32_t(LoadLe32(in + 34));
    return h;
}

void TLegacySectionHeader::Serialize(uint8_t* out, bool image) const {
    // Six skipped bytes, the four extension bytes (image section only), a little-endian size and
    // the eight-byte IV: 18 bytes, or 22 with the extension.
    std::memcpy(out, Skipped.data(), 6);
    uint8_t* p = out + 6;
    if (image) {
        std::memcpy(p, Extension.data(), 4);
        p += 4;
    }
    StoreLe32(p, Size);
    std::memcpy(p + 4, IV.data(), 8);
}

TLegacySectionHeader TLegacySectionHeader::Parse(const uint8_t* in, bool image) {
    TLegacySectionHeader s;
    std::memcpy(s.Skipped.data(), in, 6);
    const uint8_t* p = in + 6;
    if (image) {
        std::memcpy(s.Extension.data(), p, 4);
        p += 4;
    }
    s.Size = LoadLe32(p);
    std::memcpy(s.IV.data(), p + 4, 8);
    return s;
}

int LegacyRc4KeyLength(uint8_t cipher) {
    switch (cipher) {
    case 1:
        return 10;
    case 2:
        return 15;
    case 4:
        return 12;
    default:
        return 0;
    }
}

TLegacyCipherState::~TLegacyCipherState() {
    // All three ciphers are cleared, since any of them may hold keys from the last password tried.
    Sha.Wipe();
    Rc4.Wipe();
    Blowfish.Wipe();
}

uint16_t LegacyCheckValue(TLegacyCipherState& state, const TSecretBytes& password,
                          bool isVersion10) {
    const TLegacyHeader& h = state.Header;
    TSecretBytes material = password.Clone();
    // Without case sensitivity only ASCII lowercase letters are folded to uppercase, so passwords
    // that differ just in the case of those letters give the same key.
    if (h.CaseSensitive == 0) {
        for (size_t i = 0; i < material.size(); ++i) {
            uint8_t& c = material.data()[i];
            if (c >= 'a' && c <= 'z') {
                c = uint8_t(c - 'a' + 'A');
            }
        }
    }
    // The five salt bytes follow the password before hashing, and the copy is overwritten as soon
    // as the digest exists.
    material.Append(h.Salt.data(), h.Salt.size());
    state.Sha.Hash(material.data(), material.size());
    material.Overwrite('x');
    const uint8_t* d = state.Sha.Digest;
    uint16_t check;
    if (h.Cipher == 3) {
        // The whole 20-byte digest is the Blowfish key. The check value is the first two bytes,
        // read little-endian, of an all-zero block encrypted once in CBC mode from the header's
        // check IV.
        std::memcpy(state.Blowfish.Key, d, 20);
        state.Blowfish.Init(isVersion10);
        state.Blowfish.SetChain(h.CheckIV.data());
        uint8_t block[8] = {};
        state.Blowfish.EncryptCBC(isVersion10, 8, block);
        check = LoadLe16(block);
    } else {
        // The valid RC4 ciphers give 10, 12 or 15; the max only sets a floor of 10. For cipher 2,
        // Key[1..5] takes the first five check-IV bytes and Key[6..15] the first ten digest bytes.
        const int n = std::max(LegacyRc4KeyLength(h.Cipher), 10);
        std::memcpy(state.Rc4.Key + 1, h.CheckIV.data(), 5);
        std::memcpy(state.Rc4.Key + 6, d, size_t(n - 5));
        state.Rc4.SetKey(n);
        for (int i = 0; i < kRc4DroppedBytes; ++i) {
            state.Rc4.NextByte();
        }
        uint8_t bytes[2];
        bytes[0] = state.Rc4.NextByte();
        bytes[1] = state.Rc4.NextByte();
        check = LoadLe16(bytes);
    }
    return check;
}

bool CheckLegacyPassword(TLegacyCipherState& state, const TSecretBytes& password,
                         bool isVersion10) {
    // The header is validated first, so LegacyCheckValue is reached only with a known cipher
    // number.
    return state.Header.IsValid() &&
           LegacyCheckValue(state, password, isVersion10) == state.Header.Check;
}

bool IsLegacyProtectedFile(const TInputFile& file) {
    TLegacyHeader header;
    return ReadHeader(file, header) && header.IsValid();
}

bool IsLegacyProtectedFile(const QString& path) {
    TInputFile file;
    return file.Open(path) && IsLegacyProtectedFile(file);
}

bool LegacyPasswordKnown(const TInputFile& file, TPasswordSource& passwords) {
    TLegacyCipherState state;
    // An unreadable or non-legacy header reports no known password without trying any.
    if (!ReadHeader(file, state.Header) || !state.Header.IsValid()) {
        return false;
    }
    return RememberedPasswordOpens(passwords, LegacyCheck(state));
}

bool LegacyPasswordKnown(const QString& path, TPasswordSource& passwords) {
    TInputFile file;
    return file.Open(path) && LegacyPasswordKnown(file, passwords);
}

bool ReadLegacyProtectedFile(const TInputFile& file, const QString& path, int index,
                             TStreamSink& sink, QString& errorText, TPasswordSource& passwords) {
    errorText.clear();
    try {
        TLegacyCipherState state;
        if (!ReadHeader(file, state.Header)) {
            errorText = ErrorReadingText(path);
            return false;
        }
        if (!state.Header.IsValid()) {
            errorText = NotValidFileText(path);
            return false;
        }
        TPasswordUnlock unlock;
        if (!unlock.Unlock(path, passwords, LegacyCheck(state))) {
            return false;
        }
        // The check value proves the password: it is remembered now, so a stream that turns out
        // empty or damaged does not make every later stream of the file ask again.
        unlock.ReadSucceeded(passwords);
        int32_t offset = 0;
        if (!SectionOffset(state.Header, index, offset)) {
            errorText = NoDataFoundText();
            return false;
        }
        // Every stream except the name block goes straight to the sink: Begin gets the plain size,
        // then the decrypted bytes follow.
        if (index != psiNameBlock) {
            TLegacySection section;
            if (!LocateSection(file, path, offset, index == psiImage, section, errorText)) {
                return false;
            }
            if (!sink.Begin(section.Header.Size)) {
                return false;
            }
            switch (DecryptSection(file, state, section, sink)) {
            case TSectionEnd::Done:
                break;
            case TSectionEnd::ReadFailed:
                errorText = ErrorReadingText(path);
                return false;
            // A sink that stops the read ends it with errorText left empty, leaving the reason to
            // the sink.
            case TSectionEnd::SinkStopped:
                return false;
            }
            return true;
        }
        TSourceFileInfo info;
        if (!ReadLegacyName(file, path, state, info, errorText)) {
            return false;
        }
        // The name block carries the protected file's own times.
        TFileTimes times;
        ReadFileTimes(file.Fd(), times);
        info.CreationTime = times.CreationTime;
        info.LastAccessTime = times.LastAccessTime;
        info.LastWriteTime = times.LastWriteTime;
        uint8_t block[TSourceFileInfo::kSize];
        info.Serialize(block);
        const bool delivered = sink.Begin(sizeof block) && sink.Put(block, sizeof block);
        // The serialized record holds the name, so the stack copy is wiped whether or not the sink
        // accepted it.
        WipeMemory(block, sizeof block);
        if (!delivered) {
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        // A section too large for the memory left: reported like any other unreadable file.
        errorText = ErrorReadingText(path);
        return false;
    }
}

bool ReadLegacyProtectedFile(const TInputFile& file, const QString& path, int index,
                             TSecretBytes& stream, QString& errorText, TPasswordSource& passwords) {
    TBufferSink sink(stream);
    if (!ReadLegacyProtectedFile(file, path, index, sink, errorText, passwords)) {
        // A failed read empties the buffer so no partial plaintext is left in it.
        stream.Clear();
        return false;
    }
    return true;
}

bool ReadLegacyProtectedFile(const QString& path, int index, TSecretBytes& stream,
                             QString& errorText, TPasswordSource& passwords) {
    // Both outputs are reset first, so a failure to open returns with an empty stream and only the
    // opening message.
    errorText.clear();
    stream.Clear();
    TInputFile file;
    if (!file.Open(path)) {
        errorText = ErrorOpeningText(path);
        return false;
    }
    return ReadLegacyProtectedFile(file, path, index, stream, errorText, passwords);
}
