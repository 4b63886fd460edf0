#pragma once
// The Qt Ui with every message box answered OK and its text kept, for benchmarks that run a
// command's batch: a summary (or a failure) never waits for a click that never comes.
#include "platform/Ui.h"

#include <QStringList>

class TNoBoxUi : public TQtUi {
public:
    TModalResult MessageBox(TMsgDlgType, const QString&, const QString& text,
                            TMsgDlgButtons) override {
        Boxes << text;
        return TModalResult::mrOk;
    }
    QStringList Boxes;
};
