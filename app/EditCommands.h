#pragma once
// The commands that change the picture in the preview: the Effects menu, the Image menu's undo,
// crop and clipboard items, and the enabling of those items when the Image menu or the preview's
// popup opens. Each edit first pauses frame playback (the next frame would replace the edit),
// stores the one undo step, and counts itself (ModifiedCount + 1, ShownIndex -1, so the entry is
// read again from its file when it is selected next).
class QAction;
class TDisplay;

void Resize1Click(TDisplay& display);
void RotateFlip1Click(TDisplay& display);
void GrayScale1Click(TDisplay& display);
void Converttonegative1Click(TDisplay& display);
void RemoveRedEye1Click(TDisplay& display);
void ContrastBrightness1Click(TDisplay& display);
void HueSaturationLuminosity1Click(TDisplay& display);
void RedGreenBlue1Click(TDisplay& display);
void Tint1Click(TDisplay& display);
void Gammacorrection1Click(TDisplay& display);
void Sharpen1Click(TDisplay& display);
void Blur1Click(TDisplay& display);
void Undolastchange1Click(TDisplay& display);
void Crop1Click(TDisplay& display);
void Copytoclipboard1Click(TDisplay& display);
void Pastefromclipboard1Click(TDisplay& display);

// The items whose enabled state follows the preview and the clipboard.
struct TEditMenuItems {
    QAction* Undolastchange1 = nullptr;
    QAction* Crop1 = nullptr;
    QAction* Pastefromclipboard1 = nullptr;
    // The preview popup's twins.
    QAction* IUndo = nullptr;
    QAction* ICrop = nullptr;
    QAction* IPaste = nullptr;
};
// The Image menu opens: undo while there is a step, crop while there is a selection, paste while
// the clipboard holds a picture.
void Image1Click(TDisplay& display, const TEditMenuItems& items);
// The preview's popup opens: the same three, then the popup's twins take their states.
void ImagePopupPopup(TDisplay& display, const TEditMenuItems& items);
