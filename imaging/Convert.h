#pragma once
// Converting selected files into one of the save formats: each file gets a new file beside it
// with the format's extension; an existing file is never replaced.
#include "imagepack/ImageWriter.h"

#include <QString>
#include <QStringList>

class QWidget;

// The path a conversion writes for `path`: its extension replaced by the format's (appended when
// the name has none). Empty for an index outside the formats.
QString ConversionTarget(const QString& path, int formatIndex);

// The batch of the convert command: the selected files in list order, with the progress window
// over `mainWindow` (disabled meanwhile; may be null). The first failure shows its box and ends
// the batch; Cancel in the progress window stops before the next file. Returns the number of files
// converted, which the batch also shows as its count line.
int ConvertFiles(QWidget* mainWindow, const QStringList& paths, int formatIndex,
                 const TSaveOptions& options);

// The command without its window: "No files selected" when there is nothing to convert, then the
// format dialog (stop unless OK), then the batch. Returns the number of files converted; the
// caller re-reads the file list when it is above 0.
int ConvertSelection(QWidget* mainWindow, const QStringList& selectedPaths);
