#pragma once
// The insert, extract and wipe commands of hidden data, written against a small host record
// instead of the main window, so they run with any picture, counter and Ui (tests, and the main
// window once it holds the preview).
#include "stego/StegoHeader.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <functional>

class QWidget;

struct TStegoHost {
    // The previewed picture; null or empty means no image is loaded. A command that changes its
    // pixels replaces it with a 24-bit picture; one that is cancelled or refused leaves it as it
    // was.
    QImage* Image = nullptr;
    // The preview's count of unsaved edits, and its list entry (-1: none).
    int* ModifiedCount = nullptr;
    int* ShownIndex = nullptr;
    // Owner of the dialogs.
    QWidget* Parent = nullptr;
    // The folder of the file on display, proposed when the picture is saved; empty for none.
    QString ShownFolder;
    // Repaints the preview after its pixels changed.
    std::function<void()> Repaint;
    // Asked before "Extract to Display" replaces the picture; false keeps it (the user chose to
    // save and the save did not complete). Unset: nothing to ask.
    std::function<bool()> AskSaveModified;
    // Puts an extracted picture on display without a list entry, under its stored name: the
    // file's bytes and the picture decoded from them. Unset: the picture replaces *Image.
    std::function<void(const QByteArray&, const QImage&, const QString&)> ShowExtractedImage;
    // A stored file time as the date boxes show it. Unset: local "yyyy-MM-dd  hh:mm:ss".
    std::function<QString(uint64_t)> FileTimeText;
};

void StegoInsert1Click(TStegoHost& host);
void StegoExtract1Click(TStegoHost& host);
void StegoWipe1Click(TStegoHost& host);

// Saves the picture after an insert in save format f (0 PNG, 1 TIFF with LZW, 2 PCX with RLE,
// 3 TGA with RLE, 4 BMP), asking for the name. True when saved; the modified count is then 0.
bool SaveStegoImage(TStegoHost& host, int format);

// The extract command's writer: asks where to save the hidden file (proposing the last part of
// its stored name), writes it completely or not at all, gives it its stored times when asked,
// and warns when its CRC differs from the header's.
void SaveStegoData(const TStegoHeader& header, const QByteArray& data, bool restoreDate);
