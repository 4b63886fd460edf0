/*
 * Counts the wiped files per storage kind and file system, and turns each count into one line of a
 * warning text that Show puts in a box only when the text is not empty.
 */
#include "app/WipeWarning.h"

#include "platform/Ui.h"

void TWipeWarnings::Add(const TWipeObserver& observer) {
    // Unknown or plain storage adds nothing, so a batch of only such files leaves no warning.
    if (!observer.StorageKnown || observer.Storage.Kind == TStorageKind::Plain) {
        return;
    }
    for (TEntry& e : entries_) {
        if (e.Storage.Kind == observer.Storage.Kind &&
            e.Storage.FileSystem == observer.Storage.FileSystem) {
            ++e.Files;
            return;
        }
    }
    entries_.push_back({observer.Storage, 1});
}

QString TWipeWarnings::Text() const {
    if (entries_.empty()) {
        return QString();
    }
    QString text =
        QStringLiteral("The wiped files were overwritten and deleted, but earlier copies "
                       "of their data may remain on the disk:");
    for (const TEntry& e : entries_) {
        // Each entry's line starts with a carriage return after the previous text.
        text += QLatin1Char('\r') +
                (e.Files == 1 ? QStringLiteral("1 file was ")
                              : QString::number(e.Files) + QStringLiteral(" files were ")) +
                StorageWarningLine(e.Storage) + QLatin1Char('.');
    }
    return text;
}

void TWipeWarnings::Show() const {
    const QString text = Text();
    if (!text.isEmpty()) {
        ShowWarning(text);
    }
}
