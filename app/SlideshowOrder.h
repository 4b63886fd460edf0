#pragma once
// The order of the in-window slideshow, without widgets: where a show starts, which entry comes
// next and when it ends, how long an entry stays, and the effect a stored setting names.
#include <cstdint>

// The entry a show starts at: the focused entry, else the first selected one, else the last
// entry in reverse and the first otherwise (-1 for either when there is none).
int SlideshowStartIndex(int focused, int selected, int count, bool reverse);

struct TSlideshowStep {
    int Next = 0;
    bool Continue = false; // false: the show ends after the entry just shown
};

// The entry after `current` in a list of `count` entries (read afresh at every step, so a list
// that shrank during the show is never read past its end). Past either end the show wraps round
// when it loops and ends otherwise; an empty list ends it.
TSlideshowStep NextSlideshowIndex(int current, int count, bool reverse, bool loop);

// An index that may lie past the end of a list that shrank: the last entry in reverse; forward,
// the first entry when the show loops, else -1 (the show has run past its end).
int SlideshowIndexInList(int index, int count, bool reverse, bool loop);

// The pause after an entry in milliseconds: a stored negative value counts as none.
int64_t SlideshowPauseMs(int32_t setting);

// The effect number of a transition setting: itself for 0..188, else 0 (no transition).
uint8_t TransitionFromIndex(int index);
