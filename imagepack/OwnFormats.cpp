#include "imagepack/OwnFormats.h"

const TOwnFormat kOwnFormats[] = {
    {ioUnknown, nullptr, nullptr}, // end marker; readers are listed above it
};
const size_t kOwnFormatCount = sizeof(kOwnFormats) / sizeof(kOwnFormats[0]) - 1;
