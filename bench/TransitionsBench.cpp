// Transition frames at 1920 x 1080 on one thread against the 16.7 ms a frame may take at 60 Hz,
// with a plain 1080p blit measured in the same run as the machine's yardstick. Every effect is
// rendered at progress 0.1 ... 0.9 from two prepared photo-like pictures (the preparation is not
// timed); each frame's figure is the median of several repeats as thread CPU time, so the
// machine's load changes it little. Work Qt hands to threads of its own would escape that clock:
// the process CPU time around the same frames catches it, and the figures are refused when other
// threads did a tenth of the work or more.
#include "bench/BenchMain.h"
#include "bench/PhotoLike.h"
#include "imagepack/Transitions.h"

#include <QPainter>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr int kRepeats = 5;
constexpr double kBudgetMs = 1000.0 / 60;

double CpuMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void PrintCompare(const char* name, double ms) {
    std::printf("compare: %s ours=%.3f ref=%.1f ms ratio=%.2f\n", name, ms, kBudgetMs,
                kBudgetMs / ms);
}

const char* EngineName(TTransitionEngine engine) {
    switch (engine) {
    case TTransitionEngine::Blend:
        return "transition_blend";
    case TTransitionEngine::Mask:
        return "transition_mask";
    case TTransitionEngine::Cells:
        return "transition_cells";
    case TTransitionEngine::Geometry:
        return "transition_geometry";
    default:
        return "transition_none";
    }
}

void Transitions(benchmark::State& state) {
    const QImage from = PhotoLike(kW, kH, 3).convertToFormat(QImage::Format_RGB32);
    const QImage to = PhotoLike(kW, kH, 4).convertToFormat(QImage::Format_RGB32);
    for (auto _ : state) {
        // The yardstick: one plain drawImage of a 1080p picture into a 1080p image.
        QImage target(kW, kH, QImage::Format_RGB32);
        std::vector<double> blits;
        for (int i = 0; i < 9; ++i) {
            const double t0 = CpuMs(CLOCK_THREAD_CPUTIME_ID);
            QPainter painter(&target);
            painter.drawImage(0, 0, from);
            painter.end();
            blits.push_back(CpuMs(CLOCK_THREAD_CPUTIME_ID) - t0);
        }
        const double blit = Median(blits);

        std::map<TTransitionEngine, double> worst;
        double worstAll = 0;
        int worstEffect = 0;
        double worstProgress = 0;
        int frames = 0;
        double threadMs = 0, processMs = 0;
        QImage frame;
        for (int effect = 1; effect < kTransitionCount; ++effect) {
            TTransitionRenderer renderer;
            if (!renderer.Start(effect, from, to, Qt::black, 1)) {
                state.SkipWithError("an effect did not start");
                return;
            }
            for (int step = 1; step <= 9; ++step) {
                const double progress = step / 10.0;
                std::vector<double> times;
                const double p0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
                const double t0 = CpuMs(CLOCK_THREAD_CPUTIME_ID);
                for (int r = 0; r < kRepeats; ++r) {
                    const double s = CpuMs(CLOCK_THREAD_CPUTIME_ID);
                    renderer.Render(progress, frame);
                    times.push_back(CpuMs(CLOCK_THREAD_CPUTIME_ID) - s);
                    benchmark::DoNotOptimize(frame.constBits());
                }
                threadMs += CpuMs(CLOCK_THREAD_CPUTIME_ID) - t0;
                processMs += CpuMs(CLOCK_PROCESS_CPUTIME_ID) - p0;
                if (frame.size() != QSize(kW, kH)) {
                    state.SkipWithError("a frame has the wrong size");
                    return;
                }
                ++frames;
                const double ms = Median(times);
                double& w = worst[TransitionEngine(effect)];
                w = std::max(w, ms);
                if (ms > worstAll) {
                    worstAll = ms;
                    worstEffect = effect;
                    worstProgress = progress;
                }
            }
        }
        if (frames != (kTransitionCount - 1) * 9) {
            state.SkipWithError("not every frame was rendered");
            return;
        }
        if (processMs - threadMs >= 0.1 * processMs) {
            std::printf("error: other threads did %.0f%% of the frames' work; thread CPU time "
                        "would understate it\n",
                        100 * (processMs - threadMs) / processMs);
            state.SkipWithError("work ran on other threads");
            return;
        }
        PrintCompare("blit_1080p", blit);
        for (TTransitionEngine engine : {TTransitionEngine::Blend, TTransitionEngine::Mask,
                                         TTransitionEngine::Cells, TTransitionEngine::Geometry})
            PrintCompare(EngineName(engine), worst[engine]);
        PrintCompare("transition_all", worstAll);
        std::printf("worst frame: effect %d \"%s\" at progress %.1f\n", worstEffect,
                    kTransitionNames[size_t(worstEffect)], worstProgress);
        std::fflush(stdout);
        state.counters["frames"] = frames;
    }
}

} // namespace

BENCHMARK(Transitions)->Iterations(1)->Unit(benchmark::kMillisecond);
