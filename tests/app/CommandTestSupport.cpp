/*
 * Builds inputs and reads results for the command tests: encoded images with noisy pixels, a
 * command context over given paths that counts refreshes, and sorted folder listings and box texts
 * to compare against.
 */
#include "tests/app/CommandTestSupport.h"

#include "tests/support/ScriptedUi.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>

QByteArray ImageBytes(int width, int height, const char* format) {
    // Noise in one channel keeps the file about as large as a photo of that size.
    QImage image(width, height, QImage::Format_RGB32);
    uint32_t noise = uint32_t(width * 31 + height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each pixel steps the state by a multiply and an add; its top byte (noise >> 24,
            // 0..255) becomes the blue channel.
            noise = noise * 1103515245u + 12345u;
            image.setPixel(x, y, qRgb((x * 7 + y) & 255, (y * 13) & 255, int(noise >> 24)));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TTestContext::TTestContext(const QStringList& paths, bool fileManager) {
    for (const QString& p : paths) {
        const QFileInfo info(p);
        // Each entry keeps its folder with a trailing slash, its name and its position, so
        // /d/a.jpg then /d/b.jpg give ("/d/", "a.jpg", 0) and ("/d/", "b.jpg", 1).
        Context.Selection.push_back({info.absolutePath() + QLatin1Char('/'), info.fileName(),
                                     int(Context.Selection.size())});
    }
    Context.IsFileManagerActive = [fileManager] { return fileManager; };
    // Captures this, so a copy of the context still counts into the original object, which must
    // outlive any use of the context.
    Context.RefreshFileList = [this] { ++Refreshes; };
}

QStringList FolderEntries(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QStringList BoxTexts(const TScriptedUi& ui) {
    QStringList out;
    for (const TRecordedBox& b : ui.Boxes) {
        // Every warning box is dropped, not only the storage one.
        if (b.Kind != TMsgDlgType::mtWarning) {
            out << b.Text;
        }
    }
    return out;
}
