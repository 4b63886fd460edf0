/*
 * Converts Unix seconds and nanoseconds to FILETIME counts and back, and reads or sets file times
 * by path or by descriptor. Reads go through statx and FromStatx, which fills all three TFileTimes
 * fields. Writes go through ToTimespecs, which turns the two FILETIME values into the
 * access-then-write timespec pair that utimensat and futimens take.
 */
#include "platform/FileTimes.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>

uint64_t UnixToFileTime(int64_t seconds, uint32_t nanoseconds) {
    // 11644473600 seconds lie between 1601 and 1970.
    const int64_t minSeconds = -11644473600LL;
    if (seconds < minSeconds) {
        return 0;
    }
    // Whole seconds since 1601: Unix second 0 gives 11644473600, which times 10000000 is
    // kFileTimeUnixEpoch.
    const uint64_t units = static_cast<uint64_t>(seconds - minSeconds);
    // Saturates at UINT64_MAX instead of wrapping when the product plus the 100 ns part would pass
    // 64 bits; nanoseconds below 100 are dropped.
    if (units > (UINT64_MAX - nanoseconds / 100) / 10000000ULL) {
        return UINT64_MAX;
    }
    return units * 10000000ULL + nanoseconds / 100;
}

void FileTimeToUnix(uint64_t fileTime, int64_t& seconds, uint32_t& nanoseconds) {
    const uint64_t whole = fileTime / 10000000ULL;
    // FILETIME 0 gives -11644473600 seconds; the remainder times 100 always stays below one
    // second.
    seconds = static_cast<int64_t>(whole) - 11644473600LL;
    nanoseconds = static_cast<uint32_t>((fileTime % 10000000ULL) * 100);
}

static bool FromStatx(const struct statx& st, TFileTimes& times) {
    times.LastAccessTime = UnixToFileTime(st.stx_atime.tv_sec, st.stx_atime.tv_nsec);
    times.LastWriteTime = UnixToFileTime(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec);
    // The mask tells whether statx actually filled the birth time on this file system.
    if (st.stx_mask & STATX_BTIME) {
        times.CreationTime = UnixToFileTime(st.stx_btime.tv_sec, st.stx_btime.tv_nsec);
    } else {
        times.CreationTime = UnixToFileTime(st.stx_ctime.tv_sec, st.stx_ctime.tv_nsec);
    }
    return true;
}

bool ReadFileTimes(const QString& path, TFileTimes& times) {
    struct statx st {};
    const QByteArray name = QFile::encodeName(path);
    if (statx(AT_FDCWD, name.constData(), 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
        return false;
    }
    return FromStatx(st, times);
}

bool ReadFileTimes(int fd, TFileTimes& times) {
    struct statx st {};
    // An empty path with AT_EMPTY_PATH makes statx describe the descriptor itself.
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
        return false;
    }
    return FromStatx(st, times);
}

static void ToTimespecs(uint64_t lastAccessTime, uint64_t lastWriteTime, timespec ts[2]) {
    int64_t s;
    uint32_t ns;
    FileTimeToUnix(lastAccessTime, s, ns);
    ts[0].tv_sec = static_cast<time_t>(s);
    ts[0].tv_nsec = ns;
    FileTimeToUnix(lastWriteTime, s, ns);
    ts[1].tv_sec = static_cast<time_t>(s);
    ts[1].tv_nsec = ns;
}

bool SetFileTimes(const QString& path, uint64_t lastAccessTime, uint64_t lastWriteTime) {
    struct timespec ts[2];
    ToTimespecs(lastAccessTime, lastWriteTime, ts);
    const QByteArray name = QFile::encodeName(path);
    // Flags 0 follow a symbolic link at the path.
    return utimensat(AT_FDCWD, name.constData(), ts, 0) == 0;
}

bool SetFileTimes(int fd, uint64_t lastAccessTime, uint64_t lastWriteTime) {
    struct timespec ts[2];
    ToTimespecs(lastAccessTime, lastWriteTime, ts);
    return futimens(fd, ts) == 0;
}
