#pragma once
// The hidden-data commands on the main window's preview: the picture on display, its count of
// unsaved edits and its list entry, the save question before "Extract to Display" and the status
// bar of an image without a file.
#include "stego/StegoCommands.h"

class QWidget;
class TDisplay;

// Runs `command` (StegoInsert1Click, StegoExtract1Click or StegoWipe1Click) on the display's
// preview. The command works on a copy of the picture, so the view never shows the shuffled
// pixels; what it changed is put back on display when it returns.
void RunStegoCommand(TDisplay& display, QWidget* parent, void (*command)(TStegoHost&));
