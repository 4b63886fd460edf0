/*
 * Runs the save command in order. The format dialog opens on the page that matches the image's
 * file type, and the save dialog takes its filter and default extension from the format chosen
 * there. The writer then gets the format, the file name, the image and the format dialog's
 * options. A cancel or an unknown format returns false before anything is written.
 */
#include "imaging/SaveToFile.h"

#include "imagepack/ImageTypes.h"
#include "imagepack/ImageWriter.h"
#include "imaging/FormatForm.h"
#include "platform/Ui.h"

#include <QFileInfo>

int SavePageForType(int imageType) {
    switch (imageType) {
    case ioTIFF:
        return sfTIF;
    case ioGIF:
        return sfGIF;
    case ioJPEG:
        return sfJPG;
    case ioPCX:
        return sfPCX;
    case ioPNG:
        return sfPNG;
    case ioTGA:
        return sfTGA;
    case ioJP2:
        return sfJP2;
    default:
        // BMP, a bare JPEG 2000 code stream, icons and the rest, and pictures of no file.
        return sfBMP;
    }
}

QString SaveDialogFilter(int formatIndex) {
    const TSaveFormatInfo* format = SaveFormatInfo(formatIndex);
    if (!format) {
        return {};
    }
    // A filter such as "Name|*.a;*.b" becomes "Name (*.a *.b)". With no "|", the pattern part is
    // empty and the result ends in " ()".
    const QStringList parts = QString::fromLatin1(format->Filter).split(QLatin1Char('|'));
    return parts[0] + QStringLiteral(" (") +
           parts.value(1).replace(QLatin1Char(';'), QLatin1Char(' ')) + QLatin1Char(')');
}

bool SaveImageToFile(const QImage& image, int imageType, const QString& shownPath) {
    TFormatForm& form = Format();
    form.SetFormatIndex(SavePageForType(imageType));
    if (Ui().RunModal(form) != QDialog::Accepted) {
        return false;
    }
    const int index = form.FormatIndex();
    const TSaveFormatInfo* format = SaveFormatInfo(index);
    if (!format) {
        return false;
    }
    TFileDialogRequest request;
    request.Caption = QStringLiteral("Save Image File");
    request.Filter = SaveDialogFilter(index);
    request.DefaultExt = QLatin1String(format->DefaultExt);
    request.OverwritePrompt = true;
    if (!shownPath.isEmpty()) {
        const QFileInfo shown(shownPath);
        request.InitialDir = shown.absolutePath();
        // completeBaseName drops only the last suffix, so "a.b.png" is proposed as "a.b" in the
        // same folder.
        request.FileName = shown.absolutePath() + QLatin1Char('/') + shown.completeBaseName();
    }
    QString fileName;
    if (!Ui().SaveFileDialog(request, fileName) || fileName.isEmpty()) {
        return false;
    }
    if (!SaveImageAs(index, fileName, image, form.Options())) {
        ShowError(QStringLiteral("Error saving ") + fileName);
        return false;
    }
    return true;
}
