#pragma once
// Files and folders on the clipboard and in drags between programs: the three formats desktops
// use (text/uri-list, x-special/gnome-copied-files, application/x-kde-cutselection) written and
// read in one place. The bytes come from any program, so reading is bounded and never trusts
// them.
#include "platform/PlatformLimits.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QMimeData;

extern const char* const kUriListFormat;     // "text/uri-list"
extern const char* const kGnomeCopiedFormat; // "x-special/gnome-copied-files"
extern const char* const kKdeCutFormat;      // "application/x-kde-cutselection"

struct TFileClipboard {
    QStringList Paths; // absolute local paths
    bool Cut = false;  // the files are to be moved, not copied
};

// A local path as a URI: every byte but "/" and the unreserved ones percent-encoded.
QByteArray PathToUri(const QString& path);
// The URI of a local file as its path; false for other schemes, other hosts, relative paths and
// names whose bytes do not come back unchanged through text.
bool UriToPath(const QByteArray& uri, QString& path);

QByteArray UriListBytes(const QStringList& paths);                    // lines ending in CR LF
QByteArray GnomeCopiedFilesBytes(const QStringList& paths, bool cut); // "copy" or "cut", LF, URIs
QByteArray KdeCutSelectionBytes(bool cut);                            // "1" for a cut, else "0"

// Fills the formats for a copy or a cut of these paths, and text/plain with the paths.
void WriteFileClipboard(QMimeData& data, const QStringList& paths, bool cut);

// Reads the formats' bytes (empty when absent): the gnome list first (its first line says cut or
// copy), else the uri-list, a cut when the kde flag is "1". False when none of them names a
// local file.
bool ParseFileClipboard(const QByteArray& gnome, const QByteArray& kdeCut,
                        const QByteArray& uriList, TFileClipboard& out);
bool ReadFileClipboard(const QMimeData& data, TFileClipboard& out);

// True when the data's bytes are held in this process (a QMimeData filled with setData, as this
// program's own copies and cuts are); false for an offer of another program, whose bytes are
// fetched whole from it each time they are asked for, however many there are.
bool OfferIsHeld(const QMimeData& data);
