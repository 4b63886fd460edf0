// Stored names and captions come from files: decoding any bytes must be safe and re-encoding the
// decoded text must give back text that decodes to itself.
#include "platform/CodePage.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = DecodeStoredText(reinterpret_cast<const char*>(data), qsizetype(size));
    if (DecodeStoredText(EncodeStoredText(text)) != text) {
        std::abort();
    }
    return 0;
}
