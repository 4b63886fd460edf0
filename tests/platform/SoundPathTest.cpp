/*
 * Checks how a picture path is turned into the name of its sound, and how an existing sound is
 * found beside a picture. SoundNameFor only rewrites the name. SoundPathFor looks for a real file
 * on disk: it tries the lower-case extension before the upper-case one and ignores folders.
 */
#include "platform/SoundPath.h"

#include "tests/support/TestFiles.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

TEST(SoundPathTest, ReplacesTheExtensionOfTheFileNameOnly) {
    EXPECT_EQ(SoundNameFor("/p/photo.jpg"), "/p/photo.wav");
    EXPECT_EQ(SoundNameFor("/p/a.b.jpeg"), "/p/a.b.wav");
    // The dot in the folder name is not taken as an extension, so a file name without one just
    // gains ".wav".
    EXPECT_EQ(SoundNameFor("/my.pics/photo"), "/my.pics/photo.wav");
    // A trailing dot counts as an empty extension, giving "photo.wav" rather than "photo..wav".
    EXPECT_EQ(SoundNameFor("/p/photo."), "/p/photo.wav");
}

TEST(SoundPathTest, FindsLowerCaseFirstThenUpperCaseAndOnlyRegularFiles) {
    TTestDir dir;
    dir.Write("a.jpg", "x");
    // With no sound beside the picture, the result is an empty string rather than a guessed name.
    EXPECT_EQ(SoundPathFor(dir.Path("a.jpg")), QString());

    dir.Write("b.JPG", "x");
    dir.Write("b.WAV", "s");
    EXPECT_EQ(SoundPathFor(dir.Path("b.JPG")), dir.Path("b.WAV"));
    dir.Write("b.wav", "s");
    // Once both "b.wav" and "b.WAV" exist, the lower-case one wins even though the picture's
    // extension is upper case.
    EXPECT_EQ(SoundPathFor(dir.Path("b.JPG")), dir.Path("b.wav"));

    // A folder named like the sound is no sound.
    ASSERT_TRUE(QDir().mkpath(dir.Path("c.wav")));
    EXPECT_EQ(SoundPathFor(dir.Path("c.jpg")), QString());
}

} // namespace
