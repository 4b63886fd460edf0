#pragma once
// File times in the FILETIME form that binary formats store: 100 ns units since 1601-01-01 UTC.
#include <QString>
#include <cstdint>

struct TFileTimes {
    uint64_t CreationTime = 0; // birth time where the file system keeps one, else the change time
    uint64_t LastAccessTime = 0;
    uint64_t LastWriteTime = 0;
};

constexpr uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;

// Unix seconds and nanoseconds to FILETIME; times before 1601 become 0.
uint64_t UnixToFileTime(int64_t seconds, uint32_t nanoseconds);
// FILETIME to Unix seconds and nanoseconds.
void FileTimeToUnix(uint64_t fileTime, int64_t& seconds, uint32_t& nanoseconds);

bool ReadFileTimes(const QString& path, TFileTimes& times);
bool ReadFileTimes(int fd, TFileTimes& times);
// Sets access and write times. A creation time cannot be set here, so it is not asked for.
bool SetFileTimes(const QString& path, uint64_t lastAccessTime, uint64_t lastWriteTime);
bool SetFileTimes(int fd, uint64_t lastAccessTime, uint64_t lastWriteTime);
