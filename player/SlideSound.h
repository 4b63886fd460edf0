#pragma once
// Where the player's sounds go. A show plays silently until the program installs a sound output;
// tests install a recording one.
#include <QByteArray>

class TSlideSound {
public:
    virtual ~TSlideSound() = default;
    // Plays a whole WAVE file asynchronously, replacing a sound still playing. The output keeps
    // its own reference to the bytes for as long as it plays them.
    virtual void Play(const QByteArray& wave) = 0;
    virtual void Stop() = 0;
};

TSlideSound& SlideSound();
// Installs a sound output; nullptr puts the silent one back.
void SetSlideSound(TSlideSound* sound);
