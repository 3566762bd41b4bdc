// The interpolation run around the workers: the settings' radii and pixel size, the
// mask narrowed to the band with the shore samples, the soundings inside the frame, and
// the smoothing passes.
#pragma once

#include "depth/Grid.h"
#include "depth/MaskArray.h"
#include "depth/ShepardInterp.h"
#include "depth/ShepardThread.h"
#include "mapview/Viewport.h"
#include "model/GPX.h"
#include "model/Soundings.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace depth {

// Metres per pixel: the mean of one pixel's width and height at the frame's top-left corner
// (a metric grid's cell size).
double AveragePixelDistance(const mapview::TViewport &frame);
// maxDontCareRadius (the longitude span of r - 1 pixels) and minDontCareRadius (one pixel).
void DontCareRadii(const mapview::TViewport &frame, std::int32_t r, float &maxR, float &minR);
// "px = " + the length in fixed notation, 4 significant digits, 1 decimal + "m".
std::string PixelLengthLabel(std::int32_t pixels, double AvrgPixelDistance);
// Drops from the water mask every cell outside the band and the outermost ring of cells,
// which never belongs to the band.
void NarrowMaskToBand(TMaskArray &mask, const TBooleanArray &band);
// Appends a sample of depth 0 for every shore cell of the frame, row by row.
void AppendShoreSamples(const mapview::TViewport &frame, const TMaskArray &shore,
                        TPointList &InCoord, TValueList &InDepth);
// Both of the above.
void UpdateMaskAndShoreSamples(const mapview::TViewport &frame, const TBooleanArray &band,
                               TMaskArray &mask, const TMaskArray &shore, TPointList &InCoord,
                               TValueList &InDepth);
// Which soundings a run takes: all of them, or those a cross-validation keeps.
using TKeepSounding = std::function<bool(const model::TGPXwpt &)>;
// Every unflagged point of a segment of soundings is a sample, whatever its depth (a
// suspected spike is none).
inline constexpr model::TSoundingRule kSamples{.AnyDepth = true};
// Calls visit(track index, segment, point) for every point strictly inside the frame of every
// segment with soundings, in document order: the soundings a run's samples are made of.
template <class Visit>
void ForEachSample(const model::TGPX &doc, const mapview::TViewport &frame, Visit visit) {
    const model::TBBox &b = frame.BBox;
    model::ForEachSounding(doc, kSamples,
                           [&](int t, const model::TGPXtrkseg &s, const model::TGPXwpt &p) {
                               if (p.IsInBox(b.E, b.O, b.S, b.N))
                                   visit(t, s, p);
                           });
}
// Appends every point strictly inside the frame of every segment with soundings; with
// trackOffsets, the offset of its track (in cm) is added to each depth; with keep, only the
// points it keeps.
void GatherSoundings(const model::TGPX &doc, const mapview::TViewport &frame, TPointList &InCoord,
                     TValueList &InDepth, const std::vector<double> *trackOffsets = nullptr,
                     const TKeepSounding &keep = {});

// How a chart's cells get their depths: inverse-distance weights (the program's own), a
// continuous-curvature spline in tension, or linear on the soundings' Delaunay triangles.
enum class TMethod { Shepard, Spline, Triangulation };
// Which water a chart covers: the band around the tracks; also the water the band encloses
// completely; every water cell of the lake.
enum class TChartExtent { Band, Gaps, Lake };

struct TInterpolationSettings {
    std::int32_t Style = 5;                // power p, 2 .. 8
    std::int32_t ExtrapolationRadius = 50; // shadow band width in pixels
    std::int32_t SmoothingRuns = 6;        // 0 .. 10
    std::int32_t ThreadsRun = 1;           // workers at once
    float maxDontCareRadius = 0, minDontCareRadius = 0;
    TShepardInterp::Scan Scan = TShepardInterp::Scan::Indexed;
    TMethod Method = TMethod::Shepard;
    double Tension = 0;        // of the spline, 0 .. 1
    std::int32_t NodeStep = 1; // the spline's nodes every so many cells (a tuning's estimate)
    TChartExtent Extent = TChartExtent::Band;
};

// The band widened to the extent: with Gaps also every stretch of water outside it that
// touches neither land nor the raster's edge (4-connected), with Lake every water cell.
void ExtendBand(TBooleanArray &band, const TMaskArray &water, TChartExtent extent);
// A gridder leaves cells without depth (NaN, outside the triangles): they leave the mask and
// hold 0 like every cell a run does not chart.
void DropCellsWithoutDepth(TMatSingle &grid, TMaskArray &mask);
// The cells a run charts before the water mask narrows them: the band of the settings' width
// around the (kept) soundings, extended to the settings' extent.
TBooleanArray RunBand(const model::TGPX &doc, const mapview::TViewport &frame,
                      const TMaskArray &water, const TInterpolationSettings &settings,
                      const TKeepSounding &keep = {});

// The settings' refresh before a run on the map window's grid: the pixel size and both radii.
void UpdateInterpolatorSettings(const mapview::TViewport &frame, TInterpolationSettings &settings,
                                std::int32_t DontCareRadius, double &AvrgPixelDistance);
// Whole cells of a metric grid in a length of metres (at least one).
std::int32_t CellsOf(const mapview::TViewport &frame, double metres);
// The same on a metric grid, where the user gives lengths in metres: the band's width in
// whole cells, the don't-care radius in metres and the near radius of one cell.
void MetricInterpolatorSettings(const mapview::TViewport &frame, TInterpolationSettings &settings,
                                double extrapolationMetres, double dontCareMetres);

} // namespace depth
