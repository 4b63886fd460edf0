#pragma once
// The namespace the folder trees show: a virtual "Desktop" root whose children are the home
// folder, the desktop folder (when it exists and is not the home folder) and "Computer", which
// holds the root file system and the mounted volumes. Items are named by item lists: values that
// name an item from the root down, one item per level. Names are kept as the file system's bytes,
// so two folders whose names differ only in case or in bytes that do not decode are never taken
// for one another.
#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

enum class TItemKind : uint8_t { Home, DesktopFolder, Computer, Volume, Name };

struct TItem {
    TItemKind Kind = TItemKind::Name;
    QByteArray Bytes; // a Name's bytes; a Volume's mount path; empty for the others
    bool operator==(const TItem&) const = default;
};

// An absolute list names an item from the Desktop root down; the empty list is the root itself.
using TItemList = std::vector<TItem>;

// Item-list operations.
int PidlCount(const TItemList& list);
// Keeps the first n items.
void PidlTruncate(TItemList& list, int n);
// Drops the last item; the empty list stays empty.
void PidlStripLast(TItemList& list);
// The last item as a relative list of one item; empty for the empty list.
TItemList PidlLastItem(const TItemList& list);
TItemList PidlConcat(const TItemList& first, const TItemList& second);
bool PidlEqual(const TItemList& a, const TItemList& b);
// True for the same item and for each of its descendants.
bool PidlIsPrefix(const TItemList& ancestor, const TItemList& list);
bool PidlIsDesktop(const TItemList& list);
const TItemList& DesktopPidl();

// Attribute bits.
constexpr uint32_t kSfgaoCanCopy = 0x1;
constexpr uint32_t kSfgaoCanMove = 0x2;
constexpr uint32_t kSfgaoCanLink = 0x4;
constexpr uint32_t kSfgaoCanRename = 0x10;
constexpr uint32_t kSfgaoShared = 0x00020000;
constexpr uint32_t kSfgaoFileSysAncestor = 0x10000000;
constexpr uint32_t kSfgaoFileSystem = 0x40000000;
constexpr uint32_t kSfgaoHasSubfolder = 0x80000000;

// A special folder that can be the root of a tree. Only the four that exist here map to a folder.
enum class TRootSpecial {
    rsDesktop,
    rsInternet,
    rsPrograms,
    rsControls,
    rsPrinters,
    rsPersonal,
    rsFavorites,
    rsStartUp,
    rsRecent,
    rsSendTo,
    rsBitBucket,
    rsStartMenu,
    rsDesktopDirectory,
    rsDrives,
    rsNetWork,
    rsNetHood,
    rsFonts,
    rsTemplates,
    rsCommonStartMenu,
    rsCommonPrograms,
    rsCommonStartUp,
    rsCommonDesktopDirectory,
    rsAppData,
    rsPrintHood,
    rsAltStartUp,
    rsCommonAltStartUp,
    rsCommonFavorites,
    rsInternetCache,
    rsCookies,
    rsHistory
};
// The text form of a value ("rsDesktop"), and back (ignoring case); false when no value matches.
QString RootSpecialName(TRootSpecial value);
bool RootSpecialFromName(const QString& name, TRootSpecial& value);

// An operation that can fail says why in Error (empty on success).
struct TPidlResult {
    TItemList List;
    QString Error;
    bool Ok() const { return Error.isEmpty(); }
};

// Parses an absolute path (lexically: "." and ".." are resolved, links are not) into the list
// under the branch with the longest matching folder (desktop folder, home folder, a volume, "/").
// A relative or missing path is an error with its reason.
TPidlResult PathToPidl(const QString& path);
TPidlResult SpecialFolderPidl(TRootSpecial value);
QString SpecialFolderPath(TRootSpecial value);

// The file-system path of an item: "/" keeps its slash, other folders have none; empty for the
// Desktop root and Computer.
QString PidlToPath(const TItemList& list);
QByteArray PidlToRawPath(const TItemList& list);
// The name shown for an item.
QString PidlDisplayName(const TItemList& list);
// The requested attribute bits that the item has.
uint32_t PidlAttributes(const TItemList& list, uint32_t requested);
bool PidlHasAttributes(const TItemList& list, uint32_t mask);
bool IsFileSystemFolder(const TItemList& list);
// The item can still be reached as a folder.
bool ItemExists(const TItemList& list);

// The folders directly under an item, as relative items in the order the file system gives them
// (fixed order for the virtual items). Hidden folders (names starting with ".") and names that do
// not survive decoding are left out. False with a reason when the folder cannot be read.
bool EnumFolders(const TItemList& list, std::vector<TItem>& children, QString* error = nullptr);

// The mount points shown under Computer: "/" first, then every mounted volume that holds user
// files, from /proc/self/mountinfo (or the given text).
QStringList MountedVolumes();
QStringList MountedVolumesFrom(const QByteArray& mountinfo);
// Every mount point of /proc/self/mountinfo, as raw paths.
QSet<QByteArray> MountPoints();
