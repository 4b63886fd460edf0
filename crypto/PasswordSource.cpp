#include "crypto/PasswordSource.h"

QString WrongPasswordText(const QString& path) {
    return QStringLiteral("Password is incorrect or ") + path +
           QStringLiteral(" is not a valid encrypted image.");
}

void OverwritePassword(QByteArray& password) {
    password.fill('x');
}

void OverwritePasswords(std::vector<QByteArray>& passwords) {
    for (auto& p : passwords) {
        OverwritePassword(p);
    }
}

bool TFixedPasswordSource::AskPassword(const QString& caption, QByteArray& password) {
    Captions.push_back(caption);
    if (Typed.empty()) {
        return false;
    }
    password = Typed.front();
    Typed.erase(Typed.begin());
    return true;
}

void TFixedPasswordSource::RememberPassword(const QByteArray& password) {
    Remembered.push_back(password);
    Known.push_back(password);
}
