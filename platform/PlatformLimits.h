#pragma once
// The limits of the platform layer, in one place: how much of what other programs, servers and
// files hand us is taken, so memory and time stay bounded whatever they send.
#include <QtGlobal>
#include <cstddef>
#include <cstdint>

// Largest sound file that is played.
inline constexpr int64_t kMaxSoundFileSize = 0x7FFFFFFF;

// Most channels and the highest rate a sound server takes.
inline constexpr uint16_t kWavMaxChannels = 32;
inline constexpr uint32_t kWavMaxSampleRate = 768000;

// File lists on the clipboard and in drags: more entries or bytes than this are not read.
inline constexpr int kClipboardMaxEntries = 100000;
inline constexpr qsizetype kClipboardMaxBytes = 8 * 1024 * 1024;

// The settings file: a larger file is not read (and never written over), a line (one value)
// longer than kSettingsMaxLineBytes is skipped unread and the lines after it are read, and the
// lines held together stay within kSettingsMaxHeldBytes. The favourite folders (the longest
// value) fit with room to spare.
inline constexpr qint64 kSettingsMaxFileBytes = qint64(1) << 30;
inline constexpr qsizetype kSettingsMaxLineBytes = 8 * 1024 * 1024;
inline constexpr qsizetype kSettingsMaxHeldBytes = 16 * 1024 * 1024;
// Folders kept of a list of folders read from the settings (the favourites); the rest is dropped.
inline constexpr int kSettingsMaxFolders = 1000;
