/*
 * Connects the shared protected-file readers to the program's own password handling: the
 * remembered list, the password dialog parented to a window, the wrong-password box and
 * remembering a typed password. Each entry point builds a fresh TProgramPasswordSource and hands
 * it to the shared reader.
 */
#include "crypto/ProtectedStreams.h"

#include "crypto/KnownPasswords.h"
#include "crypto/Password.h"
#include "crypto/ProtectedFile.h"
#include "platform/Ui.h"

size_t TProgramPasswordSource::KnownCount() const {
    return KnownPasswords.Count();
}

const TSecretBytes& TProgramPasswordSource::Known(size_t index) const {
    return KnownPasswords[index];
}

// The leading :: is needed because the member of the same name would otherwise hide the free
// function, and the call would recurse.
bool TProgramPasswordSource::AskPassword(const QString& caption, TSecretBytes& password) {
    return ::AskPassword(caption, password, owner_);
}

void TProgramPasswordSource::ShowWrongPassword(const QString& path) {
    MessageDlg(WrongPasswordText(path), TMsgDlgType::mtError, mbOK);
}

void TProgramPasswordSource::RememberPassword(TSecretBytes& password) {
    ::RememberPassword(password);
}

bool CachedPasswordOpens(const QString& fileName) {
    TProgramPasswordSource passwords;
    return KnownPasswordOpens(fileName, passwords);
}

bool LoadProtectedStream(QWidget* owner, const QString& fileName, int index, TSecretBytes& stream,
                         QString& errorText) {
    TProgramPasswordSource passwords(owner);
    return ReadProtectedStream(fileName, index, stream, errorText, passwords);
}

bool LoadProtectedStream(QWidget* owner, const QString& fileName, int index, TStreamSink& sink,
                         QString& errorText) {
    TProgramPasswordSource passwords(owner);
    return ReadProtectedStream(fileName, index, sink, errorText, passwords);
}
