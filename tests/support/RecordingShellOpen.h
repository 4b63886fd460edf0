#pragma once
// A shell opener for tests: records every address handed to it and opens nothing.
#include "platform/ShellOpen.h"

#include <QStringList>

class TRecordingShellOpen : public TShellOpener {
public:
    TRecordingShellOpen() { SetShellOpener(this); }
    ~TRecordingShellOpen() override { SetShellOpener(nullptr); }
    TRecordingShellOpen(const TRecordingShellOpen&) = delete;
    TRecordingShellOpen& operator=(const TRecordingShellOpen&) = delete;

    void Open(const QUrl& url) override { Opened << url.toString(); }
    QStringList Opened;
};
