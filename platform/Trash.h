#pragma once
// Moving a file to the desktop's trash (the freedesktop trash through GIO). A file that cannot be
// trashed stays where it is: there is never a silent permanent delete instead.
#include <QString>

// Moves the file (made absolute against the current folder, a symbolic link as the link itself)
// to the trash; false when it stays in place, with the reason in `errorText` when wanted.
bool MoveToTrash(const QString& fileName, QString* errorText = nullptr);
