#pragma once
// Fuzz inputs of file readers go through a real file: one per process, rewritten for every input.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <unistd.h>

inline QString WriteFuzzInputFile(const QByteArray& bytes, const char* name) {
    static const QString path =
        QDir::tempPath() +
        QStringLiteral("/tavenor-fuzz-%1-%2.tvx").arg(QLatin1String(name)).arg(::getpid());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(bytes);
    }
    return path;
}
