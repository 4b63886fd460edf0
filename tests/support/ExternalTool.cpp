/*
 * Runs external programs synchronously for tests and checks whether they are installed.
 */
#include "tests/support/ExternalTool.h"

#include <QProcess>
#include <QStandardPaths>

QByteArray RunTool(const QString& program, const QStringList& args, bool* ok,
                   const QByteArray& input) {
    QProcess p;
    p.start(program, args);
    if (!input.isEmpty()) {
        p.write(input);
    }
    // Closing stdin even when there is no input lets a tool that reads it reach end of file
    // instead of waiting.
    p.closeWriteChannel();
    const bool done =
        p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok) {
        *ok = done;
    }
    return p.readAllStandardOutput();
}

bool ToolAvailable(const QString& program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}
