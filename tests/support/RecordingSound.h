/*
 * The constructor installs the object through SetSound and the destructor removes it. Each call
 * appends a tag to Calls, and playing_ follows the last play or stop, so IsPlaying reports that
 * request.
 */
#pragma once
// A sound for tests: records what was asked of it and plays nothing. Installed for its lifetime.
#include "platform/Sound.h"

#include <QStringList>

class TRecordingSound final : public TSound {
public:
    TRecordingSound() { SetSound(this); }
    ~TRecordingSound() override { SetSound(nullptr); }
    TRecordingSound(const TRecordingSound&) = delete;
    TRecordingSound& operator=(const TRecordingSound&) = delete;

    void PlayFile(const QString& path) override {
        Calls << QStringLiteral("file:") + path;
        playing_ = true;
    }
    void PlayBytes(const uint8_t* wav, size_t size) override {
        // Only the size goes into the call log; the bytes are copied into LastMemory, replacing
        // any earlier ones.
        Calls << QStringLiteral("memory:%1").arg(size);
        LastMemory = QByteArray(reinterpret_cast<const char*>(wav), qsizetype(size));
        playing_ = true;
    }
    void Stop() override {
        Calls << QStringLiteral("stop");
        playing_ = false;
    }
    bool IsPlaying() const override { return playing_; }

    QStringList Calls;
    QByteArray LastMemory;

private:
    bool playing_ = false;
};
