// Reads arbitrary bytes with the raw fax reader; see FuzzOwnFormat.h.
#include "fuzz/FuzzOwnFormat.h"
#include "imagepack/FaxG3Format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzOneReader(data, size, ProbeFaxG3, ReadFaxG3);
    return 0;
}
