#pragma once
// Starting the main window in a test and handing files over to it, as a second start of the
// program would.
#include "app/Main.h"

#include <QFile>
#include <QStringList>
#include <memory>
#include <vector>

// A shown main window after its start-up message.
inline std::unique_ptr<TMainForm> StartMainWindow() {
    auto form = std::make_unique<TMainForm>();
    form->show();
    form->WMStartUp();
    return form;
}

// Hands these files over: they fill the Image Bin, which is shown with its first entry.
inline void HandOverFiles(TMainForm& form, const QStringList& paths) {
    std::vector<QByteArray> names;
    for (const QString& p : paths) {
        names.push_back(QFile::encodeName(p));
    }
    form.QueueHandOver(names);
    form.ApplyHandOvers();
}
