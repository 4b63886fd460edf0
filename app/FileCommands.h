#pragma once
// The file commands on the selected entries of the current list. Delete removes the files, moves
// them to the trash or wipes them, as the user picks in the delete dialog.
#include "app/CommandContext.h"

// The batch after the dialog: deletes the selected entries in list order with the method (0 to 5
// of DeleteFileByMethod) and stops at the first failure or at Cancel. The deleted entries leave
// the list, and the entry now at the first selected row (or the last entry) is selected. Returns
// how many files were deleted.
int RunDeleteBatch(TCommandContext& context, int method);

// The command: the selection check, the dialog with its question and the batch.
void Delete1Click(TCommandContext& context);
