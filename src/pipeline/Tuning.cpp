/*
 * Searches interpolation settings for the lowest cross-validated chart RMS. Tune prepares the
 * folds once and runs each method family through them at every smoothing count from 0 to
 * kMostSmoothing, recording one TTried per family and count. After the twelve coarse families it
 * tries spline tensions an eighth either side of the best spline, then sets Best. WithTried turns
 * any entry back into interpolation settings, and TriedText names it for the progress hook.
 */
#include "pipeline/Tuning.h"

#include "support/NumText.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace pipeline {

namespace {

// One method's setting, to be tried after every count of smoothing passes.
struct TFamily {
    depth::TMethod Method;
    std::int32_t Style = 5;
    double Tension = 0;
};

} // namespace

// The node step is named only for splines tried on a coarser grid (NodeStep above 1); Shepard, and
// any method the switch does not list, reaches the closing return.
std::string TriedText(const TTried &tried) {
    switch (tried.Method) {
    case depth::TMethod::Spline:
        return "Splines, tension " + support::FloatToStrTrimmed(tried.Tension, 3) +
               (tried.NodeStep > 1 ? ", nodes every " + std::to_string(tried.NodeStep) + " cells"
                                   : "");
    case depth::TMethod::Triangulation:
        return "Triangulation";
    case depth::TMethod::Shepard:
        break;
    }
    return "Shepard, style " + std::to_string(tried.Style);
}

depth::TInterpolationSettings WithTried(depth::TInterpolationSettings settings,
                                        const TTried &tried) {
    // Only these five fields are replaced; every other field of the passed copy comes back as
    // given.
    settings.Method = tried.Method;
    settings.Style = tried.Style;
    settings.Tension = tried.Tension;
    settings.NodeStep = tried.NodeStep;
    settings.SmoothingRuns = tried.Smoothing;
    return settings;
}

// Smallest step whose node count, Width * Height / step², is at most kMostTuningNodes: for 400 ×
// 400 cells, step 1 gives 160,000 nodes and step 2 exactly 40,000, so 2.
std::int32_t TuningNodeStep(const mapview::TViewport &frame) {
    std::int32_t step = 1;
    while (static_cast<double>(frame.Width) * frame.Height / (double(step) * step) >
           kMostTuningNodes)
        ++step;
    return step;
}

TTuning Tune(TProject &project, const depth::TInterpolationSettings &base, std::int32_t folds,
             const TTuningHooks &hooks) {
    const TFolds prepared(project, base, folds);
    std::vector<std::int32_t> smoothings(kMostSmoothing + 1);
    std::iota(smoothings.begin(), smoothings.end(), 0);
    std::vector<TFamily> families;
    for (std::int32_t style = 2; style <= 8; ++style)
        families.push_back({depth::TMethod::Shepard, style, 0});
    families.push_back({depth::TMethod::Triangulation, 5, 0});
    for (double tension : kCoarseTensions)
        families.push_back({depth::TMethod::Spline, 5, tension});
    const std::int32_t nodeStep = TuningNodeStep(project.GridFrame());
    // A finer tension outside 0 .. 0.75 is skipped, so the last number passed to Trying may fall
    // short of this total.
    const std::int32_t steps = static_cast<std::int32_t>(families.size()) + 2; // the finer two

    TTuning tuning;
    // Index of the lowest RmsCm among one method's entries, across all smoothing counts; none when
    // that method was never tried.
    auto bestOf = [&](depth::TMethod method) {
        std::optional<std::size_t> best;
        for (std::size_t i = 0; i < tuning.Tried.size(); ++i)
            if (tuning.Tried[i].Method == method &&
                (!best || tuning.Tried[i].RmsCm < tuning.Tried[*best].RmsCm))
                best = i;
        return best;
    };
    std::int32_t step = 0;
    auto tryFamily = [&](const TFamily &f) {
        TTried tried{
            f.Method, f.Style, f.Tension, f.Method == depth::TMethod::Spline ? nodeStep : 1,
            0,        0,       0};
        if (hooks.Trying)
            hooks.Trying(TriedText(tried), ++step, steps);
        // One call covers every smoothing count on the same folds; result k belongs to
        // smoothings[k].
        const std::vector<TCrossValidation> results =
            prepared.Validate(WithTried(base, tried), smoothings, {{}, hooks.Cancelled});
        for (std::size_t k = 0; k < results.size(); ++k) {
            tried.Smoothing = smoothings[k];
            tried.RmsCm = results[k].ChartRmsCm;
            tried.SoundingsRmsCm = results[k].Overall.RmsCm;
            tuning.Tried.push_back(tried);
        }
    };
    for (const TFamily &f : families)
        tryFamily(f);
    // The finer search: an eighth either side of the best coarse tension.
    if (const std::optional<std::size_t> spline = bestOf(depth::TMethod::Spline))
        for (double side : {-0.125, 0.125}) {
            // From a best of 0.75 only 0.625 passes the range check; from 0.25 both 0.125 and
            // 0.375 are tried.
            const double tension = tuning.Tried[*spline].Tension + side;
            if (tension >= 0 && tension <= kCoarseTensions[std::size(kCoarseTensions) - 1])
                tryFamily({depth::TMethod::Spline, 5, tension});
        }
    // A NaN RMS (nothing compared) never wins.
    for (std::size_t i = 0; i < tuning.Tried.size(); ++i)
        if (!std::isnan(tuning.Tried[i].RmsCm) &&
            (std::isnan(tuning.Tried[tuning.Best].RmsCm) ||
             tuning.Tried[i].RmsCm < tuning.Tried[tuning.Best].RmsCm))
            tuning.Best = i;
    // Best is the first entry with the least non-NaN RmsCm, since ties keep the earlier one; when
    // every RMS is NaN it stays at 0.
    return tuning;
}

} // namespace pipeline
