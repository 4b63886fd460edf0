#pragma once
// The one way a reader of protected files finds the password of a file: the remembered passwords
// in list order, then the prompt, as often as the user keeps trying. A typed password that opens
// the file is handed back and remembered only once the whole read has succeeded, so a right
// password on a damaged file is never kept.
#include "crypto/PasswordSource.h"
#include "crypto/SecretBytes.h"

#include <QString>
#include <functional>

// Derives the key material of a candidate password for one file and tells whether it passes the
// file's check; on success the key (or cipher) is left ready for the file.
using TPasswordCheck = std::function<bool(const TSecretBytes& candidate)>;

// True when one of the remembered passwords passes the check (never asks).
bool RememberedPasswordOpens(TPasswordSource& passwords, const TPasswordCheck& opens);

class TPasswordUnlock {
public:
    TPasswordUnlock() = default;
    TPasswordUnlock(const TPasswordUnlock&) = delete;
    TPasswordUnlock& operator=(const TPasswordUnlock&) = delete;
    ~TPasswordUnlock() { typed_.Overwrite('x'); }

    // Finds a password that opens the file at `path`: false when the prompt was cancelled. A wrong
    // typed password shows the wrong-password box and the prompt comes again.
    bool Unlock(const QString& path, TPasswordSource& passwords, const TPasswordCheck& opens);
    // Called when the whole read succeeded: a typed password that opened the file is remembered.
    void ReadSucceeded(TPasswordSource& passwords);

private:
    TSecretBytes typed_;
    bool wasTyped_ = false;
};
