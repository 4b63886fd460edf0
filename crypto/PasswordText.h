#pragma once
// Passwords between edit boxes and bytes: text becomes Windows-1252 bytes, a box refuses a
// character that code page cannot hold, and a box that has been read shows "x" characters.
#include "crypto/SecretBytes.h"
#include "platform/PasswordBoxMark.h"

#include <QString>

class QLineEdit;
class QObject;

// The message shown when a password box refuses a character.
extern const QString kPasswordCharacterRefused;

// The Windows-1252 bytes of a password; false (and `out` empty) when a character has none.
bool PasswordBytesFromText(const QString& text, TSecretBytes& out);
// Reads a password box: its bytes go to `out`, and the box's text is replaced by as many "x"
// characters as the password has. False when the text does not fit the code page.
bool TakePasswordFromEdit(QLineEdit& edit, TSecretBytes& out);
// Replaces the box's text by `count` "x" characters, wiping the old text where only the box
// held it.
void OverwriteEdit(QLineEdit& edit, qsizetype count);
// Makes a box a password box: it refuses characters outside Windows-1252 with an error box
// saying why, and carries the mark that keeps stores of dialog values away from it.
void SetUpPasswordBox(QLineEdit& edit);
// Masks the box with "*" or shows its text.
void SetPasswordMasked(QLineEdit& edit, bool masked);
