#include "tests/crypto/Oracle.h"

#include <QFileInfo>
#include <QProcess>

namespace {
const QString kPython = QStringLiteral("/usr/bin/python3");
QString Script() {
    return QStringLiteral(TAVENOR_SOURCE_DIR "/tests/tools/protected_oracle.py");
}
} // namespace

QString OracleUnavailableReason() {
    static const QString reason = [] {
        if (!QFileInfo(kPython).isExecutable()) {
            return QStringLiteral("no /usr/bin/python3");
        }
        QString out;
        if (!RunOracle({QStringLiteral("selftest")}, &out)) {
            return QStringLiteral(
                       "the Python oracle cannot run (python3-cryptography missing?): ") +
                   out;
        }
        return QString();
    }();
    return reason;
}

bool RunOracle(const QStringList& args, QString* output) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(kPython, QStringList{Script()} + args);
    const bool done = p.waitForFinished(300000);
    if (output) {
        *output = QString::fromLocal8Bit(p.readAll());
    }
    return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
