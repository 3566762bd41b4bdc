// How good a chart is, measured from the soundings themselves: the tracks are cut into
// pieces, the pieces dealt into folds spread over the lake, and for each fold the chart of
// the other folds is read where the fold's soundings lie. Whole pieces of track are left out,
// not single pings (neighbours along a track are near copies of each other), so the error
// measured is the error between the tracks, where the chart guesses.
#pragma once

#include "depth/Interpolation.h"
#include "depth/Units.h"
#include "pipeline/Project.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace pipeline {

// Chart minus sounding, in centimetres (positive: the chart is too deep).
struct TErrorSummary {
    std::int64_t Soundings = 0;
    double RmsCm = 0, BiasCm = 0, P95Cm = 0; // P95: of the absolute error
};

struct TSurveyError {
    std::string Name;
    TErrorSummary Error;
};

// The error of the soundings that lie [FromM, ToM) metres from the nearest sounding the
// fold's chart was made with, and the share of the chart's cells that lie as far from their
// nearest sounding. The ends of the long pieces are not counted here: their nearest sounding
// kept lies along their own track, and the chart there reaches into a gap along it that the
// whole chart does not have (the short pieces measure those distances with soundings kept on
// both sides).
struct TDistanceError {
    double FromM = 0, ToM = std::numeric_limits<double>::infinity();
    TErrorSummary Error;
    double CellShare = 0;
};

struct TCrossValidation {
    std::int32_t Folds = 0;
    std::int64_t Pieces = 0;
    double PieceMetres = 0;
    // Soundings left out over all folds; Overall.Soundings of them lay on their fold's chart.
    std::int64_t LeftOut = 0;
    TErrorSummary Overall;
    // The RMS error to expect over the chart's cells against the bottom: each distance's
    // RMS, less the soundings' own scatter, weighted by the share of cells that lie that far
    // from a sounding. The soundings left out lie farther from the rest than most cells do
    // from theirs, and carry their own scatter, so Overall alone overstates the error.
    double ChartRmsCm = 0;
    // The soundings' scatter about the bottom (1 standard deviation), from each sounding and
    // its two neighbours along the track; 0 when too few lie close enough to tell.
    double SoundingNoiseCm = 0;
    std::vector<TSurveyError> BySurvey;     // one per survey with soundings compared
    std::vector<TDistanceError> ByDistance; // 0-5, 5-10, 10-20, 20-50 m and beyond
};

inline constexpr std::int32_t kDefaultFolds = 5;

struct TCrossValidationSetup {
    depth::TInterpolationSettings Interpolation; // band width, radii, style, threads
    std::int32_t SmoothingRuns = 6;
    std::int32_t Folds = kDefaultFolds;
};

struct TCrossValidationHooks {
    // Before each fold: its number (from 1) and the number of folds.
    std::function<void(std::int32_t, std::int32_t)> Fold;
    // Asked often; true ends the validation with TCancelled.
    std::function<bool()> Cancelled;
};

// Thrown when the hooks cancel a validation.
struct TCancelled : std::runtime_error {
    TCancelled() : std::runtime_error("Cross-validation cancelled") {}
};

// The distance bins of TCrossValidation::ByDistance, in metres.
inline constexpr double kDistanceBins[] = {0, 5, 10, 20, 50};

// Pieces of about ten band widths, and at least 300 m.
double PieceLength(double bandWidthMetres);

// Long pieces alone leave out soundings a whole line's spacing from the kept ones, while most
// cells lie much nearer theirs; only the ends of the long pieces would fill the nearer
// distances, with the chart's data on one side. So a short piece follows each long one along
// a segment, twice as long as a distance bin's far edge in turn: its soundings lie within that
// distance of kept ones on both sides, as the cells near a track do.
inline constexpr double kShortPieces[] = {20, 40, 100}; // metres

struct TTrackPiece {
    double X = 0, Y = 0;      // the mean of its soundings, metres from the frame's centre
    double Metres = 0;        // along the track, from its first sounding to its last
    std::int32_t Segment = 0; // of the track segments in document order
    std::int32_t Soundings = 0, Fold = 0;
    bool Short = false; // one of kShortPieces, after a long one and before another
};

struct TFoldSounding;
class TNearestSounding;

// The project's soundings cut into pieces of track and dealt into folds, with the share of
// the chart's cells at each distance from a sounding: made once, then validated for one
// setting after another (the band's width and extent stay those it was made with). The
// project must stay as it is while this lives; its chart is left alone. Throws support::Error
// when there is no depth, no area, or fewer pieces of track than folds.
class TFolds {
  public:
    TFolds(TProject &project, const depth::TInterpolationSettings &settings, std::int32_t folds);
    ~TFolds();
    TFolds(const TFolds &) = delete;
    TFolds &operator=(const TFolds &) = delete;
    // The cross-validation of the settings' chart after each count of smoothing passes (one
    // interpolation for them all), in the order given.
    std::vector<TCrossValidation> Validate(const depth::TInterpolationSettings &settings,
                                           const std::vector<std::int32_t> &smoothings,
                                           const TCrossValidationHooks &hooks = {}) const;
    // In document order, each segment's after one another.
    const std::vector<TTrackPiece> &Pieces() const { return pieces_; }

  private:
    TProject &project_;
    mapview::TViewport frame_;
    std::int32_t scale_ = 0, folds_ = 0;
    double pieceMetres_ = 0;
    std::vector<TFoldSounding> soundings_;
    std::vector<TTrackPiece> pieces_;
    depth::TShorelines shorelines_;
    std::vector<double> offsets_;
    std::unique_ptr<TNearestSounding> nearest_;
    std::vector<TDistanceError> bins_; // their cell shares
    double noiseCm_ = 0;
};

// The cross-validation of the chart the setup makes on the project's grid (GridFrame): its
// folds made and validated once.
TCrossValidation CrossValidate(TProject &project, const TCrossValidationSetup &setup,
                               const TCrossValidationHooks &hooks = {});

// The RMS over the cells (ChartRmsCm) from the distance bins; a bin without soundings takes
// the error of the nearest bin that has some. A compared sounding's error is the chart's
// error there plus the sounding's own, independent of it: noiseCm's square comes off each
// bin's mean square (to no less than 0).
double ExpectedChartRms(const std::vector<TDistanceError> &bins, double noiseCm = 0);

// The scatter of soundings about a smooth bottom (1 standard deviation, cm): each sounding
// against the line between its neighbours along the track, where both lie within 10 m and
// in the same piece. A robust estimate (from the median), so that spikes and the rare steep
// bottom do not count; 0 with fewer than 30 such soundings.
double SoundingNoise(const std::vector<double> &x, const std::vector<double> &y,
                     const std::vector<double> &depthCm, const std::vector<std::int32_t> &piece);

// "shepard", "spline", "triangulation": as the batch tool's --method names them.
const char *MethodName(depth::TMethod method);

// One line for the log: folds, pieces, soundings compared, RMS, bias and 95th percentile in
// the chart's unit.
std::string CrossValidationText(const TCrossValidation &cv, depth::TDepthUnit unit);

// The summary of errors (chart minus sounding, cm): their number, root mean square, mean and
// 95th percentile of their absolute values (the nearest rank).
TErrorSummary SummarizeErrors(std::vector<double> errors);

} // namespace pipeline
