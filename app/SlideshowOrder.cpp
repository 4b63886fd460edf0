/*
 * Pure index arithmetic for stepping through a list during a show, with each index checked against
 * the list's current length on every call, so callers can pass indices that have gone stale.
 */
#include "app/SlideshowOrder.h"

#include "imagepack/Transitions.h"

#include <algorithm>

int SlideshowStartIndex(int focused, int selected, int count, bool reverse) {
    if (count <= 0)
        return -1;
    if (focused >= 0 && focused < count)
        return focused;
    if (selected >= 0 && selected < count)
        return selected;
    return reverse ? count - 1 : 0;
}

TSlideshowStep NextSlideshowIndex(int current, int count, bool reverse, bool loop) {
    if (count <= 0)
        return {0, false};
    TSlideshowStep step{0, true};
    if (reverse) {
        // min pulls an index left past the end of a shrunken list back inside: current 9 with
        // count 5 steps to 4, the last entry.
        step.Next = std::min(current, count) - 1;
        if (step.Next < 0) {
            step.Next = count - 1;
            step.Continue = loop;
        }
    } else {
        step.Next = current + 1;
        if (step.Next >= count) {
            step.Next = 0;
            step.Continue = loop;
        }
    }
    return step;
}

int SlideshowIndexInList(int index, int count, bool reverse, bool loop) {
    if (count <= 0)
        return -1;
    if (index >= 0 && index < count)
        return index;
    if (reverse)
        return count - 1;
    // Forward, an index past the end leads back to the first entry only when the show loops.
    return loop ? 0 : -1;
}

int64_t SlideshowPauseMs(int32_t setting) {
    return std::max<int64_t>(0, setting);
}

uint8_t TransitionFromIndex(int index) {
    return index >= 0 && index < kTransitionCount ? uint8_t(index) : uint8_t(0);
}
