/*
 * Ends a crypt batch: refresh only when needed, then the summary and wipe warnings; a missing
 * callback counts as false or does nothing.
 */
#include "app/CryptBatch.h"

#include "platform/Ui.h"

void EndCryptBatch(TCommandContext& context, const TCryptBatchResult& result,
                   const TWipeWarnings& warnings) {
    const bool fileManager = context.IsFileManagerActive && context.IsFileManagerActive();
    if ((result.Wiped > 0 || (result.Written > 0 && fileManager && result.BesideSources)) &&
        context.RefreshFileList) {
        context.RefreshFileList();
    }
    ShowInformation(result.Summary);
    warnings.Show();
}
