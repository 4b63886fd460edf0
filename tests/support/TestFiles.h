#pragma once
// Small file helpers for tests: a temporary folder and whole-file reads and writes.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <ostream>

class TTestDir {
public:
    TTestDir();
    QString Path(const QString& name = QString()) const;
    // Writes a file (creating folders on the way) and returns its path.
    QString Write(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir dir_;
};

QByteArray ReadFileBytes(const QString& path);
// Deterministic bytes for fixtures.
QByteArray PatternBytes(qsizetype size, quint32 seed = 1);

// Readable Qt values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}
inline void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << b.size() << " bytes: " << b.left(64).toHex().toStdString();
}
