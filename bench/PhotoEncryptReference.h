#pragma once
// The reference side of encrypting photos, in this one process: for each photo, libjpeg-turbo
// decodes it at a reduced DCT scale, a plain box filter shrinks it into the thumbnail box,
// libjpeg-turbo encodes the thumbnail, OpenSSL's EVP encrypts the photo and the thumbnail with
// AES-256-CTR, and the result is written and flushed (fsync of the file and its folder), as our
// writer flushes. It calls none of our code.
#include <QString>
#include <QStringList>

// Writes one "<base>.enc" per photo into `folder`; the number of files written.
int EncryptPhotosReference(const QStringList& photos, const QString& folder, int boxWidth,
                           int boxHeight);
