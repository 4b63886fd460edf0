/*
 * Builds file records and their date texts from stat results and time conversions. StatPath serves
 * the size and date readers and the path form of NewFileRecord, which splits the path and passes
 * the stat result to the folder form. Every date goes through LocalTime and YearInRange, so a time
 * that does not fit time_t or lies outside 1601 to 9999 becomes a fixed placeholder text.
 */
#include "app/FileRecord.h"

#include "platform/FileTimes.h"
#include "platform/NameCollation.h"

#include <QFile>
#include <QStringList>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

namespace {

bool StatPath(const QString& path, struct stat& st) {
    // An empty encoded name is refused before stat is called, so an empty path counts as not
    // found.
    const QByteArray raw = QFile::encodeName(path);
    return !raw.isEmpty() && ::stat(raw.constData(), &st) == 0;
}

bool LocalTime(int64_t unixSeconds, struct tm& out) {
    const time_t t = static_cast<time_t>(unixSeconds);
    // With a 32-bit time_t a value above 2^31-1 wraps in the cast, and this round trip catches it.
    if (static_cast<int64_t>(t) != unixSeconds) {
        return false;
    }
    return ::localtime_r(&t, &out) != nullptr;
}

bool YearInRange(const struct tm& tm) {
    const int64_t year = int64_t{tm.tm_year} + 1900;
    return year >= 1601 && year <= 9999;
}

} // namespace

int64_t GetFileSize64(const QString& path) {
    struct stat st {};
    // Folders and other non-regular entries report 0, as missing paths do.
    if (!StatPath(path, st) || !S_ISREG(st.st_mode)) {
        return 0;
    }
    return static_cast<int64_t>(st.st_size);
}

QString FileDateText(int64_t unixSeconds) {
    struct tm tm {};
    if (!LocalTime(unixSeconds, tm) || !YearInRange(tm)) {
        return QStringLiteral("?");
    }
    // Dates are kept in the two-second steps that the bin lists store, so seconds are even.
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d  %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec & ~1);
    return QString::fromLatin1(text);
}

QString GetFileDateText(const QString& path) {
    struct stat st {};
    if (!StatPath(path, st)) {
        return QStringLiteral("?");
    }
    return FileDateText(static_cast<int64_t>(st.st_mtim.tv_sec));
}

QString FileTimeToText(uint64_t fileTime) {
    static const QString kZero = QStringLiteral("0000-00-00  00:00:00");
    if (fileTime == 0) {
        return kZero;
    }
    int64_t seconds = 0;
    uint32_t nanoseconds = 0;
    // The converted seconds face the same time_t and year checks, so an out-of-range FILETIME also
    // gives the zero text.
    FileTimeToUnix(fileTime, seconds, nanoseconds);
    struct tm tm {};
    if (!LocalTime(seconds, tm) || !YearInRange(tm)) {
        return kZero;
    }
    // Hours 0 and 12 both show as 12: 00:30 gives 12:30 am and 12:30 gives 12:30 pm.
    const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d  %02d:%02d:%02d %s", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, hour12, tm.tm_min, tm.tm_sec,
                  tm.tm_hour < 12 ? "am" : "pm");
    return QString::fromLatin1(text);
}

std::unique_ptr<TFileRecord> NewFileRecord(const QString& folder, const QString& name,
                                           const struct stat* status) {
    auto record = std::make_unique<TFileRecord>();
    record->Group = kNoGroup;
    record->Folder = folder;
    record->Name = name;
    if (status != nullptr) {
        // Only regular files carry a size; a folder's st_size is not used.
        record->Size = S_ISREG(status->st_mode) ? static_cast<int64_t>(status->st_size) : 0;
        record->Date = FileDateText(static_cast<int64_t>(status->st_mtim.tv_sec));
    } else {
        record->Size = 0;
        record->Date = QStringLiteral("?");
    }
    record->DetailsPending = true;
    record->CRCPending = true;
    record->Mark = 0;
    return record;
}

std::unique_ptr<TFileRecord> NewFileRecord(const QString& path) {
    // Only "/" separates folders here; ":" and "\" are ordinary name characters.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // With no "/", lastIndexOf gives -1, so Folder is empty and Name is the whole path; "/a/b.jpg"
    // gives Folder "/a/" and Name "b.jpg".
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    struct stat st {};
    return NewFileRecord(folder, name, StatPath(path, st) ? &st : nullptr);
}

int CompareRecordNames(const TFileRecord& a, const TFileRecord& b) {
    return CompareNames(a.Name, b.Name);
}

void SortRecordsByName(TFileRecordList& list) {
    QStringList names;
    names.reserve(static_cast<qsizetype>(list.size()));
    for (const auto& record : list) {
        names.append(record->Name);
    }
    // The order's indices match list positions because names was filled in list order.
    const std::vector<int> order = NameOrder(names);
    TFileRecordList sorted;
    sorted.reserve(list.size());
    for (int index : order) {
        // Moving leaves null pointers in list until the swap puts the sorted vector in its place.
        sorted.push_back(std::move(list[static_cast<size_t>(index)]));
    }
    list.swap(sorted);
}
