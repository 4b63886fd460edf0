#pragma once
// Where the readers of protected files get their passwords: the passwords remembered in this run,
// tried in order before anything is asked, then the ones the user types. The program's source
// uses the known-password list and the password dialog; tests and fuzzing use fixed ones.
#include <QByteArray>
#include <QString>
#include <vector>

class TPasswordSource {
public:
    virtual ~TPasswordSource() = default;
    // The remembered passwords as bytes, in list order. The caller overwrites its copies.
    virtual std::vector<QByteArray> KnownPasswords() const = 0;
    // Asks for a password under this caption; false when the user cancels.
    virtual bool AskPassword(const QString& caption, QByteArray& password) = 0;
    // Tells the user that a typed password does not open the file at `path`.
    virtual void ShowWrongPassword(const QString& path) = 0;
    // Keeps a typed password that opened a file.
    virtual void RememberPassword(const QByteArray& password) = 0;
};

// The box shown for a typed password that does not open a file.
QString WrongPasswordText(const QString& path);

// Overwrites a password copy with "x" characters of its own length.
void OverwritePassword(QByteArray& password);
void OverwritePasswords(std::vector<QByteArray>& passwords);

// Answers from fixed lists: no dialog, nothing shown (fuzzing, tools, tests).
class TFixedPasswordSource : public TPasswordSource {
public:
    std::vector<QByteArray> Known;
    std::vector<QByteArray> Typed; // answers to the prompts, in order; none left cancels
    std::vector<QString> Captions; // the captions asked with
    int WrongBoxes = 0;
    std::vector<QByteArray> Remembered;

    std::vector<QByteArray> KnownPasswords() const override { return Known; }
    bool AskPassword(const QString& caption, QByteArray& password) override;
    void ShowWrongPassword(const QString&) override { ++WrongBoxes; }
    void RememberPassword(const QByteArray& password) override;
};
