// The end of an ELF image on hostile input: never outside the file, never a crash.
#include "slideshow/ElfImageEnd.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint64_t end = ElfImageEnd(TMemorySource(data, size));
    if (end > size) {
        std::abort();
    }
    return 0;
}
