#pragma once
// Where the readers of protected files get their passwords: the passwords remembered in this run,
// tried in order before anything is asked, then the ones the user types. The program's source
// uses the known-password list and the password dialog; tests and fuzzing use fixed ones.
#include "crypto/SecretBytes.h"

#include <QByteArray>
#include <QString>
#include <vector>

class TPasswordSource {
public:
    virtual ~TPasswordSource() = default;
    // The remembered passwords, in list order.
    virtual size_t KnownCount() const = 0;
    virtual const TSecretBytes& Known(size_t index) const = 0;
    // Asks for a password under this caption; false when the user cancels.
    virtual bool AskPassword(const QString& caption, TSecretBytes& password) = 0;
    // Tells the user that a typed password does not open the file at `path`.
    virtual void ShowWrongPassword(const QString& path) = 0;
    // Keeps a typed password that opened a file; the caller's copy is overwritten.
    virtual void RememberPassword(TSecretBytes& password) = 0;
};

// The box shown for a typed password that does not open a file.
QString WrongPasswordText(const QString& path);

// Answers from fixed lists: no dialog, nothing shown (fuzzing, tools, tests).
class TFixedPasswordSource : public TPasswordSource {
public:
    std::vector<QByteArray> KnownList;
    std::vector<QByteArray> Typed; // answers to the prompts, in order; none left cancels
    std::vector<QString> Captions; // the captions asked with
    int WrongBoxes = 0;
    std::vector<QByteArray> Remembered;

    size_t KnownCount() const override;
    const TSecretBytes& Known(size_t index) const override;
    bool AskPassword(const QString& caption, TSecretBytes& password) override;
    void ShowWrongPassword(const QString&) override { ++WrongBoxes; }
    void RememberPassword(TSecretBytes& password) override;

private:
    mutable std::vector<TSecretBytes> secrets_;
};
