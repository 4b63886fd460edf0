/*
 * The save writes the preview's image in the type it was read as and zeroes the global
 * ModifiedCount only on success. The convert command clears the display and re-reads the list only
 * when something was converted and the folder list is on show.
 */
#include "app/SaveCommands.h"

#include "app/Display.h"
#include "imagepack/ImageView.h"
#include "imagepack/ThumbView.h"
#include "imaging/Convert.h"
#include "imaging/SaveToFile.h"

void Savetofile1Click(TDisplay& display) {
    if (!display.CheckImageLoaded()) {
        return;
    }
    const TImageView& preview = *display.ImagePreview;
    if (SaveImageToFile(preview.Image(), preview.Info().Type, preview.FileName())) {
        ModifiedCount = 0;
    }
}

int Convert1Click(const TConvertHost& host, TDisplay* display) {
    const int converted = ConvertSelection(host.Window, host.SelectedPaths());
    if (converted > 0 && host.IsFileManagerActive()) {
        // A window without a display passes null; the list is still re-read.
        if (display) {
            display->ClearDisplay();
            display->ThumbView->ClearCells();
        }
        host.RefreshFileList();
    }
    return converted;
}
