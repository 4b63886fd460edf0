/*
 * Describes in one constant table every tool bar button, top-level menu, submenu, menu item,
 * separator and popup menu of the main window, and gives two read-only ways into it: the whole
 * table in order, and one row by its name. A row's parent names ToolBar1, MainMenu1 or an earlier
 * menu row. Its target names another row's item, so a popup entry such as FAdd repeats Addtobin1,
 * and its drop-down names a popup menu row; both may point further down the table (EncryptBtn
 * targets Encrypt1). Rows with a null parent are the popup menus: FavMenu, BinMenu, ViewMenu,
 * StegoMenu, ImagePopup, FilePopup and TreePopup. Top-level menus take help contexts in hundreds
 * (File1 100, Folder1 200), most of their direct items count up from there, and submenu and popup
 * items carry 0.
 */
#include "app/MainActions.h"

#include <cstring>

namespace {

// Checkable only, so the item starts unchecked. The sort keys "by Name" to "by Directory" use it,
// as do the tool bar's Zoom and Select toggles, which have neither a target nor a drop-down.
constexpr uint32_t kChk = kActionCheckable;
// Checkable and checked from the start. It already holds the kActionCheckable bit, so a row marked
// kOn needs no kChk as well. Viewimages1, Viewthumbnails1 and both ViewMenu switches start on, as
// does IBUnsorted among the sort keys.
constexpr uint32_t kOn = kActionCheckable | kActionChecked;
// The item starts disabled. This applies to the Stop button and "Stop slideshow" until a show
// plays, and to the sort keys by Width, Height, Colors, Type and CRC. It combines with the other
// flags by OR, as kBtn | kOff on StopBtn and kChk | kOff on IBSortWidth.
constexpr uint32_t kOff = kActionDisabled;
// Marks a row that is a menu rather than an item. Other rows name it as their parent (File1,
// Rename1, IBSort, Steganography1) or as their drop-down (FavMenu, BinMenu, ViewMenu, StegoMenu).
constexpr uint32_t kMenu = kActionMenu;
// Marks a tool bar button. Every such row has ToolBar1 as its parent, and these are the only rows
// that carry a hint. A button either clicks a target (EncryptBtn, PrintBtn, PlayBtn, StopBtn,
// Prefbtn) or opens a drop-down (FavDirBtn, BinBtn, StegoBtn). ViewBtn has both, clicking
// Cleardisplay1 and dropping down ViewMenu.
constexpr uint32_t kBtn = kActionButton;

// Name, parent, caption, shortcut, help context, target, hint, drop-down, flags.
constexpr TActionRow kTable[] = {
    // Tool bar.
    {"FavDirBtn", "ToolBar1", " Favorites ", nullptr, 0, nullptr,
     "Navigate directly to a favorite folder", "FavMenu", kBtn},
    {"BinBtn", "ToolBar1", "Bin", nullptr, 0, nullptr, "Add / Remove files", "BinMenu", kBtn},
    {"EncryptBtn", "ToolBar1", "Encrypt", nullptr, 0, "Encrypt1", "Encrypt selected images",
     nullptr, kBtn},
    {"StegoBtn", "ToolBar1", "Stego", nullptr, 0, nullptr, "Image steganography", "StegoMenu",
     kBtn},
    {"PrintBtn", "ToolBar1", "Print", nullptr, 0, "Print1", "Print selected images", nullptr, kBtn},
    {"PlayBtn", "ToolBar1", "Play", nullptr, 0, "SSPlay", "Play slideshow", nullptr, kBtn},
    {"StopBtn", "ToolBar1", "Stop", nullptr, 0, "SSStop", "Stop slideshow", nullptr, kBtn | kOff},
    {"Prefbtn", "ToolBar1", "Pref", nullptr, 0, "Preferences1", "Set user preferences", nullptr,
     kBtn},
    {"ZoomBtn", "ToolBar1", "Zoom", nullptr, 0, nullptr, "Toggle Zoom/Fit mode", nullptr,
     kBtn | kChk},
    {"SelectBtn", "ToolBar1", "Select", nullptr, 0, nullptr, "Toggle area selection mode", nullptr,
     kBtn | kChk},
    {"ViewBtn", "ToolBar1", "View", nullptr, 0, "Cleardisplay1", "Set image/thumbnail display",
     "ViewMenu", kBtn},

    // File menu.
    {"File1", "MainMenu1", "&File", nullptr, 100, nullptr, nullptr, nullptr, kMenu},
    {"Addtobin1", "File1", "Add to bin", "Ctrl+B", 101, nullptr, nullptr, nullptr, 0},
    {"Copy1", "File1", "Copy...", nullptr, 102, nullptr, nullptr, nullptr, 0},
    {"Clone1", "File1", "Clone...", nullptr, 103, nullptr, nullptr, nullptr, 0},
    {"Move1", "File1", "Move...", nullptr, 104, nullptr, nullptr, nullptr, 0},
    {"Delete1", "File1", "Delete...", "Del", 105, nullptr, nullptr, nullptr, 0},
    {"Rename1", "File1", "Rename", nullptr, 106, nullptr, nullptr, nullptr, kMenu},
    {"Single1", "Rename1", "Single...", "F2", 0, nullptr, nullptr, nullptr, 0},
    {"Serialize1", "Rename1", "Serialize...", nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"Casechange1", "Rename1", "Case change...", nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"Extensionchange1", "Rename1", "Extension change...", nullptr, 0, nullptr, nullptr, nullptr,
     0},
    {"-", "File1", nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"Convert1", "File1", "Convert...", nullptr, 107, nullptr, nullptr, nullptr, 0},
    {"Print1", "File1", "Print...", nullptr, 108, nullptr, nullptr, nullptr, 0},
    {"Encrypt1", "File1", "Encrypt...", nullptr, 109, nullptr, nullptr, nullptr, 0},
    {"Decrypt1", "File1", "Decrypt...", nullptr, 110, nullptr, nullptr, nullptr, 0},
    {"-", "File1", nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"SSPlay", "File1", "Play slideshow", "Ctrl+S", 111, nullptr, nullptr, nullptr, 0},
    {"SSStop", "File1", "Stop slideshow", nullptr, 112, nullptr, nullptr, nullptr, kOff},
    {"SSCreate", "File1", "Create Exe Slideshow...", nullptr, 113, nullptr, nullptr, nullptr, 0},
    {"-", "File1", nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"Selectall1", "File1", "Select all", "Ctrl+A", 114, nullptr, nullptr, nullptr, 0},
    {"Jpegtransform1", "File1", "Lossless JPEG transform...", nullptr, 115, nullptr, nullptr,
     nullptr, 0},
    {"Information1", "File1", "Information...", nullptr, 116, nullptr, nullptr, nullptr, 0},
    {"Preferences1", "File1", "Preferences...", nullptr, 117, nullptr, nullptr, nullptr, 0},
    {"Exit1", "File1", "Exit", nullptr, 118, nullptr, nullptr, nullptr, 0},

    // Folder menu.
    {"Folder1", "MainMenu1", "F&older", nullptr, 200, nullptr, nullptr, nullptr, kMenu},
    {"DirCreate", "Folder1", "Create...", nullptr, 201, nullptr, nullptr, nullptr, 0},
    {"DirRemove", "Folder1", "Remove", nullptr, 202, nullptr, nullptr, nullptr, 0},
    {"DirRename", "Folder1", "Rename...", nullptr, 203, nullptr, nullptr, nullptr, 0},
    {"DirRefresh", "Folder1", "Refresh", "F5", 204, nullptr, nullptr, nullptr, 0},
    {"-", "Folder1", nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"DirAddAll", "Folder1", "Add all files to bin", nullptr, 205, nullptr, nullptr, nullptr, 0},
    {"DirAddAllSubs", "Folder1", "Add all files + subfolders to bin", nullptr, 206, nullptr,
     nullptr, nullptr, 0},
    {"-", "Folder1", nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"FavAdd1", "Folder1", "Add current folder to favorites", nullptr, 207, nullptr, nullptr,
     nullptr, 0},
    {"FavEdit1", "Folder1", "Edit favorite folder list...", nullptr, 208, nullptr, nullptr, nullptr,
     0},

    // Bin menu.
    {"Bin1", "MainMenu1", "&Bin", nullptr, 300, nullptr, nullptr, nullptr, kMenu},
    {"IBLoad", "Bin1", "Load from file...", nullptr, 301, nullptr, nullptr, nullptr, 0},
    {"IBSave", "Bin1", "Save to file...", nullptr, 302, nullptr, nullptr, nullptr, 0},
    {"-", "Bin1", nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"IBRefresh", "Bin1", "Refresh...", nullptr, 303, nullptr, nullptr, nullptr, 0},
    {"IBClearSelected", "Bin1", "Clear selected", nullptr, 304, nullptr, nullptr, nullptr, 0},
    {"IBClearAll", "Bin1", "Clear all", nullptr, 305, nullptr, nullptr, nullptr, 0},
    {"-", "Bin1", nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"IBMoveUp", "Bin1", "Move up", "Ctrl+U", 306, nullptr, nullptr, nullptr, 0},
    {"IBMoveDown", "Bin1", "Move down", "Ctrl+D", 307, nullptr, nullptr, nullptr, 0},
    {"IBSort", "Bin1", "Sort", nullptr, 308, nullptr, nullptr, nullptr, kMenu},
    {"IBUnsorted", "IBSort", "Unsorted", nullptr, 0, nullptr, nullptr, nullptr, kOn},
    {"IBSortName", "IBSort", "by Name", nullptr, 0, nullptr, nullptr, nullptr, kChk},
    {"IBSortExtension", "IBSort", "by Extension", nullptr, 0, nullptr, nullptr, nullptr, kChk},
    {"IBSortSize", "IBSort", "by Size", nullptr, 0, nullptr, nullptr, nullptr, kChk},
    {"IBSortDate", "IBSort", "by Date", nullptr, 0, nullptr, nullptr, nullptr, kChk},
    {"IBSortWidth", "IBSort", "by Width", nullptr, 0, nullptr, nullptr, nullptr, kChk | kOff},
    {"IBSortHeight", "IBSort", "by Height", nullptr, 0, nullptr, nullptr, nullptr, kChk | kOff},
    {"IBSortColors", "IBSort", "by Colors", nullptr, 0, nullptr, nullptr, nullptr, kChk | kOff},
    {"IBSortType", "IBSort", "by Type", nullptr, 0, nullptr, nullptr, nullptr, kChk | kOff},
    {"IBSortCRC", "IBSort", "by CRC", nullptr, 0, nullptr, nullptr, nullptr, kChk | kOff},
    {"IBSortDir", "IBSort", "by Directory", nullptr, 0, nullptr, nullptr, nullptr, kChk},
    {"-", "IBSort", nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"IBDescending", "IBSort", "Descending order", nullptr, 0, nullptr, nullptr, nullptr, kChk},
    {"IBShuffle", "IBSort", "Random shuffle", nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"IBGroupSorted", "Bin1", "Group sorted data", nullptr, 309, nullptr, nullptr, nullptr, kChk},
    {"IBImageDetails", "Bin1", "Show image details", nullptr, 310, nullptr, nullptr, nullptr, kChk},
    {"IBShowCRC", "Bin1", "Show CRC values", nullptr, 311, nullptr, nullptr, nullptr, kChk},
    {"-", "Bin1", nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"IBLocate", "Bin1", "Locate file in manager", nullptr, 312, nullptr, nullptr, nullptr, 0},

    // Image menu.
    {"Image1", "MainMenu1", "&Image", nullptr, 400, nullptr, nullptr, nullptr, kMenu},
    {"Undolastchange1", "Image1", "Undo last change", nullptr, 401, nullptr, nullptr, nullptr, 0},
    {"Cleardisplay1", "Image1", "Clear", nullptr, 402, nullptr, nullptr, nullptr, 0},
    {"Clearpasswords1", "Image1", "Clear passwords", "F12", 403, nullptr, nullptr, nullptr, 0},
    {"-", "Image1", nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"Viewimages1", "Image1", "View images", "Ctrl+I", 404, nullptr, nullptr, nullptr, kOn},
    {"Viewthumbnails1", "Image1", "View thumbnails", "Ctrl+T", 405, nullptr, nullptr, nullptr, kOn},
    {"Zoommode1", "Image1", "Zoom mode", nullptr, 406, nullptr, nullptr, nullptr, kChk},
    {"Selectmode1", "Image1", "Select mode", nullptr, 407, nullptr, nullptr, nullptr, kChk},
    {"-", "Image1", nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"Steganography1", "Image1", "Steganography", nullptr, 408, nullptr, nullptr, nullptr, kMenu},
    {"StegoInsert1", "Steganography1", "Insert...", nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"StegoExtract1", "Steganography1", "Extract...", nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"StegoWipe1", "Steganography1", "Wipe", nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"Savetofile1", "Image1", "Save to file...", nullptr, 409, nullptr, nullptr, nullptr, 0},
    {"ImportTWAINimage1", "Image1", "Import TWAIN image...", nullptr, 410, nullptr, nullptr,
     nullptr, 0},
    {"Countcolors1", "Image1", "Count colors", nullptr, 411, nullptr, nullptr, nullptr, 0},
    {"-", "Image1", nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"Copytoclipboard1", "Image1", "Copy to clipboard", "Ctrl+C", 412, nullptr, nullptr, nullptr,
     0},
    {"Pastefromclipboard1", "Image1", "Paste from clipboard", "Ctrl+V", 413, nullptr, nullptr,
     nullptr, 0},
    {"Crop1", "Image1", "Crop to selection", nullptr, 414, nullptr, nullptr, nullptr, 0},

    // Effects menu.
    {"Effects", "MainMenu1", "&Effects", nullptr, 500, nullptr, nullptr, nullptr, kMenu},
    {"Resize1", "Effects", "Resize...", nullptr, 501, nullptr, nullptr, nullptr, 0},
    {"RotateFlip1", "Effects", "Rotate/Flip...", nullptr, 502, nullptr, nullptr, nullptr, 0},
    {"GrayScale1", "Effects", "Convert to gray", nullptr, 503, nullptr, nullptr, nullptr, 0},
    {"Converttonegative1", "Effects", "Convert to negative", nullptr, 504, nullptr, nullptr,
     nullptr, 0},
    {"RemoveRedEye1", "Effects", "Remove red eye", nullptr, 505, nullptr, nullptr, nullptr, 0},
    {"ContrastBrightness1", "Effects", "Brightness/Contrast...", nullptr, 506, nullptr, nullptr,
     nullptr, 0},
    {"HueSaturationLuminosity1", "Effects", "Hue/Saturation/Luminosity...", nullptr, 507, nullptr,
     nullptr, nullptr, 0},
    {"RedGreenBlue1", "Effects", "Red/Green/Blue...", nullptr, 508, nullptr, nullptr, nullptr, 0},
    {"Tint1", "Effects", "Tint...", nullptr, 509, nullptr, nullptr, nullptr, 0},
    {"Gammacorrection1", "Effects", "Gamma correction...", nullptr, 510, nullptr, nullptr, nullptr,
     0},
    {"Sharpen1", "Effects", "Sharpen...", nullptr, 511, nullptr, nullptr, nullptr, 0},
    {"Blur1", "Effects", "Blur...", nullptr, 512, nullptr, nullptr, nullptr, 0},

    // Help menu.
    {"Help1", "MainMenu1", "&Help", nullptr, 600, nullptr, nullptr, nullptr, kMenu},
    {"Contents1", "Help1", "Help Contents", "F1", 601, nullptr, nullptr, nullptr, 0},
    {"Checkfornewerversion1", "Help1", "Check for newer version...", nullptr, 0, nullptr, nullptr,
     nullptr, 0},
    {"Website1", "Help1", "Tavenor web page", nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"About1", "Help1", "About...", nullptr, 603, nullptr, nullptr, nullptr, 0},

    // Popup menus. FavMenu also lists the favourite folders after its own items.
    {"FavMenu", nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, kMenu},
    {"FavAdd2", "FavMenu", "Add current folder to favorites", nullptr, 0, "FavAdd1", nullptr,
     nullptr, 0},
    {"FavEdit2", "FavMenu", "Edit favorite folder list...", nullptr, 0, "FavEdit1", nullptr,
     nullptr, 0},

    {"BinMenu", nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, kMenu},
    {"AddSelected", "BinMenu", "Add selected files", nullptr, 0, "Addtobin1", nullptr, nullptr, 0},
    {"AddAll", "BinMenu", "Add all files", nullptr, 0, "DirAddAll", nullptr, nullptr, 0},
    {"AddAllSubs", "BinMenu", "Add all files + subfolders", nullptr, 0, "DirAddAllSubs", nullptr,
     nullptr, 0},
    {"ClearSelected", "BinMenu", "Clear selected files", nullptr, 0, "IBClearSelected", nullptr,
     nullptr, 0},
    {"ClearAll", "BinMenu", "Clear all files", nullptr, 0, "IBClearAll", nullptr, nullptr, 0},

    {"ViewMenu", nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, kMenu},
    {"Viewimages2", "ViewMenu", "Images", nullptr, 0, nullptr, nullptr, nullptr, kOn},
    {"Viewthumbnails2", "ViewMenu", "Thumbnails", nullptr, 0, nullptr, nullptr, nullptr, kOn},
    {"ClearDisplay2", "ViewMenu", "Clear display", nullptr, 0, "Cleardisplay1", nullptr, nullptr,
     0},
    {"Clearpasswords2", "ViewMenu", "Clear passwords", nullptr, 0, "Clearpasswords1", nullptr,
     nullptr, 0},

    {"StegoMenu", nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, kMenu},
    {"StegoInsert2", "StegoMenu", "Insert...", nullptr, 0, "StegoInsert1", nullptr, nullptr, 0},
    {"StegoExtract2", "StegoMenu", "Extract...", nullptr, 0, "StegoExtract1", nullptr, nullptr, 0},
    {"StegoWipe2", "StegoMenu", "Wipe", nullptr, 0, "StegoWipe1", nullptr, nullptr, 0},

    {"ImagePopup", nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, kMenu},
    {"IClear", "ImagePopup", "Clear", nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"IUndo", "ImagePopup", "Undo last change", nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"IResize", "ImagePopup", "Resize...", nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"ISave", "ImagePopup", "Save to file...", nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"ICopy", "ImagePopup", "Copy to clipboard", nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"IPaste", "ImagePopup", "Paste from clipboard", nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"ICrop", "ImagePopup", "Crop to selection", nullptr, 0, nullptr, nullptr, nullptr, 0},

    {"FilePopup", nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, kMenu},
    {"FAdd", "FilePopup", "Add to bin", nullptr, 0, "Addtobin1", nullptr, nullptr, 0},
    {"FAddAll", "FilePopup", "Add all to bin", nullptr, 0, "DirAddAll", nullptr, nullptr, 0},
    {"FClear", "FilePopup", "Clear from bin", nullptr, 0, "IBClearSelected", nullptr, nullptr, 0},
    {"FClearAll", "FilePopup", "Clear all from bin", nullptr, 0, "IBClearAll", nullptr, nullptr, 0},
    {"FCopy", "FilePopup", "Copy...", nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"FMove", "FilePopup", "Move...", nullptr, 0, nullptr, nullptr, nullptr, 0},
    {"FDelete", "FilePopup", "Delete...", nullptr, 0, "Delete1", nullptr, nullptr, 0},
    {"FRename", "FilePopup", "Rename...", nullptr, 0, "Single1", nullptr, nullptr, 0},
    {"FPrint", "FilePopup", "Print...", nullptr, 0, "Print1", nullptr, nullptr, 0},
    {"FEncrypt", "FilePopup", "Encrypt...", nullptr, 0, "Encrypt1", nullptr, nullptr, 0},
    {"FSelect", "FilePopup", "Select all", nullptr, 0, "Selectall1", nullptr, nullptr, 0},
    {"FRefresh", "FilePopup", "Refresh list", nullptr, 0, "DirRefresh", nullptr, nullptr, 0},

    {"TreePopup", nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, kMenu},
    {"DirCreate2", "TreePopup", "Create new folder...", nullptr, 0, "DirCreate", nullptr, nullptr,
     0},
    {"DirRemove2", "TreePopup", "Remove folder", nullptr, 0, "DirRemove", nullptr, nullptr, 0},
    {"DirRename2", "TreePopup", "Rename folder...", nullptr, 0, "DirRename", nullptr, nullptr, 0},
    {"DirRefresh2", "TreePopup", "Refresh list", nullptr, 0, "DirRefresh", nullptr, nullptr, 0},
    {"FavAdd3", "TreePopup", "Add to favorites", nullptr, 0, "FavAdd1", nullptr, nullptr, 0},
};

} // namespace

// Hands out the whole table in declaration order, so a walk over it meets each parent row before
// its children (File1 before Addtobin1, Rename1 before Single1, FavMenu before FavAdd2). Targets
// and drop-downs can still name rows that come later. The span takes its size from the array, so
// adding a row needs no count kept anywhere else.
std::span<const TActionRow> MainActionTable() {
    // kTable has static storage and is const, so the span stays valid for the whole run and its
    // rows cannot be changed through it.
    return kTable;
}

// Looks a row up by its exact name and returns a pointer into kTable, which stays valid for the
// whole run, or null when no row has that name. The name must not be null, because strcmp reads
// it.
const TActionRow* FindActionRow(const char* name) {
    // A linear scan in table order: each row before the match costs one string comparison, and a
    // name the table lacks is compared against every row.
    for (const TActionRow& row : kTable) {
        // The comparison is byte for byte, so case matters: "cleardisplay1" does not find
        // Cleardisplay1, and ClearDisplay2 and Cleardisplay1 are two different rows.
        if (std::strcmp(row.Name, name) == 0) {
            // The first match wins. Names are unique except for the separators, so
            // FindActionRow("-") yields the first separator of the File menu, the one before
            // Convert1, never a separator of the Folder, Bin or Image menus.
            return &row;
        }
    }
    // Reached for any name without a row of its own, such as ToolBar1 or MainMenu1. Rows name
    // these as parents, but neither appears as a row.
    return nullptr;
}
