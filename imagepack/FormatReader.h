#pragma once
// The shape every format reader has. A reader works on the whole file in memory; `data` may be
// anything (a damaged or hostile file), and a reader must never read outside it.
//
//   bool ProbeXxx(const uint8_t* data, size_t size, TImageInfo& info, uint64_t fileSize = 0);
//     Recognises the format from the first bytes and fills the header parameters; only as many
//     bytes as the headers need are read, so probing a folder is fast. False when not this format.
//     `data` may hold only the first bytes of a file of `fileSize` bytes (0: `data` is all of it):
//     checks that the file holds what the headers promise compare with the file's size.
//
//   bool ReadXxx(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
//                TImageInfo& info, TImageError& error);
//     Decodes one frame into a QImage of Format_RGB888 (no alpha) or Format_ARGB32 (alpha), and
//     fills info as the probe does. On failure returns false with `error` set and `image` null.
#include "imagepack/ImageTypes.h"

#include <QImage>
#include <algorithm>
#include <cstddef>
#include <cstdint>

using TProbeFunction = bool (*)(const uint8_t* data, size_t size, TImageInfo& info,
                                uint64_t fileSize);
using TReadFunction = bool (*)(const uint8_t* data, size_t size, const TReadOptions& options,
                               QImage& image, TImageInfo& info, TImageError& error);

// True when [offset, offset + count) lies inside a buffer of `size` bytes; no overflow for any
// 64-bit inputs.
inline bool InRange(uint64_t size, uint64_t offset, uint64_t count) {
    return offset <= size && count <= size - offset;
}

// Size products of width, height and bytes per pixel, checked against the options' budget in
// 64-bit arithmetic; false (and error TooLarge) when the image may not be decoded.
bool CheckImageSize(uint64_t width, uint64_t height, const TReadOptions& options,
                    TImageError& error);

// The most one working buffer may take: what a library decodes into before the output is made,
// a coefficient or component buffer, a converted copy.
inline uint64_t WorkingBudget(const TReadOptions& options) {
    return options.MaxBytes / 2;
}
// False (and error TooLarge) when a working buffer of `bytes` would pass the budget.
bool CheckWorkingBuffer(uint64_t bytes, const TReadOptions& options, TImageError& error);

// Turns rows decoded into the options' progress reports: a percent is reported only when it grows,
// so a reader may call Rows on every row at the cost of a division.
class TReadProgress {
public:
    explicit TReadProgress(const TReadOptions& options)
        : hook_(options.Progress ? &options.Progress : nullptr) {}
    void Rows(uint64_t done, uint64_t total) {
        if (hook_ == nullptr || total == 0) {
            return;
        }
        const int percent = int(std::min<uint64_t>(done, total) * 100 / total);
        if (percent > last_) {
            last_ = percent;
            (*hook_)(percent);
        }
    }
    void Finish() { Rows(1, 1); }

private:
    const std::function<void(int)>* hook_;
    int last_ = -1;
};
