#pragma once
// The limits of the image commands of this layer, in one place.
#include "imagepack/ImageLimits.h"

#include <cstdint>

// Printing: the coming images are loaded and fitted on the cores while a page is painted. The
// fitted images that wait to be painted may take this much (at least one is always loaded)...
constexpr uint64_t kPrintLookAheadBytes = 512 * kMiB;
// ...and the pictures being decoded, turned and fitted for them this much, counted from their
// headers before they are decoded (one picture is always read, whatever it needs).
constexpr uint64_t kPrintDecodeBytes = 1 * kGiB;
// With several copies, the fitted images of a set are kept for the next sets up to this size;
// beyond it the later images are loaded again for every set.
constexpr uint64_t kPrintKeptBytes = 1 * kGiB;
// The lossless transform: the memory the files turned at once on several threads may take (one
// file is always turned, whatever it needs).
constexpr uint64_t kJpegTurnBudgetBytes = 1 * kGiB;
// Conversion: the memory the pictures decoded and encoded at once on several threads may take
// (one picture is always converted, whatever it needs).
constexpr uint64_t kConvertBudgetBytes = 1 * kGiB;
