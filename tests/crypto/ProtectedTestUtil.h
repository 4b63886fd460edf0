#pragma once
// Helpers of the protected-file tests: writing with a fixed password, reading every stream, and
// rewriting the encrypted header of a file to damage it on purpose.
#include "crypto/PasswordSource.h"
#include "crypto/ProtectedRecords.h"

#include <QByteArray>
#include <QString>
#include <functional>

struct TReadResult {
    bool Ok = false;
    QByteArray Data;
    QString Error;
};

// For tests of allocation failures. In the test's own run: runs the same test again in a child
// process whose sanitizer allocator refuses anything over 64 MiB, expects it to pass, and returns
// false. In that child: returns true, and the test goes on to ask for more.
bool InSmallAllocationChild();

// Password bytes as the readers and the writer take them.
TSecretBytes Secret(const QByteArray& bytes);
// A copy of plain bytes a reader returned, for comparing them.
QByteArray PlainCopy(const TSecretBytes& bytes);

TReadResult ReadStream(const QString& path, int index, TPasswordSource& passwords);
// With fixed passwords every read is made twice, whole and in pieces through a sink (from a fresh
// copy of the password lists), and the two must agree: answer, message, bytes, the prompts and
// what was remembered. A read that fails must fail before the sink hears of the stream.
TReadResult ReadStream(const QString& path, int index, TFixedPasswordSource& passwords);
// The same comparison for a whole read made by `wholeRead` (the legacy reader's own tests).
TReadResult ReadBothWays(const QString& path, int index, TFixedPasswordSource& passwords,
                         const std::function<TReadResult(TFixedPasswordSource&)>& wholeRead);
// Reads with only this password remembered.
TReadResult ReadStream(const QString& path, int index, const QByteArray& password);

// Decrypts the header of a protected file with the password, lets `edit` change it, and writes it
// back encrypted.
void EditHeader(const QString& path, const QByteArray& password,
                const std::function<void(TProtectedHeader&)>& edit);
TProtectedHeader DecryptedHeader(const QString& path, const QByteArray& password);
