#pragma once
// The independent implementation in tests/tools/protected_oracle.py (Python with hashlib and the
// cryptography module), run as a subprocess.
#include <QString>
#include <QStringList>

// Empty when the oracle can run, else why not (the tests that need it skip with that message).
QString OracleUnavailableReason();
// Runs the oracle with these arguments; false (with its output in `output`) when it fails.
bool RunOracle(const QStringList& args, QString* output = nullptr);
