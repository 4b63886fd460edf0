#pragma once
// Fuzz inputs of file readers go through a real file: one per process, rewritten for every input
// and removed when the process ends.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <unistd.h>

class TFuzzInputFile {
public:
    explicit TFuzzInputFile(const char* name)
        : path_(
              QDir::tempPath() +
              QStringLiteral("/tavenor-fuzz-%1-%2.tvx").arg(QLatin1String(name)).arg(::getpid())) {}
    ~TFuzzInputFile() { QFile::remove(path_); }
    TFuzzInputFile(const TFuzzInputFile&) = delete;
    TFuzzInputFile& operator=(const TFuzzInputFile&) = delete;

    const QString& Write(const QByteArray& bytes) const {
        QFile f(path_);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(bytes);
        }
        return path_;
    }

private:
    QString path_;
};

inline QString WriteFuzzInputFile(const QByteArray& bytes, const char* name) {
    static const TFuzzInputFile file(name);
    return file.Write(bytes);
}
