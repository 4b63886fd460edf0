/*
 * Tries the source's remembered passwords, then prompts until a typed one passes the check or the
 * user cancels. The typed bytes stay in typed_ until ReadSucceeded remembers them, or until they
 * are overwritten with "x".
 */
#include "crypto/PasswordUnlock.h"

#include <QFileInfo>

bool RememberedPasswordOpens(TPasswordSource& passwords, const TPasswordCheck& opens) {
    for (size_t i = 0, n = passwords.KnownCount(); i < n; ++i) {
        if (opens(passwords.Known(i))) {
            return true;
        }
    }
    return false;
}

bool TPasswordUnlock::Unlock(const QString& path, TPasswordSource& passwords,
                             const TPasswordCheck& opens) {
    // Reset so that a typed password left from an earlier call cannot be remembered for this file;
    // a remembered password that opens the file leaves wasTyped_ false.
    typed_.Clear();
    wasTyped_ = false;
    if (RememberedPasswordOpens(passwords, opens)) {
        return true;
    }
    const QString caption = QFileInfo(path).fileName();
    for (;;) {
        if (!passwords.AskPassword(caption, typed_)) {
            typed_.Clear();
            return false;
        }
        if (opens(typed_)) {
            wasTyped_ = true;
            return true;
        }
        // A wrong password is overwritten before the box is shown, and the next prompt refills
        // typed_.
        typed_.Overwrite('x');
        passwords.ShowWrongPassword(path);
    }
}

void TPasswordUnlock::ReadSucceeded(TPasswordSource& passwords) {
    if (wasTyped_) {
        passwords.RememberPassword(typed_);
        wasTyped_ = false;
    }
    typed_.Overwrite('x');
}
