#pragma once
// Playing the sounds of images and slides. Playback is asynchronous and one sound at a time: a new
// sound stops the one playing. With no sound server, or a file the backend cannot play, nothing is
// heard and nothing is reported, as a missing sound is never an error for the user.
#include "platform/PlatformLimits.h"
#include "platform/SecretBytes.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

class TSound {
public:
    virtual ~TSound() = default;
    // Plays a WAV file: a regular file, read whole before playback starts.
    virtual void PlayFile(const QString& path) = 0;
    // Plays WAV bytes held in memory. The sound keeps its own copy, which it wipes when it ends
    // (the bytes may be a protected file's sound), so the caller may wipe and free its bytes at
    // once.
    virtual void PlayBytes(const uint8_t* wav, size_t size) = 0;
    void PlayMemory(const TSecretBytes& wav) { PlayBytes(wav.data(), wav.size()); }
    void PlayMemory(const QByteArray& wav) {
        PlayBytes(reinterpret_cast<const uint8_t*>(wav.constData()), size_t(wav.size()));
    }
    // Stops playback without waiting for the sound server: IsPlaying is false at once and
    // nothing more is sent.
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;
};

// The process-wide sound: the system's backend unless a test installed another.
TSound& Sound();
// Installs `sound` as the process-wide sound (nullptr restores the system's backend). The caller
// keeps ownership.
void SetSound(TSound* sound);
