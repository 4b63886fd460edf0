#pragma once
// Builds small WAV files for tests, with every header field settable so damaged files can be made.
#include <QByteArray>
#include <QtEndian>

struct TWavSpec {
    quint16 Tag = 1;
    quint16 Channels = 1;
    quint32 Rate = 8000;
    quint16 Bits = 16;
    qint64 BlockAlign = -1; // -1: Channels x Bits / 8
    qint64 RiffSize = -1;   // -1: the true size
    qint64 DataSize = -1;   // -1: the true size
    bool Extensible = false;
};

inline void AppendLe(QByteArray& out, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

inline QByteArray BuildWav(const TWavSpec& spec, const QByteArray& samples) {
    QByteArray fmt;
    AppendLe(fmt, spec.Extensible ? 0xFFFE : spec.Tag, 2);
    AppendLe(fmt, spec.Channels, 2);
    AppendLe(fmt, spec.Rate, 4);
    const quint32 align =
        spec.BlockAlign >= 0 ? quint32(spec.BlockAlign) : quint32(spec.Channels * (spec.Bits / 8));
    AppendLe(fmt, spec.Rate * align, 4);
    AppendLe(fmt, align, 2);
    AppendLe(fmt, spec.Bits, 2);
    if (spec.Extensible) {
        AppendLe(fmt, 22, 2);
        AppendLe(fmt, spec.Bits, 2);
        AppendLe(fmt, 0, 4);
        AppendLe(fmt, spec.Tag, 2);
        fmt.append("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    QByteArray body = "WAVE";
    body += "fmt ";
    AppendLe(body, quint32(fmt.size()), 4);
    body += fmt;
    body += "data";
    AppendLe(body, spec.DataSize >= 0 ? quint32(spec.DataSize) : quint32(samples.size()), 4);
    body += samples;
    if (samples.size() % 2)
        body.append('\0');
    QByteArray out = "RIFF";
    AppendLe(out, spec.RiffSize >= 0 ? quint32(spec.RiffSize) : quint32(body.size()), 4);
    return out + body;
}
