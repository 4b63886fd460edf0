/*
 * Assembles a RIFF/WAVE byte array in memory from TWavFields and raw sample bytes: a fmt chunk,
 * optionally extended, then a data chunk. Fields left at -1 are computed from the others. Any
 * field that is set is written as given, even when it disagrees with the data, which is how
 * damaged headers are made.
 */
#pragma once
// Builds small WAV files for tests, with every header field settable so damaged files can be made.
#include <QByteArray>
#include <QtEndian>

struct TWavFields {
    quint16 Tag = 1;
    quint16 Channels = 1;
    quint32 Rate = 8000;
    quint16 Bits = 16;
    qint64 BlockAlign = -1; // -1: Channels x Bits / 8
    qint64 RiffSize = -1;   // -1: the true size
    qint64 DataSize = -1;   // -1: the true size
    bool Extensible = false;
};

// Writes the low bytes of value, least significant first, and drops higher bytes, so 0x12345 with
// 2 bytes gives 45 23.
inline void AppendLe(QByteArray& out, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

inline QByteArray BuildWav(const TWavFields& fields, const QByteArray& samples) {
    QByteArray fmt;
    // When Extensible, the outer tag is 0xFFFE and Tag is written later, inside the extension.
    AppendLe(fmt, fields.Extensible ? 0xFFFE : fields.Tag, 2);
    AppendLe(fmt, fields.Channels, 2);
    AppendLe(fmt, fields.Rate, 4);
    const quint32 align = fields.BlockAlign >= 0 ? quint32(fields.BlockAlign)
                                                 : quint32(fields.Channels * (fields.Bits / 8));
    // The byte rate is Rate × align, so the default mono 16-bit file gives 8000 × 2 = 16000.
    AppendLe(fmt, fields.Rate * align, 4);
    AppendLe(fmt, align, 2);
    AppendLe(fmt, fields.Bits, 2);
    if (fields.Extensible) {
        // The extension length 22 matches what follows (2 + 4 + 2 + 14 bytes), which makes the fmt
        // chunk 40 bytes instead of 16.
        AppendLe(fmt, 22, 2);
        AppendLe(fmt, fields.Bits, 2);
        AppendLe(fmt, 0, 4);
        AppendLe(fmt, fields.Tag, 2);
        fmt.append("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    QByteArray body = "WAVE";
    body += "fmt ";
    AppendLe(body, quint32(fmt.size()), 4);
    body += fmt;
    body += "data";
    AppendLe(body, fields.DataSize >= 0 ? quint32(fields.DataSize) : quint32(samples.size()), 4);
    body += samples;
    // Odd sample data gets one pad byte that the data size leaves out but the RIFF size counts: 3
    // sample bytes give a data size of 3 and a RIFF size of 40.
    if (samples.size() % 2)
        body.append('\0');
    QByteArray out = "RIFF";
    AppendLe(out, fields.RiffSize >= 0 ? quint32(fields.RiffSize) : quint32(body.size()), 4);
    return out + body;
}
