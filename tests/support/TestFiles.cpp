/*
 * Gives tests a temporary folder that throws if it cannot be made, whole-file reads and writes,
 * and a seeded byte pattern; the folder is removed along with its TTestDir.
 */
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

TTestDir::TTestDir() {
    if (!dir_.isValid()) {
        throw std::runtime_error("cannot create a temporary folder");
    }
}

QString TTestDir::Path(const QString& name) const {
    // An empty name gives the folder itself, with no trailing slash.
    return name.isEmpty() ? dir_.path() : dir_.path() + QLatin1Char('/') + name;
}

QString TTestDir::Write(const QString& name, const QByteArray& bytes) const {
    const QString p = Path(name);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    // A failed open or a short write throws, so a partial fixture cannot go unnoticed.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write test file");
    }
    return p;
}

QByteArray ReadFileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // An unreadable file and an empty one both give an empty array.
        return {};
    }
    return f.readAll();
}

QByteArray PatternBytes(qsizetype size, quint32 seed) {
    QByteArray out(size, Qt::Uninitialized);
    // The seed is mixed and 1 is added so that seed 0 starts at 1, not at 0, where xorshift would
    // stay; each step then emits the state's low byte.
    quint32 x = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = static_cast<char>(x);
    }
    return out;
}
