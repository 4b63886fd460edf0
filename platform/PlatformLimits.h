#pragma once
// Limits of the platform layer on what other programs and files hand us: more than this is not
// taken, so memory and time stay bounded whatever they send.
#include <QtGlobal>

// File lists on the clipboard and in drags: more entries or bytes than this are not read.
constexpr int kClipboardMaxEntries = 100000;
constexpr qsizetype kClipboardMaxBytes = 8 * 1024 * 1024;

// The settings file: nothing past its first bytes is read, and a line (one value) longer than
// this is dropped unread. The favourite folders (the longest value) fit with room to spare.
constexpr qint64 kSettingsMaxFileBytes = 16 * 1024 * 1024;
constexpr qsizetype kSettingsMaxLineBytes = 8 * 1024 * 1024;
// Folders kept of a list of folders read from the settings (the favourites); the rest is dropped.
constexpr int kSettingsMaxFolders = 1000;
