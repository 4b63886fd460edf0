#pragma once
// Carriers for the hidden-data tests: 24-bit pictures with deterministic, varied pixels.
#include <QByteArray>
#include <QImage>

// A W x H Format_RGB888 picture whose bytes follow a seeded pattern (row padding left as Qt has
// it).
QImage PatternCarrier(int width, int height, quint32 seed = 1);
// The colour bytes of a carrier, rows without padding: R, G, B per pixel.
QByteArray CarrierBytes(const QImage& carrier);
// A carrier made of such bytes.
QImage CarrierFromBytes(const QByteArray& bytes, int width, int height);
