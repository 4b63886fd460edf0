#pragma once
// The end of the real sound backend's path, for tests: the samples each sound hands to its stream
// are kept here instead of going to a sound server.
#include "platform/PulseSound.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QThread>

#include <memory>
#include <mutex>

class TRecordedSound {
public:
    // A stream opener for TPulseSound that records into this object; it must outlive the sounds.
    TOpenSoundStream Opener() {
        return [this](const TWavAudio& format) -> std::unique_ptr<TSoundStream> {
            std::lock_guard lock(mutex_);
            format_ = format;
            samples_.clear();
            drained_ = false;
            return std::make_unique<TStream>(*this);
        };
    }

    QByteArray Samples() const {
        std::lock_guard lock(mutex_);
        return samples_;
    }
    TWavAudio Format() const {
        std::lock_guard lock(mutex_);
        return format_;
    }
    bool Drained() const {
        std::lock_guard lock(mutex_);
        return drained_;
    }

    // Waits, bounded, until a sound played on its worker has ended.
    static bool WaitUntilEnded(const TSound& sound, int ms = 10000) {
        QDeadlineTimer deadline(ms);
        while (sound.IsPlaying() && !deadline.hasExpired())
            QThread::msleep(5);
        return !sound.IsPlaying();
    }

private:
    class TStream final : public TSoundStream {
    public:
        explicit TStream(TRecordedSound& owner) : owner_(owner) {}
        bool Write(const uint8_t* samples, size_t size) override {
            std::lock_guard lock(owner_.mutex_);
            owner_.samples_.append(reinterpret_cast<const char*>(samples), qsizetype(size));
            return true;
        }
        bool Drain() override {
            std::lock_guard lock(owner_.mutex_);
            owner_.drained_ = true;
            return true;
        }
        void Flush() override {}

    private:
        TRecordedSound& owner_;
    };

    mutable std::mutex mutex_;
    QByteArray samples_;
    TWavAudio format_;
    bool drained_ = false;
};
