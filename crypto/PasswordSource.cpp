/*
 * Gives the wrong-password text and a password source answered from fixed lists. Remembered
 * passwords come from KnownList, typed ones from the front of Typed, and every caption and
 * remembered password is recorded.
 */
#include "crypto/PasswordSource.h"

QString WrongPasswordText(const QString& path) {
    return QStringLiteral("Password is incorrect or ") + path +
           QStringLiteral(" is not a valid encrypted image.");
}

size_t TFixedPasswordSource::KnownCount() const {
    // Known reads this list, so KnownCount must come first; each call rebuilds it from KnownList,
    // ending references taken earlier.
    secrets_.clear();
    for (const QByteArray& p : KnownList) {
        secrets_.emplace_back(p.constData(), size_t(p.size()));
    }
    return secrets_.size();
}

const TSecretBytes& TFixedPasswordSource::Known(size_t index) const {
    return secrets_.at(index);
}

bool TFixedPasswordSource::AskPassword(const QString& caption, TSecretBytes& password) {
    Captions.push_back(caption);
    if (Typed.empty()) {
        return false;
    }
    password = TSecretBytes(Typed.front().constData(), size_t(Typed.front().size()));
    Typed.erase(Typed.begin());
    return true;
}

void TFixedPasswordSource::RememberPassword(TSecretBytes& password) {
    const QByteArray copy(reinterpret_cast<const char*>(password.data()),
                          qsizetype(password.size()));
    Remembered.push_back(copy);
    KnownList.push_back(copy);
    password.Overwrite('x');
}
