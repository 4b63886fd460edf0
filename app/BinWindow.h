#pragma once
// Puts the Image Bin into the main window: its page with the list, the Bin menu's items, the
// adding items of the File and Folder menus, the Bin button's drop-down and the window's hooks
// for list files given on the command line.
class TBinPage;
class TMainForm;

// Creates the bin's page on the window's Image Bin tab, working on the window's BinList, and
// attaches every item of the bin. Returns the page (owned by the window).
TBinPage* InstallImageBin(TMainForm& form);
