#pragma once
// Reads the Caps Lock state from the X server; false when the application has no X11 display.
bool X11CapsLockState(bool& on);
