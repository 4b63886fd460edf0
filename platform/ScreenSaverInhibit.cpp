/*
 * Holds the desktop's screen saver off through asynchronous calls on the session bus. Whether an
 * inhibit is wanted, and the cookie that comes back, live in a shared state that the reply handler
 * also holds. A reply that arrives after UnInhibit, or after the owner is destroyed, therefore
 * still finds that state and sends its cookie straight back.
 */
#include "platform/ScreenSaverInhibit.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <optional>

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

QDBusConnection Bus() {
    return QDBusConnection::sessionBus();
}

void SendUnInhibit(uint32_t cookie) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    call << cookie;
    // Nobody waits for the answer.
    Bus().asyncCall(call, TScreenSaverInhibit::kTimeoutMs);
}

} // namespace

// Shared with the pending call, which may answer after the owner is gone.
struct TScreenSaverInhibit::TState {
    bool Wanted = false;
    std::optional<uint32_t> Cookie;
};

TScreenSaverInhibit::TScreenSaverInhibit() : state_(std::make_shared<TState>()) {}

TScreenSaverInhibit::~TScreenSaverInhibit() {
    UnInhibit();
}

void TScreenSaverInhibit::Inhibit(const QString& application, const QString& reason) {
    // A second Inhibit while one is wanted or held sends no call.
    if (state_->Wanted)
        return;
    const QDBusConnection bus = Bus();
    if (!bus.isConnected())
        return;
    state_->Wanted = true;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << application << reason;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [state = state_](QDBusPendingCallWatcher* w) {
                         const QDBusPendingReply<uint32_t> reply = *w;
                         w->deleteLater();
                         if (!reply.isValid())
                             return;
                         // The cookie is kept only when it is still wanted and none is held yet;
                         // any other reply is given back at once.
                         if (state->Wanted && !state->Cookie)
                             state->Cookie = reply.value();
                         else
                             SendUnInhibit(reply.value()); // the show ended meanwhile
                     });
}

void TScreenSaverInhibit::UnInhibit() {
    state_->Wanted = false;
    // Before the cookie has arrived, clearing Wanted is enough: the pending reply sees it and
    // returns its cookie.
    if (state_->Cookie) {
        SendUnInhibit(*state_->Cookie);
        state_->Cookie.reset();
    }
}

bool TScreenSaverInhibit::Held() const {
    return state_->Cookie.has_value();
}
