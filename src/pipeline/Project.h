// The project both programs work on, and the steps of its pipeline: load files, flag
// spikes, set the level offsets, fit the map, build the shorelines, compute the band,
// gather the samples, run the interpolation, smooth, trace the contours. Each step is a
// plain call that reads and returns values; the desktop program calls the steps from its
// handlers (and runs the workers off its thread), the batch tool calls them in a row, so
// the two cannot drift apart.
#pragma once

#include "depth/Grid.h"
#include "depth/Interpolation.h"
#include "depth/MovingSquares.h"
#include "depth/ShepardInterp.h"
#include "depth/ShepardThread.h"
#include "depth/Shorelines.h"
#include "mapview/GPXDraw.h"
#include "mapview/Viewport.h"
#include "model/GPX.h"
#include "output/LakeStatistics.h"
#include "soundings/Despike.h"
#include "soundings/Levels.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pipeline {

class TRun;

// Why a project whose points all lie at one position or on one line has no map (and no run).
std::string NoAreaText();

// A flagged sounding in the file it was loaded from: the segment among that file's
// segments and the point in it.
struct TFlaggedInFile {
    std::string File; // as given to AddFile
    std::int32_t Segment = 0, Point = 0;
    double Longitude = 0, Latitude = 0;
    double Depth = 0; // recorded, centimetres
};

// What a search for spikes did: the soundings it flagged, in document order (the desktop
// program's undo step unflags them), and the readings it could not judge.
struct TSpikeSearch {
    std::vector<model::TGPXwpt *> Flagged;
    soundings::TSpikeCounts Counts;
};

class TProject {
  public:
    TProject();
    TProject(const TProject &) = delete;
    TProject &operator=(const TProject &) = delete;

    model::TGPX GPXdata;       // the loaded tracks
    model::TGPX IsoData;       // the traced contours
    mapview::TGPXDraw GPXView; // the project map: its frame, and its drawing
    // The shorelines on the map's pixel grid (SetMaskSize): their polygons, the water mask
    // they enclose, which GatherSamples narrows to the cells a run fills, and the shore raster.
    depth::TShorelines Shorelines;
    depth::TPointList InCoord;
    depth::TValueList InDepth;
    std::size_t ShoreSamples = 0; // the first samples are the shore cells at depth 0
    // The soundings among the samples (the shore samples left out): what the coverage
    // measures its distances from.
    std::span<const depth::TPointF> Soundings() const;
    depth::TMatSingle InterpResultArray;
    std::int32_t MaxDepth = 0; // the project's greatest depth, whole centimetres

    // The chart of the last run and what it was made with: its frame, depth scale, narrowed
    // water mask and shorelines. Zoom, pan or new settings afterwards leave it as it is.
    mapview::TViewport ChartFrame;
    std::int32_t ChartMaxDepth = 0;
    depth::TMaskArray ChartMask{0, 0};
    depth::TArrayOfArrayOfFloatPoint ChartShorelines;
    bool HasChart() const { return !InterpResultArray.Empty(); }
    // The contours of the chart it shows: IsoData when TraceContours made them from this
    // chart; an empty document after a new run, or once IsoData holds other tracks.
    const model::TGPX &ChartContours() const;
    // "Make HT File...": the project's tracks appended to IsoData, which then no longer
    // holds only the chart's contours.
    void AppendTracksToContours();

    // Each loaded file of soundings is a survey with its level offset; gathering the
    // samples adds the offset to the survey's depths (the document keeps the recorded ones).
    std::vector<soundings::TSurvey> Surveys;
    // After a load: the tracks from firstTrack on came from the file `path`; they make the
    // file's surveys (AddSurvey, under `surveyName`).
    void AddFile(const std::string &path, int firstTrack, const std::string &surveyName,
                 support::LogLine log = nullptr);
    // After a load: the tracks from firstTrack on, that the file added, are a new survey; a
    // saved project's tracks are the surveys they were saved with (TakeSurveyMarks).
    void AddSurvey(const std::string &name, int firstTrack, support::LogLine log = nullptr);
    // After an edit: each survey's tracks found again (deleted ones gone), its soundings
    // recounted; a survey without tracks is dropped.
    void SyncSurveys();
    bool HasLevelOffsets() const;
    // After the edit history ends (its removed tracks are released): each survey keeps only
    // the tracks that are in the project, so no released address is ever taken for one.
    void ForgetRemovedTracks();
    // The tracks with every survey's offset added to its soundings, for a save of the
    // corrected depths.
    std::unique_ptr<model::TGPX> CorrectedCopy() const;
    // The level offsets: every known one set (one entry per survey; none where unknown),
    // then with a reference survey the others estimated from the crossings. Estimates are
    // relative to the reference, so a known offset of the reference carries them along; a
    // survey with a known offset keeps it. One estimate per survey (empty ones without a
    // reference); the estimate's lines go to `log`.
    std::vector<soundings::TLevelEstimate>
    SetLevels(const std::vector<std::optional<double>> &known, std::optional<std::size_t> reference,
              support::LogLine log = nullptr);

    // Flags the suspected spikes of every track; the greatest depth is taken anew without
    // them (spikes are no sounding of the bottom).
    TSpikeSearch FlagSpikes(soundings::TSpikeSensitivity sensitivity);
    // Every flagged sounding with the file it came from, in document order.
    std::vector<TFlaggedInFile> FlaggedInFiles() const;

    // The chart's depth scale: the greatest unflagged sounding with its survey's level offset
    // added, in whole centimetres. Both programs divide the grid by it, so a survey read
    // deeper by its offset never lies beyond the chart's deepest colour or contour.
    std::int32_t DepthScale() const;
    // Throws support::Error when there is no depth to scale a chart by.
    void RefuseWithoutDepth() const;

    // The grid of the coming runs: none for the map window's (the default), or the cell size
    // in metres of a metric grid over the tracks' extent, independent of any window.
    std::optional<double> CellMetres;
    // The frame the next run is gathered in: the map's, or the metric grid's
    // (MetricGridFrame: throws support::Error for tracks without area, or a grid too large
    // to fit in memory, before anything is allocated).
    mapview::TViewport GridFrame();
    // The cells of the last samples gathered: inside the water mask, and of those the ones a
    // run computes (the water mask narrowed to the band).
    std::int64_t WaterCells = 0, ChartedCells = 0;

    // The masks at the map's raster size (the window's image, the batch tool's --size); a
    // metric grid's masks take the grid's size.
    void SetMaskSize(std::int32_t width, std::int32_t height);
    // The shorelines and masks of a grid frame, made anew and left out of the project (a
    // cross-validation charts beside the project's chart).
    depth::TShorelines GridShorelines(const mapview::TViewport &frame) const;
    // Fits the map's frame around every track, with a margin.
    void Fit();
    // The shorelines anew, in the grid's frame.
    void ShorelineMasks();
    // The band of the given width (cells) around the soundings, in the grid's frame.
    depth::TBooleanArray Band(std::int32_t width);
    // Narrows the water mask to the band and gathers the samples anew: a sample of depth 0
    // for every shore cell, then every sounding strictly inside the frame.
    void GatherSamples(const depth::TBooleanArray &band);
    // The samples of a run: refuses a project without depth or without area to map
    // (support::Error), then the shorelines, the band of the settings' width and the
    // samples. Returns the band. `step`, when given, hears what each of those long steps
    // does before it starts ("Building the shorelines and the water mask", ...).
    depth::TBooleanArray GatherRunSamples(const depth::TInterpolationSettings &settings,
                                          const support::LogLine &step = nullptr);
    // A run over the samples gathered, ready to start: logs their number and both radii,
    // builds the estimator, fixes the run's frame and depth scale (DepthScale) and sizes
    // the grid the workers fill. Throws support::Error when there is no depth.
    std::unique_ptr<TRun> PrepareRun(const depth::TInterpolationSettings &settings,
                                     support::LogLine log = nullptr);
    // After the workers: the chart keeps the run's mask and shorelines.
    void KeepChart();
    void Smooth(std::int32_t runs);
    // The lake's area, its area and volume by depth in steps of stepM and its totals, for the
    // surface moved by levelChangeM (output::LakeStatistics), from the chart kept and the
    // length of the project's shorelines. Throws support::Error when there is no chart.
    output::TLakeStatistics LakeStatistics(double stepM, double levelChangeM = 0) const;
    // The contours of the chart (see BuildContours), from the edit boxes' texts or numbers.
    depth::TContourSummary
    TraceContours(std::string_view IsoStartText, std::string_view IsoStepText,
                  QImage *DebugImage = nullptr,
                  const std::function<depth::TColor32(float)> &DepthColor = {},
                  depth::TDepthUnit unit = depth::TDepthUnit::Metres);
    depth::TContourSummary TraceContours(std::int32_t IsoStart, std::int32_t IsoStep,
                                         depth::TDepthUnit unit = depth::TDepthUnit::Metres);
    // Forgets the chart (after a load or an edit it no longer shows the project).
    void DiscardChart();
    // Empties the project: tracks, surveys, chart and contours.
    void Clear();

    // The contours' levels ("ISO 200 cm" gives 200, "ISO 4 ft" 4 in feet), each once, in the
    // order of IsoData's tracks.
    std::vector<int> ContourLevels(depth::TDepthUnit unit) const;
    // The first contour track that is not the shoreline, with its first segment.
    struct TContourTrack {
        std::string Name;
        int Points = 0;
        double FirstLatitude = 0, FirstLongitude = 0, LastLatitude = 0, LastLongitude = 0;
    };
    std::optional<TContourTrack> FirstContour() const;

  private:
    void ShorelineMasks(const mapview::TViewport &frame);
    std::int32_t windowMaskWidth_ = 0, windowMaskHeight_ = 0; // SetMaskSize: the window grid's
    void GatherSamples(const mapview::TViewport &frame, const depth::TBooleanArray &band);
    struct TFile {
        std::string Path;
        std::vector<const model::TGPXtrk *> Tracks;
    };
    std::vector<TFile> files_;                                      // in the order loaded
    std::vector<std::vector<const model::TGPXtrk *>> surveyTracks_; // parallel to Surveys
    bool contoursOfChart_ = false;                       // IsoData was traced from the chart kept
    depth::TMethod runMethod_ = depth::TMethod::Shepard; // of the last PrepareRun
};

// A run made by TProject::PrepareRun: the method over the project's samples (the Shepard
// estimator, or a gridder's whole grid made by the first worker) and the workers that fill its
// grid, to Run() (blocking) or Start() (on threads of their own). The project's samples, mask
// and grid must stay as they are until the workers have ended.
class TRun {
  public:
    TRun(const depth::TInterpolationSettings &settings, const depth::TPointList &coord,
         const depth::TValueList &depth, depth::TStripeJob job);
    const std::unique_ptr<const depth::TShepardInterp> Estimator; // Shepard's runs
    const std::unique_ptr<const depth::TWholeGrid> Whole;         // the other methods'
    depth::TStripeRunner Workers; // reads both: declared after them, it ends first
    // After the workers: throws the gridder's failure (support::Error), if any.
    void Rethrow() const;
};

// "Start Interpolator" in one call, the workers on threads of their own: masks, band,
// samples, the run, the chart kept and smoothed. It is TProject::GatherRunSamples then
// InterpolateSamples, which the batch tool calls apart to time them apart.
void RunInterpolation(TProject &project, const depth::TInterpolationSettings &settings,
                      support::LogLine log);
// The grid from the samples gathered (TProject::PrepareRun, the workers run here), the
// chart kept and smoothed.
void InterpolateSamples(TProject &project, const depth::TInterpolationSettings &settings,
                        support::LogLine log);

// The days the surveys' soundings were taken: "2024-05-01 to 2024-08-12", one day alone, or
// empty when no sounding carries a time.
std::string SoundingDatesText(const std::vector<soundings::TSurvey> &surveys);

} // namespace pipeline
