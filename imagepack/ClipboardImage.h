#pragma once
// Pictures on the clipboard: what a copy offers (the picture for other programs, which the
// platform turns into PNG or BMP when one asks, and our own raw form, which keeps alpha exactly)
// and what a paste takes (our raw form, then PNG, then BMP). Everything read from the clipboard
// comes from another program: sizes are checked in 64 bits against the payload and the pixel
// budget before anything is made.
#include <QByteArray>
#include <QImage>
#include <QString>

class QMimeData;

// The private type of our raw form: "TVIM", then little-endian 32-bit width, height and pixel
// layout (0: 32-bit ARGB, 1: 24-bit RGB), then the rows, packed.
extern const QString kRawImageMimeType;

QByteArray EncodeRawImage(const QImage& image);
// The picture of a raw payload; null when it is malformed (short, a zero or negative side, a
// size that does not match the payload, an unknown layout) or above the pixel budget.
QImage DecodeRawImage(const QByteArray& bytes);

// The data a copy puts on the clipboard (the caller hands it to the clipboard, which owns it).
QMimeData* NewImageMimeData(const QImage& image);
// Whether the data hold a picture in a form a paste takes.
bool MimeDataHasImage(const QMimeData* data);
// The picture a paste takes: raw, PNG, then BMP; the first form present decides. Null when none
// is present or the one present cannot be read, with `error` saying why in the second case.
QImage ImageFromMimeData(const QMimeData* data, QString& error);
