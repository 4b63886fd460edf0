#pragma once
// GIF animations frame after frame. A cursor keeps giflib's decoder and the composed canvas between
// frames, so stepping to the next frame decodes that frame only: playing N frames costs N frame
// decodes, where reading each frame afresh would cost N^2 / 2.
#include "imagepack/FormatReader.h"

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class TGifCursor {
public:
    TGifCursor();
    ~TGifCursor();
    TGifCursor(const TGifCursor&) = delete;
    TGifCursor& operator=(const TGifCursor&) = delete;

    // Starts on a whole file in memory, which must stay alive and unchanged while the cursor is
    // used. Fills info as the probe does. False with Damaged when the block structure is not a
    // GIF's, TooLarge when the logical screen passes the options' budget.
    bool Open(const uint8_t* data, size_t size, const TReadOptions& options, TImageInfo& info,
              TImageError& error);
    // The picture of frame `frame` (counted from 0) as the animation shows it, with the contract of
    // the readers (Format_RGB888, or Format_ARGB32 when any frame is transparent). A later frame
    // continues from the last one composed; an earlier one starts over. The options' work limit
    // applies to the frames one call decodes. After a failure the next call starts over.
    bool Seek(int frame, QImage& image, TImageError& error);
    // The progress hook of the calls that follow, in place of the one the options gave.
    void SetProgress(const std::function<void(int)>& progress);
    // The last frame composed, or -1.
    int Frame() const;

private:
    struct TState;
    std::unique_ptr<TState> state_;
};
