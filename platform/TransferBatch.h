#pragma once
// Copy and move batches in the progress window: the planned items of FileTransfer.h one by one,
// with the item's text, Cancel (also between the files inside a folder), the overwrite question,
// the command's error box at the first failure, the count line, and one flush at the end.
#include "platform/FileClipboard.h"
#include "platform/FileTransfer.h"

#include <QString>
#include <vector>

class QMimeData;
class QWidget;

// The texts of one command.
struct TTransferTexts {
    QString Title;     // progress window: "File Copy"
    QString ErrorVerb; // "copying ": the error box reads "Error copying <source> to <target>"
    QString Verb;      // "copy": "Cannot copy <folder> into itself"
    QString CountLine; // "Files Copied: "
};
TTransferTexts CopyTexts();
TTransferTexts MoveTexts();

struct TTransferEntry {
    QString Source;
    QString ItemText; // what the progress window shows for it
};

struct TTransferReport {
    int Count = 0;
    std::vector<size_t> Done; // indices of the entries done, in order
    bool Cancelled = false;
    bool Failed = false;
};

// Plans every target (into `destination`) before the first write, then runs the batch.
TTransferReport RunTransferBatch(QWidget* mainWindow, TTransferMode mode,
                                 const std::vector<TTransferEntry>& entries,
                                 const QString& destination, const TTransferTexts& texts);

// The error text for an item that failed or was refused.
QString TransferErrorText(const TTransferTexts& texts, const TTransferItem& item,
                          const TFileTransfer& transfer);

// Reads the files on the clipboard for a paste, fetching each format offered once. False when it
// holds none; when another program offers a list of files but hands nothing over (the platform
// stops waiting for a program that does not answer in time), an error box says so.
bool ReadFilesToPaste(const QMimeData* data, TFileClipboard& files);
