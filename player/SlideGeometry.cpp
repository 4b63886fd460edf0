/*
 * Turns slide and window sizes into on-screen sizes and a window position. SlideDisplaySize and
 * PlaceShowWindow both keep a size when it fits and otherwise shrink it to the limiting side,
 * using RoundHalfEven for the other side and AtLeastOne as a floor.
 */
#include "player/SlideGeometry.h"

#include <algorithm>

int64_t RoundHalfEven(int64_t n, int64_t d) {
    const int64_t q = n / d, r = n % d;
    // Rounds up past the half, and at exactly half only when q is odd: 5/2 gives q=2, r=1, so 2;
    // 7/2 gives q=3, r=1, so 4.
    if (2 * r > d || (2 * r == d && (q & 1))) {
        return q + 1;
    }
    return q;
}

namespace {
int AtLeastOne(int64_t v) {
    return int(std::max<int64_t>(v, 1));
}
} // namespace

QSize SlideDisplaySize(QSize slide, QSize client) {
    const int64_t w = std::max(slide.width(), 1), h = std::max(slide.height(), 1);
    const int64_t cw = std::max(client.width(), 1), ch = std::max(client.height(), 1);
    if (cw >= w && ch >= h) {
        return QSize(int(w), int(h));
    }
    // Compares w/h with cw/ch without dividing. For example, a 1600x900 slide in an 800x800 client
    // gives 1,280,000 > 720,000, so the result is 800 x RoundHalfEven(720000, 1600) = 800x450.
    if (w * ch > cw * h) { // wider than the window
        return QSize(int(cw), AtLeastOne(RoundHalfEven(cw * h, w)));
    }
    return QSize(AtLeastOne(RoundHalfEven(ch * w, h)), int(ch));
}

bool IsFullScreenShow(QSize wanted) {
    return wanted.width() <= 0 || wanted.height() <= 0;
}

TWindowPlacement PlaceShowWindow(QSize wanted, QRect area, QSize frameExtra) {
    TWindowPlacement p;
    if (IsFullScreenShow(wanted)) {
        p.FullScreen = true;
        return p;
    }
    const int64_t width = wanted.width(), height = wanted.height();
    const int64_t availW = std::max<int64_t>(int64_t(area.width()) - frameExtra.width(), 1);
    const int64_t availH = std::max<int64_t>(int64_t(area.height()) - frameExtra.height(), 1);
    int64_t cw, ch;
    if (availW >= width && availH >= height) {
        cw = width;
        ch = height;
    } else if (availW * height >= width * availH) {
        ch = availH;
        cw = RoundHalfEven(width * availH, height);
    } else {
        cw = availW;
        ch = RoundHalfEven(height * availW, width);
    }
    p.Client = QSize(AtLeastOne(cw), AtLeastOne(ch));
    const int64_t outerW = p.Client.width() + int64_t(frameExtra.width());
    const int64_t outerH = p.Client.height() + int64_t(frameExtra.height());
    p.TopLeft = area.topLeft() +
                QPoint(int((area.width() - outerW) / 2), int((area.height() - outerH) / 2));
    return p;
}
