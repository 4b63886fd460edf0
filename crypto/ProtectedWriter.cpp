/*
 * Writes a protected file in one pass through a TWriteJob. The salt fixes the key, a zeroed
 * placeholder reserves room for the prefix and header, and a random pad follows. Each stream is
 * then AES-CTR encrypted under its own nonce, while its entry in header_ records that nonce, the
 * length and the offset. Once every stream is out, the header is encrypted under a last nonce and
 * written over the placeholder, and then the file is committed. The cipher state lives outside the
 * job (AesCtrXor takes none), so each stream is finished before the next AesCtrInit.
 */
#include "crypto/ProtectedWriter.h"

#include "crypto/AESCTR.h"
#include "crypto/CryptoLimits.h"
#include "crypto/PRNG.h"
#include "crypto/PasswordKey.h"
#include "crypto/ProtectedMessages.h"
#include "crypto/ProtectedRecords.h"
#include "platform/CodePage.h"
#include "platform/FileIo.h"
#include "platform/FileTimes.h"
#include "platform/TargetCheck.h"

#include <QFileInfo>
#include <array>
#include <vector>

namespace {

// Streams are read, encrypted and written one piece of this size at a time, so memory use does not
// grow with the stream.
constexpr size_t kPiece = kProtectedWritePiece;

class TWriteJob {
public:
    // Every random byte goes through Draw, so a Random supplied in the request fixes all random
    // content of the file.
    TWriteJob(const TProtectedWriteRequest& r, const TSecretBytes& password, QString& error)
        : r_(r), password_(password), error_(error), out_(r.Target), random_(r.Random) {
        if (!random_) {
            random_ = [](uint8_t* p, size_t n) { PrngRandomBytes(p, n); };
        }
    }

    ~TWriteJob() {
        // The work buffer last held plain bytes of the source.
        WipeMemory(buffer_.data(), buffer_.size());
    }

    bool Run();

private:
    // Returns false so that callers can write `return Fail(...)`; the failure also aborts the
    // output.
    bool Fail(const QString& text) {
        error_ = text;
        out_.Abort();
        return false;
    }
    void Draw(uint8_t* p, size_t n) { random_(p, n); }
    // The || turns a failed write into a recorded error and an abort in one expression, and the
    // result is still false.
    bool WriteOut(const void* data, size_t size) {
        return out_.Write(data, size) || Fail(ErrorWritingText(r_.Target));
    }
    // Encrypts `data` under a new nonce as stream `index` and appends it.
    bool WriteStream(int index, const uint8_t* data, size_t size);
    // Copies a whole file as stream `index`.
    bool CopyStream(int index, TInputFile& in, const QString& readError);

    const TProtectedWriteRequest& r_;
    const TSecretBytes& password_;
    QString& error_;
    TSafeFileWriter out_;
    std::function<void(uint8_t*, size_t)> random_;
    TAesKey key_;
    TProtectedHeader header_;
    std::array<uint8_t, kPiece> buffer_{};
};

// The nonce, length and offset are set before any byte is written, so Offset is where this
// stream's first byte lands. Length keeps only 32 bits and nothing checks it here; Run checks the
// thumbnail size against kMaxProtectedStream before calling.
bool TWriteJob::WriteStream(int index, const uint8_t* data, size_t size) {
    TProtectedStreamEntry& e = header_.Streams[size_t(index)];
    Draw(e.Nonce.data(), e.Nonce.size());
    e.Length = uint32_t(size);
    e.Offset = int64_t(out_.Position());
    AesCtrInit(key_.Bytes, e.Nonce.data());
    for (size_t done = 0; done < size;) {
        const size_t n = std::min(kPiece, size - done);
        // Encrypts from the caller's data into buffer_, leaving the source untouched. The key
        // stream runs on across pieces because AesCtrInit is called once per stream.
        AesCtrXor(data + done, buffer_.data(), n);
        if (!WriteOut(buffer_.data(), n)) {
            return false;
        }
        done += n;
    }
    return true;
}

// A file larger than kMaxProtectedStream fails with the read message before its entry or the
// output is touched.
bool TWriteJob::CopyStream(int index, TInputFile& in, const QString& readError) {
    if (in.Size() > kMaxProtectedStream) {
        return Fail(readError);
    }
    TProtectedStreamEntry& e = header_.Streams[size_t(index)];
    Draw(e.Nonce.data(), e.Nonce.size());
    e.Length = uint32_t(in.Size());
    e.Offset = int64_t(out_.Position());
    AesCtrInit(key_.Bytes, e.Nonce.data());
    // Each piece is read at an explicit offset, and a failed ReadAt fails the whole write with the
    // stream's own read message.
    for (uint64_t done = 0; done < e.Length;) {
        const size_t n = size_t(std::min<uint64_t>(kPiece, e.Length - done));
        if (!in.ReadAt(done, buffer_.data(), n)) {
            return Fail(readError);
        }
        AesCtrXor(buffer_.data(), n);
        if (!WriteOut(buffer_.data(), n)) {
            return false;
        }
        done += n;
    }
    return true;
}

bool TWriteJob::Run() {
    // A target that is the source itself would be replaced by its own encryption: the source's
    // bytes would be gone before anyone could check the result.
    if (IsSameFile(r_.Source, r_.Target) ||
        (r_.Sound.size() > 0 && IsSameFile(r_.Sound, r_.Target)) || !IsWritableTarget(r_.Target)) {
        return Fail(ErrorCreatingText(r_.Target));
    }
    // The output is opened only after the checks above, so a refused target gets nothing created
    // for it.
    if (!out_.Open()) {
        return Fail(ErrorCreatingText(r_.Target));
    }
    // The thumbnail is checked before any byte goes out, since WriteStream would store its length
    // as 32 bits unchecked.
    if (uint64_t(r_.Thumbnail.size()) > kMaxProtectedStream) {
        return Fail(ThumbnailSourceText(r_.Source));
    }

    // The salt is the first draw. The key and its check value depend only on the password and this
    // salt, and the check ends up in the clear prefix.
    TProtectedPrefix prefix;
    Draw(prefix.Salt.data(), prefix.Salt.size());
    DerivePasswordKey(password_, prefix.Salt.data(), prefix.Salt.size(), key_);
    prefix.Check = KeyCheckValue(key_);
    // Room for the prefix and the header; both are written once the streams are in place.
    const uint8_t head[kProtectedHeaderEnd] = {};
    if (!WriteOut(head, sizeof head)) {
        return false;
    }

    // The pad is 0 to 255 four-byte words, so 0 to 1020 random bytes sit between the header and
    // the first stream. A count of 0 writes no pad, but the count byte is still drawn.
    uint8_t padCount = 0;
    Draw(&padCount, 1);
    std::vector<uint8_t> pad(size_t(padCount) * 4);
    if (!pad.empty()) {
        Draw(pad.data(), pad.size());
        if (!WriteOut(pad.data(), pad.size())) {
            return false;
        }
    }

    // The thumbnail is written first, so its nonce is drawn before the name block's even though
    // the name block is entry 0.
    if (!WriteStream(psiThumbnail, reinterpret_cast<const uint8_t*>(r_.Thumbnail.constData()),
                     size_t(r_.Thumbnail.size()))) {
        return false;
    }

    TInputFile source;
    if (!source.Open(r_.Source)) {
        return Fail(ErrorOpeningText(r_.Source));
    }
    TSourceFileInfo info;
    // An empty Name takes the source's own file name without its folders.
    const QString name = r_.Name.isEmpty() ? QFileInfo(r_.Source).fileName() : r_.Name;
    TFileTimes times;
    // A name whose encoded form exceeds 255 bytes, or file times that cannot be read, fail with
    // the open message.
    if (!info.SetNameBytes(EncodeStoredText(name)) || !ReadFileTimes(source.Fd(), times)) {
        return Fail(ErrorOpeningText(r_.Source));
    }
    info.CreationTime = times.CreationTime;
    info.LastAccessTime = times.LastAccessTime;
    info.LastWriteTime = times.LastWriteTime;
    // The serialized block holds the name in plain bytes, so it is wiped whether or not the write
    // succeeded.
    uint8_t block[TSourceFileInfo::kSize];
    info.Serialize(block);
    const bool nameWritten = WriteStream(psiNameBlock, block, sizeof block);
    WipeMemory(block, sizeof block);
    if (!nameWritten) {
        return false;
    }

    if (!CopyStream(psiImage, source, ErrorReadingText(r_.Source))) {
        return false;
    }
    source.Close();

    // A folder that happens to carry the sound's name is no sound.
    const QFileInfo soundInfo(r_.Sound);
    // A sound path that is empty, missing or a folder is skipped without error, while an existing
    // sound file that fails to open or read fails the whole write.
    if (!r_.Sound.isEmpty() && soundInfo.exists() && !soundInfo.isDir()) {
        TInputFile sound;
        if (!sound.Open(r_.Sound)) {
            return Fail(ErrorOpeningSoundText(r_.Sound));
        }
        if (!CopyStream(psiSound, sound, ErrorReadingSoundText(r_.Sound))) {
            return false;
        }
    }

    // The header nonce comes after every other draw, so the draws of a file keep the order in
    // which the streams are laid out.
    Draw(prefix.HeaderNonce.data(), prefix.HeaderNonce.size());
    uint8_t prefixBytes[TProtectedPrefix::kSize];
    prefix.Serialize(prefixBytes);
    uint8_t headerBytes[TProtectedHeader::kSize];
    header_.Serialize(headerBytes);
    // The prefix is serialized in the clear, while the header is serialized and then encrypted in
    // place. Both are written at offset 0 over the zeroed placeholder, so the streams written
    // earlier keep their offsets.
    AesCtrInit(key_.Bytes, prefix.HeaderNonce.data());
    AesCtrXor(headerBytes, sizeof headerBytes);
    const bool written = out_.WriteAt(0, prefixBytes, sizeof prefixBytes) &&
                         out_.WriteAt(TProtectedPrefix::kSize, headerBytes, sizeof headerBytes);
    WipeMemory(headerBytes, sizeof headerBytes);
    // BeforeCommit is skipped when unset. A failed header write, a false from BeforeCommit or a
    // failed Commit all report a write error on the target.
    if (!written || (r_.BeforeCommit && !r_.BeforeCommit(out_.Fd())) || !out_.Commit(r_.Replace)) {
        return Fail(ErrorWritingText(r_.Target));
    }
    return true;
}

} // namespace

// errorText is cleared first, so a success leaves it empty. The TAesCtrScope lives for the whole
// job and covers every AesCtrInit/AesCtrXor pair in it.
bool WriteProtectedFile(const TProtectedWriteRequest& request, const TSecretBytes& password,
                        QString& errorText) {
    errorText.clear();
    const TAesCtrScope cipherScope;
    TWriteJob job(request, password, errorText);
    return job.Run();
}
