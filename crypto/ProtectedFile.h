#pragma once
// Reading protected image files: the clear prefix proves a password, the header (encrypted) lists
// the streams, and each stream is decrypted on its own. Legacy files go to the legacy reader.
#include "crypto/ProtectedRecords.h"
#include "crypto/StreamSink.h"

#include <QByteArray>
#include <QString>

class TPasswordSource;

// True when one of the remembered passwords passes the check of the file (never asks). The magic
// and version are not examined.
bool KnownPasswordOpens(const QString& path, TPasswordSource& passwords);

// Decrypts one stream (TProtectedStreamIndex) into `stream`, which is emptied first. Remembered
// passwords are tried before the source is asked. False with the message in `errorText`, or with
// it empty when the user cancelled the password prompt.
bool ReadProtectedStream(const QString& path, int index, TSecretBytes& stream, QString& errorText,
                         TPasswordSource& passwords);
// The same read with the plain bytes handed to `sink` piece by piece: every check, message and
// password rule is the whole read's, and nothing reaches the sink before the checks have passed.
// A sink that stops the read makes it answer false with `errorText` empty.
bool ReadProtectedStream(const QString& path, int index, TStreamSink& sink, QString& errorText,
                         TPasswordSource& passwords);
