#include "app/EditCommands.h"

#include "app/Display.h"
#include "imagepack/ClipboardImage.h"
#include "imagepack/ImageProc.h"
#include "imagepack/ImageView.h"
#include "imaging/Effects.h"
#include "imaging/Resize.h"
#include "platform/RadioGroup.h"
#include "platform/Ui.h"
#include "platform/WaitCursor.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>

namespace {

const QString kNoArea = QStringLiteral("No area selected");
const QString kCannotResize = QStringLiteral("Cannot resize a selected area");
const QString kCannotRotate = QStringLiteral("Cannot rotate a selected area");
const QString kTooLarge =
    QStringLiteral("The result would be too large: the picture was not changed.");

void Refuse(const QString& text) {
    MessageDlg(text, TMsgDlgType::mtError, mbOK);
}

// What every edit ends with: the counters.
void CountEdit(TDisplay& display) {
    display.ShownIndex = -1;
    ++ModifiedCount;
}

// Puts `result` on display as one edit, after storing the picture it replaces as the undo step.
// A null result (an operation refused for the pixel budget) changes nothing and says so.
bool ApplyEdit(TDisplay& display, const QImage& result) {
    if (result.isNull()) {
        Refuse(kTooLarge);
        return false;
    }
    TImageView& view = *display.ImagePreview;
    view.SaveUndo();
    view.SetImage(result);
    CountEdit(display);
    return true;
}

// The start of every command that needs a picture: none shows "No image loaded"; frame playback
// stops so the next frame cannot replace the edit.
bool StartEdit(TDisplay& display) {
    if (!display.CheckImageLoaded()) {
        return false;
    }
    display.VideoPauseBtnClick();
    return true;
}

// The command of an adjustable effect: the dialog on its page, then the effect with its values
// on the selection or the whole picture, unless the values mean no change.
void EffectCommand(TDisplay& display, TEffectPage page) {
    if (!StartEdit(display)) {
        return;
    }
    TImageView& view = *display.ImagePreview;
    TEffectsForm form;
    form.SetSource(view.Image(), view.Selection());
    form.ShowEffectPage(page);
    if (Ui().RunModal(form) != QDialog::Accepted || form.IsNoChange()) {
        return;
    }
    TWaitCursor wait;
    ApplyEdit(display, form.ApplyEffect(view.Image(), view.Selection()));
}

} // namespace

void Resize1Click(TDisplay& display) {
    if (!StartEdit(display)) {
        return;
    }
    TImageView& view = *display.ImagePreview;
    if (view.HasSelection()) {
        Refuse(kCannotResize);
        return;
    }
    TResizeForm form;
    // The size of the picture as it is now: after a crop or a quarter turn the size it was read
    // at would distort it.
    form.OrigWidth = view.Image().width();
    form.OrigHeight = view.Image().height();
    if (Ui().RunModal(form) != QDialog::Accepted) {
        return;
    }
    if (QSize(form.NewWidth, form.NewHeight) == view.Image().size()) {
        CountEdit(display); // the same size: nothing to change, no undo step, still an edit
        return;
    }
    QImage result;
    {
        TWaitCursor wait;
        result = ResampleImage(view.Image(), form.NewWidth, form.NewHeight, form.NewFilter);
    }
    ApplyEdit(display, result);
}

void RotateFlip1Click(TDisplay& display) {
    if (!StartEdit(display)) {
        return;
    }
    TImageView& view = *display.ImagePreview;
    if (view.HasSelection()) {
        Refuse(kCannotRotate);
        return;
    }
    TEffectsForm form;
    form.SetSource(view.Image(), QRect());
    form.ShowEffectPage(epRotate);
    if (Ui().RunModal(form) != QDialog::Accepted) {
        return;
    }
    // A whole number of turns is the picture itself: no undo step, but still an edit.
    if (form.RotateAngle->ItemIndex() == riRotateOther &&
        RotateOtherAngle(form.RotateOther->text()) == 0) {
        CountEdit(display);
    } else {
        TWaitCursor wait;
        if (!ApplyEdit(display, form.ApplyEffect(view.Image(), QRect()))) {
            return;
        }
    }
    view.CenterImage();
}

void GrayScale1Click(TDisplay& display) {
    if (StartEdit(display)) {
        TImageView& view = *display.ImagePreview;
        ApplyEdit(display, ConvertToGray(view.Image(), view.Selection()));
    }
}

void Converttonegative1Click(TDisplay& display) {
    if (StartEdit(display)) {
        TImageView& view = *display.ImagePreview;
        ApplyEdit(display, Negative(view.Image(), view.Selection()));
    }
}

void RemoveRedEye1Click(TDisplay& display) {
    if (!StartEdit(display)) {
        return;
    }
    TImageView& view = *display.ImagePreview;
    if (!view.HasSelection()) {
        Refuse(kNoArea);
        return;
    }
    ApplyEdit(display, RemoveRedEyes(view.Image(), view.Selection()));
}

void ContrastBrightness1Click(TDisplay& display) {
    EffectCommand(display, epBrightness);
}
void HueSaturationLuminosity1Click(TDisplay& display) {
    EffectCommand(display, epHSL);
}
void RedGreenBlue1Click(TDisplay& display) {
    EffectCommand(display, epRGB);
}
void Tint1Click(TDisplay& display) {
    EffectCommand(display, epTint);
}
void Gammacorrection1Click(TDisplay& display) {
    EffectCommand(display, epGamma);
}
void Sharpen1Click(TDisplay& display) {
    EffectCommand(display, epSharpen);
}
void Blur1Click(TDisplay& display) {
    EffectCommand(display, epBlur);
}

void Undolastchange1Click(TDisplay& display) {
    display.VideoPauseBtnClick();
    if (display.ImagePreview->Undo() && ModifiedCount > 0) {
        --ModifiedCount;
    }
}

void Crop1Click(TDisplay& display) {
    TImageView& view = *display.ImagePreview;
    if (!view.HasSelection() || view.IsEmpty()) {
        return;
    }
    display.VideoPauseBtnClick();
    const QImage result = CropImage(view.Image(), view.Selection());
    view.ClearSelection();
    ApplyEdit(display, result);
}

void Copytoclipboard1Click(TDisplay& display) {
    if (!display.CheckImageLoaded()) {
        return;
    }
    const TImageView& view = *display.ImagePreview;
    const QImage copy =
        view.HasSelection() ? CropImage(view.Image(), view.Selection()) : view.Image();
    if (!copy.isNull()) {
        QGuiApplication::clipboard()->setMimeData(NewImageMimeData(copy));
    }
}

void Pastefromclipboard1Click(TDisplay& display) {
    display.VideoPauseBtnClick();
    // Edits whose save did not complete stay on display.
    if (!display.AskSaveModified()) {
        return;
    }
    display.ShownIndex = -1;
    TImageView& view = *display.ImagePreview;
    QString error;
    const QImage pasted = ImageFromMimeData(QGuiApplication::clipboard()->mimeData(), error);
    // The picture's recorded parameters start afresh whatever the clipboard held.
    view.ResetInfo();
    if (pasted.isNull()) {
        if (!error.isEmpty()) {
            Refuse(error);
        }
        return;
    }
    view.SaveUndo();
    view.SetImage(pasted);
    view.SetFileName(QString());
    display.UpdateStatusBarForBuffer(true);
    emit display.DisplayChanged();
}

void Image1Click(TDisplay& display, const TEditMenuItems& items) {
    const TImageView& view = *display.ImagePreview;
    items.Undolastchange1->setEnabled(view.CanUndo());
    items.Crop1->setEnabled(view.HasSelection());
    items.Pastefromclipboard1->setEnabled(
        MimeDataHasImage(QGuiApplication::clipboard()->mimeData()));
}

void ImagePopupPopup(TDisplay& display, const TEditMenuItems& items) {
    Image1Click(display, items);
    items.IUndo->setEnabled(items.Undolastchange1->isEnabled());
    items.ICrop->setEnabled(items.Crop1->isEnabled());
    items.IPaste->setEnabled(items.Pastefromclipboard1->isEnabled());
}
