#pragma once
// Starting the main window in a test and handing files over to it, as a second start of the
// program would.
#include "app/Main.h"

#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <functional>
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

// Right-clicks the middle of `widget` as a user does, through the window that holds it, and
// returns how often `popup` opened meanwhile. Each opening runs `whileOpen` (the items are as the
// user sees them then) and is closed again at once.
inline int RightClickShowings(QWidget* widget, QMenu* popup,
                              const std::function<void()>& whileOpen = {}) {
    int showings = 0;
    const QMetaObject::Connection seen =
        QObject::connect(popup, &QMenu::aboutToShow, popup, [&showings, popup, &whileOpen] {
            ++showings;
            if (whileOpen) {
                whileOpen();
            }
            QTimer::singleShot(0, popup, [popup] { popup->close(); });
        });
    QWidget* window = widget->window();
    const QPoint at = widget->mapTo(window, widget->rect().center());
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier, at);
    // A popup opened without a loop of its own closes here.
    QCoreApplication::processEvents();
    QObject::disconnect(seen);
    return showings;
}
