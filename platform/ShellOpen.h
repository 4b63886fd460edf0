#pragma once
// Opening a web address in the desktop's browser. Only http and https addresses are opened: an
// address comes from a setting or a help page, and another scheme (file:, a desktop entry, a
// custom handler) would let that text start a program. A failure is not reported.
#include <QString>
#include <QUrl>

class TShellOpener {
public:
    virtual ~TShellOpener() = default;
    // Called only for http and https addresses.
    virtual void Open(const QUrl& url) = 0;
};

// Opens the address when it is an http or https address; true when it was handed on.
bool ShellOpen(const QUrl& url);
bool ShellOpen(const QString& address);
// Whether an address may be opened.
bool IsWebAddress(const QUrl& url);

// Installs an opener (tests); nullptr puts the desktop's back.
void SetShellOpener(TShellOpener* opener);
