#include "imaging/Convert.h"
#include "platform/General.h"

#include "imagepack/ImageRead.h"
#include "imaging/FormatForm.h"
#include "platform/General.h"
#include "platform/Progress.h"
#include "platform/Ui.h"

#include <QFileInfo>
#include <QWidget>

QString ConversionTarget(const QString& path, int formatIndex) {
    const TSaveFormatInfo* format = SaveFormatInfo(formatIndex);
    if (!format) {
        return {};
    }
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot that starts the name marks a hidden file, not an extension.
    const QString stem = dot > slash + 1 ? path.left(dot) : path;
    return stem + QLatin1String(format->ConversionExt);
}

int ConvertFiles(QWidget* mainWindow, const QStringList& paths, int formatIndex,
                 const TSaveOptions& options) {
    int converted = 0;
    {
        TBatch batch(mainWindow, QStringLiteral("Convert"));
        try {
            for (const QString& path : paths) {
                if (!batch.Next(path)) {
                    break;
                }
                if (IsEncryptedType(path)) {
                    ShowError(QStringLiteral("Cannot convert encrypted image file ") + path);
                    break;
                }
                const QString target = ConversionTarget(path, formatIndex);
                const QFileInfo targetInfo(target);
                // Also when the target is the source itself: conversion never overwrites.
                if (targetInfo.exists() || targetInfo.isSymLink()) {
                    ShowError(target + QStringLiteral(" already exists."));
                    break;
                }
                QImage image;
                TImageInfo info;
                TImageError error = TImageError::None;
                if (!ReadImageFile(path, TReadOptions(), image, info, error)) {
                    ShowError(QStringLiteral("Error loading ") + path);
                    break;
                }
                // Written without replacing, so a file that appears meanwhile is kept.
                if (!SaveImageAs(formatIndex, target, image, options, false)) {
                    ShowError(QStringLiteral("Error saving ") + target);
                    break;
                }
                ++converted;
            }
        } catch (...) {
            // An unexpected failure ends the batch without a box of its own.
        }
        batch.Finish(QStringLiteral("Files converted: ") + QString::number(converted));
    }
    if (mainWindow) {
        mainWindow->activateWindow();
        mainWindow->setFocus();
    }
    return converted;
}

int ConvertSelection(QWidget* mainWindow, const QStringList& selectedPaths) {
    if (NoneSelected(int(selectedPaths.size()))) {
        return 0;
    }
    TFormatForm& form = Format();
    if (Ui().RunModal(form) != QDialog::Accepted) {
        return 0;
    }
    const int index = form.FormatIndex();
    if (!SaveFormatInfo(index)) {
        ShowError(QStringLiteral("Unknown format selected"));
        return 0;
    }
    return ConvertFiles(mainWindow, selectedPaths, index, form.Options());
}
