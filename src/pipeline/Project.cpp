#include "pipeline/Project.h"

#include "mapview/BandRaster.h"
#include "mapview/Shorelines.h"
#include "model/Soundings.h"
#include "output/ContourExport.h"
#include "support/Error.h"
#include "support/NumText.h"

#include <algorithm>
#include <utility>

namespace pipeline {

TProject::TProject()
    : MaskArray(std::make_unique<mapview::TMaskArray>(0, 0)),
      ShoreArray(std::make_unique<mapview::TMaskArray>(0, 0)) {
    GPXView.GPXd = &GPXdata;
    GPXView.MaskArray = MaskArray.get();
    GPXView.ShoreArray = ShoreArray.get();
}

void TProject::SetMaskSize(std::int32_t width, std::int32_t height) {
    MaskArray->Resize(width, height);
    ShoreArray->Resize(width, height);
}

void TProject::Fit() {
    GPXView.filled = false;
    GPXView.ResetBBox(true, true);
}

void TProject::ShorelineMasks() {
    const mapview::TShorelines shores = mapview::BuildShorelines(
        GPXdata, GPXView.Viewport(), MaskArray->array_width, MaskArray->array_height);
    *MaskArray = shores.Mask;
    *ShoreArray = shores.Shore;
    GPXView.ShorelinePolygons = shores.Polygons;
    GPXView.ShorelinePolygonsFloat = shores.PolygonsFloat;
}

mapview::TBooleanArray TProject::Band(std::int32_t width) const {
    return mapview::ComputeBand(GPXdata, GPXView.Viewport(), width);
}

void TProject::GatherSamples(const mapview::TBooleanArray &band) {
    InCoord.clear();
    InDepth.clear();
    const mapview::TViewport frame = GPXView.Viewport();
    depth::UpdateMaskAndShoreSamples(frame, band, *MaskArray, *ShoreArray, InCoord, InDepth);
    ShoreSamples = InCoord.size();
    const std::vector<double> offsets = soundings::TrackOffsetsCm(Surveys, GPXdata.trk.Count());
    depth::GatherSoundings(GPXdata, frame, InCoord, InDepth,
                           HasLevelOffsets() ? &offsets : nullptr);
}

std::int32_t TProject::DepthScale() const {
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
    if (DepthScale() <= 0)
        RefuseNoDepth();
}

depth::TStripeJob TProject::PrepareRun(const depth::TShepardInterp &interp) {
    const std::int32_t scale = DepthScale();
    if (scale <= 0)
        RefuseNoDepth();
    contoursOfChart_ = false; // a new chart: the contours traced before are not its own
    ChartFrame = GPXView.Viewport();
    ChartMaxDepth = scale;
    InterpResultArray.SetSize(ChartFrame.Width, ChartFrame.Height);
    return depth::TStripeJob{&InterpResultArray, &MaskArray->MaskArray, &interp, ChartFrame,
                             ChartMaxDepth};
}

void TProject::KeepChart() {
    ChartMask = *MaskArray;
    ChartShorelines = GPXView.ShorelinePolygonsFloat;
}

void TProject::Smooth(std::int32_t runs) {
    for (std::int32_t k = 0; k < runs; ++k)
        depth::SmoothArray(InterpResultArray, ChartMask);
}

depth::TContourSummary
TProject::TraceContours(std::string_view IsoStartText, std::string_view IsoStepText,
                        QImage *DebugImage, const std::function<depth::TColor32(float)> &DepthColor,
                        depth::TDepthUnit unit) {
    const depth::TContourSummary summary = depth::BuildContours(
        IsoData, GPXdata, ChartFrame, InterpResultArray, ChartMask, ChartMaxDepth, IsoStartText,
        IsoStepText, DebugImage, DepthColor, unit);
    contoursOfChart_ = true;
    return summary;
}

depth::TContourSummary TProject::TraceContours(std::int32_t IsoStart, std::int32_t IsoStep,
                                               depth::TDepthUnit unit) {
    const depth::TContourSummary summary =
        depth::BuildContours(IsoData, GPXdata, ChartFrame, InterpResultArray, ChartMask,
                             ChartMaxDepth, IsoStart, IsoStep, nullptr, {}, unit);
    contoursOfChart_ = true;
    return summary;
}

const model::TGPX &TProject::ChartContours() const {
    static const model::TGPX none;
    return contoursOfChart_ && HasChart() ? IsoData : none;
}

void TProject::AppendTracksToContours() {
    output::btnActionHTFileClick(GPXdata, IsoData);
    contoursOfChart_ = false;
}

void TProject::AddSurvey(const std::string &name, int firstTrack, support::LogLine log) {
    for (soundings::TSurvey &survey :
         soundings::TakeSurveyMarks(GPXdata, name, firstTrack, std::move(log))) {
        if (survey.Soundings == 0)
            continue; // outlines only: no water level to correct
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
}

bool TProject::HasLevelOffsets() const {
    return std::any_of(Surveys.begin(), Surveys.end(),
                       [](const soundings::TSurvey &s) { return s.OffsetCm != 0; });
}

std::unique_ptr<model::TGPX> TProject::CorrectedCopy() const {
    auto copy = std::make_unique<model::TGPX>();
    copy->trk.CopyFrom(GPXdata.trk);
    const std::vector<double> offsets = soundings::TrackOffsetsCm(Surveys, copy->trk.Count());
    for (int t = 0; t < copy->trk.Count(); ++t)
        if (offsets[static_cast<std::size_t>(t)] != 0)
            for (const auto &s : copy->trk[t]->Items())
                if (s->maxdepth != 0)
                    for (const auto &p : s->Items())
                        if (p->HBdepth > 0)
                            p->HBdepth += offsets[static_cast<std::size_t>(t)];
    return copy;
}

void TProject::Clear() {
    GPXdata.Clear();
    IsoData.Clear();
    Surveys.clear();
    surveyTracks_.clear();
    InCoord.clear();
    InDepth.clear();
    MaxDepth = 0;
    DiscardChart();
}

void TProject::DiscardChart() {
    contoursOfChart_ = false;
    InterpResultArray.SetSize(0, 0);
    ChartMask = mapview::TMaskArray(0, 0);
    ChartShorelines.clear();
}

void GatherRunSamples(TProject &project, const depth::TInterpolationSettings &settings) {
    project.RefuseWithoutDepth();
    project.ShorelineMasks();
    project.GatherSamples(project.Band(settings.ExtrapolationRadius));
}

void InterpolateSamples(TProject &project, const depth::TInterpolationSettings &settings,
                        support::LogLine log) {
    if (!log)
        log = [](const std::string &) {};
    log("Interpolate: Working on " + std::to_string(project.InCoord.size()) + " samples");
    log("Interpolate: maxDontCareRadius is " + support::FloatToStrG15(settings.maxDontCareRadius));
    log("Interpolate: minDontCareRadius is " + support::FloatToStrG15(settings.minDontCareRadius));
    const depth::TShepardInterp interp(
        project.InCoord, project.InDepth, static_cast<float>(settings.Style),
        settings.maxDontCareRadius, settings.minDontCareRadius, settings.Scan);
    depth::TStripeRunner(project.PrepareRun(interp), settings.ThreadsRun, settings.ThreadsTasks)
        .Run(log);
    project.KeepChart();
    project.Smooth(settings.SmoothingRuns);
}

void RunInterpolation(TProject &project, const depth::TInterpolationSettings &settings,
                      support::LogLine log) {
    GatherRunSamples(project, settings);
    InterpolateSamples(project, settings, std::move(log));
}

} // namespace pipeline
