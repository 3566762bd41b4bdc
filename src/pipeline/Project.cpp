/*
 * TProject holds the loaded document and all that is derived from it for one chart: the water mask
 * and shore samples, the gathered soundings, the interpolated grid with its kept mask and
 * shorelines, and the contours traced from it. A run follows a fixed order: GatherRunSamples
 * builds shorelines, band and samples on one grid frame; PrepareRun checks the mask covers that
 * frame and creates a TRun of workers; then KeepChart and Smooth. InterpolateSamples and
 * RunInterpolation chain these steps. Surveys and files remember their tracks by pointer, so their
 * ranges can be rebuilt after edits. The survey water-level offsets feed gathering, the depth
 * scale and the corrected copy.
 */
#include "pipeline/Project.h"

#include "depth/BandRaster.h"
#include "depth/Smoothing.h"
#include "gridding/SplineSurface.h"
#include "gridding/Triangulation.h"
#include "model/Soundings.h"
#include "output/ContourExport.h"
#include "pipeline/MetricGrid.h"
#include "soundings/Settle.h"
#include "support/DateTime.h"
#include "support/Error.h"
#include "support/NumText.h"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <unordered_map>
#include <utility>

namespace pipeline {

TProject::TProject() {
    // The view draws and frames this project's own document; Fit and GridFrame work through it.
    GPXView.GPXd = &GPXdata;
}

void TProject::SetMaskSize(std::int32_t width, std::int32_t height) {
    // Kept for GridShorelines, which needs the window's size when the frame is not metric.
    windowMaskWidth_ = width;
    windowMaskHeight_ = height;
    Shorelines.Mask.Resize(width, height);
    Shorelines.Shore.Resize(width, height);
}

void TProject::Fit() {
    GPXView.ResetBBox(true, true);
}

mapview::TViewport TProject::GridFrame() {
    // With CellMetres set the grid is the metric one, which throws when it would be too large or
    // the tracks have no area; otherwise it is the map view's viewport.
    return CellMetres ? MetricGridFrame(GPXdata, *CellMetres) : GPXView.Viewport();
}

void TProject::ShorelineMasks() {
    ShorelineMasks(GridFrame());
}

void TProject::ShorelineMasks(const mapview::TViewport &frame) {
    Shorelines = GridShorelines(frame);
}

depth::TShorelines TProject::GridShorelines(const mapview::TViewport &frame) const {
    const bool metric = frame.Metric();
    // The window's size, not the mask's: a metric run before has resized the mask.
    return depth::BuildShorelines(GPXdata, frame, metric ? frame.Width : windowMaskWidth_,
                                  metric ? frame.Height : windowMaskHeight_);
}

depth::TBooleanArray TProject::Band(std::int32_t width) {
    return depth::ComputeBand(GPXdata, GridFrame(), width);
}

namespace {

std::int64_t CountCells(const depth::TMaskArray &mask) {
    const std::vector<std::uint8_t> &cells = mask.MaskArray.Cells();
    // Any non-zero byte counts as a water cell.
    return std::count_if(cells.begin(), cells.end(), [](std::uint8_t c) { return c != 0; });
}

} // namespace

void TProject::GatherSamples(const depth::TBooleanArray &band) {
    GatherSamples(GridFrame(), band);
}

void TProject::GatherSamples(const mapview::TViewport &frame, const depth::TBooleanArray &band) {
    InCoord.clear();
    InDepth.clear();
    // The order matters: WaterCells is counted before UpdateMaskAndShoreSamples changes the mask
    // and ChartedCells after it. The shore samples it adds come first in InCoord, with
    // ShoreSamples marking where the soundings start; Soundings() depends on that split.
    WaterCells = CountCells(Shorelines.Mask);
    depth::UpdateMaskAndShoreSamples(frame, band, Shorelines.Mask, Shorelines.Shore, InCoord,
                                     InDepth);
    ChartedCells = CountCells(Shorelines.Mask);
    ShoreSamples = InCoord.size();
    const std::vector<double> offsets = soundings::TrackOffsetsCm(Surveys, GPXdata.trk.Count());
    // Level offsets are passed only when some survey has one, so an uncorrected project's depths
    // are gathered as recorded.
    depth::GatherSoundings(GPXdata, frame, InCoord, InDepth,
                           HasLevelOffsets() ? &offsets : nullptr);
}

std::span<const depth::TPointF> TProject::Soundings() const {
    // The min keeps the subspan in range should ShoreSamples exceed the gathered samples; with
    // none gathered the span is empty.
    return std::span<const depth::TPointF>(InCoord).subspan(std::min(ShoreSamples, InCoord.size()));
}

std::int32_t TProject::DepthScale() const {
    // Depths are taken with each track's survey offset applied, the same offsets GatherSamples
    // uses.
    const std::vector<double> offsets = soundings::TrackOffsetsCm(Surveys, GPXdata.trk.Count());
    // Every segment's depths, as the loader takes them: one whose maxdepth was never set
    // from its depths counts too.
    return model::GreatestDepth(GPXdata, {.AnySegment = true}, &offsets);
}

namespace {

[[noreturn]] void RefuseNoDepth() {
    throw support::Error("No sounding deeper than 0 cm: there is no depth to interpolate.");
}

} // namespace

void TProject::RefuseWithoutDepth() const {
    // A scale of 0 or less means no sounding has a positive depth.
    if (DepthScale() <= 0)
        RefuseNoDepth();
}

std::string NoAreaText() {
    return "No area to map: all points lie at one position (or on one line); add the shoreline";
}

depth::TBooleanArray TProject::GatherRunSamples(const depth::TInterpolationSettings &settings,
                                                const support::LogLine &step) {
    RefuseWithoutDepth();
    // A window frame needs an area: without CellMetres the view's BBox.Rm must be positive,
    // checked before any shoreline work.
    if (!CellMetres && !(GPXView.BBox.Rm > 0))
        throw support::Error(NoAreaText() + ".");
    // The frame is taken once and handed to each step, so the mask, band and samples all describe
    // the same grid.
    const mapview::TViewport frame = GridFrame();
    // `step` is optional; each label is sent just before its step starts.
    auto starting = [&](const char *what) {
        if (step)
            step(what);
    };
    starting("Building the shorelines and the water mask");
    ShorelineMasks(frame);
    starting("Computing the band around the soundings");
    depth::TBooleanArray band = depth::RunBand(GPXdata, frame, Shorelines.Mask, settings);
    starting("Gathering the samples");
    GatherSamples(frame, band);
    return band;
}

namespace {

std::unique_ptr<const depth::TShepardInterp>
ShepardEstimator(const depth::TInterpolationSettings &settings, const depth::TPointList &coord,
                 const depth::TValueList &depth) {
    // Only the Shepard method uses an estimator; gridders get null here and a whole grid instead.
    if (settings.Method != depth::TMethod::Shepard)
        return nullptr;
    return std::make_unique<const depth::TShepardInterp>(
        coord, depth, static_cast<float>(settings.Style), settings.maxDontCareRadius,
        settings.minDontCareRadius, settings.Scan);
}

} // namespace

// Workers is built from Estimator.get() and Whole.get(), so both must be initialised before it,
// which follows from member declaration order. The whole-grid job keeps `coord` and `depth` by
// reference and checks Workers.Cancelled() to stop, so the sample lists (the project's InCoord and
// InDepth) must stay unchanged while the run lives. Spline or triangulation is chosen from
// settings.Method.
TRun::TRun(const depth::TInterpolationSettings &settings, const depth::TPointList &coord,
           const depth::TValueList &depth, depth::TStripeJob job)
    : Estimator(ShepardEstimator(settings, coord, depth)),
      Whole(settings.Method == depth::TMethod::Shepard
                ? nullptr
                : std::make_unique<const depth::TWholeGrid>([this, settings, &coord, &depth, job] {
                      const gridding::TGridInput input{job.View, *job.ShadowArray, coord, depth,
                                                       [this] { return Workers.Cancelled(); }};
                      return settings.Method == depth::TMethod::Spline
                                 ? gridding::SplineSurface(input, settings.Tension,
                                                           settings.NodeStep)
                                 : gridding::Triangulate(input);
                  })),
      Workers(
          [&] {
              job.ShepardInterp = Estimator.get();
              job.Whole = Whole.get();
              return job;
          }(),
          settings.ThreadsRun,
          depth::StripeCount(job.Values->Width(), std::thread::hardware_concurrency())) {}

// Only gridders can fail inside the whole grid; a stop caused by cancelling is swallowed, and
// every other exception from it reaches the caller.
void TRun::Rethrow() const {
    if (!Whole)
        return;
    try {
        Whole->Rethrow();
    } catch (const gridding::TStopped &) {
        // a cancelled run: the workers' count says so
    }
}

std::unique_ptr<TRun> TProject::PrepareRun(const depth::TInterpolationSettings &settings,
                                           support::LogLine log) {
    // The scale is checked again here, since PrepareRun can be called without GatherRunSamples.
    const std::int32_t scale = DepthScale();
    if (scale <= 0)
        RefuseNoDepth();
    if (log) {
        log("Interpolate: Working on " + std::to_string(InCoord.size()) + " samples");
        log("Interpolate: maxDontCareRadius is " +
            support::FloatToStrG15(settings.maxDontCareRadius));
        log("Interpolate: minDontCareRadius is " +
            support::FloatToStrG15(settings.minDontCareRadius));
    }
    // GridFrame is recomputed, so a window or cell size changed since gathering is caught by the
    // mask check that follows, e.g. a mask gathered on a 500 × 400 window against a 2,000 × 1,500
    // metric grid.
    const mapview::TViewport frame = GridFrame();
    // The workers read the mask for every cell of the grid: it must cover them all.
    if (Shorelines.Mask.array_width < frame.Width || Shorelines.Mask.array_height < frame.Height)
        throw support::Error("The water mask (" + std::to_string(Shorelines.Mask.array_width) +
                             " x " + std::to_string(Shorelines.Mask.array_height) +
                             ") does not cover the grid (" + std::to_string(frame.Width) + " x " +
                             std::to_string(frame.Height) + "): gather the samples again.");
    contoursOfChart_ = false; // a new chart: the contours traced before are not its own
    runMethod_ = settings.Method;
    // The chart's frame and depth scale are fixed here for statistics and contours, independent of
    // later changes to the view or cell size.
    ChartFrame = frame;
    ChartMaxDepth = scale;
    // Sized before the run is created, since the job holds the array's address.
    InterpResultArray.SetSize(ChartFrame.Width, ChartFrame.Height);
    return std::make_unique<TRun>(settings, InCoord, InDepth,
                                  depth::TStripeJob{&InterpResultArray, &Shorelines.Mask.MaskArray,
                                                    nullptr, ChartFrame, ChartMaxDepth});
}

// Copies the mask so that gathering samples again does not change the chart's own mask. Gridders
// can leave cells without a value; those cells leave the chart mask and ChartedCells is recounted,
// while a Shepard run keeps the count from GatherSamples. Must run after the workers finish.
void TProject::KeepChart() {
    ChartMask = Shorelines.Mask;
    if (runMethod_ != depth::TMethod::Shepard) { // only gridders leave cells without depth
        depth::DropCellsWithoutDepth(InterpResultArray, ChartMask);
        ChartedCells = CountCells(ChartMask);
    }
    ChartShorelines = Shorelines.PolygonsFloat;
}

void TProject::Smooth(std::int32_t runs) {
    // Smooths inside the chart mask, so it belongs after KeepChart, as InterpolateSamples calls
    // it.
    depth::SmoothArray(InterpResultArray, ChartMask, runs);
}

output::TLakeStatistics TProject::LakeStatistics(double stepM, double levelChangeM) const {
    if (!HasChart())
        throw support::Error("There is no chart yet: start the interpolator first.");
    // The statistics use only the kept chart state plus the document's shoreline length, not the
    // current mask or view.
    return output::LakeStatistics({ChartFrame, InterpResultArray, ChartMask, ChartShorelines,
                                   ChartMaxDepth, output::ShorelineMetres(GPXdata)},
                                  stepM, levelChangeM);
}

depth::TContourSummary
TProject::TraceContours(std::string_view IsoStartText, std::string_view IsoStepText,
                        QImage *DebugImage, const std::function<depth::TColor32(float)> &DepthColor,
                        depth::TDepthUnit unit) {
    // Traces from the kept chart, not the current mask or view, into IsoData. Marking the contours
    // as the chart's makes ChartContours return them until a new run or an append.
    const depth::TContourSummary summary = depth::BuildContours(
        IsoData, GPXdata, ChartFrame, InterpResultArray, ChartMask, ChartMaxDepth, IsoStartText,
        IsoStepText, DebugImage, DepthColor, unit);
    contoursOfChart_ = true;
    return summary;
}

depth::TContourSummary TProject::TraceContours(std::int32_t IsoStart, std::int32_t IsoStep,
                                               depth::TDepthUnit unit) {
    // The same with numeric start and step, and with no debug image or colours.
    const depth::TContourSummary summary =
        depth::BuildContours(IsoData, GPXdata, ChartFrame, InterpResultArray, ChartMask,
                             ChartMaxDepth, IsoStart, IsoStep, nullptr, {}, unit);
    contoursOfChart_ = true;
    return summary;
}

const model::TGPX &TProject::ChartContours() const {
    static const model::TGPX none;
    // Returns a static empty document when the contours belong to an older chart or there is no
    // chart, so callers always get a valid reference.
    return contoursOfChart_ && HasChart() ? IsoData : none;
}

void TProject::AppendTracksToContours() {
    // Once the tracks are appended, IsoData holds more than the chart's contours, so ChartContours
    // stops returning it.
    output::btnActionHTFileClick(GPXdata, IsoData);
    contoursOfChart_ = false;
}

void TProject::AddFile(const std::string &path, int firstTrack, const std::string &surveyName,
                       support::LogLine log) {
    // Records every track from firstTrack to the end, a negative start counting as 0, so it must
    // be called right after the file's tracks were appended. Tracks are kept by pointer so later
    // edits can find them.
    TFile &file = files_.emplace_back(TFile{path, {}});
    for (int t = std::max(firstTrack, 0); t < GPXdata.trk.Count(); ++t)
        file.Tracks.push_back(GPXdata.trk[t]);
    AddSurvey(surveyName, firstTrack, std::move(log));
}

void TProject::AddSurvey(const std::string &name, int firstTrack, support::LogLine log) {
    for (soundings::TSurvey &survey :
         soundings::TakeSurveyMarks(GPXdata, name, firstTrack, std::move(log))) {
        if (survey.Soundings == 0)
            continue; // outlines only: no water level to correct
        // The survey's tracks are remembered by pointer, in a list parallel to Surveys, for
        // SyncSurveys and ForgetRemovedTracks.
        std::vector<const model::TGPXtrk *> tracks;
        for (int t = survey.FirstTrack; t < survey.FirstTrack + survey.TrackCount; ++t)
            tracks.push_back(GPXdata.trk[t]);
        Surveys.push_back(std::move(survey));
        surveyTracks_.push_back(std::move(tracks));
    }
}

// A survey's tracks are found by address: deleted ones (kept by the edit history) drop out
// of its range, and come back with an undo.
void TProject::SyncSurveys() {
    // For each survey, finds by pointer which of its tracks are still in the document and takes
    // the first index and the count. A survey whose tracks are all deleted gets FirstTrack 0 and
    // TrackCount 0, and CountSurvey recounts its soundings.
    for (std::size_t k = 0; k < Surveys.size(); ++k) {
        int first = -1, count = 0;
        for (int t = 0; t < GPXdata.trk.Count(); ++t)
            if (std::find(surveyTracks_[k].begin(), surveyTracks_[k].end(), GPXdata.trk[t]) !=
                surveyTracks_[k].end()) {
                if (first < 0)
                    first = t;
                ++count;
            }
        Surveys[k].FirstTrack =
            std::max(first, 0); // a file's tracks stay together: deletes keep the order
        Surveys[k].TrackCount = count;
        soundings::CountSurvey(GPXdata, Surveys[k]);
    }
}

// Unlike SyncSurveys this drops tracks for good: pointers no longer in the document leave their
// survey and file, and a survey left with none is removed. Both lists are rebuilt together so
// Surveys and surveyTracks_ stay aligned.
void TProject::ForgetRemovedTracks() {
    std::vector<soundings::TSurvey> surveys;
    std::vector<std::vector<const model::TGPXtrk *>> tracks;
    for (std::size_t k = 0; k < Surveys.size(); ++k) {
        std::vector<const model::TGPXtrk *> kept;
        for (const model::TGPXtrk *t : surveyTracks_[k])
            if (GPXdata.trk.IndexOf(t) >= 0)
                kept.push_back(t);
        if (kept.empty())
            continue;
        surveys.push_back(Surveys[k]);
        tracks.push_back(std::move(kept));
    }
    Surveys = std::move(surveys);
    surveyTracks_ = std::move(tracks);
    for (TFile &f : files_)
        std::erase_if(f.Tracks,
                      [&](const model::TGPXtrk *t) { return GPXdata.trk.IndexOf(t) < 0; });
}

bool TProject::HasLevelOffsets() const {
    // True when any survey's offset is non-zero.
    return std::any_of(Surveys.begin(), Surveys.end(),
                       [](const soundings::TSurvey &s) { return s.OffsetCm != 0; });
}

std::vector<soundings::TLevelEstimate>
TProject::SetLevels(const std::vector<std::optional<double>> &known,
                    std::optional<std::size_t> reference, support::LogLine log) {
    // Known offsets are written first; entries of `known` past the number of surveys are ignored,
    // and without a reference only these are set.
    for (std::size_t i = 0; i < Surveys.size() && i < known.size(); ++i)
        if (known[i])
            Surveys[i].OffsetCm = *known[i];
    std::vector<soundings::TLevelEstimate> estimates(Surveys.size());
    if (!reference)
        return estimates;
    estimates = soundings::EstimateLevelOffsets(GPXdata, Surveys, *reference, {}, std::move(log));
    // The snapshot holds the known offsets written above, so they can be put back over the
    // estimates.
    const std::vector<soundings::TSurvey> before = Surveys;
    soundings::ApplyLevelEstimates(Surveys, estimates);
    auto isKnown = [&](std::size_t i) { return i < known.size() && known[i].has_value(); };
    // Estimates are relative to the reference, so each connected survey without a known offset is
    // shifted by the reference's known offset. With the reference known at 10 cm and an estimate
    // applied as 3 cm, that survey ends at 13 cm. Surveys not connected keep what
    // ApplyLevelEstimates gave.
    const double base =
        *reference < Surveys.size() && isKnown(*reference) ? before[*reference].OffsetCm : 0;
    for (std::size_t i = 0; i < Surveys.size(); ++i)
        if (isKnown(i))
            Surveys[i].OffsetCm = before[i].OffsetCm;
        else if (estimates[i].Connected)
            Surveys[i].OffsetCm += base;
    return estimates;
}

TSpikeSearch TProject::FlagSpikes(soundings::TSpikeSensitivity sensitivity) {
    std::vector<const model::TGPXwpt *> before;
    for (const auto &t : GPXdata.trk.Items())
        for (const auto &s : t->Items())
            for (const auto &p : s->Items())
                if (p->Flagged)
                    before.push_back(p.get());
    // Sorted by address for the binary search below, so only points this call flags are reported,
    // in document order.
    std::sort(before.begin(), before.end());
    TSpikeSearch found;
    soundings::FlagSpikes(GPXdata, {.Sensitivity = sensitivity}, &found.Counts);
    for (const auto &t : GPXdata.trk.Items())
        for (const auto &s : t->Items())
            for (const auto &p : s->Items())
                if (p->Flagged && !std::binary_search(before.begin(), before.end(), p.get()))
                    found.Flagged.push_back(p.get());
    // MaxDepth is refreshed so that it leaves out the points now flagged.
    MaxDepth = soundings::GetMaxUnflaggedDepth(GPXdata);
    return found;
}

std::vector<TFlaggedInFile> TProject::FlaggedInFiles() const {
    // Maps each track to the file that brought it; a track listed in two files is credited to the
    // first.
    std::unordered_map<const model::TGPXtrk *, std::size_t> fileOf;
    for (std::size_t f = 0; f < files_.size(); ++f)
        for (const model::TGPXtrk *t : files_[f].Tracks)
            fileOf.emplace(t, f);
    std::vector<std::int32_t> segments(files_.size(), 0); // each file's segments so far
    std::vector<TFlaggedInFile> out;
    for (const auto &t : GPXdata.trk.Items()) {
        const auto file = fileOf.find(t.get());
        for (const auto &s : t->Items()) {
            if (file == fileOf.end())
                continue; // every track came from a file; cannot happen
            // The segment index runs on across all tracks of one file, so a file with two tracks
            // of three segments each reports segments 0 to 5; `i` is the point within its segment.
            std::int32_t &segment = segments[file->second];
            for (std::int32_t i = 0; i < s->Count(); ++i) {
                const model::TGPXwpt &p = *s->Get(i);
                if (p.Flagged)
                    out.push_back({files_[file->second].Path, segment, i, p.Longitude, p.Latitude,
                                   p.HBdepth});
            }
            ++segment;
        }
    }
    return out;
}

std::vector<int> TProject::ContourLevels(depth::TDepthUnit unit) const {
    // %n records how many characters were read, so end > 0 confirms the unit word matched; %n does
    // not count in sscanf's result, hence == 1. Adjacent tracks of one level count once: "ISO 200
    // cm", "ISO 200 cm", "ISO 400 cm" give {200, 400}. The same level further apart would repeat.
    const char *format = unit == depth::TDepthUnit::Feet ? "ISO %d ft%n" : "ISO %d cm%n";
    std::vector<int> levels;
    for (const auto &t : IsoData.trk.Items()) {
        int level = 0, end = 0;
        if (std::sscanf(t->name.c_str(), format, &level, &end) == 1 && end > 0 &&
            (levels.empty() || levels.back() != level))
            levels.push_back(level);
    }
    return levels;
}

std::optional<TProject::TContourTrack> TProject::FirstContour() const {
    for (const auto &t : IsoData.trk.Items()) {
        // Skips the shoreline track and any track or first segment without points, so Get(0) is in
        // range.
        if (t->name == "Shoreline" || t->Empty() || t->First()->Empty())
            continue;
        const model::TGPXtrkseg &s = *t->First();
        const model::TGPXwpt &first = *s.Get(0), &last = *s.Get(s.Count() - 1);
        return TContourTrack{t->name,         s.Count(),     first.Latitude,
                             first.Longitude, last.Latitude, last.Longitude};
    }
    return std::nullopt;
}

std::unique_ptr<model::TGPX> TProject::CorrectedCopy() const {
    auto copy = std::make_unique<model::TGPX>();
    copy->trk.CopyFrom(GPXdata.trk);
    // Each of the copy's tracks is shifted by its survey's offset; tracks with zero offset keep
    // their recorded depths, and the project's own document is left as it is.
    const std::vector<double> offsets = soundings::TrackOffsetsCm(Surveys, copy->trk.Count());
    // Spikes too: the save keeps them, flagged, at the level of their survey.
    for (int t = 0; t < copy->trk.Count(); ++t)
        if (offsets[static_cast<std::size_t>(t)] != 0)
            for (const auto &s : copy->trk[t]->Items())
                for (const auto &p : s->Items())
                    if (model::IsSounding(*s, *p, {.Spikes = true}))
                        p->HBdepth += offsets[static_cast<std::size_t>(t)];
    return copy;
}

void TProject::Clear() {
    // Empties the document, contours, surveys, files, shorelines and samples, then the chart.
    GPXdata.Clear();
    IsoData.Clear();
    Surveys.clear();
    surveyTracks_.clear();
    files_.clear();
    Shorelines.Polygons.clear();
    Shorelines.PolygonsFloat.clear();
    Shorelines.Mask.Clear();
    Shorelines.Shore.Clear();
    InCoord.clear();
    InDepth.clear();
    ShoreSamples = 0;
    MaxDepth = 0;
    DiscardChart();
}

void TProject::DiscardChart() {
    contoursOfChart_ = false;
    // Empties the result grid, chart mask and shorelines that the statistics and contours work
    // from.
    InterpResultArray.SetSize(0, 0);
    ChartMask = depth::TMaskArray(0, 0);
    ChartShorelines.clear();
}

void InterpolateSamples(TProject &project, const depth::TInterpolationSettings &settings,
                        support::LogLine log) {
    // Runs the steps in the order they need: prepare from the gathered samples, run the workers,
    // rethrow a gridder's failure before anything is kept, keep the chart, then smooth.
    const std::unique_ptr<TRun> run = project.PrepareRun(settings, log);
    run->Workers.Run(log);
    run->Rethrow();
    project.KeepChart();
    project.Smooth(settings.SmoothingRuns);
}

void RunInterpolation(TProject &project, const depth::TInterpolationSettings &settings,
                      support::LogLine log) {
    // Gathers without a step callback; the log reaches only the interpolation.
    project.GatherRunSamples(settings);
    InterpolateSamples(project, settings, std::move(log));
}

std::string SoundingDatesText(const std::vector<soundings::TSurvey> &surveys) {
    // Only surveys with a FirstTime above 0 count, keeping the earliest first time and the latest
    // last time. Both are shown as year-month-day: once when they fall on the same day, and as
    // "first to last" otherwise. With no dated survey the result is an empty string.
    double first = 0, last = 0;
    for (const soundings::TSurvey &survey : surveys)
        if (survey.FirstTime > 0) {
            first = first > 0 ? std::min(first, survey.FirstTime) : survey.FirstTime;
            last = std::max(last, survey.LastTime);
        }
    if (first <= 0)
        return {};
    const auto day = [](double time) {
        const support::DateTimeParts d = support::DecodeDateTime(time);
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
        return std::string(text);
    };
    return day(first) == day(last) ? day(first) : day(first) + " to " + day(last);
}

} // namespace pipeline
