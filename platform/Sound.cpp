/*
 * Hands out the process-wide sound: the installed one when set, otherwise one system backend made
 * on first need.
 */
#include "platform/Sound.h"

#include "platform/PulseSound.h"

#include <atomic>

namespace {
std::atomic<TSound*> installed{nullptr};
} // namespace

TSound& Sound() {
    if (TSound* sound = installed.load())
        return *sound;
    static TPulseSound system;
    return system;
}

void SetSound(TSound* sound) {
    installed.store(sound);
}
