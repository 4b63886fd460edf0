/*
 * Hands web addresses to an opener object. ShellOpen lets an address through only when
 * IsWebAddress accepts it, then calls the current opener; that is the desktop one unless
 * SetShellOpener installed another.
 */
#include "platform/ShellOpen.h"

#include <QDesktopServices>

namespace {

class TDesktopOpener : public TShellOpener {
public:
    void Open(const QUrl& url) override { QDesktopServices::openUrl(url); }
};

TDesktopOpener desktopOpener;
TShellOpener* currentOpener = &desktopOpener;

} // namespace

bool IsWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool ShellOpen(const QUrl& url) {
    if (!IsWebAddress(url)) {
        return false;
    }
    currentOpener->Open(url);
    return true;
}

bool ShellOpen(const QString& address) {
    // Spaces around the text are trimmed, and strict parsing leaves a malformed address invalid,
    // so IsWebAddress turns it down.
    return ShellOpen(QUrl(address.trimmed(), QUrl::StrictMode));
}

void SetShellOpener(TShellOpener* opener) {
    currentOpener = opener != nullptr ? opener : &desktopOpener;
}
