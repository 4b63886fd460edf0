#include "crypto/ProtectedFile.h"

#include "crypto/AESCTR.h"
#include "crypto/OldTVX.h"
#include "crypto/PasswordKey.h"
#include "crypto/PasswordSource.h"
#include "platform/FileIo.h"

#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <sys/mman.h>
#include <vector>

namespace {

// Streams are read straight into the caller's buffer in pieces of this size and decrypted while
// the piece is still in the cache.
constexpr size_t kReadPiece = 256 * 1024;

QString ErrorReading(const QString& path) {
    return QStringLiteral("Error reading ") + path;
}

// Large streams are read into memory that was just allocated: asking for huge pages there saves
// one page fault per 4 KiB, which costs more than the decryption itself on some machines.
void AdviseLargeBuffer(void* data, size_t size) {
    constexpr uintptr_t kHuge = 2 * 1024 * 1024;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kHuge - 1);
    if (end > begin) {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
}

bool ReadPrefix(TInputFile& file, TProtectedPrefix& prefix) {
    uint8_t raw[TProtectedPrefix::kSize];
    if (!file.ReadAt(0, raw, sizeof raw)) {
        return false;
    }
    prefix = TProtectedPrefix::Parse(raw);
    return true;
}

bool FirstKnownPasswordOpens(const TProtectedPrefix& prefix, TPasswordSource& passwords,
                             TAesKey& key) {
    for (size_t i = 0, n = passwords.KnownCount(); i < n; ++i) {
        if (PasswordMatches(passwords.Known(i), prefix.Salt.data(), prefix.Salt.size(),
                            prefix.Check, key)) {
            return true;
        }
    }
    return false;
}

} // namespace

bool KnownPasswordOpens(const QString& path, TPasswordSource& passwords) {
    if (IsLegacyProtectedFile(path)) {
        return LegacyPasswordKnown(path, passwords);
    }
    TProtectedPrefix prefix;
    {
        TInputFile file;
        if (!file.Open(path) || !ReadPrefix(file, prefix)) {
            return false;
        }
    }
    TAesKey key;
    return FirstKnownPasswordOpens(prefix, passwords, key);
}

bool ReadProtectedStream(const QString& path, int index, QByteArray& stream, QString& errorText,
                         TPasswordSource& passwords) {
    errorText.clear();
    stream.clear();
    if (IsLegacyProtectedFile(path)) {
        return ReadLegacyProtectedFile(path, index, stream, errorText, passwords);
    }
    TInputFile file;
    if (!file.Open(path)) {
        errorText = QStringLiteral("Error opening ") + path;
        return false;
    }
    TProtectedPrefix prefix;
    uint8_t header[TProtectedHeader::kSize];
    if (!ReadPrefix(file, prefix) || !file.ReadAt(TProtectedPrefix::kSize, header, sizeof header)) {
        errorText = ErrorReading(path);
        return false;
    }

    TAesKey key;
    TSecretBytes typed;
    bool wasTyped = false;
    if (!FirstKnownPasswordOpens(prefix, passwords, key)) {
        const QString caption = QFileInfo(path).fileName();
        for (;;) {
            if (!passwords.AskPassword(caption, typed)) {
                return false;
            }
            if (PasswordMatches(typed, prefix.Salt.data(), prefix.Salt.size(), prefix.Check, key)) {
                wasTyped = true;
                break;
            }
            typed.Overwrite('x');
            passwords.ShowWrongPassword(path);
        }
    }
    // A typed password that opened the file is remembered only when the whole read succeeds.

    AesCtrInit(key.Bytes, prefix.HeaderNonce.data());
    AesCtrXor(header, sizeof header);
    const TProtectedHeader h = TProtectedHeader::Parse(header);
    WipeMemory(header, sizeof header);
    if (!h.HasMagic()) {
        errorText = path + QStringLiteral(" is not a valid Tavenor file");
        return false;
    }
    if (h.Version != TProtectedHeader::kVersion || h.Algorithm != TProtectedHeader::kAlgorithm) {
        errorText = path + QStringLiteral(" requires version ") +
                    QLocale().toString(h.Version / 10.0, 'f', 1);
        return false;
    }
    // An all-zero entry marks a stream the file does not have. A stream stored with length 0
    // still has its offset, and reads as empty: an empty source comes back as an empty file.
    if (index < 0 || index >= int(h.Streams.size()) ||
        (h.Streams[size_t(index)].Length == 0 && h.Streams[size_t(index)].Offset == 0)) {
        errorText = QStringLiteral("No data found");
        return false;
    }
    const TProtectedStreamEntry& entry = h.Streams[size_t(index)];
    // The stream must lie inside the file before anything is allocated for it; no writer stores a
    // length of 2^31 or more.
    if (entry.Length >= 0x80000000u || entry.Offset < 0 || uint64_t(entry.Offset) > file.Size() ||
        entry.Length > file.Size() - uint64_t(entry.Offset) ||
        (index == psiThumbnail && entry.Length > kMaxThumbnailStreamBytes)) {
        errorText = ErrorReading(path);
        return false;
    }

    AesCtrInit(key.Bytes, entry.Nonce.data());
    stream.clear();
    stream.resize(qsizetype(entry.Length));
    auto* out = reinterpret_cast<uint8_t*>(stream.data());
    AdviseLargeBuffer(out, entry.Length);
    for (uint64_t done = 0; done < entry.Length;) {
        const size_t piece = size_t(std::min<uint64_t>(kReadPiece, entry.Length - done));
        if (!file.ReadAt(uint64_t(entry.Offset) + done, out + done, piece)) {
            stream.clear();
            errorText = ErrorReading(path);
            return false;
        }
        AesCtrXor(out + done, piece);
        done += piece;
    }
    file.Close();
    if (wasTyped) {
        passwords.RememberPassword(typed);
    }
    typed.Overwrite('x');
    return true;
}
