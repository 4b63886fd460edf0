/*
 * Runs scripts from the source tree's tests/tools with a fixed interpreter, and caches per script
 * whether its selftest passes.
 */
#include "tests/support/PythonTool.h"

#include <QFileInfo>
#include <QHash>
#include <QProcess>

namespace {
const QString kPython = QStringLiteral("/usr/bin/python3");
}

QString PythonToolUnavailableReason(const QString& script) {
    // Lives for the whole process; an empty string means the script can run, and failures are
    // cached as well as successes.
    static QHash<QString, QString> reasons;
    auto it = reasons.find(script);
    if (it != reasons.end()) {
        return *it;
    }
    QString reason;
    if (!QFileInfo(kPython).isExecutable()) {
        reason = QStringLiteral("no /usr/bin/python3");
    } else {
        QString out;
        if (!RunPythonTool(script, {QStringLiteral("selftest")}, &out)) {
            reason = script + QStringLiteral(" cannot run (python3-cryptography missing?): ") + out;
        }
    }
    reasons.insert(script, reason);
    return reason;
}

bool RunPythonTool(const QString& script, const QStringList& args, QString* output, int* exitCode) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(kPython,
            QStringList{QStringLiteral(TAVENOR_SOURCE_DIR "/tests/tools/") + script} + args);
    // Waits up to five minutes; the output and exit code are still handed back when the script
    // times out or fails.
    const bool done = p.waitForFinished(300000);
    if (output) {
        *output = QString::fromLocal8Bit(p.readAll());
    }
    if (exitCode) {
        *exitCode = p.exitCode();
    }
    return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
