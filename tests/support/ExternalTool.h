#pragma once
// Runs a command-line tool that a test compares against (jpegtran, exiv2, ImageMagick).
#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs `program` with `args` and returns its standard output; `ok` tells whether it ran and
// exited with 0. `input` is written to its standard input.
QByteArray RunTool(const QString& program, const QStringList& args, bool* ok = nullptr,
                   const QByteArray& input = QByteArray());
// True when `program` is found on the search path.
bool ToolAvailable(const QString& program);
