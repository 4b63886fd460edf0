#pragma once
// The program's entry points to protected image files: whether a remembered password opens one,
// and reading one of its streams with the password dialog. Which names are protected files is the
// preferences' business (IsEncryptedType in platform/General.h).
#include "crypto/PasswordSource.h"
#include "crypto/ProtectedRecords.h"
#include "crypto/StreamSink.h"

#include <QByteArray>
#include <QString>

class QWidget;

// True when a password remembered in this run opens the file (current or legacy); never asks.
bool CachedPasswordOpens(const QString& fileName);

// Decrypts one stream (TProtectedStreamIndex) of a protected file, current or legacy, into the
// caller's buffer (emptied first). The remembered passwords are tried first, then the password
// dialog asks, as often as the user keeps trying; a typed password that opens the file is
// remembered. False with the message in `errorText`, or with it empty when the user cancelled.
bool LoadProtectedStream(QWidget* owner, const QString& fileName, int index, TSecretBytes& stream,
                         QString& errorText);
// The same read handing the plain bytes to `sink` piece by piece, so a stream of any size needs
// no buffer of its size. A sink that stops the read makes it answer false with `errorText` empty.
bool LoadProtectedStream(QWidget* owner, const QString& fileName, int index, TStreamSink& sink,
                         QString& errorText);

// The program's passwords: the known-password list, the password dialog and its error box.
class TProgramPasswordSource : public TPasswordSource {
public:
    explicit TProgramPasswordSource(QWidget* owner = nullptr) : owner_(owner) {}
    size_t KnownCount() const override;
    const TSecretBytes& Known(size_t index) const override;
    bool AskPassword(const QString& caption, TSecretBytes& password) override;
    void ShowWrongPassword(const QString& path) override;
    void RememberPassword(TSecretBytes& password) override;

private:
    QWidget* owner_;
};
