/*
 * Carries out the Image menu's "Count colors". It counts over the preview's selected area when
 * there is one, otherwise over the whole picture, and reports the count and which of the two was
 * counted in an information box.
 */
#include "app/ImageFacts.h"

#include "app/Display.h"
#include "imagepack/ColorCount.h"
#include "imagepack/ImageView.h"
#include "platform/Ui.h"

void Countcolors1Click(TDisplay& display) {
    if (!display.CheckImageLoaded()) {
        return;
    }
    const TImageView& preview = *display.ImagePreview;
    const bool selected = preview.HasSelection();
    const uint64_t colors = CountColors(preview.Image(), selected ? preview.Selection() : QRect());
    ShowInformation(QStringLiteral("Number of unique colors in ") +
                    (selected ? QStringLiteral("selected area") : QStringLiteral("image")) +
                    QStringLiteral(": ") + QString::number(colors));
}
