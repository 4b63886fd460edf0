#include "crypto/KnownPasswords.h"

#include "crypto/PasswordKey.h"
#include "platform/CodePage.h"

#include <QCoreApplication>
#include <array>

TKnownPasswords KnownPasswords;

namespace {

// Each Windows-1252 byte mapped to the byte of its lower-case letter (itself when it has none
// in the code page).
const std::array<uint8_t, 256>& LowerCaseBytes() {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            const QString lower = FromCp1252(&c, 1).toLower();
            QByteArray back;
            t[size_t(b)] = lower.size() == 1 && ToCp1252(lower, back) && back.size() == 1
                               ? uint8_t(back[0])
                               : uint8_t(b);
        }
        return t;
    }();
    return table;
}

} // namespace

bool TKnownPasswords::ContainsIgnoringCase(const TSecretBytes& password) const {
    const auto& lower = LowerCaseBytes();
    for (const TSecretBytes& item : items_) {
        if (item.size() != password.size()) {
            continue;
        }
        bool same = true;
        for (size_t i = 0; i < item.size() && same; ++i) {
            same = lower[item.data()[i]] == lower[password.data()[i]];
        }
        if (same) {
            return true;
        }
    }
    return false;
}

void TKnownPasswords::Clear() {
    for (TSecretBytes& item : items_) {
        item.Overwrite('x');
        item.Clear();
    }
    items_.clear();
}

TPasswordEvents& PasswordEvents() {
    static TPasswordEvents* events = new TPasswordEvents;
    return *events;
}

void RememberPassword(TSecretBytes& password) {
    KnownPasswords.Add(password);
    password.Overwrite('x');
    // Posted, not sent: the retry runs when events are next dispatched, never while a
    // keystream is in use.
    QMetaObject::invokeMethod(
        &PasswordEvents(), [] { emit PasswordEvents().PasswordRemembered(); },
        Qt::QueuedConnection);
}

void Clearpasswords1Click() {
    KnownPasswords.Clear();
    emit PasswordEvents().PasswordsCleared();
}
