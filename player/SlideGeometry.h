#pragma once
// The player's sizes: how large a slide is drawn in the window and where the window goes. All
// ratios are compared by 64-bit cross-multiplication and rounded halves to even, so a hostile
// size can neither overflow nor divide by zero.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>

// n / d rounded to the nearest integer, halves to the even one (n >= 0, d > 0).
int64_t RoundHalfEven(int64_t n, int64_t d);

// The size a w x h slide is drawn at in a cw x ch client area: its own size when it fits,
// otherwise the largest size of its aspect that fits; never below 1 x 1.
QSize SlideDisplaySize(QSize slide, QSize client);

struct TWindowPlacement {
    bool FullScreen = false;
    QSize Client;   // the client area
    QPoint TopLeft; // the outer window's top-left corner
};

// True when a show that asks for `wanted` client pixels plays full screen: either is not positive.
bool IsFullScreenShow(QSize wanted);

// Where a window that asks for `wanted` client pixels goes: full screen when either is not
// positive; otherwise within `area` (the work area), less the frame's extra size, shrunk to fit
// keeping the aspect, and centred in it.
TWindowPlacement PlaceShowWindow(QSize wanted, QRect area, QSize frameExtra);
