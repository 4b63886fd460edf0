// The legacy reader on hostile input. When the bytes start with a legacy header, its check value
// is set to what the fuzz password gives, so the fuzzer reaches the sections; every index is read.
#include "crypto/OldTVX.h"
#include "crypto/PasswordSource.h"
#include "fuzz/FuzzInputFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray password = "Fuzz";
    QByteArray file(reinterpret_cast<const char*>(data), qsizetype(size));
    if (size >= TLegacyHeader::kSize) {
        auto* p = reinterpret_cast<uint8_t*>(file.data());
        TLegacyCipherState state;
        state.Header = TLegacyHeader::Parse(p);
        if (state.Header.IsValid()) {
            state.Header.Check =
                LegacyCheckValue(state, TSecretBytes(password.constData(), size_t(password.size())),
                                 state.Header.IsVersion10());
            state.Header.Serialize(p);
        }
    }
    const QString path = WriteFuzzInputFile(file, "legacy");
    TFixedPasswordSource passwords;
    passwords.KnownList = {password};
    if (!IsLegacyProtectedFile(path)) {
        return 0;
    }
    if (!LegacyPasswordKnown(path, passwords)) {
        std::abort();
    }
    for (int index = -1; index <= 4; ++index) {
        TSecretBytes stream;
        QString error;
        const bool ok = ReadLegacyProtectedFile(path, index, stream, error, passwords);
        if (!ok && error.isEmpty()) {
            std::abort();
        }
        const uint64_t limit = index == 0 ? 280 : uint64_t(file.size());
        if (ok && uint64_t(stream.size()) > limit) {
            std::abort();
        }
    }
    return 0;
}
