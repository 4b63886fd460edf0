#pragma once
// What a test installs for its own duration: a clock and a settings folder. Each puts back what
// was there before when it goes out of scope, so no test leaks them into the next.
#include "platform/Clock.h"
#include "tests/support/TestFiles.h"

#include <QString>

// Installs a manual clock: time moves only when the program waits.
class TScopedClock {
public:
    TScopedClock();
    ~TScopedClock();
    TScopedClock(const TScopedClock&) = delete;
    TScopedClock& operator=(const TScopedClock&) = delete;
    TManualClock& Manual() { return clock_; }
    uint64_t TickCount() { return clock_.TickCount(); }

private:
    TManualClock clock_;
};

// Points the settings store at a fresh, empty folder of its own.
class TScopedSettingsFolder {
public:
    TScopedSettingsFolder();
    ~TScopedSettingsFolder();
    TScopedSettingsFolder(const TScopedSettingsFolder&) = delete;
    TScopedSettingsFolder& operator=(const TScopedSettingsFolder&) = delete;
    QString Path(const QString& name = QString()) const { return dir_.Path(name); }

private:
    TTestDir dir_;
};

// The folder the test main points the settings store at, so that no test reads or writes the
// user's own settings.
void SetDefaultTestSettingsFolder(const QString& folder);
