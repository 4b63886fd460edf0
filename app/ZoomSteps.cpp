/*
 * Maps a zoom bar position to its percent and caption, and recomputes a scroll offset so the
 * view's centre stays on the same picture point.
 */
#include "app/ZoomSteps.h"

#include <cmath>

TZoomStep ZoomStepAt(int position) {
    if (position >= 0 && position <= 30) {
        // Position 0 gives 1:32 at 3.125%, and position 30 gives 1:2 at 50%.
        const int divisor = kZoomBarOneToOne - position;
        return {100.0 / divisor, QStringLiteral("1:%1").arg(divisor)};
    }
    if (position == 31)
        return {200.0 / 3, QStringLiteral("2:3")};
    if (position == 33)
        return {150, QStringLiteral("3:2")};
    if (position >= 34 && position <= kZoomBarMax) {
        const int factor = position - kZoomBarOneToOne;
        return {factor * 100.0, QStringLiteral("%1:1").arg(factor)};
    }
    // Position 32 and any position outside 0 to 64 fall through to 1:1.
    return {100, QStringLiteral("1:1")};
}

int CentredOffset(int offset, int viewSize, double oldPercent, double newPercent) {
    // With offset 100, view 400 and a zoom from 100% to 200%, the centre 300 becomes 600 and the
    // offset becomes 400.
    const int centre = viewSize / 2 + offset;
    // The default rounding mode rounds halves to even.
    const long newCentre = std::lrint(centre * newPercent / oldPercent);
    return int(newCentre) - viewSize / 2;
}
