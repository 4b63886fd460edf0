// Sounds come from files beside images and from slideshows made elsewhere. Whatever the bytes, a
// parsed sound must lie inside them and hold whole frames of a format the backend takes, and a
// sound in a compressed coding decodes to whole 16-bit frames within the decoding limit.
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
    const auto decoded = DecodeWav(data, size);
    if (!decoded)
        return 0;
    const TWavAudio audio = decoded->Audio();
    const bool frames = decodable && audio.Format == TWavSampleFormat::S16 && audio.Channels != 0 &&
                        audio.Channels <= kWavMaxChannels &&
                        audio.BlockAlign == audio.Channels * 2 && audio.Size != 0 &&
                        audio.Size % audio.BlockAlign == 0 && audio.Size <= kMaxDecodedSoundBytes &&
                        audio.SampleRate != 0 && audio.SampleRate <= kWavMaxSampleRate;
    if (!frames || audio.Data != decoded->Samples.data() || audio.Size != decoded->Samples.size())
        std::abort();
    Touch(audio.Data, audio.Size);
    return 0;
}
