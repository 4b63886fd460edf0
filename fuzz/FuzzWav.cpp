// Sounds come from files beside images and from slideshows made elsewhere. Whatever the bytes, a
// parsed sound must lie inside them and hold whole frames of a format the backend takes.
#include "platform/WavFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto audio = ParseWav(data, size);
    if (!audio)
        return 0;
    const bool inside = audio->Data >= data && audio->Size <= size &&
                        size_t(audio->Data - data) <= size - audio->Size;
    const bool frames = audio->BlockAlign != 0 && audio->Size != 0 &&
                        audio->Size % audio->BlockAlign == 0 && audio->Channels != 0 &&
                        audio->Channels <= kWavMaxChannels && audio->SampleRate != 0;
    if (!inside || !frames)
        std::abort();
    // Touch every byte, so a bad view shows under the address sanitizer.
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < audio->Size; ++i)
        sum = uint8_t(sum + audio->Data[i]);
    (void)sum;
    return 0;
}
