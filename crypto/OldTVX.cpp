#include "crypto/OldTVX.h"

#include "crypto/PasswordSource.h"
#include "platform/ByteOrder.h"
#include "platform/CodePage.h"
#include "platform/FileIo.h"
#include "platform/FileTimes.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kRc4DroppedBytes = 10000;
constexpr size_t kPieceSize = 8192;

QString ErrorReading(const QString& path) {
    return QStringLiteral("Error reading ") + path;
}
QString NoDataFound() {
    return QStringLiteral("No data found");
}

bool ReadHeader(TInputFile& file, TLegacyHeader& header) {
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
    if (offset < 0 || uint64_t(offset) + size > file.Size()) {
        return false;
    }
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
    const uint8_t length = std::min<uint8_t>(image.Extension[0], 3);
    const QString ext =
        DecodeStoredText(reinterpret_cast<const char*>(image.Extension.data()) + 1, length);
    QString base = QFileInfo(path).fileName();
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        base.truncate(dot);
    }
    const QString suffix = (QLatin1Char('.') + ext).left(4);
    QByteArray bytes = EncodeStoredText(base + suffix);
    while (size_t(bytes.size()) > TSourceFileInfo::kMaxName && !base.isEmpty()) {
        base.chop(1);
        bytes = EncodeStoredText(base + suffix);
    }
    return bytes;
}

// Decrypts `count` bytes (a whole number of blocks for Blowfish) with the keyed cipher.
void DecryptPiece(TLegacyCipherState& state, uint8_t* data, size_t count) {
    if (state.Header.Cipher == 3) {
        state.Blowfish.DecryptCBC(state.Header.IsVersion10(), count, data);
    } else {
        state.Rc4.Crypt(count, data);
    }
}

void KeySection(TLegacyCipherState& state, const TLegacySectionHeader& section) {
    if (state.Header.Cipher == 3) {
        state.Blowfish.SetChain(section.IV.data());
    } else {
        std::memcpy(state.Rc4.Key + 1, section.IV.data(), 5);
        state.Rc4.SetKey(LegacyRc4KeyLength(state.Header.Cipher));
    }
}

// Finds the password of the file: the remembered ones first, then the prompt. False when the
// prompt was cancelled.
bool UnlockFile(TLegacyCipherState& state, const QString& path, TPasswordSource& passwords) {
    const bool v10 = state.Header.IsVersion10();
    for (size_t i = 0, n = passwords.KnownCount(); i < n; ++i) {
        if (CheckLegacyPassword(state, passwords.Known(i), v10)) {
            return true;
        }
    }
    const QString caption = QFileInfo(path).fileName();
    for (;;) {
        TSecretBytes typed;
        if (!passwords.AskPassword(caption, typed)) {
            return false;
        }
        if (CheckLegacyPassword(state, typed, v10)) {
            passwords.RememberPassword(typed);
            return true;
        }
        typed.Overwrite('x');
        passwords.ShowWrongPassword(path);
    }
}

} // namespace

bool TLegacyHeader::IsValid() const {
    return std::memcmp(Magic.data(), "TVRO", 4) == 0 &&
           (Version == 10 || Version == 20 || Version == 21) && Cipher >= 1 && Cipher <= 4;
}

void TLegacyHeader::Serialize(uint8_t* out) const {
    std::memcpy(out, Magic.data(), 4);
    out[4] = Version;
    out[5] = Cipher;
    out[6] = CaseSensitive;
    std::memcpy(out + 7, Salt.data(), 5);
    std::memcpy(out + 12, CheckIV.data(), 8);
    out[20] = uint8_t(Check);
    out[21] = uint8_t(Check >> 8);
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
    h.Check = uint16_t(in[20] | in[21] << 8);
    h.ImageSection = int32_t(LoadLe32(in + 22));
    h.ThumbnailSection = int32_t(LoadLe32(in + 26));
    h.SoundSection = int32_t(LoadLe32(in + 30));
    h.NameSection = int32_t(LoadLe32(in + 34));
    return h;
}

void TLegacySectionHeader::Serialize(uint8_t* out, bool image) const {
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
    Sha.Wipe();
    Rc4.Wipe();
    Blowfish.Wipe();
}

uint16_t LegacyCheckValue(TLegacyCipherState& state, const TSecretBytes& password,
                          bool isVersion10) {
    const TLegacyHeader& h = state.Header;
    TSecretBytes material = password.Clone();
    if (h.CaseSensitive == 0) {
        for (size_t i = 0; i < material.size(); ++i) {
            uint8_t& c = material.data()[i];
            if (c >= 'a' && c <= 'z') {
                c = uint8_t(c - 'a' + 'A');
            }
        }
    }
    material.Append(h.Salt.data(), h.Salt.size());
    state.Sha.Hash(material.data(), material.size());
    material.Overwrite('x');
    const uint8_t* d = state.Sha.Digest;
    uint16_t check;
    if (h.Cipher == 3) {
        std::memcpy(state.Blowfish.Key, d, 20);
        state.Blowfish.Init(isVersion10);
        state.Blowfish.SetChain(h.CheckIV.data());
        uint8_t block[8] = {};
        state.Blowfish.EncryptCBC(isVersion10, 8, block);
        check = uint16_t(block[0] | block[1] << 8);
    } else {
        const int n = std::max(LegacyRc4KeyLength(h.Cipher), 10);
        std::memcpy(state.Rc4.Key + 1, h.CheckIV.data(), 5);
        std::memcpy(state.Rc4.Key + 6, d, size_t(n - 5));
        state.Rc4.SetKey(n);
        for (int i = 0; i < kRc4DroppedBytes; ++i) {
            state.Rc4.NextByte();
        }
        const uint8_t lo = state.Rc4.NextByte();
        const uint8_t hi = state.Rc4.NextByte();
        check = uint16_t(lo | hi << 8);
    }
    return check;
}

bool CheckLegacyPassword(TLegacyCipherState& state, const TSecretBytes& password,
                         bool isVersion10) {
    return state.Header.IsValid() &&
           LegacyCheckValue(state, password, isVersion10) == state.Header.Check;
}

bool IsLegacyProtectedFile(const QString& path) {
    TInputFile file;
    TLegacyHeader header;
    return file.Open(path) && ReadHeader(file, header) && header.IsValid();
}

bool LegacyPasswordKnown(const QString& path, TPasswordSource& passwords) {
    TLegacyCipherState state;
    {
        TInputFile file;
        if (!file.Open(path) || !ReadHeader(file, state.Header) || !state.Header.IsValid()) {
            return false;
        }
    }
    for (size_t i = 0, n = passwords.KnownCount(); i < n; ++i) {
        if (CheckLegacyPassword(state, passwords.Known(i), state.Header.IsVersion10())) {
            return true;
        }
    }
    return false;
}

bool ReadLegacyProtectedFile(const QString& path, int index, QByteArray& stream, QString& errorText,
                             TPasswordSource& passwords) {
    errorText.clear();
    stream.clear();
    TInputFile file;
    if (!file.Open(path)) {
        errorText = QStringLiteral("Error opening ") + path;
        return false;
    }
    TLegacyCipherState state;
    if (!ReadHeader(file, state.Header)) {
        errorText = ErrorReading(path);
        return false;
    }
    if (!state.Header.IsValid()) {
        errorText = path + QStringLiteral(" is not a valid Tavenor file");
        return false;
    }
    const bool v10 = state.Header.IsVersion10();
    if (!UnlockFile(state, path, passwords)) {
        return false;
    }

    int32_t offset = 0;
    switch (index) {
    case psiNameBlock:
        offset = state.Header.NameSection;
        break;
    case psiThumbnail:
        offset = state.Header.ThumbnailSection;
        break;
    case psiImage:
        offset = state.Header.ImageSection;
        break;
    case psiSound:
        offset = state.Header.SoundSection;
        break;
    default:
        errorText = NoDataFound();
        return false;
    }

    stream.clear();
    TSourceFileInfo info;
    if (index == psiNameBlock && v10) {
        // Version 10 stored no name: the protected file's own name with the stored extension.
        TLegacySectionHeader image;
        if (!ReadSectionHeader(file, state.Header.ImageSection, true, image)) {
            errorText = ErrorReading(path);
            return false;
        }
        info.SetNameBytes(Version10Name(path, image));
    } else {
        // An offset inside the clear header marks a section the file does not have.
        if (offset < int32_t(TLegacyHeader::kSize)) {
            errorText = NoDataFound();
            return false;
        }
        const bool isImage = index == psiImage;
        TLegacySectionHeader section;
        if (!ReadSectionHeader(file, offset, isImage, section)) {
            errorText = ErrorReading(path);
            return false;
        }
        if (section.Size == 0) {
            errorText = NoDataFound();
            return false;
        }
        const uint64_t dataStart = uint64_t(offset) + (isImage ? TLegacySectionHeader::kImageSize
                                                               : TLegacySectionHeader::kSize);
        const uint64_t rounded = (uint64_t(section.Size) + 7) & ~uint64_t(7);
        if (rounded > file.Size() - dataStart ||
            (index == psiThumbnail && section.Size > kMaxThumbnailStreamBytes)) {
            errorText = ErrorReading(path);
            return false;
        }
        KeySection(state, section);
        if (index == psiNameBlock) {
            // A name longer than the block holds is refused rather than cut.
            if (section.Size > TSourceFileInfo::kMaxName) {
                errorText = ErrorReading(path);
                return false;
            }
            uint8_t name[TSourceFileInfo::kMaxName + 8];
            if (!file.ReadAt(dataStart, name, size_t(rounded))) {
                errorText = ErrorReading(path);
                return false;
            }
            DecryptPiece(state, name, size_t(rounded));
            info.SetNameBytes(
                QByteArray(reinterpret_cast<const char*>(name), qsizetype(section.Size)));
        } else {
            stream.resize(qsizetype(rounded));
            auto* out = reinterpret_cast<uint8_t*>(stream.data());
            for (uint64_t done = 0; done < rounded;) {
                const size_t piece = size_t(std::min<uint64_t>(kPieceSize, rounded - done));
                if (!file.ReadAt(dataStart + done, out + done, piece)) {
                    stream.clear();
                    errorText = ErrorReading(path);
                    return false;
                }
                DecryptPiece(state, out + done, piece);
                done += piece;
            }
            stream.resize(qsizetype(section.Size));
            return true;
        }
    }
    // The name block carries the protected file's own times.
    TFileTimes times;
    ReadFileTimes(file.Fd(), times);
    info.CreationTime = times.CreationTime;
    info.LastAccessTime = times.LastAccessTime;
    info.LastWriteTime = times.LastWriteTime;
    stream = info.ToBytes();
    return true;
}
