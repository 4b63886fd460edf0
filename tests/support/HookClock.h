#pragma once
// Installs a manual clock that runs a hook after every wait that processes messages: a test stops
// a slideshow or changes its list there, at a chosen moment of the show.
#include "platform/Clock.h"

#include <functional>

class TScopedHookClock final : public TManualClock {
public:
    TScopedHookClock() { SetClock(this); }
    ~TScopedHookClock() override { SetClock(nullptr); }
    TScopedHookClock(const TScopedHookClock&) = delete;
    TScopedHookClock& operator=(const TScopedHookClock&) = delete;
    void WaitProcessingMessages(uint32_t ms) override {
        TManualClock::WaitProcessingMessages(ms);
        if (OnWait)
            OnWait();
    }
    std::function<void()> OnWait;
};
