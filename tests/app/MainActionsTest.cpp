/*
 * Checks the main window's action table in three ways. First, the table must be consistent in
 * itself: names and shortcuts are unique, and every reference resolves. Second, it must match
 * kMenuTable, a full written-out copy of the expected menus, tool bar and popups, each parent's
 * rows in display order, with a TMenuState bit set for what the table records as Flags. Third, a
 * constructed TMainForm must show the same structure. ChildrenOf turns either table into each
 * parent's ordered list of names, so order and separator placement compare as plain string lists.
 */
#include "app/MainActions.h"

#include "app/Main.h"
#include "platform/General.h"
#include "tests/app/ShellTestEnv.h"
#include "tests/support/TestScopes.h"

#include <QAction>
#include <QHash>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolBar>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

// Names must be unique, except the "-" separator rows, which recur in every menu.
TEST(MainActions, TableIsConsistentAndShortcutsAreUnique) {
    QSet<QString> names;
    QHash<QString, QString> shortcuts;
    for (const TActionRow& row : MainActionTable()) {
        const QString name = row.Name;
        if (name == "-") {
            continue;
        }
        EXPECT_FALSE(names.contains(name)) << row.Name;
        names.insert(name);
        if (row.Shortcut != nullptr) {
            // PortableText normalises each shortcut, so two spellings of the same key give the
            // same string; an empty result means the text did not parse.
            const QString key = QKeySequence(row.Shortcut).toString(QKeySequence::PortableText);
            EXPECT_FALSE(key.isEmpty()) << row.Name;
            // Qt runs neither action of an ambiguous shortcut.
            EXPECT_FALSE(shortcuts.contains(key))
                << row.Name << " and " << shortcuts.value(key).toStdString();
            shortcuts.insert(key, name);
        }
    }
    for (const TActionRow& row : MainActionTable()) {
        // Parent, Target and DropDown must each name another row. MainMenu1 and ToolBar1 are the
        // exceptions: they are containers without a row of their own.
        for (const char* ref : {row.Parent, row.Target, row.DropDown}) {
            if (ref != nullptr && QString(ref) != "MainMenu1" && QString(ref) != "ToolBar1") {
                EXPECT_NE(FindActionRow(ref), nullptr) << row.Name << " refers to " << ref;
            }
        }
    }
    // A spot check of chosen rows with their exact Flags, covering plain items, a disabled button,
    // checkable and checked items, and popup rows that only trigger another item.
    struct Row {
        const char* Name;
        const char* Parent;
        const char* Caption;
        const char* Shortcut;
        int Help;
        const char* Target;
        uint32_t Flags;
    };
    const Row rows[] = {
        {"Addtobin1", "File1", "Add to bin", "Ctrl+B", 101, nullptr, 0},
        {"Delete1", "File1", "Delete...", "Del", 105, nullptr, 0},
        {"Single1", "Rename1", "Single...", "F2", 0, nullptr, 0},
        {"SSPlay", "File1", "Play slideshow", "Ctrl+S", 111, nullptr, 0},
        {"SSStop", "File1", "Stop slideshow", nullptr, 112, nullptr, kActionDisabled},
        {"DirRefresh", "Folder1", "Refresh", "F5", 204, nullptr, 0},
        {"IBMoveDown", "Bin1", "Move down", "Ctrl+D", 307, nullptr, 0},
        {"IBSortCRC", "IBSort", "by CRC", nullptr, 0, nullptr, kActionCheckable | kActionDisabled},
        {"Viewthumbnails1", "Image1", "View thumbnails", "Ctrl+T", 405, nullptr,
         kActionCheckable | kActionChecked},
        {"Clearpasswords1", "Image1", "Clear passwords", "F12", 403, nullptr, 0},
        {"Blur1", "Effects", "Blur...", nullptr, 512, nullptr, 0},
        {"Contents1", "Help1", "Help Contents", "F1", 601, nullptr, 0},
        {"Website1", "Help1", "Tavenor web page", nullptr, 0, nullptr, 0},
        {"StopBtn", "ToolBar1", "Stop", nullptr, 0, "SSStop", kActionButton | kActionDisabled},
        {"FRename", "FilePopup", "Rename...", nullptr, 0, "Single1", 0},
        {"FCopy", "FilePopup", "Copy...", nullptr, 0, nullptr, 0},
        {"FavAdd3", "TreePopup", "Add to favorites", nullptr, 0, "FavAdd1", 0},
        {"Clearpasswords2", "ViewMenu", "Clear passwords", nullptr, 0, "Clearpasswords1", 0},
    };
    for (const Row& r : rows) {
        const TActionRow* row = FindActionRow(r.Name);
        ASSERT_NE(row, nullptr) << r.Name;
        EXPECT_STREQ(row->Parent, r.Parent) << r.Name;
        EXPECT_STREQ(row->Caption, r.Caption) << r.Name;
        // Whether a row has a shortcut must agree with the expectation; the shortcut text is
        // compared only when both sides have one.
        EXPECT_EQ(row->Shortcut == nullptr, r.Shortcut == nullptr) << r.Name;
        if (r.Shortcut != nullptr && row->Shortcut != nullptr) {
            EXPECT_STREQ(row->Shortcut, r.Shortcut) << r.Name;
        }
        EXPECT_EQ(row->HelpContext, r.Help) << r.Name;
        EXPECT_EQ(row->Target == nullptr, r.Target == nullptr) << r.Name;
        // Flags are compared as a whole, so any extra bit fails. Viewthumbnails1, for example,
        // must be exactly checkable and checked.
        EXPECT_EQ(row->Flags, r.Flags) << r.Name;
    }
}

namespace {

// What the menu table says of an item beyond its texts.
enum TMenuState : uint32_t {
    // No bits: an ordinary menu item, or a separator row.
    kPlain = 0,
    kSub = 1u << 0,             // a menu of the menu bar, a submenu or a popup
    kButton = 1u << 1,          // a tool bar button
    kCheckStyle = 1u << 2,      // a button that stays down
    kCheckedAtStart = 1u << 3,  // a menu item checked at start
    kDisabledAtStart = 1u << 4, // disabled at start
};

// Holds the same fields as TActionRow, with State in place of Flags. WholeTableMatchesTheMenuTable
// translates between them one bit at a time.
struct TMenuRow {
    const char* Name;
    const char* Parent;
    const char* Caption;
    const char* Shortcut;
    const char* Hint;
    int HelpContext;
    const char* Target;   // the item it only clicks
    const char* DropDown; // the popup a button drops down
    uint32_t State;
};

// Rows with this parent are the menus of the menu bar, listed in bar order.
constexpr const char* kMainMenu = "MainMenu1";

// The menu table: every button, menu, item and separator of the window in its parent's order.
// Name, parent, caption, shortcut, hint, help context, target, drop-down, state.
const TMenuRow kMenuTable[] = {
    {"FavDirBtn", "ToolBar1", " Favorites ", nullptr, "Navigate directly to a favorite folder", 0,
     nullptr, "FavMenu", kButton},
    {"BinBtn", "ToolBar1", "Bin", nullptr, "Add / Remove files", 0, nullptr, "BinMenu", kButton},
    {"EncryptBtn", "ToolBar1", "Encrypt", nullptr, "Encrypt selected images", 0, "Encrypt1",
     nullptr, kButton},
    {"StegoBtn", "ToolBar1", "Stego", nullptr, "Image steganography", 0, nullptr, "StegoMenu",
     kButton},
    {"PrintBtn", "ToolBar1", "Print", nullptr, "Print selected images", 0, "Print1", nullptr,
     kButton},
    {"PlayBtn", "ToolBar1", "Play", nullptr, "Play slideshow", 0, "SSPlay", nullptr, kButton},
    {"StopBtn", "ToolBar1", "Stop", nullptr, "Stop slideshow", 0, "SSStop", nullptr,
     kDisabledAtStart | kButton},
    {"Prefbtn", "ToolBar1", "Pref", nullptr, "Set user preferences", 0, "Preferences1", nullptr,
     kButton},
    {"ZoomBtn", "ToolBar1", "Zoom", nullptr, "Toggle Zoom/Fit mode", 0, nullptr, nullptr,
     kCheckStyle | kButton},
    {"SelectBtn", "ToolBar1", "Select", nullptr, "Toggle area selection mode", 0, nullptr, nullptr,
     kCheckStyle | kButton},
    {"ViewBtn", "ToolBar1", "View", nullptr, "Set image/thumbnail display", 0, "Cleardisplay1",
     "ViewMenu", kButton},
    {"File1", kMainMenu, "&File", nullptr, nullptr, 100, nullptr, nullptr, kSub},
    {"Addtobin1", "File1", "Add to bin", "Ctrl+B", nullptr, 101, nullptr, nullptr, kPlain},
    {"Copy1", "File1", "Copy...", nullptr, nullptr, 102, nullptr, nullptr, kPlain},
    {"Clone1", "File1", "Clone...", nullptr, nullptr, 103, nullptr, nullptr, kPlain},
    {"Move1", "File1", "Move...", nullptr, nullptr, 104, nullptr, nullptr, kPlain},
    {"Delete1", "File1", "Delete...", "Del", nullptr, 105, nullptr, nullptr, kPlain},
    {"Rename1", "File1", "Rename", nullptr, nullptr, 106, nullptr, nullptr, kSub},
    {"Single1", "Rename1", "Single...", "F2", nullptr, 0, nullptr, nullptr, kPlain},
    {"Serialize1", "Rename1", "Serialize...", nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"Casechange1", "Rename1", "Case change...", nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"Extensionchange1", "Rename1", "Extension change...", nullptr, nullptr, 0, nullptr, nullptr,
     kPlain},
    {"-", "File1", nullptr, nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"Convert1", "File1", "Convert...", nullptr, nullptr, 107, nullptr, nullptr, kPlain},
    {"Print1", "File1", "Print...", nullptr, nullptr, 108, nullptr, nullptr, kPlain},
    {"Encrypt1", "File1", "Encrypt...", nullptr, nullptr, 109, nullptr, nullptr, kPlain},
    {"Decrypt1", "File1", "Decrypt...", nullptr, nullptr, 110, nullptr, nullptr, kPlain},
    {"-", "File1", nullptr, nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"SSPlay", "File1", "Play slideshow", "Ctrl+S", nullptr, 111, nullptr, nullptr, kPlain},
    {"SSStop", "File1", "Stop slideshow", nullptr, nullptr, 112, nullptr, nullptr,
     kDisabledAtStart},
    {"SSCreate", "File1", "Create Exe Slideshow...", nullptr, nullptr, 113, nullptr, nullptr,
     kPlain},
    {"-", "File1", nullptr, nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"Selectall1", "File1", "Select all", "Ctrl+A", nullptr, 114, nullptr, nullptr, kPlain},
    {"Jpegtransform1", "File1", "Lossless JPEG transform...", nullptr, nullptr, 115, nullptr,
     nullptr, kPlain},
    {"Information1", "File1", "Information...", nullptr, nullptr, 116, nullptr, nullptr, kPlain},
    {"Preferences1", "File1", "Preferences...", nullptr, nullptr, 117, nullptr, nullptr, kPlain},
    {"Exit1", "File1", "Exit", nullptr, nullptr, 118, nullptr, nullptr, kPlain},
    {"Folder1", kMainMenu, "F&older", nullptr, nullptr, 200, nullptr, nullptr, kSub},
    {"DirCreate", "Folder1", "Create...", nullptr, nullptr, 201, nullptr, nullptr, kPlain},
    {"DirRemove", "Folder1", "Remove", nullptr, nullptr, 202, nullptr, nullptr, kPlain},
    {"DirRename", "Folder1", "Rename...", nullptr, nullptr, 203, nullptr, nullptr, kPlain},
    {"DirRefresh", "Folder1", "Refresh", "F5", nullptr, 204, nullptr, nullptr, kPlain},
    {"-", "Folder1", nullptr, nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"DirAddAll", "Folder1", "Add all files to bin", nullptr, nullptr, 205, nullptr, nullptr,
     kPlain},
    {"DirAddAllSubs", "Folder1", "Add all files + subfolders to bin", nullptr, nullptr, 206,
     nullptr, nullptr, kPlain},
    {"-", "Folder1", nullptr, nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"FavAdd1", "Folder1", "Add current folder to favorites", nullptr, nullptr, 207, nullptr,
     nullptr, kPlain},
    {"FavEdit1", "Folder1", "Edit favorite folder list...", nullptr, nullptr, 208, nullptr, nullptr,
     kPlain},
    {"Bin1", kMainMenu, "&Bin", nullptr, nullptr, 300, nullptr, nullptr, kSub},
    {"IBLoad", "Bin1", "Load from file...", nullptr, nullptr, 301, nullptr, nullptr, kPlain},
    {"IBSave", "Bin1", "Save to file...", nullptr, nullptr, 302, nullptr, nullptr, kPlain},
    {"-", "Bin1", nullptr, nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"IBRefresh", "Bin1", "Refresh...", nullptr, nullptr, 303, nullptr, nullptr, kPlain},
    {"IBClearSelected", "Bin1", "Clear selected", nullptr, nullptr, 304, nullptr, nullptr, kPlain},
    {"IBClearAll", "Bin1", "Clear all", nullptr, nullptr, 305, nullptr, nullptr, kPlain},
    {"-", "Bin1", nullptr, nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"IBMoveUp", "Bin1", "Move up", "Ctrl+U", nullptr, 306, nullptr, nullptr, kPlain},
    {"IBMoveDown", "Bin1", "Move down", "Ctrl+D", nullptr, 307, nullptr, nullptr, kPlain},
    {"IBSort", "Bin1", "Sort", nullptr, nullptr, 308, nullptr, nullptr, kSub},
    {"IBUnsorted", "IBSort", "Unsorted", nullptr, nullptr, 0, nullptr, nullptr, kCheckedAtStart},
    {"IBSortName", "IBSort", "by Name", nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"IBSortExtension", "IBSort", "by Extension", nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"IBSortSize", "IBSort", "by Size", nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"IBSortDate", "IBSort", "by Date", nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"IBSortWidth", "IBSort", "by Width", nullptr, nullptr, 0, nullptr, nullptr, kDisabledAtStart},
    {"IBSortHeight", "IBSort", "by Height", nullptr, nullptr, 0, nullptr, nullptr,
     kDisabledAtStart},
    {"IBSortColors", "IBSort", "by Colors", nullptr, nullptr, 0, nullptr, nullptr,
     kDisabledAtStart},
    {"IBSortType", "IBSort", "by Type", nullptr, nullptr, 0, nullptr, nullptr, kDisabledAtStart},
    {"IBSortCRC", "IBSort", "by CRC", nullptr, nullptr, 0, nullptr, nullptr, kDisabledAtStart},
    {"IBSortDir", "IBSort", "by Directory", nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"-", "IBSort", nullptr, nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"IBDescending", "IBSort", "Descending order", nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"IBShuffle", "IBSort", "Random shuffle", nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"IBGroupSorted", "Bin1", "Group sorted data", nullptr, nullptr, 309, nullptr, nullptr, kPlain},
    {"IBImageDetails", "Bin1", "Show image details", nullptr, nullptr, 310, nullptr, nullptr,
     kPlain},
    {"IBShowCRC", "Bin1", "Show CRC values", nullptr, nullptr, 311, nullptr, nullptr, kPlain},
    {"-", "Bin1", nullptr, nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"IBLocate", "Bin1", "Locate file in manager", nullptr, nullptr, 312, nullptr, nullptr, kPlain},
    {"Image1", kMainMenu, "&Image", nullptr, nullptr, 400, nullptr, nullptr, kSub},
    {"Undolastchange1", "Image1", "Undo last change", nullptr, nullptr, 401, nullptr, nullptr,
     kPlain},
    {"Cleardisplay1", "Image1", "Clear", nullptr, nullptr, 402, nullptr, nullptr, kPlain},
    {"Clearpasswords1", "Image1", "Clear passwords", "F12", nullptr, 403, nullptr, nullptr, kPlain},
    {"-", "Image1", nullptr, nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"Viewimages1", "Image1", "View images", "Ctrl+I", nullptr, 404, nullptr, nullptr,
     kCheckedAtStart},
    {"Viewthumbnails1", "Image1", "View thumbnails", "Ctrl+T", nullptr, 405, nullptr, nullptr,
     kCheckedAtStart},
    {"Zoommode1", "Image1", "Zoom mode", nullptr, nullptr, 406, nullptr, nullptr, kPlain},
    {"Selectmode1", "Image1", "Select mode", nullptr, nullptr, 407, nullptr, nullptr, kPlain},
    {"-", "Image1", nullptr, nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"Steganography1", "Image1", "Steganography", nullptr, nullptr, 408, nullptr, nullptr, kSub},
    {"StegoInsert1", "Steganography1", "Insert...", nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"StegoExtract1", "Steganography1", "Extract...", nullptr, nullptr, 0, nullptr, nullptr,
     kPlain},
    {"StegoWipe1", "Steganography1", "Wipe", nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"Savetofile1", "Image1", "Save to file...", nullptr, nullptr, 409, nullptr, nullptr, kPlain},
    {"ImportTWAINimage1", "Image1", "Import TWAIN image...", nullptr, nullptr, 410, nullptr,
     nullptr, kPlain},
    {"Countcolors1", "Image1", "Count colors", nullptr, nullptr, 411, nullptr, nullptr, kPlain},
    {"-", "Image1", nullptr, nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"Copytoclipboard1", "Image1", "Copy to clipboard", "Ctrl+C", nullptr, 412, nullptr, nullptr,
     kPlain},
    {"Pastefromclipboard1", "Image1", "Paste from clipboard", "Ctrl+V", nullptr, 413, nullptr,
     nullptr, kPlain},
    {"Crop1", "Image1", "Crop to selection", nullptr, nullptr, 414, nullptr, nullptr, kPlain},
    {"Effects", kMainMenu, "&Effects", nullptr, nullptr, 500, nullptr, nullptr, kSub},
    {"Resize1", "Effects", "Resize...", nullptr, nullptr, 501, nullptr, nullptr, kPlain},
    {"RotateFlip1", "Effects", "Rotate/Flip...", nullptr, nullptr, 502, nullptr, nullptr, kPlain},
    {"GrayScale1", "Effects", "Convert to gray", nullptr, nullptr, 503, nullptr, nullptr, kPlain},
    {"Converttonegative1", "Effects", "Convert to negative", nullptr, nullptr, 504, nullptr,
     nullptr, kPlain},
    {"RemoveRedEye1", "Effects", "Remove red eye", nullptr, nullptr, 505, nullptr, nullptr, kPlain},
    {"ContrastBrightness1", "Effects", "Brightness/Contrast...", nullptr, nullptr, 506, nullptr,
     nullptr, kPlain},
    {"HueSaturationLuminosity1", "Effects", "Hue/Saturation/Luminosity...", nullptr, nullptr, 507,
     nullptr, nullptr, kPlain},
    {"RedGreenBlue1", "Effects", "Red/Green/Blue...", nullptr, nullptr, 508, nullptr, nullptr,
     kPlain},
    {"Tint1", "Effects", "Tint...", nullptr, nullptr, 509, nullptr, nullptr, kPlain},
    {"Gammacorrection1", "Effects", "Gamma correction...", nullptr, nullptr, 510, nullptr, nullptr,
     kPlain},
    {"Sharpen1", "Effects", "Sharpen...", nullptr, nullptr, 511, nullptr, nullptr, kPlain},
    {"Blur1", "Effects", "Blur...", nullptr, nullptr, 512, nullptr, nullptr, kPlain},
    {"Help1", kMainMenu, "&Help", nullptr, nullptr, 600, nullptr, nullptr, kSub},
    {"Contents1", "Help1", "Help Contents", "F1", nullptr, 601, nullptr, nullptr, kPlain},
    {"Checkfornewerversion1", "Help1", "Check for newer version...", nullptr, nullptr, 0, nullptr,
     nullptr, kPlain},
    {"Website1", "Help1", "Tavenor web page", nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"About1", "Help1", "About...", nullptr, nullptr, 603, nullptr, nullptr, kPlain},
    {"FavMenu", nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, kSub},
    {"FavAdd2", "FavMenu", "Add current folder to favorites", nullptr, nullptr, 0, "FavAdd1",
     nullptr, kPlain},
    {"FavEdit2", "FavMenu", "Edit favorite folder list...", nullptr, nullptr, 0, "FavEdit1",
     nullptr, kPlain},
    {"BinMenu", nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, kSub},
    {"AddSelected", "BinMenu", "Add selected files", nullptr, nullptr, 0, "Addtobin1", nullptr,
     kPlain},
    {"AddAll", "BinMenu", "Add all files", nullptr, nullptr, 0, "DirAddAll", nullptr, kPlain},
    {"AddAllSubs", "BinMenu", "Add all files + subfolders", nullptr, nullptr, 0, "DirAddAllSubs",
     nullptr, kPlain},
    {"ClearSelected", "BinMenu", "Clear selected files", nullptr, nullptr, 0, "IBClearSelected",
     nullptr, kPlain},
    {"ClearAll", "BinMenu", "Clear all files", nullptr, nullptr, 0, "IBClearAll", nullptr, kPlain},
    {"ViewMenu", nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, kSub},
    {"Viewimages2", "ViewMenu", "Images", nullptr, nullptr, 0, nullptr, nullptr, kCheckedAtStart},
    {"Viewthumbnails2", "ViewMenu", "Thumbnails", nullptr, nullptr, 0, nullptr, nullptr,
     kCheckedAtStart},
    {"ClearDisplay2", "ViewMenu", "Clear display", nullptr, nullptr, 0, "Cleardisplay1", nullptr,
     kPlain},
    {"Clearpasswords2", "ViewMenu", "Clear passwords", nullptr, nullptr, 0, "Clearpasswords1",
     nullptr, kPlain},
    {"StegoMenu", nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, kSub},
    {"StegoInsert2", "StegoMenu", "Insert...", nullptr, nullptr, 0, "StegoInsert1", nullptr,
     kPlain},
    {"StegoExtract2", "StegoMenu", "Extract...", nullptr, nullptr, 0, "StegoExtract1", nullptr,
     kPlain},
    {"StegoWipe2", "StegoMenu", "Wipe", nullptr, nullptr, 0, "StegoWipe1", nullptr, kPlain},
    {"ImagePopup", nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, kSub},
    {"IClear", "ImagePopup", "Clear", nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"IUndo", "ImagePopup", "Undo last change", nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"IResize", "ImagePopup", "Resize...", nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"ISave", "ImagePopup", "Save to file...", nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"ICopy", "ImagePopup", "Copy to clipboard", nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"IPaste", "ImagePopup", "Paste from clipboard", nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"ICrop", "ImagePopup", "Crop to selection", nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"FilePopup", nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, kSub},
    {"FAdd", "FilePopup", "Add to bin", nullptr, nullptr, 0, "Addtobin1", nullptr, kPlain},
    {"FAddAll", "FilePopup", "Add all to bin", nullptr, nullptr, 0, "DirAddAll", nullptr, kPlain},
    {"FClear", "FilePopup", "Clear from bin", nullptr, nullptr, 0, "IBClearSelected", nullptr,
     kPlain},
    {"FClearAll", "FilePopup", "Clear all from bin", nullptr, nullptr, 0, "IBClearAll", nullptr,
     kPlain},
    {"FCopy", "FilePopup", "Copy...", nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"FMove", "FilePopup", "Move...", nullptr, nullptr, 0, nullptr, nullptr, kPlain},
    {"FDelete", "FilePopup", "Delete...", nullptr, nullptr, 0, "Delete1", nullptr, kPlain},
    {"FRename", "FilePopup", "Rename...", nullptr, nullptr, 0, "Single1", nullptr, kPlain},
    {"FPrint", "FilePopup", "Print...", nullptr, nullptr, 0, "Print1", nullptr, kPlain},
    {"FEncrypt", "FilePopup", "Encrypt...", nullptr, nullptr, 0, "Encrypt1", nullptr, kPlain},
    {"FSelect", "FilePopup", "Select all", nullptr, nullptr, 0, "Selectall1", nullptr, kPlain},
    {"FRefresh", "FilePopup", "Refresh list", nullptr, nullptr, 0, "DirRefresh", nullptr, kPlain},
    {"TreePopup", nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, kSub},
    {"DirCreate2", "TreePopup", "Create new folder...", nullptr, nullptr, 0, "DirCreate", nullptr,
     kPlain},
    {"DirRemove2", "TreePopup", "Remove folder", nullptr, nullptr, 0, "DirRemove", nullptr, kPlain},
    {"DirRename2", "TreePopup", "Rename folder...", nullptr, nullptr, 0, "DirRename", nullptr,
     kPlain},
    {"DirRefresh2", "TreePopup", "Refresh list", nullptr, nullptr, 0, "DirRefresh", nullptr,
     kPlain},
    {"FavAdd3", "TreePopup", "Add to favorites", nullptr, nullptr, 0, "FavAdd1", nullptr, kPlain},
};

// Two null pointers match; a null pointer never matches a string; otherwise the texts are
// compared. It is used through EXPECT_PRED2, so a failure prints both arguments.
bool SameText(const char* a, const char* b) {
    return (a == nullptr || b == nullptr) ? a == b : std::strcmp(a, b) == 0;
}

// Building a std::string from a null pointer is undefined, so a null parent is printed as (none)
// in failure messages.
std::string Text(const char* s) {
    return s == nullptr ? std::string("(none)") : std::string(s);
}

// The names of a parent's rows in order, separators included.
template <typename Rows> std::vector<std::string> ChildrenOf(const Rows& rows, const char* parent) {
    // Works on both TActionRow and TMenuRow, since both have Name and Parent. A parent of nullptr
    // selects the top-level popups, which have no parent.
    std::vector<std::string> names;
    for (const auto& row : rows) {
        if (SameText(row.Parent, parent)) {
            names.emplace_back(row.Name);
        }
    }
    return names;
}

} // namespace

TEST(MainActions, WholeTableMatchesTheMenuTable) {
    // The loops below walk the whole action table, including its separator rows.
    const std::span<const TActionRow> table = MainActionTable();
    // Every item of the menu table is there with its values.
    for (const TMenuRow& want : kMenuTable) {
        // Separator rows have no values of their own. Their places are checked by the per-parent
        // comparison at the end of this test.
        if (std::strcmp(want.Name, "-") == 0) {
            continue;
        }
        // Every failure below then names the row it comes from.
        SCOPED_TRACE(want.Name);
        const TActionRow* row = FindActionRow(want.Name);
        ASSERT_NE(row, nullptr);
        // Text fields go through SameText, so a field set in one table but null in the other
        // fails, such as a shortcut added to SSStop.
        EXPECT_PRED2(SameText, row->Parent, want.Parent);
        EXPECT_PRED2(SameText, row->Caption, want.Caption);
        EXPECT_PRED2(SameText, row->Shortcut, want.Shortcut);
        EXPECT_PRED2(SameText, row->Hint, want.Hint);
        EXPECT_EQ(row->HelpContext, want.HelpContext);
        EXPECT_PRED2(SameText, row->Target, want.Target);
        EXPECT_PRED2(SameText, row->DropDown, want.DropDown);
        // Each State bit has a matching flag: kSub ↔ kActionMenu, kButton ↔ kActionButton,
        // kDisabledAtStart ↔ kActionDisabled, and kCheckedAtStart ↔ kActionChecked.
        EXPECT_EQ((row->Flags & kActionMenu) != 0, (want.State & kSub) != 0);
        EXPECT_EQ((row->Flags & kActionButton) != 0, (want.State & kButton) != 0);
        EXPECT_EQ((row->Flags & kActionDisabled) != 0, (want.State & kDisabledAtStart) != 0);
        EXPECT_EQ((row->Flags & kActionChecked) != 0, (want.State & kCheckedAtStart) != 0);
        // An item that starts checked, or a button that stays down, must be checkable. The reverse
        // is not required of menu items: IBSortCRC is checkable without either bit.
        if (want.State & (kCheckStyle | kCheckedAtStart)) {
            EXPECT_NE(row->Flags & kActionCheckable, 0u);
        }
        // The exact comparison applies to buttons only, so a button such as PlayBtn fails if it is
        // made checkable.
        if (want.State & kButton) {
            // Only the two mode buttons stay down.
            EXPECT_EQ((row->Flags & kActionCheckable) != 0, (want.State & kCheckStyle) != 0);
        }
    }
    // Nothing in our table that the menu table lacks.
    for (const TActionRow& row : table) {
        if (std::strcmp(row.Name, "-") == 0) {
            continue;
        }
        // A linear search through the whole menu table for each row, finding whether the action
        // table holds any row the copy does not list.
        const bool listed =
            std::any_of(std::begin(kMenuTable), std::end(kMenuTable), [&](const TMenuRow& want) {
                return std::strcmp(want.Name, row.Name) == 0;
            });
        EXPECT_TRUE(listed) << row.Name << " is not in the menu table";
    }
    // Each parent holds its items in the menu table's order, separators where it groups them.
    std::vector<const char*> parents = {kMainMenu, "ToolBar1", nullptr};
    // Besides the menu bar, the tool bar and the top-level popups (nullptr), every kSub row is a
    // parent, so each submenu and popup has its item order checked.
    for (const TMenuRow& want : kMenuTable) {
        if (want.State & kSub) {
            parents.push_back(want.Name);
        }
    }
    for (const char* parent : parents) {
        // Both child lists include the "-" entries, so separators must sit at the same positions
        // as well as the items.
        EXPECT_EQ(ChildrenOf(table, parent), ChildrenOf(kMenuTable, parent)) << Text(parent);
    }
}

TEST(MainActions, TheWindowShowsTheMenuTable) {
    TScopedSettingsFolder settingsFolder;
    TTempHome home;
    // Settings is reset before the form is built, so the form starts from defaults.
    Settings = TSettings();
    {
        // The form lives inside the block, so it is destroyed before the final Settings reset.
        TMainForm form;
        // The names of a container's items in order, "-" for a separator.
        auto names = [](const QList<QAction*>& actions) {
            std::vector<std::string> out;
            for (const QAction* a : actions) {
                // A separator is written as "-" to line up with the table's separator rows; every
                // other action is listed under its objectName.
                out.push_back(a->isSeparator() ? std::string("-") : a->objectName().toStdString());
            }
            return out;
        };
        // The bar's menus and the tool bar's buttons are compared in order, separators included.
        EXPECT_EQ(names(form.menuBar()->actions()), ChildrenOf(kMenuTable, kMainMenu));
        EXPECT_EQ(names(form.ToolBar1->actions()), ChildrenOf(kMenuTable, "ToolBar1"));
        for (const TMenuRow& want : kMenuTable) {
            if (std::strcmp(want.Name, "-") == 0) {
                continue;
            }
            SCOPED_TRACE(want.Name);
            if (want.State & kSub) {
                QMenu* menu = form.menu(want.Name);
                ASSERT_NE(menu, nullptr);
                // Top-level popups have a null caption and are never shown as a titled submenu, so
                // their title is not checked.
                if (want.Parent != nullptr) {
                    EXPECT_EQ(menu->title(), QString::fromLatin1(want.Caption));
                }
                std::vector<std::string> items = names(menu->actions());
                // The favourites menu lists the favourite folders after its own items.
                const std::vector<std::string> own = ChildrenOf(kMenuTable, want.Name);
                // Only a longer FavMenu is trimmed. A FavMenu with fewer items than its own rows
                // still fails the comparison.
                if (std::strcmp(want.Name, "FavMenu") == 0 && items.size() > own.size()) {
                    items.resize(own.size());
                }
                EXPECT_EQ(items, own);
                continue;
            }
            // Every row that is not a menu must exist as an action of the form, looked up by the
            // row's name.
            QAction* a = form.action(want.Name);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->text(), QString::fromLatin1(want.Caption));
            // The expected shortcut is parsed through QKeySequence, so parsed sequences are
            // compared rather than strings. A row without a shortcut expects an empty sequence.
            EXPECT_EQ(a->shortcut(), want.Shortcut
                                         ? QKeySequence(QString::fromLatin1(want.Shortcut))
                                         : QKeySequence());
            // Only the tool bar rows carry hints, and a hint is checked as the action's tool tip.
            if (want.Hint != nullptr) {
                EXPECT_EQ(a->toolTip(), QString::fromLatin1(want.Hint));
            }
            // Only items that start checked are checked here; no item is checked to start
            // unchecked.
            if (want.State & kCheckedAtStart) {
                EXPECT_TRUE(a->isChecked());
            }
        }
    }
    // Resets Settings again after the form is gone, so whatever the window wrote to Settings does
    // not reach later tests.
    Settings = TSettings();
}
