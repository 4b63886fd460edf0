/*
 * Builds one RGB picture, three bytes a pixel in rgb_, from the frames a scanner sends. BeginFrame
 * checks each frame's announced geometry and, on later passes of a three-pass scan, that they
 * match the first. Append gathers bytes into whole lines in pending_ and converts each completed
 * line into rgb_ at once. EndFrame records which channels have arrived. Calls go BeginFrame, any
 * number of Appends, EndFrame, for each frame up to the one marked last. Result gives a picture
 * only once all three channels are in, and any Fail leaves the scan refusing from then on.
 */
#include "imagepack/ScanFrames.h"

#include "imagepack/ImageLimits.h"

#include <algorithm>
#include <cstring>

namespace {

// Rgb frames carry three samples a pixel; grey frames and single-colour passes carry one.
int SamplesPerPixel(TScanFrameKind kind) {
    return kind == TScanFrameKind::Rgb ? 3 : 1;
}

// A line may carry padding after its samples, but not more than this (a hostile device must not
// make one line take memory out of proportion to the picture).
constexpr uint64_t kMaxLinePadding = 4096;

} // namespace

bool TScanAssembler::Fail(const QString& text) {
    error_ = text;
    inFrame_ = false;
    failed_ = true; // a scan that went wrong anywhere gives no picture
    return false;
}

bool TScanAssembler::BeginFrame(const TScanFrameParams& p) {
    if (failed_) {
        return false;
    }
    // A second BeginFrame without EndFrame is refused, and so is any frame after the one marked
    // last.
    if (inFrame_ || lastEnded_) {
        return Fail(QStringLiteral("The scanner sent frames out of order."));
    }
    if (p.Depth != 1 && p.Depth != 8 && p.Depth != 16) {
        return Fail(QStringLiteral("The scanner sent samples of %1 bits, which cannot be read.")
                        .arg(p.Depth));
    }
    // With Lines at -1 (unknown) the budget is checked here for one line only, and again for each
    // line in Append.
    if (p.PixelsPerLine < 1 || p.Lines == 0 || p.Lines < -1 ||
        !WithinPixelBudget(p.PixelsPerLine, p.Lines > 0 ? p.Lines : 1)) {
        return Fail(QStringLiteral("The scanner announced a picture that is empty or too large."));
    }
    // Bytes of samples in a line, rounded up to whole bytes: 1001 pixels of 1-bit grey need (1001
    // + 7) / 8 = 126 bytes.
    const uint64_t needed =
        (uint64_t(p.PixelsPerLine) * uint64_t(SamplesPerPixel(p.Kind)) * uint64_t(p.Depth) + 7) / 8;
    if (p.BytesPerLine < 1 || uint64_t(p.BytesPerLine) < needed ||
        uint64_t(p.BytesPerLine) > needed + kMaxLinePadding) {
        return Fail(QStringLiteral("The scanner announced lines of an impossible length."));
    }
    const bool pass = p.Kind == TScanFrameKind::Red || p.Kind == TScanFrameKind::Green ||
                      p.Kind == TScanFrameKind::Blue;
    if (channels_ != 0) {
        // A later pass of a three-pass scan: same width, a colour not yet sent.
        const unsigned bit = p.Kind == TScanFrameKind::Red     ? 1u
                             : p.Kind == TScanFrameKind::Green ? 2u
                                                               : 4u;
        if (!pass || p.PixelsPerLine != width_ || (channels_ & bit) != 0) {
            return Fail(QStringLiteral("The scanner's colour passes do not fit together."));
        }
    } else {
        // A first frame fixes the width and restarts the picture.
        width_ = p.PixelsPerLine;
        height_ = 0;
        rgb_.clear();
    }
    params_ = p;
    lineBytes_ = size_t(needed);
    linesDone_ = 0;
    pending_.clear();
    inFrame_ = true;
    return true;
}

void TScanAssembler::ConvertLine(const uint8_t* line, int y) {
    uint8_t* out = rgb_.data() + size_t(y) * size_t(width_) * 3;
    const int depth = params_.Depth;
    // A 16-bit sample keeps its high byte; 1-bit samples are read from the most significant bit
    // down, giving 0 or 1.
    auto sample = [&](size_t index) -> uint8_t {
        if (depth == 8) {
            return line[index];
        }
        if (depth == 16) {
            uint16_t v;
            std::memcpy(&v, line + index * 2, 2);
            return uint8_t(v >> 8);
        }
        return uint8_t((line[index / 8] >> (7 - index % 8)) & 1);
    };
    switch (params_.Kind) {
    case TScanFrameKind::Gray:
        for (int x = 0; x < width_; ++x) {
            uint8_t v = sample(size_t(x));
            if (depth == 1) {
                v = v ? 0 : 255; // line art: a set bit is black
            }
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
        }
        break;
    case TScanFrameKind::Rgb:
        for (size_t i = 0; i < size_t(width_) * 3; ++i) {
            const uint8_t v = sample(i);
            // Here a set bit means full intensity, the opposite of grey line art.
            out[i] = depth == 1 ? (v ? 255 : 0) : v;
        }
        break;
    // A single-colour pass writes only its own channel, so the channels from earlier passes stay
    // in place.
    default: {
        const int c = params_.Kind == TScanFrameKind::Red     ? 0
                      : params_.Kind == TScanFrameKind::Green ? 1
                                                              : 2;
        for (int x = 0; x < width_; ++x) {
            const uint8_t v = sample(size_t(x));
            out[3 * x + c] = depth == 1 ? (v ? 255 : 0) : v;
        }
        break;
    }
    }
}

bool TScanAssembler::Append(const uint8_t* data, size_t size) {
    if (!inFrame_) {
        return Fail(QStringLiteral("The scanner sent data outside a frame."));
    }
    const size_t bpl = size_t(params_.BytesPerLine);
    while (size > 0) {
        // Tops pending_ up to one line; if the data runs out first, the partial line waits for the
        // next call. With BytesPerLine 300 and 250 pending, 100 new bytes give 50 that complete
        // the line and 50 that start the next.
        const size_t take = std::min(size, bpl - pending_.size());
        pending_.insert(pending_.end(), data, data + take);
        data += take;
        size -= take;
        if (pending_.size() < bpl) {
            break;
        }
        const int y = linesDone_;
        const bool firstPass = (channels_ == 0);
        if (params_.Lines > 0 && y >= params_.Lines) {
            return Fail(QStringLiteral("The scanner sent more lines than it announced."));
        }
        // Only the first pass grows the picture; a later pass writes into lines the first already
        // made and is refused past them.
        if (firstPass) {
            if (!WithinPixelBudget(width_, int64_t(y) + 1)) {
                return Fail(QStringLiteral("The scanned picture is too large."));
            }
            // Room for the announced lines at once, or growth line by line for an unknown length.
            if (y == 0 && params_.Lines > 0) {
                // The reserve lets the per-line resize below grow the buffer without copying it
                // again.
                rgb_.reserve(size_t(width_) * 3 * size_t(params_.Lines));
            }
            rgb_.resize(size_t(width_) * 3 * (size_t(y) + 1));
            height_ = y + 1;
        } else if (y >= height_) {
            return Fail(QStringLiteral("The scanner's colour passes do not fit together."));
        }
        ConvertLine(pending_.data(), y);
        pending_.clear();
        ++linesDone_;
    }
    return true;
}

bool TScanAssembler::EndFrame() {
    if (!inFrame_) {
        return Fail(QStringLiteral("The scanner ended a frame it had not begun."));
    }
    inFrame_ = false;
    if (linesDone_ == 0) {
        return Fail(QStringLiteral("The scanner sent no picture."));
    }
    // A pass shorter than the first: the picture is as tall as every pass reached.
    height_ = std::min(height_, linesDone_);
    switch (params_.Kind) {
    case TScanFrameKind::Red:
        channels_ |= 1;
        break;
    case TScanFrameKind::Green:
        channels_ |= 2;
        break;
    case TScanFrameKind::Blue:
        channels_ |= 4;
        break;
    default:
        // A grey or RGB frame brings all three channels at once.
        channels_ = 7;
        break;
    }
    if (params_.LastFrame) {
        lastEnded_ = true;
    }
    return true;
}

bool TScanAssembler::Complete() const {
    return !failed_ && lastEnded_ && channels_ == 7 && width_ > 0 && height_ > 0;
}

QImage TScanAssembler::Result() const {
    if (!Complete()) {
        return QImage();
    }
    QImage image(width_, height_, QImage::Format_RGB888);
    if (image.isNull()) {
        return image;
    }
    // Rows are copied one at a time because QImage pads each scan line to a 4-byte boundary, while
    // rgb_ has no padding.
    for (int y = 0; y < height_; ++y) {
        std::memcpy(image.scanLine(y), rgb_.data() + size_t(y) * size_t(width_) * 3,
                    size_t(width_) * 3);
    }
    return image;
}
