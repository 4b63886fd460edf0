// Reelplay: a slideshow program plays the show appended to its own executable.
#include "player/PlayerCommandLine.h"
#include "player/SSMain.h"

#include <QApplication>
#include <QFileInfo>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build's player. Its leak check at exit would scan the whole process for seconds
// after the window has closed, and find only the toolkit's own allocations (the player's code is
// checked for leaks in process by its tests): a show ends when its window closes. ASAN_OPTIONS
// still turns the check on.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
#endif

int main(int argc, char** argv) {
    // Before QApplication, which removes the options it knows from argv.
    TPlayerCommandLine commandLine = TakePlayerCommandLine(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavenor Slideshow"));
    // The show is read through /proc/self/exe, which stays valid when the file is renamed or
    // replaced while it plays; its path is only for messages.
    const QString self = QStringLiteral("/proc/self/exe");
    const QString shown = QFileInfo(self).symLinkTarget();
    TSSForm form(self, shown.isEmpty() ? QApplication::applicationFilePath() : shown,
                 std::move(commandLine));
    return RunShow(form);
}
