#pragma once
// The texts of the main window's status bar for an image and its file.
#include <QString>
#include <cstdint>

// Number of colours for a depth: 256, "64k", "16m", "32bit"; depths above 30 bits other than 32
// are named the same way ("48bit"), as their colour count does not fit the usual words.
QString ColoursText(int bits);
// A file's size: the byte count below 10 KB, else whole kilobytes followed by " KB".
QString FileSizeText(uint64_t bytes);
// Width x height x colours, a blank and the format name: "640x480x16m jpeg".
QString ImageSizeText(int width, int height, int bits, const QString& formatName);
// "Selected: 2 of 40".
QString SelectionText(int selected, int count);
