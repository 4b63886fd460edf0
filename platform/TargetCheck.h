#pragma once
// Whether a command may write a file under a name: the name must be free or hold a file the user
// may change. A folder, a device or a read-only file under the name is never replaced.
#include <QString>

// True when nothing exists under `path` (a dangling symbolic link counts as something), or it
// holds a regular file with write permission for the user. Root is held to the file's write bits
// too, so a file marked read-only stays as it is whoever runs the program.
bool IsWritableTarget(const QString& path);

// True when something exists under the name, a dangling symbolic link included.
bool NameTaken(const QString& path);
