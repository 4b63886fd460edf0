#include "platform/PulseSound.h"

#include "platform/FileIo.h"
#include "platform/WavFile.h"

#include <pulse/simple.h>

#include <dlfcn.h>
#include <errno.h>

#include <algorithm>

namespace {

// The few entry points of the simple playback interface, resolved once.
struct TPulseApi {
    decltype(&pa_simple_new) New = nullptr;
    decltype(&pa_simple_write) Write = nullptr;
    decltype(&pa_simple_drain) Drain = nullptr;
    decltype(&pa_simple_flush) Flush = nullptr;
    decltype(&pa_simple_free) Free = nullptr;
    bool Loaded = false;
};

const TPulseApi& PulseApi() {
    static const TPulseApi api = [] {
        TPulseApi a;
        void* lib = dlopen("libpulse-simple.so.0", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr)
            return a;
        a.New = reinterpret_cast<decltype(a.New)>(dlsym(lib, "pa_simple_new"));
        a.Write = reinterpret_cast<decltype(a.Write)>(dlsym(lib, "pa_simple_write"));
        a.Drain = reinterpret_cast<decltype(a.Drain)>(dlsym(lib, "pa_simple_drain"));
        a.Flush = reinterpret_cast<decltype(a.Flush)>(dlsym(lib, "pa_simple_flush"));
        a.Free = reinterpret_cast<decltype(a.Free)>(dlsym(lib, "pa_simple_free"));
        a.Loaded = a.New && a.Write && a.Drain && a.Flush && a.Free;
        return a;
    }();
    return api;
}

pa_sample_format_t PulseFormat(TWavSampleFormat format) {
    switch (format) {
    case TWavSampleFormat::U8:
        return PA_SAMPLE_U8;
    case TWavSampleFormat::S16:
        return PA_SAMPLE_S16LE;
    case TWavSampleFormat::S24:
        return PA_SAMPLE_S24LE;
    case TWavSampleFormat::S32:
        return PA_SAMPLE_S32LE;
    case TWavSampleFormat::Float32:
        return PA_SAMPLE_FLOAT32LE;
    case TWavSampleFormat::ALaw:
        return PA_SAMPLE_ALAW;
    case TWavSampleFormat::MuLaw:
        return PA_SAMPLE_ULAW;
    }
    return PA_SAMPLE_INVALID;
}

// About 20 ms a write and 100 ms queued in the server: Stop() is heard within a fraction of a
// second.
constexpr uint32_t kChunkMs = 20;
constexpr uint32_t kQueuedMs = 100;

} // namespace

TPulseSound::TPulseSound() = default;

TPulseSound::~TPulseSound() {
    Stop();
}

void TPulseSound::PlayFile(const QString& path) {
    QByteArray wav;
    if (!ReadWholeFile(path, wav, uint64_t(kMaxSoundFileSize))) {
        Stop();
        return;
    }
    Play(std::move(wav));
}

void TPulseSound::PlayMemory(const QByteArray& wav) {
    Play(wav);
}

void TPulseSound::Play(QByteArray wav) {
    std::lock_guard lock(mutex_);
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
    playing_ = false;
    const auto audio =
        ParseWav(reinterpret_cast<const uint8_t*>(wav.constData()), size_t(wav.size()));
    if (!audio || !PulseApi().Loaded)
        return;
    stop_ = false;
    playing_ = true;
    worker_ = std::thread(&TPulseSound::Run, this, std::move(wav));
}

void TPulseSound::Stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
    playing_ = false;
}

void TPulseSound::Run(QByteArray wav) {
    const TPulseApi& api = PulseApi();
    const auto audio =
        ParseWav(reinterpret_cast<const uint8_t*>(wav.constData()), size_t(wav.size()));
    pa_sample_spec format{};
    format.format = PulseFormat(audio->Format);
    format.rate = audio->SampleRate;
    format.channels = uint8_t(audio->Channels);
    const uint64_t bytesPerSecond = uint64_t(audio->SampleRate) * audio->BlockAlign;
    const size_t chunk =
        std::max<size_t>(audio->BlockAlign, size_t(bytesPerSecond * kChunkMs / 1000) /
                                                audio->BlockAlign * audio->BlockAlign);
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(std::min<uint64_t>(bytesPerSecond * kQueuedMs / 1000, UINT32_MAX / 2));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);

    int error = 0;
    pa_simple* stream = api.New(nullptr, program_invocation_short_name, PA_STREAM_PLAYBACK, nullptr,
                                "sound", &format, nullptr, &attr, &error);
    if (stream != nullptr) {
        size_t pos = 0;
        bool failed = false;
        while (pos < audio->Size && !stop_.load()) {
            const size_t n = std::min(chunk, audio->Size - pos);
            if (api.Write(stream, audio->Data + pos, n, &error) < 0) {
                failed = true;
                break;
            }
            pos += n;
        }
        if (stop_.load() || failed) {
            api.Flush(stream, &error);
        } else {
            api.Drain(stream, &error);
        }
        api.Free(stream);
    }
    playing_ = false;
}
