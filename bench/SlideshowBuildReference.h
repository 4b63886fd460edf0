#pragma once
// The reference side of building a slideshow program, in this one process: for each photo,
// libjpeg-turbo decodes it whole and libjpeg encodes it again at quality 80 with optimised
// Huffman tables (as a show stores its slides), OpenSSL's EVP encrypts the slide with
// AES-256-CTR, and the slides are appended to one file, which is flushed with its folder at the
// end, as our writer flushes the program it builds. It calls none of our code.
#include <QString>
#include <QStringList>

// Writes the slides of `photos` into `output`; the number of slides written.
int BuildSlideshowReference(const QStringList& photos, const QString& output);
