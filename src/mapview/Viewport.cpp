/*
 * Lays out metric grids. MetricSize turns an extent and a cell size into whole columns and rows at
 * the metres per degree of the extent's centre latitude. MetricCells only counts those cells, and
 * MetricFrame builds the frame in which each cell is cellMetres on a side.
 */
#include "mapview/Viewport.h"

#include "support/Geodesy.h"

#include <cmath>

namespace mapview {

namespace {

struct TMetricSize {
    support::TDegreeMetres Metres; // of a degree, at the extent's centre latitude
    double Columns = 0, Rows = 0;  // whole cells, as doubles: a silly request must not wrap
};

TMetricSize MetricSize(const model::TBBox &extent, double cellMetres) {
    TMetricSize size;
    size.Metres = support::EllipsoidDegreeMetres((extent.N + extent.S) / 2);
    size.Columns =
        std::max(1.0, std::ceil((extent.E - extent.O) * size.Metres.Longitude / cellMetres));
    // Each count is at least one cell, so a zero-height or zero-width extent still gets a row or
    // column.
    size.Rows = std::max(1.0, std::ceil((extent.N - extent.S) * size.Metres.Latitude / cellMetres));
    return size;
}

} // namespace

std::int64_t TViewport::MetricCells(const model::TBBox &extent, double cellMetres) {
    const TMetricSize size = MetricSize(extent, cellMetres);
    const double cells = size.Columns * size.Rows;
    // A product at or above 9e18 saturates to the int64 maximum rather than overflowing the cast.
    return cells < 9e18 ? static_cast<std::int64_t>(cells)
                        : std::numeric_limits<std::int64_t>::max();
}

TViewport TViewport::MetricFrame(const model::TBBox &extent, double cellMetres) {
    const TMetricSize size = MetricSize(extent, cellMetres);
    TViewport v;
    v.CellMetres = cellMetres;
    v.LonFactor = static_cast<long double>(size.Metres.Longitude) / size.Metres.Latitude;
    v.Width = Fit32(static_cast<std::int64_t>(size.Columns));
    v.Height = Fit32(static_cast<std::int64_t>(size.Rows));
    // Rm is cells per degree of latitude; with LonFactor as the ratio of metres per degree, a cell
    // spans cellMetres in both directions.
    v.BBox.Rm = size.Metres.Latitude / cellMetres;
    v.BBox.O = extent.O;
    v.BBox.S = extent.S;
    // The east and north edges come from the whole cells, so they lie on or beyond the extent's
    // own edges.
    v.BBox.E = v.XToLo(v.Width);
    v.BBox.N = v.YToLa(0);
    v.BBox.Complete = true;
    return v;
}

} // namespace mapview
