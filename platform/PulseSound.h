#pragma once
// The system's sound backend: the sound server's simple playback interface, opened at run time so
// that neither program needs the sound library to start. Desktops with either common sound server
// speak this protocol; without a server every call is silently a no-op.
//
// Each sound plays on a worker thread of its own, which owns the sound's bytes and wipes them when
// it ends. The window's thread never waits for a worker: a sound server that stalls keeps its
// worker blocked, never the window. Stop and a new sound only tell the playing worker to end.
// A sound in a compressed coding is decoded on its worker too, a piece at a time as the stream
// takes them (platform/WavDecoder.h), so it costs no more memory than the same sound in PCM.
#include "platform/Sound.h"
#include "platform/WavFile.h"

#include <functional>
#include <memory>
#include <mutex>

// Where the samples of one sound go: a stream of the sound server, or a test's recorder.
class TSoundStream {
public:
    virtual ~TSoundStream() = default;
    virtual bool Write(const uint8_t* samples, size_t size) = 0;
    // Waits until everything written has been heard.
    virtual bool Drain() = 0;
    // Drops what was written and not yet heard.
    virtual void Flush() = 0;
};

// Opens a stream for samples of `format` (its Data is not read); null when there is nowhere to
// play them. Called on the sound's worker thread.
using TOpenSoundStream = std::function<std::unique_ptr<TSoundStream>(const TWavAudio& format)>;

class TPulseSound final : public TSound {
public:
    TPulseSound();
    // Sends the samples to the streams `open` gives instead of the sound server (for tests).
    explicit TPulseSound(TOpenSoundStream open);
    ~TPulseSound() override;
    TPulseSound(const TPulseSound&) = delete;
    TPulseSound& operator=(const TPulseSound&) = delete;

    void PlayFile(const QString& path) override;
    void PlayBytes(const uint8_t* wav, size_t size) override;
    void Stop() override;
    bool IsPlaying() const override;

    // How the latest sound ended, for tests: whether it really reached the sound server.
    enum class TOutcome {
        None,     // no sound started yet, or it could not be parsed
        Playing,  // still being written
        Played,   // every sample written and drained
        Stopped,  // ended early by Stop or a new sound
        NoServer, // the server could not be reached
        Failed,   // the server refused a write
    };
    TOutcome LastOutcome() const;

    // The bytes handed to the stream at a time for samples of `format`: about 20 ms, whole
    // frames. A sound in a compressed coding is decoded into a buffer of this size.
    static size_t PieceBytes(const TWavAudio& format);

private:
    struct TPlayback;

    const TOpenSoundStream open_; // empty: the sound server
    mutable std::mutex mutex_;    // guards current_; never held while waiting for a worker
    std::shared_ptr<TPlayback> current_;
};
