#pragma once
// The passwords typed in this run, tried before any prompt. They live only in memory and are
// wiped when the list is emptied or freed.
#include "crypto/SecretBytes.h"

#include <QObject>
#include <vector>

class TKnownPasswords {
public:
    ~TKnownPasswords() { Clear(); }
    size_t Count() const { return items_.size(); }
    const TSecretBytes& operator[](size_t i) const { return items_[i]; }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    // Appends a copy, without testing for duplicates.
    void Add(const TSecretBytes& password) { items_.push_back(password.Clone()); }
    // Whether the list holds the password, letters compared without regard to case.
    bool ContainsIgnoringCase(const TSecretBytes& password) const;
    // Overwrites every entry, then empties the list.
    void Clear();

private:
    std::vector<TSecretBytes> items_;
};

// The process-wide list.
extern TKnownPasswords KnownPasswords;

// Notifications of the list; the main window connects them to the thumbnail strip and display.
class TPasswordEvents : public QObject {
    Q_OBJECT
signals:
    // Queued after a password was remembered: placeholders that it now opens can be retried.
    void PasswordRemembered();
    // Sent at once after Clear passwords emptied the list.
    void PasswordsCleared();
};

TPasswordEvents& PasswordEvents();

// Appends the password to the list, overwrites the caller's copy with "x" characters and
// queues PasswordRemembered, which runs when the event loop next dispatches.
void RememberPassword(TSecretBytes& password);
// The Clear passwords command: wipes and empties the list, then emits PasswordsCleared (the
// main window clears the display and reads the folder list again).
void Clearpasswords1Click();
