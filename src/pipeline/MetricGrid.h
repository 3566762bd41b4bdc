// The metric grid of a project: square cells of a size in metres over the tracks' extent,
// independent of any window. Its size is checked before anything is allocated, and "auto"
// picks the cell size from how far apart the survey's tracks run.
#pragma once

#include "mapview/Viewport.h"
#include "model/GPX.h"

#include <cstdint>
#include <string>

namespace pipeline {

// The most cells a chart may hold: what charts within 4 GB (grid, masks, band, image).
inline constexpr std::int64_t kMaxGridCells = 100'000'000;
// The most cells "auto" chooses, leaving room for a finer grid asked for by hand.
inline constexpr std::int64_t kMaxAutoGridCells = 50'000'000;
// The cell sizes "auto" rounds to, in metres.
inline constexpr double kAutoCellSizes[] = {0.5, 1, 2, 5, 10};

// The box of every track, waypoint and route (as the map's fit sees them) with a margin of
// half a per cent of each span and two cells, so the outermost cells stay dry land.
model::TBBox MetricExtent(model::TGPX &doc, double cellMetres);
// The metric grid of `cellMetres` over the document. Throws support::Error when the tracks
// have no area, and before anything is allocated when the grid would hold more than
// kMaxGridCells, naming the finest cell size that fits.
mapview::TViewport MetricGridFrame(model::TGPX &doc, double cellMetres);

// A metric grid of about `cells` cells (none finer than 25 cm) over the document: for
// measures of the lake that need no finer, like the spacing of its tracks or a survey plan.
// Throws support::Error when the tracks have no area.
mapview::TViewport CoarseMetricFrame(model::TGPX &doc, double cells = 1e6);

struct TAutoCell {
    double Metres = 0;
    double TrackSpacing = 0; // metres, as measured
    std::int64_t Cells = 0;  // of the grid at that size
    std::string Reason;      // for the log and the summary
};
// One tenth of the typical spacing of neighbouring tracks (four times the median distance
// from the water to the nearest sounding, which parallel lines S apart make S / 4), rounded
// to one of kAutoCellSizes, then coarsened until the grid holds at most kMaxAutoGridCells.
// Throws support::Error when the tracks have no area or no sounding.
TAutoCell AutoCell(model::TGPX &doc);

} // namespace pipeline
