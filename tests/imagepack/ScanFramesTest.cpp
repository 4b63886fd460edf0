// Frames of a scanner put together: every kind of frame built here byte by byte, and the
// refusals of what a device must not make us do.
#include "imagepack/ScanFrames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// TFrame pairs the parameters announced for one frame with the bytes a device would send for it;
// Feed hands both to the assembler in that order.
struct TFrame {
    TScanFrameParams Params;
    std::vector<uint8_t> Bytes;
};

// Feeds the frames in pieces of `piece` bytes; the error of the first refusal, or empty.
std::string Feed(TScanAssembler& a, const std::vector<TFrame>& frames, size_t piece) {
    // Each frame goes through BeginFrame, then Append in pieces, then EndFrame. The first call
    // that returns false stops the feed and its Error text is returned, so an empty string means
    // every frame was taken.
    for (const TFrame& f : frames) {
        if (!a.BeginFrame(f.Params)) {
            return a.Error().toStdString();
        }
        // The last piece is cut to what is left: with 9 bytes and a piece of 5, Append gets 5
        // bytes and then 4, while a piece of 1000 sends the frame in one call.
        for (size_t at = 0; at < f.Bytes.size(); at += piece) {
            if (!a.Append(f.Bytes.data() + at, std::min(piece, f.Bytes.size() - at))) {
                return a.Error().toStdString();
            }
        }
        if (!a.EndFrame()) {
            return a.Error().toStdString();
        }
    }
    return {};
}

// LastFrame defaults to true, so single-frame cases need not set it; a Lines of -1 is the frame of
// unannounced length that the cases below rely on.
TScanFrameParams Params(TScanFrameKind kind, int ppl, int bpl, int lines, int depth,
                        bool last = true) {
    TScanFrameParams p;
    p.Kind = kind;
    p.PixelsPerLine = ppl;
    p.BytesPerLine = bpl;
    p.Lines = lines;
    p.Depth = depth;
    p.LastFrame = last;
    return p;
}

// Each 8-bit sample becomes a 16-bit one with the sample in the high byte and 0x5A as filler,
// written in host byte order, so 255 becomes 0xFF5A. The expected picture is the 8-bit one, so the
// assembler must keep only the high byte.
std::vector<uint8_t> Rgb16(const std::vector<uint8_t>& rgb8) {
    std::vector<uint8_t> out;
    for (uint8_t v : rgb8) {
        const uint16_t s = uint16_t(v << 8 | 0x5A); // the low byte is dropped
        uint8_t b[2];
        std::memcpy(b, &s, 2);
        out.push_back(b[0]);
        out.push_back(b[1]);
    }
    return out;
}

} // namespace

TEST(ScanFrames, EveryKindOfFrameGivesTheSamePicture) {
    // A 3 x 2 picture: red, green, blue / white, grey, black.
    const std::vector<uint8_t> rgb = {255, 0,   0,   0,   255, 0,   0, 0, 255,
                                      255, 255, 255, 128, 128, 128, 0, 0, 0};
    // channel(c, padding) takes one colour plane out of rgb at y * 9 + x * 3 + c, since a line has
    // 3 pixels of 3 bytes, and adds padding bytes of 0xEE after each line. For example, channel(1,
    // 1) is 0, 255, 0, 0xEE, 255, 128, 0, 0xEE, which matches a BytesPerLine of 4.
    auto channel = [&](int c, int padding) {
        std::vector<uint8_t> out;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                out.push_back(rgb[size_t(y * 9 + x * 3 + c)]);
            }
            out.insert(out.end(), size_t(padding), 0xEE);
        }
        return out;
    };
    std::vector<uint8_t> padded = rgb;
    padded.insert(padded.begin() + 9, {0xEE, 0xEE, 0xEE}); // 3 bytes of padding after line 0
    padded.insert(padded.end(), {0xEE, 0xEE, 0xEE});
    // The passes may differ in padding, announce their length or not, and come in any order of
    // colours, yet each must give the same picture as one RGB frame.
    struct Case {
        const char* Name;
        std::vector<TFrame> Frames;
    } cases[] = {
        {"rgb", {{Params(TScanFrameKind::Rgb, 3, 9, 2, 8), rgb}}},
        {"rgb padded", {{Params(TScanFrameKind::Rgb, 3, 12, 2, 8), padded}}},
        {"rgb unknown length", {{Params(TScanFrameKind::Rgb, 3, 9, -1, 8), rgb}}},
        {"rgb 16", {{Params(TScanFrameKind::Rgb, 3, 18, 2, 16), Rgb16(rgb)}}},
        {"three passes",
         {{Params(TScanFrameKind::Red, 3, 3, 2, 8, false), channel(0, 0)},
          {Params(TScanFrameKind::Green, 3, 4, 2, 8, false), channel(1, 1)},
          {Params(TScanFrameKind::Blue, 3, 3, -1, 8, true), channel(2, 0)}}},
        {"three passes, another order",
         {{Params(TScanFrameKind::Blue, 3, 3, 2, 8, false), channel(2, 0)},
          {Params(TScanFrameKind::Red, 3, 3, 2, 8, false), channel(0, 0)},
          {Params(TScanFrameKind::Green, 3, 3, 2, 8, true), channel(1, 0)}}},
    };
    for (const Case& c : cases) {
        // Pieces of 1 and 5 bytes split pixels and lines anywhere, and 1000 sends each frame
        // whole.
        for (size_t piece : {size_t(1), size_t(5), size_t(1000)}) {
            TScanAssembler a;
            ASSERT_EQ(Feed(a, c.Frames, piece), "") << c.Name;
            ASSERT_TRUE(a.Complete()) << c.Name;
            const QImage image = a.Result();
            ASSERT_EQ(image.size(), QSize(3, 2)) << c.Name;
            for (int y = 0; y < 2; ++y) {
                // Each result line is compared with 9 bytes of rgb, so the picture must hold 3
                // bytes per pixel, red first, from the start of each scan line.
                EXPECT_EQ(0, std::memcmp(image.constScanLine(y), rgb.data() + y * 9, 9))
                    << c.Name << " line " << y << " piece " << piece;
            }
        }
    }
}

TEST(ScanFrames, GreyAndLineArt) {
    TScanAssembler grey;
    // At depth 8 each grey byte goes into all three channels: 7 gives qRgb(7, 7, 7).
    ASSERT_EQ(Feed(grey, {{Params(TScanFrameKind::Gray, 2, 2, 1, 8), {7, 200}}}, 1), "");
    EXPECT_EQ(grey.Result().pixel(0, 0), qRgb(7, 7, 7));
    EXPECT_EQ(grey.Result().pixel(1, 0), qRgb(200, 200, 200));
    // Line art: 10 pixels in 2 bytes, most significant bit first, a set bit black.
    TScanAssembler art;
    // The bits are 1, 0, 1, 0, 0, 0, 0, 0 and then 0, 1 from the second byte. The remaining 6 bits
    // of that byte lie beyond the 10 pixels, so pixels 0, 2 and 9 are black and the rest white.
    ASSERT_EQ(Feed(art, {{Params(TScanFrameKind::Gray, 10, 2, 1, 1), {0b10100000, 0b01000000}}}, 1),
              "");
    const QImage image = art.Result();
    ASSERT_EQ(image.size(), QSize(10, 1));
    const int expected[10] = {0, 255, 0, 255, 255, 255, 255, 255, 255, 0};
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(qRed(image.pixel(x, 0)), expected[x]) << x;
    }
}

// Each case is refused. A depth of 12 is refused, and so are zero pixels or lines. 4 RGB pixels
// need 12 bytes but the line has 11. A line of 1 << 30 bytes is refused. 65536 x 65536 pixels are
// refused before any byte arrives. 4 bytes make 2 lines where 1 was announced, and no line is sent
// for an announced one. Passes can also differ in width, repeat a colour, or run past the first
// pass's length. A frame can come after the last.
TEST(ScanFrames, WhatADeviceMustNotMakeUsDo) {
    struct Case {
        const char* Name;
        std::vector<TFrame> Frames;
    } cases[] = {
        {"depth 12", {{Params(TScanFrameKind::Gray, 2, 3, 1, 12), {1, 2, 3}}}},
        {"no pixels", {{Params(TScanFrameKind::Gray, 0, 1, 1, 8), {1}}}},
        {"no lines", {{Params(TScanFrameKind::Gray, 2, 2, 0, 8), {}}}},
        {"lines too short", {{Params(TScanFrameKind::Rgb, 4, 11, 1, 8), std::vector<uint8_t>(11)}}},
        {"lines far too long",
         {{Params(TScanFrameKind::Gray, 4, 1 << 30, 1, 8), std::vector<uint8_t>(8)}}},
        {"above the budget", {{Params(TScanFrameKind::Gray, 65536, 65536, 65536, 8), {}}}},
        {"more lines than announced",
         {{Params(TScanFrameKind::Gray, 2, 2, 1, 8), std::vector<uint8_t>(4)}}},
        {"nothing sent", {{Params(TScanFrameKind::Gray, 2, 2, 1, 8), {}}}},
        {"a pass of another width",
         {{Params(TScanFrameKind::Red, 2, 2, 1, 8, false), {1, 2}},
          {Params(TScanFrameKind::Green, 3, 3, 1, 8, true), {1, 2, 3}}}},
        {"a colour sent twice",
         {{Params(TScanFrameKind::Red, 2, 2, 1, 8, false), {1, 2}},
          {Params(TScanFrameKind::Red, 2, 2, 1, 8, true), {1, 2}}}},
        {"a later pass longer than the first",
         {{Params(TScanFrameKind::Red, 2, 2, -1, 8, false), {1, 2}},
          {Params(TScanFrameKind::Green, 2, 2, -1, 8, true), {1, 2, 3, 4}}}},
        {"a frame after the last",
         {{Params(TScanFrameKind::Gray, 2, 2, 1, 8), {1, 2}},
          {Params(TScanFrameKind::Gray, 2, 2, 1, 8), {1, 2}}}},
    };
    for (const Case& c : cases) {
        TScanAssembler a;
        // With pieces of 7 bytes every case must produce an error text and leave Result null, so a
        // refusal never yields a partial picture.
        EXPECT_NE(Feed(a, c.Frames, 7), "") << c.Name;
        EXPECT_TRUE(a.Result().isNull()) << c.Name;
    }
    // Three passes with one missing never make a picture.
    TScanAssembler missing;
    // Red then Green marked last is fed without any refusal, yet Complete stays false and Result
    // null because no blue pass came.
    EXPECT_EQ(Feed(missing,
                   {{Params(TScanFrameKind::Red, 2, 2, 1, 8, false), {1, 2}},
                    {Params(TScanFrameKind::Green, 2, 2, 1, 8, true), {1, 2}}},
                   7),
              "");
    EXPECT_FALSE(missing.Complete());
    EXPECT_TRUE(missing.Result().isNull());
}
