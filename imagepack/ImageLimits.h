#pragma once
// Every limit the image layer puts on what a file may make it do, in one place. A small hostile
// file must never cost gigabytes or minutes: each call has a budget in pixels and in bytes, and
// each reader checks its allocations against it before making them.
#include <cstddef>
#include <cstdint>

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = 1024 * kKiB;
constexpr uint64_t kGiB = 1024 * kMiB;

// --- Files ---
// Files larger than this are not read whole (no image file of a sane size comes near it).
constexpr uint64_t kMaxImageFileSize = 2 * kGiB;
// The format is recognised from this many first bytes before anything else is read.
constexpr size_t kProbePrefixSize = 64 * kKiB;
// A raw fax page has no header: only decoding recognises it, and it is never longer than this
// (a full page at the finest resolution is a few hundred KiB).
constexpr uint64_t kMaxFaxFileSize = 16 * kMiB;
// Counting a GIF's frames walks its block chain; beyond this the count is of the frames so far.
constexpr uint64_t kMaxGifProbeBytes = 32 * kMiB;
// A metafile without a placeable header is played to learn its size, on at most this much.
constexpr uint64_t kMaxWmfProbeBytes = 16 * kMiB;

// --- Budgets of one call ---
// A read may make an output image and at most one working buffer (a library's decode buffer, a
// converted copy), each at most half of the byte budget; the output is counted at 4 bytes per
// pixel whatever its format.
constexpr uint64_t kDefaultMaxPixels = 256 * kMiB;
constexpr uint64_t kDefaultMaxBytes = 1 * kGiB;
// A thumbnail never needs a huge decode: readers that reduce while decoding stop at twice the
// thumbnail, and the others stay within this (a 32-megapixel picture, or 128 MiB of output).
constexpr uint64_t kThumbnailMaxPixels = 32 * kMiB;
constexpr uint64_t kThumbnailMaxBytes = 256 * kMiB;
constexpr uint64_t kOutputBytesPerPixel = 4;
// Whether a picture the program makes itself (a resample, a rotation's canvas, a pasted or scanned
// image) may have this size: at least 1 x 1 and within the default pixel budget. Checked in 64
// bits before anything is allocated.
constexpr bool WithinPixelBudget(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= int64_t(kDefaultMaxPixels) &&
           uint64_t(width) * uint64_t(height) <= kDefaultMaxPixels;
}

// --- Per-format working limits ---
// libpng: a text or ICC chunk may not claim more than this.
constexpr uint64_t kMaxPngChunkBytes = 16 * kMiB;
// Deflate never expands more than about 1032 to 1: compressed data too short for the image it
// claims is damaged, found before the image is allocated.
constexpr uint64_t kMaxDeflateRatio = 1032;
// Progressive JPEG: no real encoder writes more than a few dozen scans; and the scans together
// may touch at most this many coefficient blocks (ten full passes over a 100-megapixel photo).
constexpr int kMaxJpegScans = 500;
constexpr uint64_t kMaxJpegScanBlocks = 64 * 1024 * 1024;
// TIFF: the directory of one page is read with allocations capped at this when probing.
constexpr uint64_t kMaxTiffProbeAlloc = 64 * kMiB;
// TIFF: the number of pages counted; a longer directory chain is counted up to here.
constexpr int kMaxTiffPages = 65535;
// TIFF directories, measured before libtiff reads one: the values it would read (each entry
// counted, also when several point at the same bytes, at the size libtiff holds them in) must
// stay within this, far above any real strip table, colour profile or XMP packet; tags the reader
// has no use for are skipped unread and not counted. libtiff refuses a directory of more entries
// than the count here.
constexpr uint64_t kMaxTiffDirectoryValueBytes = 16 * kMiB;
constexpr uint64_t kMaxTiffDirectoryEntries = 4096;
// JPEG 2000: components beyond these are not decoded (grey, grey+alpha, RGB, RGBA); a picture of
// more tiles than this (each costs its own set-up) is refused.
constexpr int kMaxJpeg2000Components = 4;
constexpr uint64_t kMaxJpeg2000Tiles = 4096;
// Metafiles: a drawing larger than this on a side is a crafted header; playback stops after this
// many records, and after drawing this many pixels per output pixel.
constexpr unsigned kMaxWmfSide = 16384;
constexpr uint64_t kMaxWmfRecords = 65536;
constexpr uint64_t kMaxWmfPaintWork = 4 * kGiB; // records times output pixels
// GIF: decoding a late frame decodes every frame before it; the frames' pixels together may be at
// most this many times the budget's pixels.
constexpr uint64_t kGifWorkFactor = 64;
// Camera raw: the library's own memory cap, in MiB.
constexpr uint64_t kMaxCameraRawMiB = 2048;
// AVI video: the frames counted (about nine hours at 30 frames a second); the wall-clock time one
// frame's read may take, whatever the file does to the demuxer (decoding forward from a key frame
// to the frame asked for stops there too).
constexpr int kMaxAviFrames = 1 << 20;
constexpr int kAviReadMilliseconds = 2000;
// AVI video: the largest single allocation FFmpeg may make in this process (a raw frame of the
// whole pixel budget at 4 bytes a pixel, and a little more); what FFmpeg's index of a file may
// hold (each entry of the legacy index or of an OpenDML index costs it a 24-byte record, measured:
// about half a million entries of all streams together, so a film of two and a half hours with
// its sound); the header chunks and text items it keeps (each text item at most a short text,
// each header chunk at most a megabyte).
constexpr uint64_t kMaxAviAllocation = kDefaultMaxPixels * kOutputBytesPerPixel + kMiB;
constexpr uint64_t kAviIndexEntryCost = 24;
constexpr uint64_t kMaxAviIndexMemory = 12 * kMiB;
constexpr uint64_t kMaxAviInfoBytes = 64 * kKiB;
constexpr uint64_t kMaxAviHeaderChunkBytes = 1 * kMiB;
constexpr uint64_t kMaxAviHeaderBytes = 4 * kMiB;
// AVI video: a frame chunk is never larger than a frame of the stream's declared size can be:
// a raw frame is its rows' bytes exactly; a compressed one at most this many bytes a pixel plus
// this much for its headers.
constexpr uint64_t kMaxAviCompressedBytesPerPixel = 8;
constexpr uint64_t kAviFrameHeaderBytes = 256 * kKiB;
