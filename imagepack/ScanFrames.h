#pragma once
// Puts the frames a scanner sends together into one picture: grey, RGB or three passes of red,
// green and blue; 1, 8 or 16 bits a sample; a known number of lines or one that is known only when
// the scanner stops (a hand scanner). The bytes come from a device, possibly over the network:
// every size is checked in 64 bits against the pixel budget before anything is kept, and lines
// are converted as they complete, so only the picture itself is held.
#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

enum class TScanFrameKind { Gray, Rgb, Red, Green, Blue };

struct TScanFrameParams {
    TScanFrameKind Kind = TScanFrameKind::Gray;
    bool LastFrame = true;
    int BytesPerLine = 0;
    int PixelsPerLine = 0;
    int Lines = -1; // -1 when unknown until the frame ends
    int Depth = 8;  // bits a sample: 1, 8 or 16 (16-bit samples in the host's byte order)
};

class TScanAssembler {
public:
    // Starts the next frame; false (with Error()) when its parameters cannot be used or do not
    // match the earlier passes of a three-pass scan. After any refusal the scan gives no picture.
    bool BeginFrame(const TScanFrameParams& params);
    // Bytes of the current frame, in any pieces; false when the frame passes its announced size
    // or the budget.
    bool Append(const uint8_t* data, size_t size);
    // The current frame ended.
    bool EndFrame();
    // Whether the last frame has ended with every channel present.
    bool Complete() const;
    // The picture (Format_RGB888) once Complete(); null before.
    QImage Result() const;
    const QString& Error() const { return error_; }
    // Lines of the current frame so far, and the frame's announced lines (-1 unknown), for a
    // progress display.
    int LinesDone() const { return linesDone_; }
    int LinesExpected() const { return params_.Lines; }

private:
    bool Fail(const QString& text);
    void ConvertLine(const uint8_t* line, int y);

    TScanFrameParams params_;
    bool inFrame_ = false;
    bool lastEnded_ = false;
    bool failed_ = false;
    unsigned channels_ = 0; // bit 0 red, 1 green, 2 blue
    int width_ = 0;
    int height_ = 0; // lines of the picture so far (the first frame's)
    int linesDone_ = 0;
    size_t lineBytes_ = 0; // bytes of samples in a line, without padding
    std::vector<uint8_t> pending_;
    std::vector<uint8_t> rgb_; // the picture, 3 bytes a pixel
    QString error_;
};
