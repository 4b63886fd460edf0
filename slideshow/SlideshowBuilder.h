#pragma once
// Building a slideshow program without any window: the player stub copied whole, then the show
// (header, records, each slide re-encoded as JPEG with its sound), written beside the target
// under a temporary name and put in place, executable, only once it is complete.
#include "crypto/SecretBytes.h"
#include "slideshow/SlideshowPayload.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// How the player window is sized.
enum TSlideshowWindowSize : int {
    swFitFirst = 0,   // the first slide's pixel size
    swFitLargest = 1, // the size of the slide with the most pixels (the first on a tie)
    swFullScreen = 2, // 0 x 0
    swCustom = 3,     // the size given in the header
};

struct TSlideshowBuild {
    QString StubPath;
    QString OutputPath;
    QStringList Sources; // the slides, in order
    // Caption, time, loop, fade, colour, the custom size and Encrypted as the user chose them;
    // the rest is filled by the build.
    TSlideshowHeader Header;
    int WindowSize = swFitFirst;
    bool WithSounds = false;
    TSecretBytes Password; // used when Header.Encrypted is 1
    // Offsets and lengths are 32-bit: a program must stay below this size.
    uint64_t MaxProgramSize = INT32_MAX;
    // Called before each slide with its path; false cancels the build.
    std::function<bool(const QString& path)> NextSlide;
};

enum class TBuildResult { Built, Cancelled, Failed };

// Builds the program. On Failed, `error` holds the message for the user (naming the file);
// after Failed or Cancelled nothing is left behind and an existing file of the output's name is
// untouched.
TBuildResult BuildSlideshowProgram(TSlideshowBuild& build, QString& error);
