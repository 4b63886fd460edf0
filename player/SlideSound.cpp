/*
 * Keeps one process-wide sound output whose pointer falls back to a silent one, so SlideSound()
 * never dereferences null.
 */
#include "player/SlideSound.h"

namespace {
class TSilentSound : public TSlideSound {
public:
    void Play(const QByteArray&) override {}
    void Stop() override {}
};
TSilentSound silent;
TSlideSound* current = &silent;
} // namespace

TSlideSound& SlideSound() {
    return *current;
}

void SetSlideSound(TSlideSound* sound) {
    current = sound ? sound : &silent;
}
