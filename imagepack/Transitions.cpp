#include "imagepack/Transitions.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

const std::array<const char*, kTransitionCount> kTransitionNames = {
    "None",
    "Cross Fade",
    "Fade Out",
    "Fade In",
    "Fade Out then In",
    "Wipe Left to Right",
    "Wipe Left to Right 2",
    "Wipe Right to Left",
    "Wipe Right to Left 2",
    "Wipe Top to Bottom",
    "Wipe Top to Bottom 2",
    "Wipe Bottom to Top",
    "Wipe Bottom to Top 2",
    "Slide from Top Left",
    "Slide from Top Right",
    "Slide from Bottom Left",
    "Slide from Bottom Right",
    "Push Left to Right",
    "Slide Out Left to Right",
    "Push Right to Left",
    "Slide Out Right to Left",
    "Push Top to Bottom",
    "Slide Out Top to Bottom",
    "Push Bottom to Top",
    "Slide Out Bottom to Top",
    "Random Points",
    "Random Boxes",
    "Wipe Out from Center",
    "Wipe In to Center",
    "Expand Out from Center",
    "Expand In to Center",
    "Expand from Left",
    "Expand from Right",
    "Expand from Top",
    "Expand from Bottom",
    "Expand from Top Left",
    "Expand from Top Right",
    "Expand from Bottom Left",
    "Expand from Bottom Right",
    "Expand in from Left",
    "Expand in from Right",
    "Expand in from Top",
    "Expand in from Bottom",
    "Expand in to Vertical Center",
    "Expand in to Horizon",
    "Expand in from Sides",
    "Expand in from Top and Bottom",
    "Expand out from Horizon",
    "Expand out from Vertical Center",
    "Wipe from Top Left",
    "Wipe from Top Right",
    "Wipe from Bottom Left",
    "Wipe from Bottom Right",
    "Wipe in from Top and Bottom",
    "Wipe from Horizon",
    "Wipe in from Sides",
    "Wipe out from Vertical Center",
    "Build up from Left",
    "Build up from Right",
    "Build up from Top",
    "Build up from Bottom",
    "Unroll from Left",
    "Unroll from Right",
    "Unroll from Top",
    "Unroll from Bottom",
    "Slide in from Left",
    "Slide in from Right",
    "Slide in from Top",
    "Slide in from Bottom",
    "Shrink to Top Left",
    "Shrink to Top Right",
    "Shrink to Bottom Left",
    "Shrink to Bottom Right",
    "Shrink to Center",
    "Quarters Wipe in to Center",
    "Quarters Expand to Center",
    "Quarters Slide in to Center",
    "Curved Wipe from Left",
    "Curved Wipe from Right",
    "Curved Wipe from Top",
    "Curved Wipe from Bottom",
    "Curved Wipe from Top Left",
    "Curved Wipe from Top Right",
    "Curved Wipe from Bottom Left",
    "Curved Wipe from Bottom Right",
    "Bars in from Left",
    "Bars in from Right",
    "Bars from Top",
    "Bars from Bottom",
    "Bars Left then Right",
    "Bars Right then Left",
    "Bars Top then Bottom",
    "Bars Bottom then Top",
    "Bars from both Sides",
    "Bars from Top and Bottom",
    "Shredded from Left",
    "Shredded from Right",
    "Shredded from Top",
    "Shredded from Bottom",
    "Shredded from Top and Left",
    "Shredded from Top and Right",
    "Shredded from Bottom and Left",
    "Shredded from Bottom and Right",
    "Shredded from Horizon and Left",
    "Shredded from Horizon and Right",
    "Shredded from Top and Vertical Center",
    "Shredded from Bottom and Vertical Center",
    "Shredded from Center",
    "Shredded to Center",
    "Shredded in to Horizon",
    "Shredded in to Vertical Center",
    "Shredded out from Horizon",
    "Shredded out from Vertical Center",
    "Expanding Rectangles",
    "Expanding Triangles",
    "Expanding Circles",
    "Expanding Diamonds",
    "Circular Wipe from Center",
    "Circular Wipe to Center",
    "Crisscross Wipe from Top Left",
    "Crisscross Wipe from Top Right",
    "Crisscross Wipe from Bottom Left",
    "Crisscross Wipe from Bottom Right",
    "Crisscross Wipe Bounce from Top Left",
    "Crisscross Wipe Bounce from Top Right",
    "Crisscross Wipe Bounce from Bottom Left",
    "Crisscross Wipe Bounce from Bottom Right",
    "Crisscross Wipe from Left Right and Top",
    "Crisscross Wipe from Left Right and Bottom",
    "Crisscross Wipe from Left Top and Bottom",
    "Crisscross Wipe from Top Left Right and Bottom",
    "Crisscross Wipe from Right Top and Bottom",
    "Crisscross Wipe from Bottom Left Top Right",
    "Wipe diagonal from Top Left",
    "Wipe diagonal from Top Right",
    "Wipe diagonal from Bottom Left",
    "Wipe diagonal from Bottom Right",
    "Diagonal Sweep Clockwise",
    "Diagonal Sweep Counter-Clockwise",
    "Sweep Clockwise",
    "Sweep Counter-Clockwise",
    "Starburst Clockwise from Center",
    "Starburst Clockwise from Center",
    "Rotational Rectangle - Clockwise",
    "Rotational Rectangle - Counter Clockwise",
    "Rotational Star - Clockwise",
    "Rotational Star - Counter Clockwise",
    "Speckled Wipe from Left",
    "Speckled Wipe from Right",
    "Speckled Wipe from Top",
    "Speckled Wipe from Bottom",
    "Push Left and Slide out",
    "Push Right and Slide out",
    "Push up and Slide out",
    "Push down and Slide out",
    "Push and Squeeze Left",
    "Push and Squeeze Right",
    "Push and Squeeze up",
    "Push and Squeeze down",
    "Horizontal Blinds",
    "Vertical Blinds",
    "Uneven Blinds from Left",
    "Uneven Blinds from Right",
    "Uneven Blinds from Top",
    "Uneven Blinds from Bottom",
    "Rectangles from the Left",
    "Rectangles from the Right",
    "Rectangles from the Top",
    "Rectangles from the Bottom",
    "Spiralling Rectangle Clockwise",
    "Spiralling Rectangle Counter-Clockwise",
    "Arrow Wipe from Left",
    "Arrow Wipe from Right",
    "Arrow Wipe from Top",
    "Arrow Wipe from Bottom",
    "Horizontal Bow Tie Wipe",
    "Vertical Bow Tie Wipe",
    "Diagonal Cross from Center",
    "Diagonal Cross to Center",
    "Zigzag Wipe from Horizon",
    "Zigzag Wipe from Vertical Center",
    "Diamond Wipe from Center",
    "Diamond Wipe to Center",
    "Diagonal Box Wipe",
    "Triangular Wipe",
    "Random Big Boxes",
    "Page Flip",
    "Page Flip 2",
    "PanZoom",
};

QString TransitionName(int effect) {
    if (effect < 0 || effect >= kTransitionCount)
        return QString();
    return QString::fromLatin1(kTransitionNames[size_t(effect)]);
}

TTransitionEngine TransitionEngine(int effect) {
    struct TRange {
        int First, Last;
        TTransitionEngine Engine;
    };
    using E = TTransitionEngine;
    static constexpr TRange kRanges[] = {
        {1, 4, E::Blend},        {5, 12, E::Mask},      {13, 24, E::Geometry}, {25, 26, E::Cells},
        {27, 28, E::Mask},       {29, 48, E::Geometry}, {49, 56, E::Mask},     {57, 60, E::Cells},
        {61, 76, E::Geometry},   {77, 84, E::Mask},     {85, 112, E::Cells},   {113, 150, E::Mask},
        {151, 158, E::Geometry}, {159, 170, E::Cells},  {171, 184, E::Mask},   {185, 185, E::Cells},
        {186, 188, E::Geometry},
    };
    for (const TRange& r : kRanges) {
        if (effect >= r.First && effect <= r.Last)
            return r.Engine;
    }
    return E::None;
}

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// What the threshold maps of one transition draw on: the size, and the random values an effect
// asks for, drawn once so every frame of the transition agrees.
struct TMapContext {
    int W = 0, H = 0;
    std::mt19937 Random;
    float Uniform() { return std::uniform_real_distribution<float>(0.f, 1.f)(Random); }
    std::vector<float> Draws(size_t n) {
        std::vector<float> v(n);
        for (float& f : v)
            f = Uniform();
        return v;
    }
};

// A triangle wave 0..1..0 over each unit of t.
float Zigzag(float t) {
    return std::fabs((t - std::floor(t)) * 2 - 1);
}

// The clockwise angle from twelve o'clock around the centre, 0..2 pi.
float ClockAngle(float cx, float cy) {
    float a = std::atan2(cx, -cy);
    return a < 0 ? a + 2 * kPi : a;
}

// The sides the bars of a crisscross wipe come from, along one axis: from its start (the left or
// the top), from its end, from both (even bands from the start, odd ones from the end) or none.
enum class TBarSides { None, Start, End, Both };

// The value along one bar of a crisscross wipe at t (0..1 from the axis's start). From one side
// the odd bands follow the even ones half a wipe later, so the bars of the two axes cross as a
// lattice before its gaps close.
float CrisscrossBar(TBarSides sides, int band, float t) {
    const bool odd = band % 2 == 1;
    switch (sides) {
    case TBarSides::Start:
        return t + (odd ? 0.5f : 0.f);
    case TBarSides::End:
        return 1 - t + (odd ? 0.5f : 0.f);
    case TBarSides::Both:
        return odd ? 1 - t : t;
    case TBarSides::None:
        break;
    }
    return 3; // later than any bar of the other axis
}

// A bouncing bar: the even bands travel from one side, then the odd ones travel back.
float BounceBar(bool fromStart, int band, float t) {
    const float there = fromStart ? t : 1 - t;
    return band % 2 == 0 ? there : 2 - there;
}

// Crisscross wipes: bars of the new picture, half a shape-cell thick, run across the picture from
// the named sides, the horizontal ones along the rows and the vertical ones along the columns; a
// pixel turns when the first bar over it reaches it.
float CrisscrossValue(int effect, float px, float py, float u, float v, float bar) {
    const int row = int(py / bar), col = int(px / bar);
    if (effect >= 123 && effect <= 126) {
        // There from the named corner's sides, then back from the opposite ones.
        const bool left = effect == 123 || effect == 125, top = effect == 123 || effect == 124;
        return std::min(BounceBar(left, row, u), BounceBar(top, col, v));
    }
    using S = TBarSides;
    // The sides of the bars along the rows and along the columns of 119 to 131 (the bounces'
    // rows are never read).
    static constexpr S kSides[][2] = {
        {S::Start, S::Start}, {S::End, S::Start}, {S::Start, S::End},  {S::End, S::End},
        {S::None, S::None},   {S::None, S::None}, {S::None, S::None},  {S::None, S::None},
        {S::Both, S::Start},  {S::Both, S::End},  {S::Start, S::Both}, {S::Both, S::Both},
        {S::End, S::Both},
    };
    S across, down;
    if (effect == 132) {
        // From the bottom left and the top right corners: in the lower half the rows' bars come
        // from the left and in the upper half from the right; in the left half the columns' bars
        // come from the bottom and in the right half from the top.
        across = v >= 0.5f ? S::Start : S::End;
        down = u < 0.5f ? S::End : S::Start;
    } else {
        across = kSides[effect - 119][0];
        down = kSides[effect - 119][1];
    }
    return std::min(CrisscrossBar(across, row, u), CrisscrossBar(down, col, v));
}

// The raw value of a mask effect at pixel (x, y): smaller values turn to the new picture first.
// The map is scaled to the full range afterwards, so only the order of the values matters.
float MaskValue(int effect, const TMapContext& c, int x, int y, const std::vector<float>& rows,
                const std::vector<float>& cols, const std::vector<float>& speckle) {
    const float W = float(c.W), H = float(c.H);
    const float px = x + 0.5f, py = y + 0.5f;
    const float u = px / W, v = py / H;
    const float cx = px - W / 2, cy = py - H / 2;
    const float du = std::fabs(u - 0.5f), dv = std::fabs(v - 0.5f);
    // Local coordinates in a grid of square shapes for the expanding shapes and the box wipe.
    const float cell = std::max(8.f, std::max(W, H) / 8);
    const float lx = std::fmod(px, cell) / cell, ly = std::fmod(py, cell) / cell;
    const float ldx = std::fabs(lx - 0.5f), ldy = std::fabs(ly - 0.5f);
    switch (effect) {
    case 5:
        return u;
    case 6:
        return 0.85f * u + 0.15f * rows[size_t(y)]; // a ragged edge
    case 7:
        return 1 - u;
    case 8:
        return 0.85f * (1 - u) + 0.15f * rows[size_t(y)];
    case 9:
        return v;
    case 10:
        return 0.85f * v + 0.15f * cols[size_t(x)];
    case 11:
        return 1 - v;
    case 12:
        return 0.85f * (1 - v) + 0.15f * cols[size_t(x)];
    case 27:
        return std::max(du, dv);
    case 28:
        return -std::max(du, dv);
    case 49:
        return std::max(u, v);
    case 50:
        return std::max(1 - u, v);
    case 51:
        return std::max(u, 1 - v);
    case 52:
        return std::max(1 - u, 1 - v);
    case 53:
        return -dv;
    case 54:
        return dv;
    case 55:
        return -du;
    case 56:
        return du;
    // Curved fronts: the middle of the edge leads, or arcs round the corner.
    case 77:
        return u - 0.2f * std::sin(kPi * v);
    case 78:
        return (1 - u) - 0.2f * std::sin(kPi * v);
    case 79:
        return v - 0.2f * std::sin(kPi * u);
    case 80:
        return (1 - v) - 0.2f * std::sin(kPi * u);
    case 81:
        return std::hypot(px, py);
    case 82:
        return std::hypot(W - px, py);
    case 83:
        return std::hypot(px, H - py);
    case 84:
        return std::hypot(W - px, H - py);
    case 113:
        return std::max(ldx, ldy);
    case 114:
        return std::max(ly - 0.65f, 0.5f * (0.65f - ly) + ldx);
    case 115:
        return std::hypot(ldx, ldy);
    case 116:
        return ldx + ldy;
    case 117:
        return std::hypot(cx, cy);
    case 118:
        return -std::hypot(cx, cy);
    case 119:
    case 120:
    case 121:
    case 122:
    case 123:
    case 124:
    case 125:
    case 126:
    case 127:
    case 128:
    case 129:
    case 130:
    case 131:
    case 132:
        return CrisscrossValue(effect, px, py, u, v, cell / 2);
    case 133:
        return u + v;
    case 134:
        return (1 - u) + v;
    case 135:
        return u + (1 - v);
    case 136:
        return (1 - u) + (1 - v);
    case 137:
        return std::atan2(py, px);
    case 138:
        return -std::atan2(py, px);
    case 139:
        return ClockAngle(cx, cy);
    case 140:
        return 2 * kPi - ClockAngle(cx, cy);
    case 141:
        return std::fmod(ClockAngle(cx, cy), kPi / 4);
    case 142:
        return std::fmod(2 * kPi - ClockAngle(cx, cy), kPi / 4);
    case 143:
        return std::fmod(ClockAngle(cx, cy), kPi);
    case 144:
        return std::fmod(2 * kPi - ClockAngle(cx, cy), kPi);
    case 145:
    case 146: {
        const float a = effect == 145 ? ClockAngle(cx, cy) : 2 * kPi - ClockAngle(cx, cy);
        const float r = std::hypot(cx, cy) / std::hypot(W / 2, H / 2);
        return 0.7f * std::fmod(a, 2 * kPi / 5) / (2 * kPi / 5) + 0.3f * r;
    }
    case 147:
        return 0.7f * u + 0.3f * speckle[size_t(y) * c.W + x];
    case 148:
        return 0.7f * (1 - u) + 0.3f * speckle[size_t(y) * c.W + x];
    case 149:
        return 0.7f * v + 0.3f * speckle[size_t(y) * c.W + x];
    case 150:
        return 0.7f * (1 - v) + 0.3f * speckle[size_t(y) * c.W + x];
    case 171:
        return u + 0.3f * dv;
    case 172:
        return (1 - u) + 0.3f * dv;
    case 173:
        return v + 0.3f * du;
    case 174:
        return (1 - v) + 0.3f * du;
    case 175:
        return dv - du;
    case 176:
        return du - dv;
    case 177:
        return std::min(std::fabs(cx / W - cy / H), std::fabs(cx / W + cy / H));
    case 178:
        return -std::min(std::fabs(cx / W - cy / H), std::fabs(cx / W + cy / H));
    // Five teeth, deep enough to tell the zigzag from a straight edge.
    case 179:
        return dv + 0.15f * Zigzag(u * 5);
    case 180:
        return du + 0.15f * Zigzag(v * 5);
    case 181:
        return du + dv;
    case 182:
        return -(du + dv);
    case 183: {
        // Boxes open one after another along the diagonal.
        const float cols = std::ceil(W / cell), rows = std::ceil(H / cell);
        const float diag = (std::floor(px / cell) + std::floor(py / cell)) / (cols + rows);
        return diag + 2 * std::max(ldx, ldy) / (cols + rows) * 2;
    }
    case 184:
        return 0.5f * (1 - v) + du;
    default:
        return 0;
    }
}

// Grid arithmetic of the cell effects.
struct TGrid {
    int Cols, Rows;
    float CellW, CellH;
    TGrid(int w, int h, int cols) {
        Cols = std::max(1, std::min(cols, w));
        CellW = float(w) / Cols;
        Rows = std::max(1, std::min(h, int(std::lround(h / CellW))));
        CellH = float(h) / Rows;
    }
    int Col(int x) const { return std::min(Cols - 1, int(x / CellW)); }
    int Row(int y) const { return std::min(Rows - 1, int(y / CellH)); }
    size_t Count() const { return size_t(Cols) * Rows; }
};

// The ranks of a random order of n items, each in 0..n-1.
std::vector<float> RandomRanks(TMapContext& c, size_t n) {
    std::vector<float> rank(n);
    for (size_t i = 0; i < n; ++i)
        rank[i] = float(i);
    std::shuffle(rank.begin(), rank.end(), c.Random);
    return rank;
}

// Cells of a grid in a spiral from the outer ring inwards, clockwise from the top left or
// counter-clockwise.
std::vector<float> SpiralRanks(const TGrid& g, bool clockwise) {
    std::vector<float> rank(g.Count(), 0);
    int left = 0, top = 0, right = g.Cols - 1, bottom = g.Rows - 1;
    float next = 0;
    auto set = [&](int col, int row) { rank[size_t(row) * g.Cols + col] = next++; };
    while (left <= right && top <= bottom) {
        if (clockwise) {
            for (int x = left; x <= right; ++x)
                set(x, top);
            for (int y = top + 1; y <= bottom; ++y)
                set(right, y);
            if (top < bottom)
                for (int x = right - 1; x >= left; --x)
                    set(x, bottom);
            if (left < right)
                for (int y = bottom - 1; y > top; --y)
                    set(left, y);
        } else {
            for (int y = top; y <= bottom; ++y)
                set(left, y);
            for (int x = left + 1; x <= right; ++x)
                set(x, bottom);
            if (left < right)
                for (int y = bottom - 1; y >= top; --y)
                    set(right, y);
            if (top < bottom)
                for (int x = right - 1; x > left; --x)
                    set(x, top);
        }
        ++left, ++top, --right, --bottom;
    }
    return rank;
}

// Band edges of uneven blinds: n bands of random widths over `length` pixels.
std::vector<float> UnevenBands(TMapContext& c, int n, int length) {
    std::vector<float> edge(size_t(n) + 1, 0);
    for (int i = 1; i <= n; ++i)
        edge[size_t(i)] = edge[size_t(i) - 1] + 0.4f + c.Uniform();
    for (float& e : edge)
        e = e / edge.back() * float(length);
    return edge;
}

// Position 0..1 inside the band that holds t.
float InBand(const std::vector<float>& edge, float t) {
    auto it = std::upper_bound(edge.begin(), edge.end(), t);
    size_t i = size_t(std::clamp<ptrdiff_t>(it - edge.begin(), 1, ptrdiff_t(edge.size()) - 1));
    const float a = edge[i - 1], b = edge[i];
    return b > a ? std::clamp((t - a) / (b - a), 0.f, 1.f) : 0.f;
}

// The direction of the shredded effects at a cell centre (u, v): smaller first.
float ShredDirection(int effect, float u, float v) {
    const float du = 2 * std::fabs(u - 0.5f), dv = 2 * std::fabs(v - 0.5f);
    switch (effect) {
    case 95:
        return u;
    case 96:
        return 1 - u;
    case 97:
        return v;
    case 98:
        return 1 - v;
    case 99:
        return (u + v) / 2;
    case 100:
        return ((1 - u) + v) / 2;
    case 101:
        return (u + (1 - v)) / 2;
    case 102:
        return ((1 - u) + (1 - v)) / 2;
    case 103:
        return (u + dv) / 2;
    case 104:
        return ((1 - u) + dv) / 2;
    case 105:
        return (v + du) / 2;
    case 106:
        return ((1 - v) + du) / 2;
    case 107:
        return std::max(du, dv);
    case 108:
        return 1 - std::max(du, dv);
    case 109:
        return 1 - dv;
    case 110:
        return 1 - du;
    case 111:
        return dv;
    case 112:
        return du;
    default:
        return 0;
    }
}

// Fills `raw` with the values of a cell effect.
void CellValues(int effect, TMapContext& c, std::vector<float>& raw) {
    const int W = c.W, H = c.H;
    auto fill = [&](auto value) {
        for (int y = 0; y < H; ++y) {
            float* row = raw.data() + size_t(y) * W;
            for (int x = 0; x < W; ++x)
                row[x] = value(x, y);
        }
    };
    if (effect == 25) { // every pixel on its own
        for (float& f : raw)
            f = c.Uniform();
        return;
    }
    if (effect == 26 || effect == 185) {
        const TGrid g(W, H, effect == 26 ? 40 : 8);
        const std::vector<float> rank = RandomRanks(c, g.Count());
        fill([&](int x, int y) { return rank[size_t(g.Row(y)) * g.Cols + g.Col(x)]; });
        return;
    }
    if (effect >= 57 && effect <= 60) {
        // Blocks stacked in a staircase: each line of blocks builds up block by block from its
        // foot, and the next line starts when a quarter of this one stands, so several lines grow
        // at once behind a stepped front.
        const TGrid g(W, H, 16);
        const bool columns = effect == 57 || effect == 58; // from the left or the right
        const float stagger = float(columns ? g.Rows : g.Cols) / 4;
        fill([&](int x, int y) {
            const int col = g.Col(x), row = g.Row(y);
            switch (effect) {
            case 57: // columns from the left, each from the bottom up
                return col * stagger + float(g.Rows - 1 - row);
            case 58:
                return float(g.Cols - 1 - col) * stagger + float(g.Rows - 1 - row);
            case 59: // rows from the top, each from the left
                return row * stagger + float(col);
            default:
                return float(g.Rows - 1 - row) * stagger + float(col);
            }
        });
        return;
    }
    if (effect >= 85 && effect <= 94) { // thin bars, each with a random start
        const bool across = effect == 85 || effect == 86 || effect == 89 || effect == 90 ||
                            effect == 93; // bars run left-right, one per row band
        const int bar = std::max(2, (across ? H : W) / 48);
        const std::vector<float> delay = c.Draws(size_t((across ? H : W) / bar + 1));
        fill([&](int x, int y) {
            const int index = (across ? y : x) / bar;
            const float t = across ? (x + 0.5f) / W : (y + 0.5f) / H;
            const bool odd = index % 2 == 1;
            float along;
            switch (effect) {
            case 85:
            case 87:
                along = t;
                break;
            case 86:
            case 88:
                along = 1 - t;
                break;
            case 89:
            case 91:
                along = odd ? 1 - t : t;
                break;
            case 90:
            case 92:
                along = odd ? t : 1 - t;
                break;
            default:
                along = 1 - 2 * std::fabs(t - 0.5f);
                break; // from both ends
            }
            return 0.5f * delay[size_t(index)] + 0.5f * along;
        });
        return;
    }
    if (effect >= 95 && effect <= 112) { // small pieces, in a random order along a direction
        const TGrid g(W, H, 64);
        const std::vector<float> jitter = c.Draws(g.Count());
        fill([&](int x, int y) {
            const int col = g.Col(x), row = g.Row(y);
            const float u = (col + 0.5f) / g.Cols, v = (row + 0.5f) / g.Rows;
            return 0.7f * ShredDirection(effect, u, v) + 0.3f * jitter[size_t(row) * g.Cols + col];
        });
        return;
    }
    if (effect == 159 || effect == 160) {
        fill([&](int x, int y) {
            const float t = effect == 159 ? (y + 0.5f) * 10 / H : (x + 0.5f) * 10 / W;
            return t - std::floor(t);
        });
        return;
    }
    if (effect >= 161 && effect <= 164) {
        const bool vertical = effect == 161 || effect == 162; // bands side by side
        const std::vector<float> edge = UnevenBands(c, 10, vertical ? W : H);
        fill([&](int x, int y) {
            const float t = InBand(edge, vertical ? x + 0.5f : y + 0.5f);
            return effect == 161 || effect == 163 ? t : 1 - t;
        });
        return;
    }
    if (effect >= 165 && effect <= 168) {
        // Rectangles pop up line by line, each up to three lines late at random, so the front is
        // a ragged band of rectangles three lines deep.
        const TGrid g(W, H, 12);
        const std::vector<float> jitter = c.Draws(g.Count());
        fill([&](int x, int y) {
            const int col = g.Col(x), row = g.Row(y);
            const float r = 3 * jitter[size_t(row) * g.Cols + col];
            switch (effect) {
            case 165:
                return col + r;
            case 166:
                return (g.Cols - 1 - col) + r;
            case 167:
                return row + r;
            default:
                return (g.Rows - 1 - row) + r;
            }
        });
        return;
    }
    if (effect == 169 || effect == 170) {
        const TGrid g(W, H, 10);
        const std::vector<float> rank = SpiralRanks(g, effect == 169);
        fill([&](int x, int y) { return rank[size_t(g.Row(y)) * g.Cols + g.Col(x)]; });
        return;
    }
}

// Makes sure `frame` is a W x H RGB32 image that nothing else shares, keeping its buffer when it
// can.
void PrepareFrame(QImage& frame, QSize size) {
    if (frame.size() != size || frame.format() != QImage::Format_RGB32 || !frame.isDetached())
        frame = QImage(size, QImage::Format_RGB32);
}

// The geometry effects: what moves, and where from.
enum class TGeoKind {
    SlideIn,       // the new picture slides over the old one
    Push,          // the new picture pushes the old one out
    SlideOut,      // the old picture slides off the new one
    Expand,        // the new picture grows from an anchor
    ExpandRing,    // the new picture closes in from the edges, zooming into place
    ExpandSqueeze, // the new picture grows from a side and squeezes the old one
    SplitScale,    // the new picture's halves grow from two edges
    SplitSlide,    // the new picture's halves slide in from two edges
    Unroll,        // the new picture unrolls from a side
    Shrink,        // the old picture shrinks to an anchor
    QuartersWipe,
    QuartersExpand,
    QuartersSlide,
    PushSlideOut, // the new picture slides in while the old one moves off at half speed
    PushSqueeze,  // the new picture slides in and squeezes the old one
    PageFlip,
    PanZoom,
};

struct TGeometry {
    TGeoKind Kind;
    // Direction of movement, the side something comes from, or an anchor (0, 0.5 or 1 of the
    // width and height); the Expand flags say which axes grow.
    float X = 0, Y = 0;
    bool GrowX = true, GrowY = true;
};

TGeometry GeometryOf(int effect) {
    using K = TGeoKind;
    switch (effect) {
    case 13:
        return {K::SlideIn, 1, 1};
    case 14:
        return {K::SlideIn, -1, 1};
    case 15:
        return {K::SlideIn, 1, -1};
    case 16:
        return {K::SlideIn, -1, -1};
    case 17:
        return {K::Push, 1, 0};
    case 18:
        return {K::SlideOut, 1, 0};
    case 19:
        return {K::Push, -1, 0};
    case 20:
        return {K::SlideOut, -1, 0};
    case 21:
        return {K::Push, 0, 1};
    case 22:
        return {K::SlideOut, 0, 1};
    case 23:
        return {K::Push, 0, -1};
    case 24:
        return {K::SlideOut, 0, -1};
    case 29:
        return {K::Expand, 0.5f, 0.5f};
    case 30:
        return {K::ExpandRing};
    case 31:
        return {K::Expand, 0, 0.5f, true, false};
    case 32:
        return {K::Expand, 1, 0.5f, true, false};
    case 33:
        return {K::Expand, 0.5f, 0, false, true};
    case 34:
        return {K::Expand, 0.5f, 1, false, true};
    case 35:
        return {K::Expand, 0, 0};
    case 36:
        return {K::Expand, 1, 0};
    case 37:
        return {K::Expand, 0, 1};
    case 38:
        return {K::Expand, 1, 1};
    case 39:
        return {K::ExpandSqueeze, -1, 0};
    case 40:
        return {K::ExpandSqueeze, 1, 0};
    case 41:
        return {K::ExpandSqueeze, 0, -1};
    case 42:
        return {K::ExpandSqueeze, 0, 1};
    case 43:
        return {K::SplitScale, 1, 0};
    case 44:
        return {K::SplitScale, 0, 1};
    case 45:
        return {K::SplitSlide, 1, 0};
    case 46:
        return {K::SplitSlide, 0, 1};
    case 47:
        return {K::Expand, 0.5f, 0.5f, false, true};
    case 48:
        return {K::Expand, 0.5f, 0.5f, true, false};
    case 61:
        return {K::Unroll, -1, 0};
    case 62:
        return {K::Unroll, 1, 0};
    case 63:
        return {K::Unroll, 0, -1};
    case 64:
        return {K::Unroll, 0, 1};
    case 65:
        return {K::SlideIn, 1, 0};
    case 66:
        return {K::SlideIn, -1, 0};
    case 67:
        return {K::SlideIn, 0, 1};
    case 68:
        return {K::SlideIn, 0, -1};
    case 69:
        return {K::Shrink, 0, 0};
    case 70:
        return {K::Shrink, 1, 0};
    case 71:
        return {K::Shrink, 0, 1};
    case 72:
        return {K::Shrink, 1, 1};
    case 73:
        return {K::Shrink, 0.5f, 0.5f};
    case 74:
        return {K::QuartersWipe};
    case 75:
        return {K::QuartersExpand};
    case 76:
        return {K::QuartersSlide};
    case 151:
        return {K::PushSlideOut, -1, 0};
    case 152:
        return {K::PushSlideOut, 1, 0};
    case 153:
        return {K::PushSlideOut, 0, -1};
    case 154:
        return {K::PushSlideOut, 0, 1};
    case 155:
        return {K::PushSqueeze, -1, 0};
    case 156:
        return {K::PushSqueeze, 1, 0};
    case 157:
        return {K::PushSqueeze, 0, -1};
    case 158:
        return {K::PushSqueeze, 0, 1};
    case 186:
        return {K::PageFlip, 1, 0};
    case 187:
        return {K::PageFlip, 0, 1};
    default:
        return {K::PanZoom};
    }
}

int Round(double v) {
    return int(std::lround(v));
}

// Copies column (or row) `src` of the picture to `dst` of the frame at three quarters of its
// brightness: one line of an unrolling picture's roll.
void MirrorLine(const QImage& picture, QImage& frame, bool column, int src, int dst) {
    auto shade = [](uint32_t c) {
        return 0xFF000000u | (((c >> 1) & 0x7F7F7Fu) + ((c >> 2) & 0x3F3F3Fu));
    };
    if (column) {
        for (int y = 0; y < frame.height(); ++y) {
            const auto* in = reinterpret_cast<const uint32_t*>(picture.constScanLine(y));
            reinterpret_cast<uint32_t*>(frame.scanLine(y))[dst] = shade(in[src]);
        }
    } else {
        const auto* in = reinterpret_cast<const uint32_t*>(picture.constScanLine(src));
        auto* out = reinterpret_cast<uint32_t*>(frame.scanLine(dst));
        for (int x = 0; x < frame.width(); ++x)
            out[x] = shade(in[x]);
    }
}

} // namespace

bool TTransitionRenderer::Start(int effect, const QImage& from, const QImage& to,
                                const QColor& background, uint32_t seed) {
    Clear();
    if (from.isNull() || to.isNull())
        return false;
    from_ = from.convertToFormat(QImage::Format_RGB32);
    to_ = to.size() == from.size()
              ? to.convertToFormat(QImage::Format_RGB32)
              : to.scaled(from.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGB32);
    background_ = background;
    effect_ = effect;
    engine_ = TransitionEngine(effect);
    if (engine_ == TTransitionEngine::Mask || engine_ == TTransitionEngine::Cells)
        BuildThresholds(seed);
    return Active();
}

void TTransitionRenderer::Clear() {
    effect_ = 0;
    engine_ = TTransitionEngine::None;
    from_ = QImage();
    to_ = QImage();
    thresholds_.clear();
    thresholds_.shrink_to_fit();
}

void TTransitionRenderer::BuildThresholds(uint32_t seed) {
    TMapContext c;
    c.W = from_.width();
    c.H = from_.height();
    c.Random.seed(seed);
    const size_t n = size_t(c.W) * c.H;
    std::vector<float> raw(n);
    if (engine_ == TTransitionEngine::Mask) {
        const std::vector<float> rows = c.Draws(size_t(c.H));
        const std::vector<float> cols = c.Draws(size_t(c.W));
        const std::vector<float> speckle =
            effect_ >= 147 && effect_ <= 150 ? c.Draws(n) : std::vector<float>();
        for (int y = 0; y < c.H; ++y) {
            float* row = raw.data() + size_t(y) * c.W;
            for (int x = 0; x < c.W; ++x)
                row[x] = MaskValue(effect_, c, x, y, rows, cols, speckle);
        }
    } else {
        CellValues(effect_, c, raw);
    }
    // Scale to 0..65535 so the smallest value turns first and the largest last.
    const auto [lo, hi] = std::minmax_element(raw.begin(), raw.end());
    const float low = *lo, span = *hi - *lo;
    thresholds_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const float t = span > 0 ? (raw[i] - low) / span : 0.f;
        thresholds_[i] = uint16_t(std::clamp(t * 65536.f, 0.f, 65535.f));
    }
}

QImage TTransitionRenderer::Render(double progress) const {
    QImage frame;
    Render(progress, frame);
    return frame;
}

void TTransitionRenderer::Render(double progress, QImage& frame) const {
    if (!(progress > 0) && Active()) {
        frame = from_;
        return;
    }
    if (!(progress < 1) || !Active()) {
        frame = to_;
        return;
    }
    switch (engine_) {
    case TTransitionEngine::Blend:
        RenderBlend(progress, frame);
        break;
    case TTransitionEngine::Mask:
    case TTransitionEngine::Cells:
        RenderThreshold(progress, frame);
        break;
    case TTransitionEngine::Geometry:
        RenderGeometry(progress, frame);
        break;
    case TTransitionEngine::None:
        frame = to_;
        break;
    }
}

namespace {

// out = a x (256 - w) / 256 + b x w / 256 per channel, two channels per multiply; w = 0 gives a
// and w = 256 gives b exactly. Plain loops the compiler vectorises, on this thread only.
inline uint32_t Mix(uint32_t p, uint32_t q, uint32_t v, uint32_t w) {
    const uint32_t rb = (((p & 0xFF00FFu) * v + (q & 0xFF00FFu) * w) >> 8) & 0xFF00FFu;
    const uint32_t g = (((p & 0x00FF00u) * v + (q & 0x00FF00u) * w) >> 8) & 0x00FF00u;
    return 0xFF000000u | rb | g;
}

// Between two pictures, or (b null) between a picture and one colour.
void BlendRows(const QImage& a, const QImage* b, QRgb solid, uint32_t w, QImage& out) {
    const uint32_t v = 256 - w;
    const int width = out.width();
    for (int y = 0; y < out.height(); ++y) {
        const auto* pa = reinterpret_cast<const uint32_t*>(a.constScanLine(y));
        auto* po = reinterpret_cast<uint32_t*>(out.scanLine(y));
        if (b != nullptr) {
            const auto* pb = reinterpret_cast<const uint32_t*>(b->constScanLine(y));
            for (int x = 0; x < width; ++x)
                po[x] = Mix(pa[x], pb[x], v, w);
        } else {
            for (int x = 0; x < width; ++x)
                po[x] = Mix(pa[x], solid, v, w);
        }
    }
}

uint32_t Weight(double t) {
    return uint32_t(std::clamp(std::lround(t * 256), 0L, 256L));
}

} // namespace

void TTransitionRenderer::RenderBlend(double p, QImage& frame) const {
    PrepareFrame(frame, to_.size());
    const QRgb background = background_.rgb();
    switch (effect_) {
    case 1: // cross fade
        BlendRows(from_, &to_, 0, Weight(p), frame);
        break;
    case 2: // the old picture fades to the background
        BlendRows(from_, nullptr, background, Weight(p), frame);
        break;
    case 3: // the new picture fades in from the background
        BlendRows(to_, nullptr, background, Weight(1 - p), frame);
        break;
    default: // out, then in
        if (p < 0.5)
            BlendRows(from_, nullptr, background, Weight(2 * p), frame);
        else
            BlendRows(to_, nullptr, background, Weight(2 - 2 * p), frame);
        break;
    }
}

void TTransitionRenderer::RenderThreshold(double p, QImage& frame) const {
    PrepareFrame(frame, to_.size());
    const uint32_t limit = uint32_t(std::clamp(p, 0.0, 1.0) * 65536.0);
    const int w = to_.width();
    for (int y = 0; y < to_.height(); ++y) {
        const auto* a = reinterpret_cast<const uint32_t*>(from_.constScanLine(y));
        const auto* b = reinterpret_cast<const uint32_t*>(to_.constScanLine(y));
        const uint16_t* t = thresholds_.data() + size_t(y) * w;
        auto* out = reinterpret_cast<uint32_t*>(frame.scanLine(y));
        // Without a branch: random maps would mispredict every other pixel.
        for (int x = 0; x < w; ++x) {
            const uint32_t mask = 0u - uint32_t(t[x] < limit);
            out[x] = (b[x] & mask) | (a[x] & ~mask);
        }
    }
}

void TTransitionRenderer::RenderGeometry(double p, QImage& frame) const {
    PrepareFrame(frame, to_.size());
    const int W = to_.width(), H = to_.height();
    const TGeometry g = GeometryOf(effect_);
    QPainter painter(&frame);
    // Scaled pictures are drawn without smoothing: a frame shows for a few milliseconds, and
    // Qt's smooth scaler would spread the work over threads of its own.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    auto scaled = [&](const QImage& image, const QRectF& target, const QRectF& source) {
        if (target.width() > 0 && target.height() > 0)
            painter.drawImage(target, image, source);
    };
    const QRectF whole(0, 0, W, H);
    switch (g.Kind) {
    case TGeoKind::SlideIn:
        painter.drawImage(0, 0, from_);
        painter.drawImage(QPoint(Round(-(1 - p) * g.X * W), Round(-(1 - p) * g.Y * H)), to_);
        break;
    case TGeoKind::Push: {
        const int ox = Round(p * g.X * W), oy = Round(p * g.Y * H);
        painter.drawImage(QPoint(ox, oy), from_);
        painter.drawImage(QPoint(ox - int(g.X) * W, oy - int(g.Y) * H), to_);
        break;
    }
    case TGeoKind::SlideOut:
        painter.drawImage(0, 0, to_);
        painter.drawImage(QPoint(Round(p * g.X * W), Round(p * g.Y * H)), from_);
        break;
    case TGeoKind::Expand: {
        painter.drawImage(0, 0, from_);
        const double w = g.GrowX ? p * W : W, h = g.GrowY ? p * H : H;
        scaled(to_, QRectF(g.X * (W - w), g.Y * (H - h), w, h), whole);
        break;
    }
    case TGeoKind::ExpandRing: {
        // The new picture zooms into place around a shrinking middle of the old one.
        const double z = 2 - p;
        scaled(to_, QRectF(-(z - 1) * W / 2, -(z - 1) * H / 2, z * W, z * H), whole);
        const int hw = Round((1 - p) * W), hh = Round((1 - p) * H);
        const QRect hole((W - hw) / 2, (H - hh) / 2, hw, hh);
        if (!hole.isEmpty())
            painter.drawImage(hole.topLeft(), from_, hole);
        break;
    }
    case TGeoKind::ExpandSqueeze: {
        if (g.X != 0) {
            const int e = Round(p * W);
            const int newX = g.X < 0 ? 0 : W - e, oldX = g.X < 0 ? e : 0;
            scaled(to_, QRectF(newX, 0, e, H), whole);
            scaled(from_, QRectF(oldX, 0, W - e, H), whole);
        } else {
            const int e = Round(p * H);
            const int newY = g.Y < 0 ? 0 : H - e, oldY = g.Y < 0 ? e : 0;
            scaled(to_, QRectF(0, newY, W, e), whole);
            scaled(from_, QRectF(0, oldY, W, H - e), whole);
        }
        break;
    }
    case TGeoKind::SplitScale:
    case TGeoKind::SplitSlide: {
        painter.drawImage(0, 0, from_);
        const bool slide = g.Kind == TGeoKind::SplitSlide;
        if (g.X != 0) {
            const int half = W / 2, e = Round(p * half), e2 = Round(p * (W - half));
            const QRectF left(0, 0, half, H), right(half, 0, W - half, H);
            if (slide) {
                painter.drawImage(QPointF(e - half, 0), to_, left);
                painter.drawImage(QPointF(W - e2, 0), to_, right);
            } else {
                scaled(to_, QRectF(0, 0, e, H), left);
                scaled(to_, QRectF(W - e2, 0, e2, H), right);
            }
        } else {
            const int half = H / 2, e = Round(p * half), e2 = Round(p * (H - half));
            const QRectF top(0, 0, W, half), bottom(0, half, W, H - half);
            if (slide) {
                painter.drawImage(QPointF(0, e - half), to_, top);
                painter.drawImage(QPointF(0, H - e2), to_, bottom);
            } else {
                scaled(to_, QRectF(0, 0, W, e), top);
                scaled(to_, QRectF(0, H - e2, W, e2), bottom);
            }
        }
        break;
    }
    case TGeoKind::Unroll: {
        painter.drawImage(0, 0, from_);
        // The unrolled part, then the roll: the next strip of the picture, mirrored and shaded.
        const bool across = g.X != 0;
        const int length = across ? W : H;
        const int e = Round(p * length);
        const int r = std::min({e, length - e, std::max(1, length / 12)});
        const int start = g.X < 0 || g.Y < 0 ? 0 : length - e;
        painter.drawImage(across ? QPoint(start, 0) : QPoint(0, start), to_,
                          across ? QRect(start, 0, e, H) : QRect(0, start, W, e));
        painter.end();
        const bool fromStart = g.X < 0 || g.Y < 0;
        for (int i = 0; i < r; ++i) {
            // Roll line i mirrors the unrolled line i from its edge.
            const int dst = fromStart ? e + i : length - e - 1 - i;
            const int src = fromStart ? e - 1 - i : length - e + i;
            MirrorLine(to_, frame, across, src, dst);
        }
        break;
    }
    case TGeoKind::Shrink: {
        painter.drawImage(0, 0, to_);
        const double w = (1 - p) * W, h = (1 - p) * H;
        scaled(from_, QRectF(g.X * (W - w), g.Y * (H - h), w, h), whole);
        break;
    }
    case TGeoKind::QuartersWipe:
    case TGeoKind::QuartersExpand:
    case TGeoKind::QuartersSlide: {
        painter.drawImage(0, 0, from_);
        const int hw = W / 2, hh = H / 2;
        for (int q = 0; q < 4; ++q) {
            const bool right = q & 1, bottom = q & 2;
            const QRect quarter(right ? hw : 0, bottom ? hh : 0, right ? W - hw : hw,
                                bottom ? H - hh : hh);
            const int w = Round(p * quarter.width()), h = Round(p * quarter.height());
            // Anchored at the picture's outer corner of the quarter.
            const QRect grown(right ? quarter.right() + 1 - w : quarter.left(),
                              bottom ? quarter.bottom() + 1 - h : quarter.top(), w, h);
            if (g.Kind == TGeoKind::QuartersWipe) {
                if (w > 0 && h > 0)
                    painter.drawImage(grown.topLeft(), to_, grown);
            } else if (g.Kind == TGeoKind::QuartersExpand) {
                scaled(to_, QRectF(grown), QRectF(quarter));
            } else {
                const int ox = Round((1 - p) * quarter.width()) * (right ? 1 : -1);
                const int oy = Round((1 - p) * quarter.height()) * (bottom ? 1 : -1);
                painter.drawImage(quarter.topLeft() + QPoint(ox, oy), to_, quarter);
            }
        }
        break;
    }
    case TGeoKind::PushSlideOut:
        painter.drawImage(QPoint(Round(p * g.X * W / 2), Round(p * g.Y * H / 2)), from_);
        painter.drawImage(QPoint(Round(-(1 - p) * g.X * W), Round(-(1 - p) * g.Y * H)), to_);
        break;
    case TGeoKind::PushSqueeze: {
        if (g.X != 0) {
            const int e = Round((1 - p) * W); // what is left of the old picture
            if (g.X < 0) {
                scaled(from_, QRectF(0, 0, e, H), whole);
                painter.drawImage(QPoint(e, 0), to_);
            } else {
                scaled(from_, QRectF(W - e, 0, e, H), whole);
                painter.drawImage(QPoint(-e, 0), to_);
            }
        } else {
            const int e = Round((1 - p) * H);
            if (g.Y < 0) {
                scaled(from_, QRectF(0, 0, W, e), whole);
                painter.drawImage(QPoint(0, e), to_);
            } else {
                scaled(from_, QRectF(0, H - e, W, e), whole);
                painter.drawImage(QPoint(0, -e), to_);
            }
        }
        break;
    }
    case TGeoKind::PageFlip: {
        // A page turns about the middle: the old picture's second half folds over, showing the
        // new picture's first half on its back.
        if (g.X != 0) {
            const int half = W / 2;
            painter.drawImage(0, 0, from_);
            painter.drawImage(QPoint(half, 0), to_, QRect(half, 0, W - half, H));
            if (p < 0.5) {
                const double w = (1 - 2 * p) * (W - half);
                scaled(from_, QRectF(half, 0, w, H), QRectF(half, 0, W - half, H));
            } else {
                const double w = (2 * p - 1) * half;
                scaled(to_, QRectF(half - w, 0, w, H), QRectF(0, 0, half, H));
            }
        } else {
            const int half = H / 2;
            painter.drawImage(0, 0, from_);
            painter.drawImage(QPoint(0, half), to_, QRect(0, half, W, H - half));
            if (p < 0.5) {
                const double h = (1 - 2 * p) * (H - half);
                scaled(from_, QRectF(0, half, W, h), QRectF(0, half, W, H - half));
            } else {
                const double h = (2 * p - 1) * half;
                scaled(to_, QRectF(0, half - h, W, h), QRectF(0, 0, W, half));
            }
        }
        break;
    }
    case TGeoKind::PanZoom: {
        // The new picture fades in while it zooms out and pans into place.
        painter.drawImage(0, 0, from_);
        const double z = 1 + 0.3 * (1 - p);
        painter.setOpacity(p);
        scaled(to_, QRectF(-(z - 1) * W * 0.3, -(z - 1) * H * 0.6, z * W, z * H), whole);
        break;
    }
    }
}
