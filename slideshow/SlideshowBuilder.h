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
#include <memory>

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

// A build in two steps, so that a command can report a stub it cannot use or an output it
// cannot create before its progress window opens. After a failure or a cancel nothing is left
// behind and an existing file of the output's name is untouched.
class TSlideshowBuilder {
public:
    explicit TSlideshowBuilder(TSlideshowBuild& build);
    ~TSlideshowBuilder();
    TSlideshowBuilder(const TSlideshowBuilder&) = delete;
    TSlideshowBuilder& operator=(const TSlideshowBuilder&) = delete;

    // Everything before the first slide: the key of an encrypted show, the stub opened and
    // checked, the output created with the stub copied into it and room for the header and the
    // records. False with the message in `error` ("Error opening stub file ", "Error creating "
    // and the path).
    bool Open(QString& error);
    // The slides and the finished program (after Open succeeded). On Failed, `error` holds the
    // message for the user, naming the file.
    TBuildResult Build(QString& error);

private:
    class TImpl;
    std::unique_ptr<TImpl> impl_;
};

// Both steps in one call.
TBuildResult BuildSlideshowProgram(TSlideshowBuild& build, QString& error);
