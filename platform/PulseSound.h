#pragma once
// The system's sound backend: the sound server's simple playback interface, opened at run time so
// that neither program needs the sound library to start. Desktops with either common sound server
// speak this protocol; without a server every call is silently a no-op.
#include "platform/Sound.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class TPulseSound final : public TSound {
public:
    TPulseSound();
    ~TPulseSound() override;
    TPulseSound(const TPulseSound&) = delete;
    TPulseSound& operator=(const TPulseSound&) = delete;

    void PlayFile(const QString& path) override;
    void PlayMemory(const QByteArray& wav) override;
    void Stop() override;
    bool IsPlaying() const override { return playing_.load(); }

private:
    void Play(QByteArray wav);
    void Run(QByteArray wav);

    std::mutex mutex_; // guards starting and stopping the worker
    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> playing_{false};
};
