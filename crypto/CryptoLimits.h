#pragma once
// The size limits of the protected-file layer, in one place.
#include <cstddef>
#include <cstdint>

// Stream lengths are stored in 32 bits and no writer stores 2^31 or more: readers refuse such a
// length and the writer refuses a source or sound that large.
constexpr uint64_t kMaxProtectedStream = 0x7FFFFFFFu;

// Pieces in which streams are read and decrypted: large enough to amortise the system calls,
// small enough to stay in the cache while they are decrypted.
constexpr size_t kProtectedReadPiece = 256 * 1024;
// Pieces in which the writer encrypts and the legacy reader decrypts.
constexpr size_t kProtectedWritePiece = 8192;
constexpr size_t kLegacyReadPiece = 8192;

// A thumbnail is a small JPEG of a few KiB; a thumbnail stream larger than this is damage, refused
// before anything is decrypted, so a crafted file cannot make the thumbnail strip read gigabytes.
constexpr uint64_t kMaxThumbnailStreamBytes = 1024 * 1024;
