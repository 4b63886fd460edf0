#pragma once
// Building small slideshow programs in tests: solid-colour slides, a stub, the builder core, and
// the independent Python check of what it wrote.
#include "slideshow/SlideshowBuilder.h"

#include <QColor>
#include <QString>
#include <QStringList>

class TTestDir;

// A JPEG of one colour written by libjpeg's own writer; returns its path.
QString WriteSolidJpeg(const TTestDir& dir, const QString& name, int width, int height,
                       QColor color);
// A short RIFF WAVE file (8-bit mono silence of `samples` samples); returns its path.
QString WriteWav(const TTestDir& dir, const QString& name, int samples);
// A copy of a small system executable whose ELF image ends at its file size.
QString CopySystemStub(const TTestDir& dir);

// A build of `sources` into `output` with plain defaults: 2 s per slide, no loop, fade, fit to
// the first slide, black.
TSlideshowBuild PlainBuild(const QString& stub, const QString& output, const QStringList& sources);

// Empty when the Python check can run, else why not.
QString SlideshowOracleUnavailable();
// Runs tests/tools/slideshow_oracle.py with these arguments; false (output in `output`) on failure.
bool RunSlideshowOracle(const QStringList& args, QString* output = nullptr);
