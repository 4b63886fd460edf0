// Reads arbitrary bytes with the readers of this family; see FuzzOwnFormat.h.
#include "fuzz/FuzzOwnFormat.h"
#include "imagepack/TgaFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzOneReader(data, size, ProbeTga, ReadTga);
    return 0;
}
