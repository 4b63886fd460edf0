/*
 * Asks the X server for the core keyboard's state and reports the Lock modifier. A missing GUI
 * application, X11 interface or display, a failed query, or a build without xcb each return false.
 */
#include "crypto/X11CapsLock.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#if QT_CONFIG(xcb)
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

bool X11CapsLockState(bool& on) {
    // Cleared first, so every false return also leaves on false.
    on = false;
#if QT_CONFIG(xcb)
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        return false;
    }
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->display() == nullptr) {
        return false;
    }
    XkbStateRec state;
    if (XkbGetState(x11->display(), XkbUseCoreKbd, &state) != Success) {
        return false;
    }
    // Locked modifiers reflect the Caps Lock toggle, not whether the key is held down.
    on = (state.locked_mods & LockMask) != 0;
    return true;
#else
    return false;
#endif
}
