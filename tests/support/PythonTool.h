#pragma once
// Runs an independent Python implementation from tests/tools as a subprocess (the oracles the
// known-answer tests compare against).
#include <QString>
#include <QStringList>

// Empty when the script can run (its "selftest" command passes), else why not; the tests that
// need it skip with that message. The answer is kept per script.
QString PythonToolUnavailableReason(const QString& script);
// Runs tests/tools/`script` with these arguments; false (with its output in `output`) when it
// fails. `exitCode` receives the exit code when given.
bool RunPythonTool(const QString& script, const QStringList& args, QString* output = nullptr,
                   int* exitCode = nullptr);
