#pragma once
// Counting the distinct colours of a picture: each RGB triple once, alpha ignored.
#include <QImage>
#include <QRect>
#include <cstdint>

// The number of distinct RGB colours of `image` inside `area` (clipped to the picture; the whole
// picture when `area` is null). The rows are shared out over the processor's cores, each worker
// marking the colours it meets in a set of its own; the sets are joined and counted.
uint64_t CountColors(const QImage& image, const QRect& area = QRect());
