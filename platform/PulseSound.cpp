#include "platform/PulseSound.h"

#include "platform/FileIo.h"
#include "platform/RuntimeLibrary.h"
#include "platform/SecretBytes.h"
#include "platform/WavDecoder.h"

#include <pulse/simple.h>

#include <errno.h>

#include <algorithm>
#include <atomic>
#include <span>
#include <thread>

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
        TRuntimeLibrary lib({"libpulse-simple.so.0"});
        lib.Resolve(a.New, "pa_simple_new");
        lib.Resolve(a.Write, "pa_simple_write");
        lib.Resolve(a.Drain, "pa_simple_drain");
        lib.Resolve(a.Flush, "pa_simple_flush");
        lib.Resolve(a.Free, "pa_simple_free");
        a.Loaded = lib.Complete();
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

// A playback stream of the sound server.
class TServerStream final : public TSoundStream {
public:
    explicit TServerStream(pa_simple* stream) : stream_(stream) {}
    ~TServerStream() override { PulseApi().Free(stream_); }
    TServerStream(const TServerStream&) = delete;
    TServerStream& operator=(const TServerStream&) = delete;

    bool Write(const uint8_t* samples, size_t size) override {
        int error = 0;
        return PulseApi().Write(stream_, samples, size, &error) >= 0;
    }
    bool Drain() override {
        int error = 0;
        return PulseApi().Drain(stream_, &error) >= 0;
    }
    void Flush() override {
        int error = 0;
        PulseApi().Flush(stream_, &error);
    }

private:
    pa_simple* stream_;
};

std::unique_ptr<TSoundStream> OpenServerStream(const TWavAudio& audio) {
    const TPulseApi& api = PulseApi();
    if (!api.Loaded)
        return nullptr;
    pa_sample_spec format{};
    format.format = PulseFormat(audio.Format);
    format.rate = audio.SampleRate;
    format.channels = uint8_t(audio.Channels);
    const uint64_t bytesPerSecond = uint64_t(audio.SampleRate) * audio.BlockAlign;
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(std::min<uint64_t>(bytesPerSecond * kQueuedMs / 1000, UINT32_MAX / 2));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    int error = 0;
    pa_simple* stream = api.New(nullptr, program_invocation_short_name, PA_STREAM_PLAYBACK, nullptr,
                                "sound", &format, nullptr, &attr, &error);
    if (stream == nullptr)
        return nullptr;
    return std::make_unique<TServerStream>(stream);
}

} // namespace

// One sound: its own copy of the bytes (a protected file's sound among them, so the copy is wiped
// when the playback ends), the request to end early and how it ended.
struct TPulseSound::TPlayback {
    TSecretBytes Wav;
    std::atomic<bool> Stop{false};
    std::atomic<bool> Done{false};
    std::atomic<TOutcome> Outcome{TOutcome::Playing};
};

namespace {

using TOutcome = TPulseSound::TOutcome;

// Writes the sound to its stream a piece at a time until it ends or is asked to stop. A sound in
// a compressed coding is decoded a piece at a time too, as the stream takes them (a write blocks
// while the server's buffer is full), into memory that is wiped when the playback ends.
TOutcome RunPlayback(const TSecretBytes& wav, const std::atomic<bool>& stop,
                     const TOpenSoundStream& open) {
    std::unique_ptr<TWavDecoder> decoder;
    auto audio = ParseWav(wav.data(), wav.size());
    if (!audio) {
        decoder = TWavDecoder::Open(wav.data(), wav.size());
        if (!decoder)
            return TOutcome::Failed;
        audio = decoder->Format();
    }
    const size_t pieceBytes = TPulseSound::PieceBytes(*audio);
    size_t pos = 0;
    const auto nextPiece = [&]() -> std::span<const uint8_t> {
        if (decoder)
            return decoder->Next(pieceBytes / audio->BlockAlign);
        const size_t n = std::min(pieceBytes, audio->Size - pos);
        const std::span<const uint8_t> piece(audio->Data + pos, n);
        pos += n;
        return piece;
    };
    // A sound of which not one piece decodes never opens a stream.
    std::span<const uint8_t> piece = nextPiece();
    if (piece.empty())
        return TOutcome::Failed;
    if (stop.load())
        return TOutcome::Stopped;
    const std::unique_ptr<TSoundStream> stream = open ? open(*audio) : OpenServerStream(*audio);
    if (!stream)
        return TOutcome::NoServer;
    bool failed = false;
    while (!piece.empty() && !stop.load()) {
        if (!stream->Write(piece.data(), piece.size())) {
            failed = true;
            break;
        }
        piece = nextPiece();
    }
    if (failed) {
        stream->Flush();
        return TOutcome::Failed;
    }
    if (stop.load()) {
        stream->Flush();
        return TOutcome::Stopped;
    }
    return stream->Drain() ? TOutcome::Played : TOutcome::Failed;
}

} // namespace

size_t TPulseSound::PieceBytes(const TWavAudio& format) {
    const uint64_t bytesPerSecond = uint64_t(format.SampleRate) * format.BlockAlign;
    return std::max<size_t>(format.BlockAlign, size_t(bytesPerSecond * kChunkMs / 1000) /
                                                   format.BlockAlign * format.BlockAlign);
}

TPulseSound::TPulseSound() = default;

TPulseSound::TPulseSound(TOpenSoundStream open) : open_(std::move(open)) {}

TPulseSound::~TPulseSound() {
    Stop();
}

void TPulseSound::PlayFile(const QString& path) {
    QByteArray wav;
    if (!ReadWholeFile(path, wav, uint64_t(kMaxSoundFileSize))) {
        Stop();
        return;
    }
    PlayMemory(wav);
}

void TPulseSound::PlayBytes(const uint8_t* data, size_t size) {
    Stop();
    if ((!ParseWav(data, size) && !CanDecodeWav(data, size)) || (!open_ && !PulseApi().Loaded)) {
        return;
    }
    auto playback = std::make_shared<TPlayback>();
    playback->Wav = TSecretBytes(data, size);
    {
        std::lock_guard lock(mutex_);
        current_ = playback;
    }
    // The worker holds the sound until it ends; nobody waits for it. A stalled server leaves it
    // blocked in a write, with only its own bytes.
    std::thread([playback, open = open_] {
        const TOutcome outcome = RunPlayback(playback->Wav, playback->Stop, open);
        playback->Wav.Clear();
        playback->Outcome = outcome;
        playback->Done = true;
    }).detach();
}

void TPulseSound::Stop() {
    std::lock_guard lock(mutex_);
    if (current_) {
        current_->Stop = true;
        if (!current_->Done) {
            current_->Outcome = TOutcome::Stopped;
        }
    }
}

bool TPulseSound::IsPlaying() const {
    std::lock_guard lock(mutex_);
    return current_ && !current_->Stop && !current_->Done;
}

TPulseSound::TOutcome TPulseSound::LastOutcome() const {
    std::lock_guard lock(mutex_);
    return current_ ? current_->Outcome.load() : TOutcome::None;
}
