#pragma once
// Time and waiting. Every wait of the program goes through the current clock, so tests can run a
// slideshow or a batch's closing pause without sleeping.
#include <cstdint>

class TClock {
public:
    virtual ~TClock() = default;
    // Milliseconds from an arbitrary start; never goes back.
    virtual uint64_t TickCount() = 0;
    // Waits without processing window messages.
    virtual void Sleep(uint32_t ms) = 0;
    // Waits while processing window messages, so the windows repaint and a Cancel click arrives.
    virtual void WaitProcessingMessages(uint32_t ms) = 0;
};

TClock& Clock();
// Installs a clock (tests); nullptr puts the real one back.
void SetClock(TClock* clock);

// The real clock.
class TSystemClock : public TClock {
public:
    uint64_t TickCount() override;
    void Sleep(uint32_t ms) override;
    void WaitProcessingMessages(uint32_t ms) override;
};

// A clock whose time moves only when the program waits: each wait advances it at once.
class TManualClock : public TClock {
public:
    uint64_t TickCount() override { return now_; }
    void Sleep(uint32_t ms) override { now_ += ms; }
    void WaitProcessingMessages(uint32_t ms) override;
    void Advance(uint64_t ms) { now_ += ms; }

private:
    uint64_t now_ = 1000;
};
