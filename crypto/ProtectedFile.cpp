#include "crypto/ProtectedFile.h"

#include "crypto/AESCTR.h"
#include "crypto/CryptoLimits.h"
#include "crypto/OldTVX.h"
#include "crypto/PasswordKey.h"
#include "crypto/PasswordSource.h"
#include "crypto/PasswordUnlock.h"
#include "crypto/ProtectedMessages.h"
#include "platform/FileIo.h"

#include <algorithm>
#include <new>

namespace {

bool ReadPrefix(const TInputFile& file, TProtectedPrefix& prefix) {
    uint8_t raw[TProtectedPrefix::kSize];
    if (!file.ReadAt(0, raw, sizeof raw)) {
        return false;
    }
    prefix = TProtectedPrefix::Parse(raw);
    return true;
}

TPasswordCheck PrefixCheck(const TProtectedPrefix& prefix, TAesKey& key) {
    return [&prefix, &key](const TSecretBytes& candidate) {
        return PasswordMatches(candidate, prefix.Salt.data(), prefix.Salt.size(), prefix.Check,
                               key);
    };
}

// Decrypts the header read after the prefix and checks its magic and version; false with the
// message.
bool DecryptHeader(const QString& path, const TAesKey& key, const TProtectedPrefix& prefix,
                   uint8_t (&raw)[TProtectedHeader::kSize], TProtectedHeader& header,
                   QString& errorText) {
    AesCtrInit(key.Bytes, prefix.HeaderNonce.data());
    AesCtrXor(raw, sizeof raw);
    header = TProtectedHeader::Parse(raw);
    WipeMemory(raw, sizeof raw);
    if (!header.HasMagic()) {
        errorText = NotValidFileText(path);
        return false;
    }
    if (header.Version != TProtectedHeader::kVersion ||
        header.Algorithm != TProtectedHeader::kAlgorithm) {
        errorText = RequiresVersionText(path, header.Version);
        return false;
    }
    return true;
}

// The entry of a stream the file has. An all-zero entry marks a stream the file does not have; a
// stream stored with length 0 still has its offset and reads as empty, so an empty source comes
// back as an empty file.
bool ChooseStream(const TProtectedHeader& header, int index, TProtectedStreamEntry& entry) {
    if (index < 0 || index >= int(header.Streams.size())) {
        return false;
    }
    entry = header.Streams[size_t(index)];
    return entry.Length != 0 || entry.Offset != 0;
}

// The stream must lie inside the file, so a cut file is refused before anything is decrypted.
bool StreamInsideFile(const TInputFile& file, const TProtectedStreamEntry& entry) {
    return entry.Length <= kMaxProtectedStream && entry.Offset >= 0 &&
           uint64_t(entry.Offset) <= file.Size() &&
           entry.Length <= file.Size() - uint64_t(entry.Offset);
}

// Reads and decrypts a stream piece by piece into the sink, each piece while it is still in the
// cache. The cipher is keyed again for every piece: the sink may let events run, and a read they
// start uses the one cipher state too.
enum class TStreamEnd { Done, ReadFailed, SinkStopped };
TStreamEnd DecryptStream(const TInputFile& file, const TAesKey& key,
                         const TProtectedStreamEntry& entry, TStreamSink& sink) {
    TSecretBytes piece;
    piece.Resize(size_t(std::min<uint64_t>(kProtectedReadPiece, entry.Length)));
    for (uint64_t done = 0; done < entry.Length;) {
        const size_t size = size_t(std::min<uint64_t>(piece.size(), entry.Length - done));
        if (!file.ReadAt(uint64_t(entry.Offset) + done, piece.data(), size)) {
            return TStreamEnd::ReadFailed;
        }
        AesCtrInit(key.Bytes, entry.Nonce.data());
        AesCtrSeek(int64_t(done));
        AesCtrXor(piece.data(), size);
        if (!sink.Put(piece.data(), size)) {
            return TStreamEnd::SinkStopped;
        }
        done += size;
    }
    return TStreamEnd::Done;
}

bool ReadCurrentStream(const TInputFile& file, const QString& path, int index, TStreamSink& sink,
                       QString& errorText, TPasswordSource& passwords) {
    TProtectedPrefix prefix;
    uint8_t raw[TProtectedHeader::kSize];
    if (!ReadPrefix(file, prefix) || !file.ReadAt(TProtectedPrefix::kSize, raw, sizeof raw)) {
        errorText = ErrorReadingText(path);
        return false;
    }
    TAesKey key;
    TPasswordUnlock unlock;
    if (!unlock.Unlock(path, passwords, PrefixCheck(prefix, key))) {
        return false;
    }
    TProtectedHeader header;
    if (!DecryptHeader(path, key, prefix, raw, header, errorText)) {
        return false;
    }
    TProtectedStreamEntry entry;
    if (!ChooseStream(header, index, entry)) {
        errorText = NoDataFoundText();
        return false;
    }
    // A thumbnail stream larger than any thumbnail is damage, refused before anything is decrypted.
    if ((index == psiThumbnail && entry.Length > kMaxThumbnailStreamBytes) ||
        !StreamInsideFile(file, entry)) {
        errorText = ErrorReadingText(path);
        return false;
    }
    if (!sink.Begin(entry.Length)) {
        return false;
    }
    switch (DecryptStream(file, key, entry, sink)) {
    case TStreamEnd::Done:
        break;
    case TStreamEnd::ReadFailed:
        errorText = ErrorReadingText(path);
        return false;
    case TStreamEnd::SinkStopped:
        return false;
    }
    // A typed password that opened the file is remembered only now that the whole read succeeded.
    unlock.ReadSucceeded(passwords);
    return true;
}

} // namespace

bool KnownPasswordOpens(const QString& path, TPasswordSource& passwords) {
    TInputFile file;
    if (!file.Open(path)) {
        return false;
    }
    if (IsLegacyProtectedFile(file)) {
        return LegacyPasswordKnown(file, passwords);
    }
    TProtectedPrefix prefix;
    if (!ReadPrefix(file, prefix)) {
        return false;
    }
    file.Close();
    TAesKey key;
    return RememberedPasswordOpens(passwords, PrefixCheck(prefix, key));
}

bool ReadProtectedStream(const QString& path, int index, TStreamSink& sink, QString& errorText,
                         TPasswordSource& passwords) {
    errorText.clear();
    const TAesCtrScope cipherScope;
    try {
        // One open serves the test for a legacy file and the read of either format.
        TInputFile file;
        if (!file.Open(path)) {
            errorText = ErrorOpeningText(path);
            return false;
        }
        if (IsLegacyProtectedFile(file)) {
            return ReadLegacyProtectedFile(file, path, index, sink, errorText, passwords);
        }
        return ReadCurrentStream(file, path, index, sink, errorText, passwords);
    } catch (const std::bad_alloc&) {
        // A stream too large for the memory left: reported like any other unreadable file.
        errorText = ErrorReadingText(path);
        return false;
    }
}

bool ReadProtectedStream(const QString& path, int index, TSecretBytes& stream, QString& errorText,
                         TPasswordSource& passwords) {
    TBufferSink sink(stream);
    if (!ReadProtectedStream(path, index, sink, errorText, passwords)) {
        stream.Clear();
        return false;
    }
    return true;
}
