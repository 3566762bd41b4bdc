// The settings that make the chart least wrong: every method with its settings
// cross-validated on the same folds, the one with the least RMS over the chart's cells kept.
#pragma once

#include "pipeline/CrossValidation.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pipeline {

struct TTried {
    depth::TMethod Method = depth::TMethod::Shepard;
    std::int32_t Style = 5;     // Shepard's
    double Tension = 0;         // the spline's
    std::int32_t NodeStep = 1;  // the spline's nodes every so many cells
    std::int32_t Smoothing = 0; // passes after any method
    double RmsCm = 0;           // the RMS to expect over the chart's cells (ChartRmsCm)
    double SoundingsRmsCm = 0;  // at the soundings left out
};

struct TTuning {
    std::vector<TTried> Tried; // in the order tried
    std::size_t Best = 0;      // into Tried
};

// What is tried: Shepard with styles 2 .. 8, each after 0 .. 10 smoothing passes (the passes
// cost little, so all of them); the triangulation likewise; splines with tension 0, 0.25, 0.5
// and 0.75, then an eighth either side of the best of those.
inline constexpr std::int32_t kMostSmoothing = 10;
inline constexpr double kCoarseTensions[] = {0, 0.25, 0.5, 0.75};

// Splines are the costly method to try (GMT's surface grids the whole frame for every fold):
// on a large grid they are tried on nodes a few cells apart, at most this many, the cells
// between bilinear, and a spline that wins is charted on the same nodes, so the chart is the
// one measured. (Nodes farther apart make a stiffer surface, often no worse between tracks.)
inline constexpr double kMostTuningNodes = 40'000;
std::int32_t TuningNodeStep(const mapview::TViewport &frame);

struct TTuningHooks {
    // Before each setting's folds: what is tried ("Shepard, style 4"), its number and how many.
    std::function<void(const std::string &, std::int32_t, std::int32_t)> Trying;
    std::function<bool()> Cancelled; // true ends the tuning with TCancelled
};

// Tunes the chart of the project's grid, with the band's width, extent and radii of `base`.
// Throws as TFolds does, and TCancelled.
TTuning Tune(TProject &project, const depth::TInterpolationSettings &base, std::int32_t folds,
             const TTuningHooks &hooks = {});

// "Shepard, style 5", "Splines, tension 0.25", "Triangulation".
std::string TriedText(const TTried &tried);
// The settings with the tried method, style, tension, nodes and smoothing.
depth::TInterpolationSettings WithTried(depth::TInterpolationSettings settings,
                                        const TTried &tried);

} // namespace pipeline
