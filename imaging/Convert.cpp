#include "imaging/Convert.h"
#include "platform/General.h"

#include "imagepack/ImageRead.h"
#include "imaging/FormatForm.h"
#include "imaging/ImagingLimits.h"
#include "platform/FileIo.h"
#include "platform/General.h"
#include "platform/MemoryBudget.h"
#include "platform/OrderedWork.h"
#include "platform/Progress.h"
#include "platform/Ui.h"

#include <QFileInfo>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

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

namespace {

// What the pool makes of one source: its picture decoded, encoded and flushed beside the target,
// waiting to be put in place in the batch's order.
struct TConvertedFile {
    bool Loaded = false;
    std::unique_ptr<TSafeFileWriter> File; // null when encoding or writing failed
};

} // namespace

int ConvertFiles(QWidget* mainWindow, const QStringList& paths, int formatIndex,
                 const TSaveOptions& options) {
    int converted = 0;
    {
        TBatch batch(mainWindow, QStringLiteral("Convert"));
        try {
            // Protected files are never read for conversion; the batch stops at the first one.
            std::vector<bool> encrypted;
            for (const QString& path : paths) {
                encrypted.push_back(IsEncryptedType(path));
            }
            // Decoding and encoding run ahead on the pool; what the user sees (the message line,
            // the boxes, the order in which targets appear, the count) follows the list. Large
            // pictures wait for each other's memory rather than all being decoded at once.
            TMemoryBudget budget(kConvertBudgetBytes);
            TOrderedWork<TConvertedFile> work(int(paths.size()), [&](int index) {
                TConvertedFile result;
                if (encrypted[size_t(index)]) {
                    return result;
                }
                const QString& path = paths[index];
                // The decoded pixels, and about as much again while the encoder works on them.
                const std::shared_ptr<void> share = budget.Reserve(2 * DecodedImageBytes(path));
                QImage image;
                TImageInfo info;
                TImageError error = TImageError::None;
                result.Loaded = ReadImageFile(path, TReadOptions(), image, info, error);
                if (result.Loaded) {
                    result.File = WriteImageBeside(formatIndex, ConversionTarget(path, formatIndex),
                                                   image, options);
                }
                return result;
            });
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
                const std::optional<TConvertedFile> file = work.Next();
                if (!file || !file->Loaded) {
                    ShowError(QStringLiteral("Error loading ") + path);
                    break;
                }
                // Put in place without replacing, so a file that appears meanwhile is kept.
                if (!file->File || !file->File->Commit(false)) {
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
