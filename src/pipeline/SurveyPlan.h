// A survey plan over a project's lake: parallel transects kept off the shore and the
// islands, or only those parts of them that run through water no sounding reaches yet,
// joined into the route a boat drives, with the share of the water it brings within reach.
#pragma once

#include "depth/Grid.h"
#include "depth/MaskArray.h"
#include "mapview/Viewport.h"
#include "model/GPX.h"
#include "pipeline/SurveyLines.h"

#include <optional>
#include <string>
#include <vector>

namespace pipeline {

struct TPlanSettings {
    double SpacingM = 50;
    std::optional<double> HeadingDeg;   // clockwise from north; none: along the long axis
    std::optional<double> MarginM;      // from every shore; none: half the spacing
    int CrossEvery = 0;                 // a cross line every so many spacings; 0: none
    bool OnlyGaps = false;              // only where no sounding lies within GapDistanceM
    std::optional<double> GapDistanceM; // none: half the spacing
    std::optional<double> MinGapLineM;  // none: twice the spacing
    double SpeedKmh = 8;
    // A lap along every shore at the margin first: it reaches the water between the shore and
    // the ends of the lines, which lines alone leave where they meet the shore at a slant.
    bool ShoreLaps = true;
    // Where the gap lines' tour begins; none: the first sounding of the last survey.
    struct TStart {
        double Latitude = 0, Longitude = 0;
    };
    std::optional<TStart> Start;
};

struct TPlanVertex {
    double Latitude = 0, Longitude = 0;
};

struct TSurveyPlan {
    // In driving order, each driven from its first point to its last: the shore laps, the
    // lines, the cross lines.
    std::vector<std::vector<TPlanVertex>> Lines;
    double HeadingDeg = 0, SpacingM = 0, MarginM = 0, GapDistanceM = 0;
    int ShoreLaps = 0;  // of Lines, the laps along the shores (driven first)
    int CrossLines = 0; // of Lines, the cross lines (driven last)
    double LengthM = 0; // the route: the lines and the legs between them
    double Minutes = 0; // the route at the settings' speed
    double CoveredShareBefore = 0, CoveredShareAfter = 0; // of the water within GapDistanceM
};

// What a plan needs of the project, made once: the lake's outlines and its water on a
// plane of metres, and how far each part of the water lies from a sounding and the shore.
// Plans of other settings are then quick, for a dialog that redraws them as they change.
class TSurveyPlanner {
  public:
    // Throws support::Error when the project has no shoreline.
    explicit TSurveyPlanner(model::TGPX &doc);

    // Throws support::Error for a spacing, margin or speed that is not a positive number
    // (a margin may be 0) and for a spacing too fine for the lake.
    TSurveyPlan Plan(const TPlanSettings &settings) const;

    const mapview::TViewport &Frame() const { return frame_; }

  private:
    TXY ToPlane(double latitude, double longitude) const;
    TPlanVertex FromPlane(TXY p) const;
    TXY CellCentre(std::int32_t x, std::int32_t y) const;
    std::vector<TPath> Laps(double margin, double shortest) const;
    std::vector<TPath> GapParts(const std::vector<TPath> &paths, const TPlanSettings &s,
                                double margin, double reach) const;
    double CoveredShare(const depth::TMatSingle &distance, double reach) const;

    mapview::TViewport frame_;
    std::vector<TRing> rings_;
    std::vector<TXY> water_;       // the water cells' centres
    depth::TMaskArray mask_{0, 0}; // the water
    depth::TMatSingle fromSounding_, fromShore_;
    std::optional<TXY> lastSurveyStart_;
    double longAxis_ = 0;
};

// A plan as a document: one route through the lines' points in driving order, or one track
// with a segment per line (what KML and HT files take).
enum class TPlanShape { Route, Track };
void PlanDocument(const TSurveyPlan &plan, TPlanShape shape, model::TGPX &out);

// Writes the plan by the path's extension through the format registry: GPX (as a route
// or a track), KML, or HT track files split to the unit's budget (000.ht, 001.ht, ... in
// the path's folder; a path that is a folder takes them too). Returns the files written;
// throws support::Error or FileError with the reason, writing nothing for an empty plan.
std::vector<std::string> WritePlan(const TSurveyPlan &plan, const std::string &path,
                                   TPlanShape shape = TPlanShape::Route);

// "12 lines, 8.4 km, 63 min at 8 km/h; within 25 m of a sounding: 31 % of the water now,
// 97 % with the plan" in metres, or the same in feet and miles.
std::string PlanSummaryText(const TSurveyPlan &plan, double speedKmh, bool feet);

} // namespace pipeline
