// Reelplay: a slideshow program plays the show appended to its own executable.
#include "player/PlayerCommandLine.h"
#include "player/SSMain.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char** argv) {
    // Before QApplication, which removes the options it knows from argv.
    TPlayerCommandLine commandLine = TakePlayerCommandLine(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavenor Slideshow"));
    app.setQuitOnLastWindowClosed(false);
    // The show is read through /proc/self/exe, which stays valid when the file is renamed or
    // replaced while it plays; its path is only for messages.
    const QString self = QStringLiteral("/proc/self/exe");
    const QString shown = QFileInfo(self).symLinkTarget();
    TSSForm form(self, shown.isEmpty() ? QApplication::applicationFilePath() : shown,
                 std::move(commandLine));
    if (!form.ReadPayload()) {
        return 1;
    }
    if (!form.Start()) {
        return 1;
    }
    QObject::connect(&form, &TSSForm::Finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QMetaObject::invokeMethod(&form, &TSSForm::WMStartShow, Qt::QueuedConnection);
    app.exec();
    return 0;
}
