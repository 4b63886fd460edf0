#pragma once
// What the Encrypt and Decrypt batches share after their progress window closed: the refresh of
// the lists and the summary box.
#include "app/CommandContext.h"
#include "app/WipeWarning.h"

#include <QString>

struct TCryptBatchResult {
    int Written = 0;           // files written (encrypted, or images restored)
    int Wiped = 0;             // sources wiped
    bool BesideSources = true; // no target folder was chosen
    QString Summary;           // the information box's text, lines separated by CR
};

// Clears the display and reads the folder list again when a source was wiped, or when files were
// written beside their sources while the File Manager page is shown; then shows the summary and
// the warning about storage that a wipe may not reach.
void EndCryptBatch(TCommandContext& context, const TCryptBatchResult& result,
                   const TWipeWarnings& warnings);
