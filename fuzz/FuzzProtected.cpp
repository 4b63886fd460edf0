// The reader of protected image files on hostile input. The first byte chooses the form of the
// rest: with bit 0 set, the header follows in clear and is encrypted here under the fuzz password
// with a matching check value, so the fuzzer reaches the stream table; otherwise the bytes are the
// file as they stand (a wrong check value then ends in a cancelled prompt). Every stream index is
// read, with the password remembered.
#include "crypto/AESCTR.h"
#include "crypto/PasswordKey.h"
#include "crypto/PasswordSource.h"
#include "crypto/ProtectedFile.h"
#include "crypto/ProtectedRecords.h"
#include "fuzz/FuzzInputFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const QByteArray password = "fuzz";
    QByteArray file(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if ((data[0] & 1) && size_t(file.size()) >= kProtectedHeaderEnd) {
        auto* p = reinterpret_cast<uint8_t*>(file.data());
        TProtectedPrefix prefix = TProtectedPrefix::Parse(p);
        TAesKey key;
        DerivePasswordKey(TSecretBytes(password.constData(), size_t(password.size())),
                          prefix.Salt.data(), prefix.Salt.size(), key);
        prefix.Check = KeyCheckValue(key);
        prefix.Serialize(p);
        AesCtrInit(key.Bytes, prefix.HeaderNonce.data());
        AesCtrXor(p + TProtectedPrefix::kSize, TProtectedHeader::kSize);
        AesCtrWipe();
    }
    const QString path = WriteFuzzInputFile(file, "protected");
    TFixedPasswordSource passwords;
    passwords.KnownList = {password};
    (void)KnownPasswordOpens(path, passwords);
    for (int index = -1; index <= 4; ++index) {
        TSecretBytes stream;
        QString error;
        const bool ok = ReadProtectedStream(path, index, stream, error, passwords);
        // A stream never outgrows its file; a legacy name block is always 280 bytes.
        const uint64_t limit = std::max<uint64_t>(uint64_t(file.size()), index == 0 ? 280 : 0);
        if (ok && uint64_t(stream.size()) > limit) {
            std::abort();
        }
    }
    return 0;
}
