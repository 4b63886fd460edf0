#include "app/StegoPreview.h"

#include "app/Display.h"
#include "imagepack/ImageView.h"

#include <QFileInfo>

void RunStegoCommand(TDisplay& display, QWidget* parent, void (*command)(TStegoHost&)) {
    TImageView& view = *display.ImagePreview;
    QImage image = view.IsEmpty() ? QImage() : view.Image();
    const qint64 before = image.cacheKey();
    bool replaced = false;

    TStegoHost host;
    host.Image = &image;
    host.ModifiedCount = &ModifiedCount;
    host.ShownIndex = &display.ShownIndex;
    host.Parent = parent;
    if (!view.FileName().isEmpty()) {
        host.ShownFolder = QFileInfo(view.FileName()).absolutePath();
    }
    host.Repaint = [&] { view.SetImage(image); };
    host.AskSaveModified = [&] { return display.AskSaveModified(); };
    host.ShowExtractedImage = [&](const QByteArray& bytes, const QImage&, const QString& name) {
        // Read by the preview itself, so the status bar describes the hidden file's format.
        view.ResetInfo();
        view.ReadOptions() = TReadOptions();
        TImageError error = TImageError::None;
        view.LoadData(bytes, 0, error, name);
        view.SetFileName(name);
        display.UpdateStatusBarForBuffer(false);
        emit display.DisplayChanged();
        replaced = true;
    };
    command(host);
    // A change without a repaint of its own (the wipe) still reaches the view.
    if (!replaced && !image.isNull() && image.cacheKey() != before) {
        view.SetImage(image);
    }
}
