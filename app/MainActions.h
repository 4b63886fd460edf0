#pragma once
// The structure of the main window's commands: every item of the main menu, the tool bar and the
// popup menus, as one table. The window builds its QActions, menus and tool buttons from it
// (TMainForm::BuildActions); each command attaches its handler by the item's object name.
//
// How a command wires itself in (see TMainForm::AttachHandler):
//     MainForm->AttachHandler("Encrypt1", [] { Encrypt1Click(); });
// That connects the handler to the item, shows the item, every item that only forwards to it
// (the tool button "EncryptBtn", the file popup's "FEncrypt") and the menus that hold them.
// Until then an item is hidden, not disabled, so its shortcut does nothing and no enabling rule
// can make it look usable. Items that are not forwarders but share a handler with a menu item
// (the preview's popup, "FCopy", "Viewimages2", ...) are attached by their own name.
#include <cstdint>
#include <span>

enum TActionFlag : uint32_t {
    kActionCheckable = 1u << 0,
    kActionChecked = 1u << 1,  // checked at start (implies checkable)
    kActionDisabled = 1u << 2, // disabled at start
    kActionMenu = 1u << 3,     // a menu of the main menu bar, a submenu or a popup menu
    kActionButton = 1u << 4,   // a tool bar button
};

struct TActionRow {
    const char* Name;     // object name; "-" is a separator in its parent
    const char* Parent;   // "MainMenu1", a menu's or popup's name, or "ToolBar1"; null for a popup
    const char* Caption;  // with "&" for the menu's access key
    const char* Shortcut; // portable text of QKeySequence, or null
    int HelpContext;      // topic of F1 on the item; 0 when none
    const char* Target;   // the item it only clicks, or null
    const char* Hint;     // tool tip of a tool bar button
    const char* DropDown; // the popup a tool bar button drops down, or null
    uint32_t Flags;
};

// Every row in the order of its parent's items.
std::span<const TActionRow> MainActionTable();
// The row of an object name, or null.
const TActionRow* FindActionRow(const char* name);
