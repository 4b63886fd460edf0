#pragma once
// Shared pieces of the command tests: small real images, a context over chosen files, and a
// scripted run of the command's dialog.
#include "app/CommandContext.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// A real image file of the given size and format ("PNG", "JPG"), with varied pixels.
QByteArray ImageBytes(int width, int height, const char* format);

// A context over these files (full paths), in this order, with a counting refresh.
struct TTestContext {
    TCommandContext Context;
    int Refreshes = 0;
    explicit TTestContext(const QStringList& paths, bool fileManager = true);
};

class TScriptedUi;
// The texts of the boxes shown, without the storage warning after a wipe: whether it appears
// depends on the file system the test folder is on.
QStringList BoxTexts(const TScriptedUi& ui);

// The file names in a folder, hidden ones included, sorted.
QStringList FolderEntries(const QString& folder);
