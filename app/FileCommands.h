#pragma once
// The file commands on the selected entries of the current list. Delete removes the files, moves
// them to the trash or wipes them, as the user picks in the delete dialog; copy and move take them
// to a folder picked in the destination dialog.
#include "app/CommandContext.h"

#include <QString>
#include <cstdint>

// The batch after the dialog: deletes the selected entries in list order with the method (0 to 5
// of DeleteFileByMethod) and stops at the first failure or at Cancel. The deleted entries leave
// the list, and the entry now at the first selected row (or the last entry) is selected. Returns
// how many files were deleted.
int RunDeleteBatch(TCommandContext& context, int method);

// The command: the selection check, the dialog with its question and the batch.
void Delete1Click(TCommandContext& context);

// The copy or move batch into `destination`: the selected entries in list order, through the one
// transfer routine (a move never copies across file systems). Moved entries leave the list with
// their thumbnails. Returns how many files were copied or moved.
int RunCopyMoveBatch(TCommandContext& context, bool move, const QString& destination);

// The command: the selection check, the destination dialog ("Copy " or "Move " and the target
// label) and the batch.
void CopyMoveFiles(TCommandContext& context, bool move);

// Clone: a copy of the one selected file under a typed name in its folder, never replacing a file.
void Clone1Click(TCommandContext& context);
// Rename the one selected file to a typed name.
void Single1Click(TCommandContext& context);
// Rename the selected files as a numbered series (the serialize dialog).
void Serialize1Click(TCommandContext& context);
// The renaming loop of Serialize1Click after its dialog; returns how many files were renamed.
int RunSerialize(TCommandContext& context, const QString& prefix, const QString& suffix, int digits,
                 int64_t start);
// Change the letter case of the selected files' names and extensions (the case change dialog).
void Casechange1Click(TCommandContext& context);
int RunCaseChange(TCommandContext& context, int nameMode, int extensionMode);
// Give the selected files a typed extension.
void Extensionchange1Click(TCommandContext& context);
