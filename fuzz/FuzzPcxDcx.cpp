// Reads arbitrary bytes with the readers of this family; see FuzzOwnFormat.h.
#include "fuzz/FuzzOwnFormat.h"
#include "imagepack/PcxFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzOneReader(data, size, ProbePcx, ReadPcx);
    FuzzOneReader(data, size, ProbeDcx, ReadDcx);
    return 0;
}
