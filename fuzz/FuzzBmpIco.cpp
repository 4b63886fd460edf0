// Reads arbitrary bytes with the readers of this family; see FuzzOwnFormat.h.
#include "fuzz/FuzzOwnFormat.h"
#include "imagepack/BmpFormat.h"
#include "imagepack/IcoFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzOneReader(data, size, ProbeBmp, ReadBmp);
    FuzzOneReader(data, size, ProbeIco, ReadIco);
    FuzzOneReader(data, size, ProbeCur, ReadCur);
    return 0;
}
