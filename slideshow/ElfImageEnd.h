#pragma once
// Where the ELF image of an executable ends: the largest end of its file header, program-header
// table, segments, section-header table and sections. A slideshow program is the player's
// executable with the show appended, so the show starts exactly there. Whether or not the
// executable was stripped, this is the length of the player file as it was built.
#include "imagepack/ByteSource.h"

#include <cstdint>

// The end of the ELF image in bytes; 0 when the source is no little-endian ELF file or any of its
// tables or contents lies outside it.
uint64_t ElfImageEnd(const TByteSource& source);
