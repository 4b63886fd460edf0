// Sounds come from files beside images and from slideshows made elsewhere. Whatever the bytes, a
// parsed sound must lie inside them and hold whole frames of a format the backend takes, and a
// sound in a compressed coding decodes, piece by piece, to whole 16-bit frames no more numerous
// than its bytes can hold.
#include "platform/WavDecoder.h"
#include "platform/WavFile.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool Inside(const uint8_t* view, size_t viewSize, const uint8_t* data, size_t size) {
    return view >= data && viewSize <= size && size_t(view - data) <= size - viewSize;
}

// Touches every byte, so a bad view shows under the address sanitizer.
void Touch(const uint8_t* bytes, size_t size) {
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum = uint8_t(sum + bytes[i]);
    (void)sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const auto chunks = FindWavChunks(data, size)) {
        if (!Inside(chunks->Format, chunks->FormatSize, data, size) ||
            !Inside(chunks->Data, chunks->DataSize, data, size))
            std::abort();
    }
    if (const auto audio = ParseWav(data, size)) {
        const bool frames = audio->BlockAlign != 0 && audio->Size != 0 &&
                            audio->Size % audio->BlockAlign == 0 && audio->Channels != 0 &&
                            audio->Channels <= kWavMaxChannels && audio->SampleRate != 0;
        if (!Inside(audio->Data, audio->Size, data, size) || !frames)
            std::abort();
        Touch(audio->Data, audio->Size);
        // What plays as it is never goes through the decoder.
        if (CanDecodeWav(data, size))
            std::abort();
        return 0;
    }
    const bool decodable = CanDecodeWav(data, size);
    const auto decoder = TWavDecoder::Open(data, size);
    if (!decoder)
        return 0;
    const TWavAudio& format = decoder->Format();
    const bool playable = decodable && format.Format == TWavSampleFormat::S16 &&
                          format.Channels != 0 && format.Channels <= kWavMaxChannels &&
                          format.BlockAlign == format.Channels * 2 && format.SampleRate != 0 &&
                          format.SampleRate <= kWavMaxSampleRate && format.Data == nullptr;
    if (!playable)
        std::abort();
    // Pieces of whole frames, never more than asked for, and in all no more samples than the
    // bytes can hold in any of the codings (GSM 6.10 packs five a byte, counting a block more).
    constexpr size_t kPieceFrames = 777;
    uint64_t samples = 0;
    for (auto piece = decoder->Next(kPieceFrames); !piece.empty();
         piece = decoder->Next(kPieceFrames)) {
        if (piece.size() % format.BlockAlign != 0 ||
            piece.size() > kPieceFrames * format.BlockAlign)
            std::abort();
        Touch(piece.data(), piece.size());
        samples += piece.size() / 2;
        if (samples > (uint64_t(size) + 0xFFFF) * 5)
            std::abort();
    }
    return 0;
}
