// Reads arbitrary bytes with the readers of this family; see FuzzOwnFormat.h.
#include "fuzz/FuzzOwnFormat.h"
#include "imagepack/PsdFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzOneReader(data, size, ProbePsd, ReadPsd);
    return 0;
}
