/*
 * Models a browsable folder tree as item lists. The empty list is the top, shown as "Desktop". Its
 * children are Home, the desktop folder when it differs from home, and Computer. Computer holds
 * one Volume per mounted volume, and Name items carry raw path bytes below any of these branches.
 * PathToPidl turns an absolute path into a list by choosing the longest branch folder that
 * contains it, and PidlToRawPath joins a list back into bytes. Volumes come from
 * /proc/self/mountinfo with pseudo and system mounts filtered out; attributes, existence and child
 * folders are read with stat, access and readdir at each call.
 */
#include "app/ShellNamespace.h"

#include "app/SubfolderProbe.h"

#include "platform/RawNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// RootSpecialName indexes this table by the enum's integer value and RootSpecialFromName returns
// the matching index, so entry i must name value i.
constexpr const char* kRootSpecialNames[] = {"rsDesktop",
                                             "rsInternet",
                                             "rsPrograms",
                                             "rsControls",
                                             "rsPrinters",
                                             "rsPersonal",
                                             "rsFavorites",
                                             "rsStartUp",
                                             "rsRecent",
                                             "rsSendTo",
                                             "rsBitBucket",
                                             "rsStartMenu",
                                             "rsDesktopDirectory",
                                             "rsDrives",
                                             "rsNetWork",
                                             "rsNetHood",
                                             "rsFonts",
                                             "rsTemplates",
                                             "rsCommonStartMenu",
                                             "rsCommonPrograms",
                                             "rsCommonStartUp",
                                             "rsCommonDesktopDirectory",
                                             "rsAppData",
                                             "rsPrintHood",
                                             "rsAltStartUp",
                                             "rsCommonAltStartUp",
                                             "rsCommonFavorites",
                                             "rsInternetCache",
                                             "rsCookies",
                                             "rsHistory"};

QByteArray HomeRaw() {
    // cleanPath drops a trailing slash, so these bytes compare equal to cleaned paths in
    // UnderFolder.
    return QFile::encodeName(QDir::cleanPath(QDir::homePath()));
}

bool IsDirectory(const QByteArray& raw) {
    struct stat st {};
    // An empty path is rejected before stat. stat follows symlinks, so a link to a folder counts
    // as a folder.
    return !raw.isEmpty() && ::stat(raw.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The desktop folder, or empty when it is missing or is the home folder itself.
QByteArray DesktopRaw() {
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty()) {
        return {};
    }
    const QByteArray raw = QFile::encodeName(QDir::cleanPath(desktop));
    // A desktop equal to home yields empty, so no separate DesktopFolder branch is offered and
    // UnderFolder never matches it.
    if (raw == HomeRaw() || !IsDirectory(raw)) {
        return {};
    }
    return raw;
}

// Appends the name items of `rest` (a path below a branch folder, without a leading "/").
void AppendNames(TItemList& list, const QByteArray& rest) {
    // Empty parts are skipped, so "a//b/" gives the two Name items "a" and "b".
    for (const QByteArray& part : rest.split('/')) {
        if (!part.isEmpty()) {
            list.push_back({TItemKind::Name, part});
        }
    }
}

// `raw` equals `folder` or lies below it; `rest` is what follows.
bool UnderFolder(const QByteArray& raw, const QByteArray& folder, QByteArray& rest) {
    // An empty folder, such as a missing desktop, never matches.
    if (folder.isEmpty()) {
        return false;
    }
    if (folder == "/") {
        // Every absolute path lies under "/"; "/etc/x" gives rest "etc/x".
        rest = raw.mid(1);
        return raw.startsWith('/');
    }
    if (raw == folder) {
        rest.clear();
        return true;
    }
    // The byte after the folder must be "/". With folder "/data/img", the path "/data/img/a" gives
    // rest "a", while "/data/images" does not match. startsWith with a different, longer raw path
    // keeps at() in range.
    if (raw.startsWith(folder) && raw.at(folder.size()) == '/') {
        rest = raw.mid(folder.size() + 1);
        return true;
    }
    return false;
}

QByteArray Unescape(const QByteArray& field) {
    // mountinfo writes space, tab, newline and backslash as three octal digits.
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Example: "/mnt/my\040disk" becomes "/mnt/my disk". A backslash not followed by three
        // octal digits is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = digits.size() == 3;
            for (char c : digits) {
                ok = ok && c >= '0' && c <= '7';
            }
            if (ok) {
                out.append(static_cast<char>(digits.toInt(nullptr, 8)));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return out;
}

bool PseudoFileSystem(const QByteArray& type) {
    static const char* const kPseudo[] = {
        "proc",      "sysfs",       "devpts",          "devtmpfs",   "cgroup",
        "cgroup2",   "securityfs",  "debugfs",         "tracefs",    "pstore",
        "bpf",       "mqueue",      "hugetlbfs",       "configfs",   "fusectl",
        "autofs",    "binfmt_misc", "efivarfs",        "nsfs",       "rpc_pipefs",
        "selinuxfs", "ramfs",       "fuse.gvfsd-fuse", "fuse.portal"};
    for (const char* pseudo : kPseudo) {
        // Types are compared exactly, so "fuse.gvfsd-fuse" is listed but other fuse types are not.
        if (type == pseudo) {
            return true;
        }
    }
    return false;
}

bool SystemMountPoint(const QByteArray& path) {
    // Example: "/boot/efi" and "/run/user/1000" are system mounts, while "/run/media/x/usb" is
    // kept through the exception below.
    for (const char* prefix : {"/proc", "/sys", "/dev", "/run", "/boot", "/snap", "/var/lib"}) {
        QByteArray rest;
        if (UnderFolder(path, prefix, rest)) {
            // Removable media mounted by the desktop live under /run/media.
            QByteArray media;
            return !UnderFolder(path, "/run/media", media);
        }
    }
    return false;
}

} // namespace

int PidlCount(const TItemList& list) {
    return static_cast<int>(list.size());
}

void PidlTruncate(TItemList& list, int n) {
    // A negative n, or an n at or beyond the size, leaves the list unchanged.
    if (n >= 0 && static_cast<size_t>(n) < list.size()) {
        list.resize(static_cast<size_t>(n));
    }
}

void PidlStripLast(TItemList& list) {
    if (!list.empty()) {
        list.pop_back();
    }
}

TItemList PidlLastItem(const TItemList& list) {
    if (list.empty()) {
        return {};
    }
    // The result is a one-item list, not a reference into the original.
    return {list.back()};
}

TItemList PidlConcat(const TItemList& first, const TItemList& second) {
    TItemList out = first;
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

bool PidlEqual(const TItemList& a, const TItemList& b) {
    return a == b;
}

bool PidlIsPrefix(const TItemList& ancestor, const TItemList& list) {
    // Equal lists count as a prefix, and the empty list is a prefix of every list.
    return ancestor.size() <= list.size() &&
           std::equal(ancestor.begin(), ancestor.end(), list.begin());
}

bool PidlIsDesktop(const TItemList& list) {
    return list.empty();
}

const TItemList& DesktopPidl() {
    // A static empty list, so the returned reference stays valid.
    static const TItemList desktop;
    return desktop;
}

QString RootSpecialName(TRootSpecial value) {
    return QString::fromLatin1(kRootSpecialNames[static_cast<int>(value)]);
}

// The match ignores letter case; on failure, value is left untouched.
bool RootSpecialFromName(const QString& name, TRootSpecial& value) {
    for (int i = 0; i < static_cast<int>(std::size(kRootSpecialNames)); ++i) {
        if (name.compare(QLatin1String(kRootSpecialNames[i]), Qt::CaseInsensitive) == 0) {
            value = static_cast<TRootSpecial>(i);
            return true;
        }
    }
    return false;
}

TPidlResult PathToPidl(const QString& path) {
    TPidlResult result;
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/'))) {
        result.Error = QStringLiteral("The path \"%1\" is not an absolute path.").arg(path);
        return result;
    }
    // Cleaning removes "." and ".." parts and repeated slashes before stat and the prefix
    // matching.
    const QByteArray raw = QFile::encodeName(QDir::cleanPath(path));
    struct stat st {};
    if (::stat(raw.constData(), &st) != 0) {
        result.Error =
            QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return result;
    }
    // The branch with the longest folder that holds the path.
    QByteArray bestRest;
    qsizetype bestLength = -1;
    TItemList best;
    auto consider = [&](const QByteArray& folder, const TItemList& branch) {
        QByteArray rest;
        // Only a strictly longer folder wins, and volumes are considered first. When home is
        // itself a mount point, both have the same length, so the Volume branch is kept. Example:
        // home "/home/u" and volume "/home" give, for "/home/u/Pictures", lengths 1, 5 and 7, so
        // the result is Home then Name "Pictures".
        if (UnderFolder(raw, folder, rest) && folder.size() > bestLength) {
            bestLength = folder.size();
            bestRest = rest;
            best = branch;
        }
    };
    for (const QString& volume : MountedVolumes()) {
        const QByteArray v = QFile::encodeName(volume);
        consider(v, {{TItemKind::Computer, {}}, {TItemKind::Volume, v}});
    }
    consider(HomeRaw(), {{TItemKind::Home, {}}});
    // A desktop below home is longer than home, so paths inside it map to the DesktopFolder
    // branch.
    consider(DesktopRaw(), {{TItemKind::DesktopFolder, {}}});
    if (bestLength < 0) {
        best = {{TItemKind::Computer, {}}, {TItemKind::Volume, "/"}};
        bestRest = raw.mid(1);
    }
    AppendNames(best, bestRest);
    result.List = best;
    return result;
}

TPidlResult SpecialFolderPidl(TRootSpecial value) {
    TPidlResult result;
    switch (value) {
    // The empty list with no error is the top of the tree.
    case TRootSpecial::rsDesktop:
        return result;
    case TRootSpecial::rsDrives:
        result.List = {{TItemKind::Computer, {}}};
        return result;
    case TRootSpecial::rsDesktopDirectory: {
        const QByteArray desktop = DesktopRaw();
        if (desktop.isEmpty()) {
            // With no desktop distinct from home, the home path is returned instead, which
            // PathToPidl maps to the Home branch.
            return PathToPidl(QDir::homePath());
        }
        result.List = {{TItemKind::DesktopFolder, {}}};
        return result;
    }
    case TRootSpecial::rsPersonal: {
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // A missing or non-folder documents location falls back to home.
        if (documents.isEmpty() || !QFileInfo(documents).isDir()) {
            documents = QDir::homePath();
        }
        return PathToPidl(documents);
    }
    default:
        result.Error = QStringLiteral("The folder %1 is not available on this system.")
                           .arg(RootSpecialName(value));
        return result;
    }
}

QString SpecialFolderPath(TRootSpecial value) {
    const TPidlResult r = SpecialFolderPidl(value);
    // A special folder that is not available gives an empty string.
    return r.Ok() ? PidlToPath(r.List) : QString();
}

QByteArray PidlToRawPath(const TItemList& list) {
    if (list.empty()) {
        return {};
    }
    QByteArray path;
    size_t i = 0;
    // Only Home, DesktopFolder or a Computer followed by a Volume can start a path; anything else,
    // including Computer alone, gives empty bytes.
    switch (list[0].Kind) {
    case TItemKind::Home:
        path = HomeRaw();
        i = 1;
        break;
    case TItemKind::DesktopFolder:
        path = DesktopRaw();
        if (path.isEmpty()) {
            return {};
        }
        i = 1;
        break;
    case TItemKind::Computer:
        if (list.size() < 2 || list[1].Kind != TItemKind::Volume) {
            return {};
        }
        path = list[1].Bytes;
        i = 2;
        break;
    default:
        return {};
    }
    for (; i < list.size(); ++i) {
        if (list[i].Kind != TItemKind::Name) {
            return {};
        }
        // The slash is added only when missing, so volume "/" plus "etc" gives "/etc", not
        // "//etc".
        if (!path.endsWith('/')) {
            path.append('/');
        }
        path.append(list[i].Bytes);
    }
    return path;
}

QString PidlToPath(const TItemList& list) {
    return QFile::decodeName(PidlToRawPath(list));
}

QString PidlDisplayName(const TItemList& list) {
    if (list.empty()) {
        return QStringLiteral("Desktop");
    }
    const TItem& last = list.back();
    switch (last.Kind) {
    case TItemKind::Home:
        return QStringLiteral("Home");
    case TItemKind::DesktopFolder: {
        // A missing desktop decodes to an empty name and falls back to "Desktop folder".
        const QString name = QFileInfo(QFile::decodeName(DesktopRaw())).fileName();
        return name.isEmpty() ? QStringLiteral("Desktop folder") : name;
    }
    case TItemKind::Computer:
        return QStringLiteral("Computer");
    case TItemKind::Volume: {
        if (last.Bytes == "/") {
            return QStringLiteral("File System");
        }
        const QStorageInfo info(QFile::decodeName(last.Bytes));
        const QString label = info.isValid() ? info.name() : QString();
        const QString path = QFile::decodeName(last.Bytes);
        // Example: a volume labelled "USB" at "/media/usb" shows as "USB (/media/usb)"; without a
        // label, just the path shows.
        return label.isEmpty() ? path : QStringLiteral("%1 (%2)").arg(label, path);
    }
    case TItemKind::Name:
        return QFile::decodeName(last.Bytes);
    }
    return {};
}

uint32_t PidlAttributes(const TItemList& list, uint32_t requested) {
    uint32_t attributes = 0;
    // The top and Computer alone are never FileSystem, so IsFileSystemFolder is false for them
    // even though they report FileSysAncestor.
    if (list.empty() || (list.size() == 1 && list[0].Kind == TItemKind::Computer)) {
        attributes = kSfgaoFileSysAncestor | kSfgaoHasSubfolder;
        return attributes & requested;
    }
    const QByteArray raw = PidlToRawPath(list);
    struct stat st {};
    if (raw.isEmpty() || ::stat(raw.constData(), &st) != 0) {
        return 0;
    }
    attributes |= kSfgaoFileSystem | kSfgaoCanLink;
    if (S_ISDIR(st.st_mode)) {
        attributes |= kSfgaoFileSysAncestor;
        // FolderHasSubfolders reads the folder, so it runs only when the caller asks for that bit.
        if ((requested & kSfgaoHasSubfolder) != 0 && FolderHasSubfolders(raw)) {
            attributes |= kSfgaoHasSubfolder;
        }
    }
    if (::access(raw.constData(), R_OK) == 0) {
        attributes |= kSfgaoCanCopy;
    }
    // Only Name items can be renamed or moved, and only when the parent folder is writable. For
    // "/x" the slash is at 0, so the parent is "/".
    if ((requested & (kSfgaoCanRename | kSfgaoCanMove)) != 0 &&
        list.back().Kind == TItemKind::Name) {
        const qsizetype slash = raw.lastIndexOf('/');
        const QByteArray parent = slash <= 0 ? QByteArray("/") : raw.left(slash);
        if (::access(parent.constData(), W_OK) == 0) {
            attributes |= kSfgaoCanRename | kSfgaoCanMove;
        }
    }
    // The result is masked, so bits that were not requested never show even when computed.
    return attributes & requested;
}

bool PidlHasAttributes(const TItemList& list, uint32_t mask) {
    // A zero mask is false rather than trivially true.
    return mask != 0 && (PidlAttributes(list, mask) & mask) == mask;
}

bool IsFileSystemFolder(const TItemList& list) {
    return PidlHasAttributes(list, kSfgaoFileSystem | kSfgaoFileSysAncestor);
}

bool ItemExists(const TItemList& list) {
    if (list.empty()) {
        return true;
    }
    if (list.size() == 1 && list[0].Kind == TItemKind::Computer) {
        return true;
    }
    // The desktop branch exists only while a desktop distinct from home does.
    if (list.size() == 1 && list[0].Kind == TItemKind::DesktopFolder && DesktopRaw().isEmpty()) {
        return false;
    }
    if (list.size() >= 2 && list[0].Kind == TItemKind::Computer) {
        const QString volume = QFile::decodeName(list[1].Bytes);
        // A volume that is no longer mounted is reported missing, even if its folder still exists.
        if (!MountedVolumes().contains(volume)) {
            return false;
        }
    }
    return IsDirectory(PidlToRawPath(list));
}

bool EnumFolders(const TItemList& list, std::vector<TItem>& children, QString* error) {
    children.clear();
    if (list.empty()) {
        // The top's children come in a fixed order: Home, then the desktop folder when present,
        // then Computer.
        children.push_back({TItemKind::Home, {}});
        if (!DesktopRaw().isEmpty()) {
            children.push_back({TItemKind::DesktopFolder, {}});
        }
        children.push_back({TItemKind::Computer, {}});
        return true;
    }
    if (list.size() == 1 && list[0].Kind == TItemKind::Computer) {
        for (const QString& volume : MountedVolumes()) {
            children.push_back({TItemKind::Volume, QFile::encodeName(volume)});
        }
        return true;
    }
    const QByteArray raw = PidlToRawPath(list);
    // O_DIRECTORY makes a non-folder fail at open.
    const int fd = raw.isEmpty() ? -1 : ::open(raw.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (dir == nullptr) {
        // errno is saved before close, which could overwrite it. On success, fdopendir owns fd,
        // and closedir below closes it.
        const int saved = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        if (error != nullptr) {
            *error = QStringLiteral("%1: %2").arg(QFile::decodeName(raw),
                                                  QString::fromLocal8Bit(std::strerror(saved)));
        }
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue; // hidden folders, "." and ".."
        }
        bool isDir = entry->d_type == DT_DIR;
        // An unknown type or a symlink is resolved with fstatat following links, so a link to a
        // folder is listed as a folder.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st {};
            isDir = ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        const size_t length = std::strlen(entry->d_name);
        // Names that fail NameSurvivesDecoding are left out of the children.
        if (isDir && NameSurvivesDecoding(entry->d_name, length)) {
            children.push_back(
                {TItemKind::Name, QByteArray(entry->d_name, static_cast<qsizetype>(length))});
        }
    }
    ::closedir(dir);
    return true;
}

QStringList MountedVolumesFrom(const QByteArray& mountinfo) {
    QStringList volumes{QStringLiteral("/")};
    // Example: "36 35 98:0 /mnt1 /mnt/p rw master:1 - ext3 /dev/root rw" gives mount point
    // "/mnt/p" (field 4) and type "ext3", the field after the "-" at index 7.
    for (const QByteArray& line : mountinfo.split('\n')) {
        // id parent major:minor root mountpoint options [optional fields] - type source options
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        // A "-" before index 6 means too few leading fields, and a line with nothing after the "-"
        // has no type; both, like the final empty line, are skipped.
        if (fields.size() < 5 || dash < 6 || dash + 1 >= fields.size()) {
            continue;
        }
        const QByteArray mountPoint = Unescape(fields[4]);
        const QByteArray type = fields[dash + 1];
        if (mountPoint == "/" || !mountPoint.startsWith('/') || PseudoFileSystem(type) ||
            SystemMountPoint(mountPoint) || !NameSurvivesDecoding(mountPoint)) {
            continue;
        }
        const QString path = QFile::decodeName(mountPoint);
        // A folder mounted more than once is listed once.
        if (!volumes.contains(path)) {
            volumes.append(path);
        }
    }
    // Only the entries after "/" are sorted, so "/" stays first.
    std::sort(volumes.begin() + 1, volumes.end());
    return volumes;
}

QStringList MountedVolumes() {
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly)) {
        // An unreadable mountinfo still gives "/", so the list always has the root volume.
        return {QStringLiteral("/")};
    }
    QStringList volumes = MountedVolumesFrom(file.readAll());
    // Bind mounts of single files are not folders to browse.
    volumes.erase(
        std::remove_if(volumes.begin() + 1, volumes.end(),
                       [](const QString& v) { return !IsDirectory(QFile::encodeName(v)); }),
        volumes.end());
    return volumes;
}

// Unlike MountedVolumes, this keeps every mount point, pseudo and system ones included, as
// unescaped raw bytes, and gives an empty set when the file cannot be read.
QSet<QByteArray> MountPoints() {
    QSet<QByteArray> points;
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly)) {
        return points;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 5) {
            points.insert(Unescape(fields[4]));
        }
    }
    return points;
}
