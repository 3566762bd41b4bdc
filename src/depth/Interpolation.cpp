/*
 * Prepares the inputs of an interpolation run on a viewport's grid. It works out the pixel size
 * and the don't-care radii, builds the band with ComputeBand and widens it with ExtendBand, and
 * narrows the water mask to that band. Shore cells are added as depth-0 samples, and the soundings
 * are gathered by parallel workers in two passes: one counts, one writes. After a gridder runs,
 * DropCellsWithoutDepth replaces its NaN cells with 0 and takes them out of the mask.
 */
#include "depth/Interpolation.h"

#include "depth/BandRaster.h"
#include "depth/SegmentParts.h"

#include "model/Soundings.h"
#include "support/NumText.h"
#include "support/Workers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace depth {

// On a metric grid this is the cell size. Otherwise it averages the WGS84 distances from pixel
// (0,0) to (1,0) and to (0,1), so it holds only near the top-left corner.
double AveragePixelDistance(const mapview::TViewport &view) {
    if (view.Metric())
        return view.CellMetres;
    model::TPoint4D2 origin;
    origin.Longitude = view.XToLo(0);
    origin.Latitude = view.YToLa(0);
    const double d1 = origin.WGS84Distance(view.XToLo(1), view.YToLa(0), false);
    const double d2 = origin.WGS84Distance(view.XToLo(0), view.YToLa(1), false);
    return (d1 + d2) / 2;
}

void DontCareRadii(const mapview::TViewport &view, std::int32_t r, float &maxR, float &minR) {
    // For example, r = 10 spans pixels 1 to 10, which is the longitude width of 9 pixels. Both
    // radii are in longitude units here, unlike the metres that MetricInterpolatorSettings stores.
    maxR = static_cast<float>(std::fabs(view.XToLo(1) - view.XToLo(r)));
    minR = static_cast<float>(std::fabs(view.XToLo(0) - view.XToLo(1)));
}

std::string PixelLengthLabel(std::int32_t pixels, double AvrgPixelDistance) {
    // For example, 12 pixels at 2.5 m per pixel give "px = 30.0m".
    return "px = " + support::FloatToStrF(pixels * AvrgPixelDistance, 4, 1) + "m";
}

void NarrowMaskToBand(TMaskArray &mask, const TBooleanArray &band) {
    const std::int32_t W = band.Width(), H = band.Height();
    // Column by column, as both rasters are stored.
    for (std::int32_t x = 0; x < W; ++x)
        for (std::int32_t y = 0; y < H; ++y)
            if (mask.InRaster(x, y) && mask.MaskArray[x][y]) {
                // The outermost ring of cells never belongs to the band.
                const bool ring = x == 0 || y == 0 || x == W - 1 || y == H - 1;
                // Only cells that are already true are rewritten, so the mask can lose cells but
                // never gains any.
                mask.MaskArray[x][y] = !ring && band[x][y];
            }
}

void AppendShoreSamples(const mapview::TViewport &frame, const TMaskArray &shore,
                        TPointList &InCoord, TValueList &InDepth) {
    // Rows are the outer loop, so the shore samples are appended in row order. Each one sits at
    // its cell's plane position with depth 0.
    for (std::int32_t y = 0; y < frame.Height; ++y)
        for (std::int32_t x = 0; x < frame.Width; ++x)
            if (shore.InRaster(x, y) && shore.Get(x, y)) {
                InCoord.push_back({frame.CellPlaneX(x), frame.CellPlaneY(y)});
                InDepth.push_back(0);
            }
}

void UpdateMaskAndShoreSamples(const mapview::TViewport &frame, const TBooleanArray &band,
                               TMaskArray &mask, const TMaskArray &shore, TPointList &InCoord,
                               TValueList &InDepth) {
    NarrowMaskToBand(mask, band);
    AppendShoreSamples(frame, shore, InCoord, InDepth);
}

void GatherSoundings(const model::TGPX &doc, const mapview::TViewport &frame, TPointList &InCoord,
                     TValueList &InDepth, const std::vector<double> *trackOffsets,
                     const TKeepSounding &keep) {
    // Segments are collected in document order, so the consecutive parts the workers take keep
    // that order.
    std::vector<TSegmentRef> segments;
    model::ForEachSoundingSegment(doc, kSamples, [&](int t, const model::TGPXtrkseg &s) {
        segments.push_back({t, &s});
    });
    const TSegmentParts parts(std::move(segments));
    const model::TBBox &box = frame.BBox;
    auto isSample = [&](const model::TGPXtrkseg &s, const model::TGPXwpt &p) {
        return model::IsSounding(s, p, kSamples) && p.IsInBox(box.E, box.O, box.S, box.N) &&
               (!keep || keep(p));
    };
    // Workers each take consecutive segments: they count their samples, and then write
    // them where the ones before them end, so that the samples keep the document's order
    // and the arrays are sized once.
    const int workers = parts.Count();
    // Every entry starts at the current size, so start[0] keeps the new samples after the ones
    // already present. For example, 5 existing samples and worker counts of 3 and 4 become 5, 8,
    // 12 after the prefix sum.
    std::vector<std::size_t> start(static_cast<std::size_t>(workers) + 1, InCoord.size());
    auto forEachOfPart = [&](int w, auto visit) {
        parts.ForEach(w, [&](const TSegmentRef &ref) {
            for (const auto &p : ref.Segment->Items())
                if (isSample(*ref.Segment, *p))
                    visit(ref.Track, *p);
        });
    };
    support::RunWorkers(workers, [&](int w) {
        std::size_t count = 0;
        forEachOfPart(w, [&](int, const model::TGPXwpt &) { ++count; });
        // Each worker writes only its own slot, so the workers need no locking.
        start[static_cast<std::size_t>(w) + 1] = count;
    });
    for (std::size_t w = 1; w < start.size(); ++w)
        start[w] += start[w - 1];
    InCoord.resize(start.back());
    InDepth.resize(start.back());
    support::RunWorkers(workers, [&](int w) {
        std::size_t at = start[static_cast<std::size_t>(w)];
        forEachOfPart(w, [&](int t, const model::TGPXwpt &p) {
            // trackOffsets is indexed by track index, so it needs an entry for every track that
            // has soundings.
            const double offset = trackOffsets ? (*trackOffsets)[static_cast<std::size_t>(t)] : 0.0;
            InCoord[at] = {frame.PlaneX(p.Longitude), frame.PlaneY(p.Latitude)};
            // Without offsets the depth is taken as recorded, to the bit.
            InDepth[at++] = static_cast<float>(offset == 0 ? p.HBdepth : p.HBdepth + offset);
        });
    });
}

namespace {

// Cells off the raster count as not water.
bool IsWater(const TMaskArray &water, std::int32_t x, std::int32_t y) {
    return water.InRaster(x, y) && water.MaskArray[x][y];
}

// Gathers into `cells` the stretch of water outside the band that holds (x, y), 4-connected,
// and marks it seen; returns whether it touches land or the raster's edge.
bool MarkStretch(const TBooleanArray &band, const TMaskArray &water,
                 std::vector<std::uint8_t> &seen, std::int32_t x, std::int32_t y,
                 std::vector<std::pair<std::int32_t, std::int32_t>> &cells) {
    // cells serves as the breadth-first queue. seen uses the same column-major x * H + y layout as
    // the rasters.
    const std::int32_t W = band.Width(), H = band.Height();
    bool open = false;
    cells.clear();
    cells.push_back({x, y});
    seen[static_cast<std::size_t>(x) * H + y] = 1;
    for (std::size_t k = 0; k < cells.size(); ++k) {
        const auto [cx, cy] = cells[k];
        const std::int32_t next[4][2] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
        for (const auto &n : next) {
            // A neighbour that is off the raster or is land opens the stretch. Band neighbours
            // neither open it nor join it, so only the band can close a stretch.
            if (n[0] < 0 || n[1] < 0 || n[0] >= W || n[1] >= H || !IsWater(water, n[0], n[1])) {
                open = true;
                continue;
            }
            std::uint8_t &s = seen[static_cast<std::size_t>(n[0]) * H + n[1]];
            if (band[n[0]][n[1]] || s != 0)
                continue;
            s = 1;
            cells.push_back({n[0], n[1]});
        }
    }
    return open;
}

} // namespace

void ExtendBand(TBooleanArray &band, const TMaskArray &water, TChartExtent extent) {
    const std::int32_t W = band.Width(), H = band.Height();
    if (extent == TChartExtent::Band)
        return;
    if (extent == TChartExtent::Lake) {
        for (std::int32_t x = 0; x < W; ++x)
            for (std::int32_t y = 0; y < H; ++y)
                if (IsWater(water, x, y))
                    band[x][y] = 1;
        return;
    }
    // Each water cell outside the band that has not been seen starts a flood. Stretches that stay
    // closed join the band; open ones stay out but remain marked seen, so none is flooded twice.
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(W) * static_cast<std::size_t>(H), 0);
    std::vector<std::pair<std::int32_t, std::int32_t>> cells;
    for (std::int32_t x = 0; x < W; ++x)
        for (std::int32_t y = 0; y < H; ++y) {
            if (band[x][y] || !IsWater(water, x, y) || seen[static_cast<std::size_t>(x) * H + y])
                continue;
            if (!MarkStretch(band, water, seen, x, y, cells))
                for (const auto &[cx, cy] : cells)
                    band[cx][cy] = 1;
        }
}

void DropCellsWithoutDepth(TMatSingle &grid, TMaskArray &mask) {
    for (std::int32_t x = 0; x < grid.Width(); ++x)
        for (std::int32_t y = 0; y < grid.Height(); ++y)
            if (std::isnan(grid[x][y])) {
                // NaN becomes 0 so the grid holds no NaN, matching the cells the run leaves
                // uncharted.
                grid[x][y] = 0;
                if (mask.InRaster(x, y))
                    mask.MaskArray[x][y] = 0;
            }
}

TBooleanArray RunBand(const model::TGPX &doc, const mapview::TViewport &frame,
                      const TMaskArray &water, const TInterpolationSettings &settings,
                      const TKeepSounding &keep) {
    // ExtrapolationRadius is in pixels and serves as the band's width.
    TBooleanArray band = ComputeBand(doc, frame, settings.ExtrapolationRadius, keep);
    ExtendBand(band, water, settings.Extent);
    return band;
}

void UpdateInterpolatorSettings(const mapview::TViewport &frame, TInterpolationSettings &settings,
                                std::int32_t DontCareRadius, double &AvrgPixelDistance) {
    AvrgPixelDistance = AveragePixelDistance(frame);
    DontCareRadii(frame, DontCareRadius, settings.maxDontCareRadius, settings.minDontCareRadius);
}

std::int32_t CellsOf(const mapview::TViewport &frame, double metres) {
    // For example, 25 m on a 2 m grid gives 12.5, which rounds to 13. Then 0.4 m rounds to 0 and
    // is clamped up to 1.
    const double cells = std::round(metres / frame.CellMetres);
    return static_cast<std::int32_t>(std::clamp(cells, 1.0, 1e6));
}

void MetricInterpolatorSettings(const mapview::TViewport &frame, TInterpolationSettings &settings,
                                double extrapolationMetres, double dontCareMetres) {
    settings.ExtrapolationRadius = CellsOf(frame, extrapolationMetres);
    // On a metric grid both radii are in metres: the user's don't-care length, and one cell as the
    // near radius.
    settings.maxDontCareRadius = static_cast<float>(dontCareMetres);
    settings.minDontCareRadius = static_cast<float>(frame.CellMetres);
}

} // namespace depth
