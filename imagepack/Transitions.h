#pragma once
// The slideshow's transition effects: the table of their 189 names (effect 0 is "None") and a
// renderer that draws one frame of an effect from two pictures of one size and a progress from 0
// (the old picture) to 1 (the new one). No widgets: the image view drives it, the benchmark and the
// tests call it directly.
//
// Four engines share the work, each with a parameter table: blend (cross fade and fades through
// the background colour); mask by threshold, where a pixel shows the new picture once its value
// in a precomputed map lies below the progress; cells revealed in an order (the same threshold
// compose, with one value per cell, bar or blind); and geometry, which moves, scales or folds the
// pictures. Everything an effect needs beyond the two pictures is made once at Start, so a frame
// only composes.
#include <QColor>
#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

inline constexpr int kTransitionCount = 189;

// The effects' names in effect-number order, as the preferences list them.
extern const std::array<const char*, kTransitionCount> kTransitionNames;
// The name of an effect; an empty string outside 0..188.
QString TransitionName(int effect);

enum class TTransitionEngine { None, Blend, Mask, Cells, Geometry };
// The engine that draws an effect; None for 0 and for numbers outside the table.
TTransitionEngine TransitionEngine(int effect);

class TTransitionRenderer {
public:
    // Prepares an effect between two pictures. The new picture is scaled to the old one's size
    // when they differ. Random effects draw from a generator seeded with `seed`, so one seed gives
    // the same frames. Returns false (and renders the new picture) for effect 0, an effect outside
    // the table or an empty picture.
    bool Start(int effect, const QImage& from, const QImage& to, const QColor& background,
               uint32_t seed);
    void Clear();
    bool Active() const { return engine_ != TTransitionEngine::None; }
    int Effect() const { return effect_; }
    QSize Size() const { return to_.size(); }

    // One frame at `progress` (clamped to 0..1) into `frame`, whose buffer is reused when it has
    // the size and format already. Progress 0 gives the old picture and 1 the new one exactly.
    void Render(double progress, QImage& frame) const;
    QImage Render(double progress) const;

private:
    void BuildThresholds(uint32_t seed);
    void RenderBlend(double progress, QImage& frame) const;
    void RenderThreshold(double progress, QImage& frame) const;
    void RenderGeometry(double progress, QImage& frame) const;

    int effect_ = 0;
    TTransitionEngine engine_ = TTransitionEngine::None;
    QImage from_;
    QImage to_;
    QColor background_ = Qt::black;
    // Per pixel of the mask and cell engines: 0..65535; the new picture shows where the value is
    // below the progress scaled to 0..65536.
    std::vector<uint16_t> thresholds_;
};
