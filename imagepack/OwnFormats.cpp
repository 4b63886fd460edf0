#include "imagepack/OwnFormats.h"

#include "imagepack/BmpFormat.h"
#include "imagepack/FaxG3Format.h"
#include "imagepack/IcoFormat.h"
#include "imagepack/PcxFormat.h"
#include "imagepack/PnmFormat.h"
#include "imagepack/PsdFormat.h"
#include "imagepack/TgaFormat.h"
#include "imagepack/WbmpFormat.h"

// Longer signatures first; the formats without a signature last, WBMP (whose length must match
// exactly) before Targa, and raw fax pages, which only decoding recognises, after everything.
const TOwnFormat kOwnFormats[] = {
    {ioUSER, ProbePsd, ReadPsd},   {ioDCX, ProbeDcx, ReadDcx},
    {ioBMP, ProbeBmp, ReadBmp},    {ioICO, ProbeIco, ReadIco},
    {ioCUR, ProbeCur, ReadCur},    {ioPXM, ProbePnm, ReadPnm},
    {ioPCX, ProbePcx, ReadPcx},    {ioWBMP, ProbeWbmp, ReadWbmp},
    {ioTGA, ProbeTga, ReadTga},    {ioUSER, ProbeFaxG3, ReadFaxG3, true},
    {ioUnknown, nullptr, nullptr}, // end marker; readers are
                                   // listed above it
};
const size_t kOwnFormatCount = sizeof(kOwnFormats) / sizeof(kOwnFormats[0]) - 1;
