/*
 * Points both oracle helpers at one Python script, so the availability check and the run concern
 * the same tool.
 */
#include "tests/crypto/Oracle.h"

#include "tests/support/PythonTool.h"

namespace {
const QString kScript = QStringLiteral("protected_oracle.py");
}

QString OracleUnavailableReason() {
    return PythonToolUnavailableReason(kScript);
}

bool RunOracle(const QStringList& args, QString* output) {
    return RunPythonTool(kScript, args, output);
}
