#pragma once
// The positions of the preview's zoom bar: 0 to 64, 1:1 in the middle.
#include <QString>

inline constexpr int kZoomBarMax = 64;
inline constexpr int kZoomBarOneToOne = 32;

struct TZoomStep {
    double Percent;
    QString Caption; // "1:32" ... "2:3", "1:1", "3:2" ... "32:1"
};

TZoomStep ZoomStepAt(int position);

// The offsets that keep the picture's point at the centre of a view of `viewSize` when the zoom
// changes from `oldPercent` to `newPercent` (offsets in zoomed pixels; halves round to even).
int CentredOffset(int offset, int viewSize, double oldPercent, double newPercent);
