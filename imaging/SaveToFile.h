#pragma once
// Saving an image under a name the user chooses, in a format chosen in the format dialog: the
// body of the "Save to file..." command, apart from the preview it saves.
#include <QImage>
#include <QString>

// The format page offered first for an image read from a file of this type (TImageFileType):
// its own format where it is one of the eight, else BMP.
int SavePageForType(int imageType);

// The save dialog's filter for a format, in the form the file dialogs take: "Name (*.a *.b)".
QString SaveDialogFilter(int formatIndex);

// Pre-selects the page for `imageType`, shows the format dialog and then the save dialog (titled
// "Save Image File", asking before it overwrites) proposing `shownPath` without its extension,
// and saves. A failed save shows "Error saving " and the name. True only when the image was
// saved; false also when either dialog is cancelled.
bool SaveImageToFile(const QImage& image, int imageType, const QString& shownPath);
