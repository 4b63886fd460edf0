/*
 * Converts password text to Windows-1252 bytes and keeps plain copies short-lived. Each string or
 * byte array that held the password is zeroed once used, and a box that has been read is refilled
 * with "x". Every password box gets a validator for the code page and shows an error box each time
 * input is refused.
 */
#include "crypto/PasswordText.h"

#include "platform/CodePage.h"
#include "platform/Ui.h"

#include <QByteArray>
#include <QLineEdit>
#include <QValidator>

const QString kPasswordCharacterRefused = QStringLiteral(
    "This character cannot be used in a password. Passwords may hold only the letters, digits "
    "and signs of the Western European (Windows-1252) character set.");

namespace {

class TCp1252Validator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        // Never Intermediate: a keystroke or paste that makes the text unfit is refused whole,
        // which raises inputRejected.
        return FitsCp1252(input) ? Acceptable : Invalid;
    }
};

// Zeroes a string's characters in place when this string is their only holder.
void WipeString(QString& s) {
    // A shared buffer is skipped because data() would detach it, so only a fresh copy would be
    // zeroed while the other holder keeps the characters.
    if (!s.isEmpty() && s.isDetached()) {
        WipeMemory(s.data(), size_t(s.size()) * sizeof(QChar));
    }
    s = QString();
}

} // namespace

bool PasswordBytesFromText(const QString& text, TSecretBytes& out) {
    // Cleared first so that a false result leaves `out` empty.
    out.Clear();
    QByteArray bytes;
    if (!ToCp1252(text, bytes)) {
        return false;
    }
    out.Append(bytes.constData(), size_t(bytes.size()));
    if (!bytes.isEmpty()) {
        WipeMemory(bytes.data(), size_t(bytes.size()));
    }
    return true;
}

bool TakePasswordFromEdit(QLineEdit& edit, TSecretBytes& out) {
    QString text = edit.text();
    const bool ok = PasswordBytesFromText(text, out);
    // The size is counted in UTF-16 units, so the box shows that many "x".
    OverwriteEdit(edit, text.size());
    WipeString(text);
    return ok;
}

void OverwriteEdit(QLineEdit& edit, qsizetype count) {
    QString old = edit.text();
    edit.setText(QString(count, QLatin1Char('x')));
    // The box has let go of its text, so this copy is the last holder of those characters.
    WipeString(old);
}

void SetUpPasswordBox(QLineEdit& edit) {
    MarkAsPasswordBox(edit);
    // Masked text shows "*" for each character.
    edit.setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    edit.setValidator(new TCp1252Validator(&edit));
    QObject::connect(&edit, &QLineEdit::inputRejected, &edit,
                     [] { ShowError(kPasswordCharacterRefused); });
}

void SetPasswordMasked(QLineEdit& edit, bool masked) {
    edit.setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}
