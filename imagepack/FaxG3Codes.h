#pragma once
// The run-length code words of one-dimensional Group 3 fax coding, as strings of '0' and '1':
// terminating codes (runs 0..63) and make-up codes (multiples of 64) for each colour, and the
// extended make-up codes (1792..2560) that both colours share.
#include <cstddef>
#include <cstdint>

struct TFaxCode {
    uint16_t Run;
    const char* Bits;
};

extern const TFaxCode kFaxWhiteCodes[];
extern const size_t kFaxWhiteCodeCount;
extern const TFaxCode kFaxBlackCodes[];
extern const size_t kFaxBlackCodeCount;
extern const TFaxCode kFaxExtendedMakeupCodes[];
extern const size_t kFaxExtendedMakeupCodeCount;
