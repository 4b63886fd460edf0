#pragma once
// Whether Caps Lock is on, and a label that shows exactly while it is.
#include <functional>

class QLabel;
class QWidget;

// The keyboard's Caps Lock state; false where it cannot be read (no X11 display).
bool CapsLockOn();
// Replaces the keyboard query (tests); an empty function puts the real one back.
void SetCapsLockProbe(std::function<bool()> probe);
// The red "(Caps Lock On)" label, hidden at first.
QLabel* NewCapsWarning(QWidget* parent);
// Shows `warning` exactly while Caps Lock is on, tested when the form is shown and on every key
// press or release in it or any of its controls.
void WatchCapsLock(QWidget& form, QWidget& warning);
