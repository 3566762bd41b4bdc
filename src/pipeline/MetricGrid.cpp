/*
 * Sizes metric grids for the tracks. Every frame starts from the document's box as the map sees
 * it, which is refused when it has no area. That box is widened by a margin, and its cell count is
 * checked through TViewport::MetricCells before TViewport::MetricFrame builds the frame. AutoCell
 * measures track spacing on a coarse frame, maps a tenth of it to one of the fixed sizes, and
 * coarsens that when the grid would hold too many cells. The coarsening uses the same search whose
 * result MetricGridFrame's error names. Counts shown to the user get thousands separators, and
 * sizes are rounded to centimetres.
 */
#include "pipeline/MetricGrid.h"

#include "depth/Interpolation.h"
#include "depth/Shorelines.h"
#include "mapview/GPXDraw.h"
#include "output/GisExport.h"
#include "pipeline/Project.h"
#include "support/Error.h"
#include "support/Geodesy.h"
#include "support/NumText.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pipeline {

namespace {

// Refuses a box that has no points or no width or height; every point on one meridian, for
// example, gives E == O. Every frame below starts here, so each of them throws the same message.
model::TBBox DocumentBox(model::TGPX &doc) {
    model::TBBox box;
    mapview::AddDocumentBox(doc, box);
    if (!box.Complete || box.E == box.O || box.N == box.S)
        throw support::Error(NoAreaText() + ".");
    return box;
}

// Degrees per metre are taken at the box's middle latitude, separately for longitude and latitude.
// With a 0.02° longitude span, 2 m cells and 70,000 m per degree of longitude, dLon = 0.0001 + 4 /
// 70,000 ≈ 0.000157°, applied on both sides.
model::TBBox WithMargin(model::TBBox box, double cellMetres) {
    const support::TDegreeMetres m = support::EllipsoidDegreeMetres((box.N + box.S) / 2);
    const double dLon = (box.E - box.O) * 0.005 + 2 * cellMetres / m.Longitude;
    const double dLat = (box.N - box.S) * 0.005 + 2 * cellMetres / m.Latitude;
    box.O -= dLon;
    box.E += dLon;
    box.S -= dLat;
    box.N += dLat;
    return box;
}

// The finest cell size, in tenths of a metre, whose grid over the box holds at most
// `maxCells`.
double FinestCellThatFits(model::TBBox box, double cellMetres, std::int64_t maxCells) {
    const double cells = static_cast<double>(
        mapview::TViewport::MetricCells(WithMargin(box, cellMetres), cellMetres));
    // The count falls with the square of the cell size, so scaling by the square root of the
    // excess gives a first guess, rounded up to a tenth of a metre: 1 m cells giving 400 million
    // cells against a limit of 100 million yield 2.0 m. The margin grows with the cell, so the
    // loop then steps up by 0.1 m until the count really fits.
    double fit = std::ceil(cellMetres * std::sqrt(cells / static_cast<double>(maxCells)) * 10) / 10;
    while (mapview::TViewport::MetricCells(WithMargin(box, fit), fit) > maxCells)
        fit += 0.1;
    return fit;
}

// Groups digits from the right: 1234567 becomes "1,234,567".
std::string Thousands(std::int64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string Metres(double m) {
    // Rounds to centimetres before formatting, so 0.123 is shown as 0.12 m.
    return support::FloatToStrG15(std::round(m * 100) / 100) + " m";
}

} // namespace

model::TBBox MetricExtent(model::TGPX &doc, double cellMetres) {
    return WithMargin(DocumentBox(doc), cellMetres);
}

mapview::TViewport MetricGridFrame(model::TGPX &doc, double cellMetres) {
    // The negated test also refuses NaN, for which `> 0` is false; isfinite refuses infinity.
    if (!(cellMetres > 0) || !std::isfinite(cellMetres))
        throw support::Error("The cell size must be a number of metres above 0.");
    const model::TBBox box = DocumentBox(doc);
    const model::TBBox extent = WithMargin(box, cellMetres);
    // Counting the cells of the extent needs no grid, so an oversized request fails before
    // MetricFrame builds one.
    const std::int64_t cells = mapview::TViewport::MetricCells(extent, cellMetres);
    if (cells > kMaxGridCells)
        throw support::Error("A grid of " + Metres(cellMetres) +
                             " cells over these tracks would hold " + Thousands(cells) +
                             " cells, more than the " + Thousands(kMaxGridCells) +
                             " that fit in memory; the finest cell size that fits is " +
                             Metres(FinestCellThatFits(box, cellMetres, kMaxGridCells)) + ".");
    return mapview::TViewport::MetricFrame(extent, cellMetres);
}

namespace {

// Four times the median distance from the water cells to the nearest sounding, on a coarse
// grid of about a million cells.
double TrackSpacing(model::TGPX &doc) {
    // The mask marks the water cells of the coarse frame, and only their distances count, so land
    // far from any track does not raise the spacing. Without soundings or without water cells the
    // spacing is 0, which AutoCell treats as unmeasured.
    const mapview::TViewport frame = CoarseMetricFrame(doc);
    const depth::TShorelines shore = depth::BuildShorelines(doc, frame, frame.Width, frame.Height);
    depth::TPointList coord;
    depth::TValueList value;
    depth::GatherSoundings(doc, frame, coord, value);
    if (coord.empty())
        return 0;
    const depth::TMatSingle distance = output::SoundingDistance(frame, coord);
    std::vector<float> water;
    for (std::int32_t x = 0; x < frame.Width; ++x)
        for (std::int32_t y = 0; y < frame.Height; ++y)
            if (shore.Mask.Get(x, y))
                water.push_back(distance[x][y]);
    if (water.empty())
        return 0;
    // nth_element puts the middle value in place without a full sort; index size / 2 is the middle
    // of an odd count and the upper of the two middles of an even one, e.g. index 2 of 4.
    auto middle = water.begin() + static_cast<std::ptrdiff_t>(water.size() / 2);
    std::nth_element(water.begin(), middle, water.end());
    return 4 * static_cast<double>(*middle);
}

} // namespace

mapview::TViewport CoarseMetricFrame(model::TGPX &doc, double cells) {
    const model::TBBox box = DocumentBox(doc);
    const support::TDegreeMetres m = support::EllipsoidDegreeMetres((box.N + box.S) / 2);
    // The area is the box's spans converted to metres at the middle latitude, and the cell is the
    // side of a square holding area / cells. For example, 3,000,000 m² over a million cells gives
    // about 1.73 m, while a 100 m × 100 m box would give 0.1 m and is held at 0.25 m. The margin
    // then adds a few cells beyond `cells`.
    const double area = (box.E - box.O) * m.Longitude * (box.N - box.S) * m.Latitude;
    const double cell = std::max(0.25, std::sqrt(area / cells));
    return mapview::TViewport::MetricFrame(WithMargin(box, cell), cell);
}

TAutoCell AutoCell(model::TGPX &doc) {
    TAutoCell choice;
    choice.TrackSpacing = TrackSpacing(doc);
    // Without soundings to measure the run will refuse anyway; 2 m is the common choice.
    const double wanted = choice.TrackSpacing > 0 ? choice.TrackSpacing / 10 : 2;
    // The nearest of the sizes on a logarithmic scale: 3 m is nearer 2 than 5.
    choice.Metres = kAutoCellSizes[0];
    // Ties keep the earlier, finer size because the test is strict. For 7 m spacing the wanted 0.7
    // m lies nearer 0.5 (|log 0.714| ≈ 0.34) than 1 (|log 1.43| ≈ 0.36).
    for (double size : kAutoCellSizes)
        if (std::fabs(std::log(size / wanted)) < std::fabs(std::log(choice.Metres / wanted)))
            choice.Metres = size;
    const model::TBBox box = DocumentBox(doc);
    choice.Cells = mapview::TViewport::MetricCells(WithMargin(box, choice.Metres), choice.Metres);
    choice.Reason = "tracks about " + Metres(choice.TrackSpacing) +
                    " apart, one tenth rounded to " + Metres(choice.Metres);
    // The finest fitting size, in tenths of a metre, is rounded up to the next listed size, e.g.
    // 1.3 m to 2 m. Above 10 m no listed size is large enough, and the unlisted size stays. The
    // cells are then counted again at the chosen size.
    if (choice.Cells > kMaxAutoGridCells) {
        const double fine = choice.Metres;
        choice.Metres = FinestCellThatFits(box, fine, kMaxAutoGridCells);
        for (double size : kAutoCellSizes)
            if (size >= choice.Metres) {
                choice.Metres = size;
                break;
            }
        choice.Cells =
            mapview::TViewport::MetricCells(WithMargin(box, choice.Metres), choice.Metres);
        choice.Reason += ", coarsened to " + Metres(choice.Metres) + " to hold at most " +
                         Thousands(kMaxAutoGridCells) + " cells";
    }
    return choice;
}

} // namespace pipeline
