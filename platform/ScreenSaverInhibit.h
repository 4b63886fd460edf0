#pragma once
// Keeps the screen saver and the screen's power saving off while a slideshow plays, through the
// desktop's org.freedesktop.ScreenSaver service on the session bus. Every call is asynchronous,
// so a hung service never delays a show; without a session bus nothing happens. A cookie that
// arrives after the show ended is given back at once, also when this object is gone by then.
#include <QString>
#include <cstdint>
#include <memory>

class TScreenSaverInhibit {
public:
    TScreenSaverInhibit();
    // Gives back an inhibit that is still held.
    ~TScreenSaverInhibit();
    TScreenSaverInhibit(const TScreenSaverInhibit&) = delete;
    TScreenSaverInhibit& operator=(const TScreenSaverInhibit&) = delete;

    // Asks the service to hold the screen saver off ("Tavro", "Slideshow").
    void Inhibit(const QString& application, const QString& reason);
    // Gives the inhibit back: now when its cookie has arrived, else as soon as it does.
    void UnInhibit();
    // Whether the service's cookie is in and not yet given back.
    bool Held() const;

    // How long a call may wait for the service. Nothing waits on it, and an answer dropped as
    // late would leave the screen saver held off with no cookie to give back, so a busy
    // desktop gets the bus's usual time.
    static constexpr int kTimeoutMs = 25000;

    struct TState;

private:
    std::shared_ptr<TState> state_;
};
