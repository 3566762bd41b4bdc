#include "output/LakeStatistics.h"

#include "model/Soundings.h"
#include "support/AtomicFile.h"
#include "support/Geodesy.h"
#include "support/NumText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace output {

namespace {

constexpr std::size_t kMaxRows = 1'000'000;

// The ground size of each row's cells in metres: a metric grid's are square and alike, the
// window grid's narrow with the latitude of their row.
struct TRowCells {
    std::vector<double> Width, Height;
};

TRowCells RowCells(const mapview::TViewport &frame) {
    TRowCells rows;
    const auto count = static_cast<std::size_t>(std::max(frame.Height, 0));
    if (frame.Metric()) {
        rows.Width.assign(count, frame.CellMetres);
        rows.Height.assign(count, frame.CellMetres);
        return rows;
    }
    if (!(frame.BBox.Rm > 0))
        throw std::invalid_argument("The chart's frame has no scale");
    const double lonStep = static_cast<double>(1 / (frame.BBox.Rm * frame.LonFactor));
    const double latStep = 1 / frame.BBox.Rm;
    rows.Width.resize(count);
    rows.Height.resize(count);
    for (std::int32_t y = 0; y < frame.Height; ++y) {
        const support::TDegreeMetres m = support::EllipsoidDegreeMetres(frame.YToLa(y));
        rows.Width[static_cast<std::size_t>(y)] = lonStep * m.Longitude;
        rows.Height[static_cast<std::size_t>(y)] = latStep * m.Latitude;
    }
    return rows;
}

// The water mask the run started from, drawn again from the polygons it was drawn from.
depth::TMaskArray WaterMask(const depth::TArrayOfArrayOfFloatPoint &shorelines, std::int32_t width,
                            std::int32_t height) {
    depth::TArrayOfArrayOfPoint polygons;
    polygons.reserve(shorelines.size());
    for (const depth::TArrayOfFloatPoint &p : shorelines) {
        depth::TArrayOfPoint &cells = polygons.emplace_back();
        cells.reserve(p.size());
        for (const depth::TFloatPoint &f : p)
            cells.push_back({static_cast<std::int32_t>(f.X), static_cast<std::int32_t>(f.Y)});
    }
    depth::TMaskArray water(width, height);
    water.DrawShorelineAndIslands(polygons);
    return water;
}

// The depth of every cell of the lake with its surface moved: a charted cell's own, water
// the run left uncharted as water of unknown depth, land as dry.
class TMovedLake {
  public:
    TMovedLake(const TLakeChart &chart, const depth::TMaskArray &water, double levelChangeM)
        : chart_(chart), water_(water), h_(levelChangeM),
          scale_(static_cast<double>(chart.MaxDepthCm) / 100) {}

    // Whether the run gave the cell a depth, and that depth today.
    bool Charted(std::int32_t x, std::int32_t y, double &depthM) const {
        if (!chart_.Charted.Get(x, y))
            return false;
        const float v = chart_.Grid[x][y];
        if (!std::isfinite(v))
            return false;
        depthM = std::max(0.0, static_cast<double>(v) * scale_);
        return true;
    }
    bool Water(std::int32_t x, std::int32_t y) const { return water_.Get(x, y); }
    // Above 0 where there is water after the move, below 0 where it is dry (land is depth
    // 0); NaN for uncharted water, whose depth nobody knows.
    double Level(std::int32_t x, std::int32_t y) const {
        double d = 0;
        if (Charted(x, y, d))
            return d + h_;
        return Water(x, y) ? std::numeric_limits<double>::quiet_NaN() : h_;
    }

  private:
    const TLakeChart &chart_;
    const depth::TMaskArray &water_;
    double h_, scale_;
};

// The length in metres of the line where the moved lake's level crosses 0, by marching
// squares over the cell centres with the crossing placed by linear interpolation. Squares
// that touch uncharted water are left out: where the shore runs there is not known (a
// lone such cell would otherwise ring itself with shore).
double ShoreAtLevel(const TMovedLake &lake, const TRowCells &rows, std::int32_t width,
                    std::int32_t height) {
    double length = 0;
    for (std::int32_t y = 0; y + 1 < height; ++y) {
        const double w = rows.Width[static_cast<std::size_t>(y)];
        const double h = rows.Height[static_cast<std::size_t>(y)];
        for (std::int32_t x = 0; x + 1 < width; ++x) {
            // Corners clockwise from the top left; edge i runs from corner i to corner i + 1.
            const double f[4] = {lake.Level(x, y), lake.Level(x + 1, y), lake.Level(x + 1, y + 1),
                                 lake.Level(x, y + 1)};
            static constexpr double cx[4] = {0, 1, 1, 0}, cy[4] = {0, 0, 1, 1};
            if (std::isnan(f[0] + f[1] + f[2] + f[3]))
                continue;
            bool wet[4];
            int crossings = 0;
            for (int i = 0; i < 4; ++i)
                wet[i] = f[i] > 0;
            double px[4] = {}, py[4] = {};
            for (int i = 0; i < 4; ++i) {
                const int j = (i + 1) % 4;
                if (wet[i] == wet[j])
                    continue;
                const double t = f[i] / (f[i] - f[j]);
                px[i] = cx[i] + t * (cx[j] - cx[i]);
                py[i] = cy[i] + t * (cy[j] - cy[i]);
                ++crossings;
            }
            auto segment = [&](int a, int b) {
                length += std::hypot((px[a] - px[b]) * w, (py[a] - py[b]) * h);
            };
            if (crossings == 2) {
                int a = -1, b = -1;
                for (int i = 0; i < 4; ++i)
                    if (wet[i] != wet[(i + 1) % 4])
                        (a < 0 ? a : b) = i;
                segment(a, b);
            } else if (crossings == 4) {
                // A saddle: cut off the two corners unlike the square's middle. Corner i
                // lies between edges i - 1 and i.
                const bool middle = (f[0] + f[1] + f[2] + f[3]) > 0;
                for (int i = 0; i < 4; ++i)
                    if (wet[i] != middle)
                        segment((i + 3) % 4, i);
            }
        }
    }
    return length;
}

double Ratio(double a, double b) {
    return b > 0 ? a / b : 0;
}

} // namespace

TLakeStatistics LakeStatistics(const TLakeChart &chart, double stepM, double levelChangeM) {
    if (!(stepM > 0) || !std::isfinite(stepM))
        throw std::invalid_argument("The depth step must be a number above 0");
    if (!std::isfinite(levelChangeM))
        throw std::invalid_argument("The level change must be a number");
    const std::int32_t width = chart.Grid.Width(), height = chart.Grid.Height();
    if (chart.Charted.array_width != width || chart.Charted.array_height != height ||
        chart.Frame.Width != width || chart.Frame.Height != height)
        throw std::invalid_argument("The chart's grid, mask and frame differ in size");
    const double scaleM = static_cast<double>(chart.MaxDepthCm) / 100;
    if (scaleM / stepM > static_cast<double>(kMaxRows))
        throw std::invalid_argument("The depth step makes more than a million rows");

    TLakeStatistics s;
    s.StepM = stepM;
    s.LevelChangeM = levelChangeM;
    const TRowCells rows = RowCells(chart.Frame);
    const depth::TMaskArray water = WaterMask(chart.Shorelines, width, height);
    const TMovedLake lake(chart, water, levelChangeM);

    // Each charted cell's area goes to the bucket of the steps its bottom lies below: bucket n
    // holds the cells deeper than step n - 1 and no deeper than step n.
    std::vector<double> buckets(1, 0.0);
    double unchartedM2 = 0, chartedTodayM2 = 0, lakeTodayM2 = 0;
    for (std::int32_t x = 0; x < width; ++x)
        for (std::int32_t y = 0; y < height; ++y) {
            const double area =
                rows.Width[static_cast<std::size_t>(y)] * rows.Height[static_cast<std::size_t>(y)];
            double d = 0;
            if (!lake.Charted(x, y, d)) {
                if (lake.Water(x, y)) {
                    unchartedM2 += area;
                    lakeTodayM2 += area;
                }
                continue;
            }
            chartedTodayM2 += area;
            lakeTodayM2 += area;
            d += levelChangeM;
            if (levelChangeM < 0 && !(d > 0))
                continue; // fallen dry
            s.VolumeCellSumM3 += area * std::max(d, 0.0);
            s.MaxDepthM = std::max(s.MaxDepthM, d);
            std::size_t n = 0;
            if (d > 0) {
                const double k = std::floor(d / stepM);
                n = static_cast<std::size_t>(k) + (k * stepM < d ? 1 : 0);
            }
            if (n >= buckets.size())
                buckets.resize(n + 1, 0.0);
            buckets[n] += area;
        }

    double chartedM2 = 0;
    for (double b : buckets)
        chartedM2 += b;
    s.ChartedAreaM2 = chartedM2;
    s.LakeAreaM2 = chartedM2 + unchartedM2;
    // How much of today's lake the survey charted: the same at any level.
    s.ChartedShare = Ratio(chartedTodayM2, lakeTodayM2);

    // Area deeper than step k: every bucket beyond k; at the surface all the water.
    const std::size_t steps = buckets.size();
    s.Table.resize(steps);
    double deeper = 0;
    for (std::size_t k = steps; k-- > 0;) {
        s.Table[k].DepthM = static_cast<double>(k) * stepM;
        s.Table[k].AreaM2 = k == 0 ? chartedM2 : deeper;
        deeper += buckets[k];
    }
    double below = 0;
    for (std::size_t k = steps; k-- > 0;) {
        TDepthStep &row = s.Table[k];
        row.AreaPercent = 100 * Ratio(row.AreaM2, s.LakeAreaM2);
        if (k + 1 < steps) {
            const double a1 = row.AreaM2, a2 = s.Table[k + 1].AreaM2;
            row.LayerVolumeM3 = stepM / 3 * (a1 + a2 + std::sqrt(a1 * a2));
        }
        below += row.LayerVolumeM3;
        row.VolumeBelowM3 = below;
    }
    s.VolumeM3 = below;
    s.MeanDepthM = Ratio(s.VolumeM3, chartedM2);
    s.MeanToMaxRatio = Ratio(s.MeanDepthM, s.MaxDepthM);
    s.ShorelineM = levelChangeM < 0 ? ShoreAtLevel(lake, rows, width, height) : chart.ShorelineM;
    s.ShorelineDevelopment = Ratio(s.ShorelineM, 2 * std::sqrt(std::numbers::pi * s.LakeAreaM2));
    return s;
}

double ShorelineMetres(const model::TGPX &doc) {
    auto edge = [](const model::TGPXwpt &a, const model::TGPXwpt &b) {
        const support::TDegreeMetres m =
            support::EllipsoidDegreeMetres((a.Latitude + b.Latitude) / 2);
        return std::hypot((b.Longitude - a.Longitude) * m.Longitude,
                          (b.Latitude - a.Latitude) * m.Latitude);
    };
    double length = 0;
    for (const auto &t : doc.trk.Items())
        for (const auto &s : t->Items()) {
            if (model::IsSoundingSegment(*s) || s->Count() < 2)
                continue;
            for (int i = 1; i < s->Count(); ++i)
                length += edge(*s->Get(i - 1), *s->Get(i));
            length += edge(*s->Get(s->Count() - 1), *s->Get(0));
        }
    return length;
}

std::string StatisticsCsv(const TLakeStatistics &statistics, depth::TDepthUnit unit) {
    const bool feet = unit == depth::TDepthUnit::Feet;
    const double lengthUnit = feet ? 0.3048 : 1;
    const double areaUnit = feet ? kSquareMetresPerAcre : 1;
    const double volumeUnit = feet ? kCubicMetresPerAcreFoot : 1;
    const int decimals = feet ? 4 : 1; // tenths of a square or cubic metre, or of an acre
    std::string text = feet ? "depth_ft,area_acres,area_percent,layer_volume_acre_ft,"
                              "volume_below_acre_ft\n"
                            : "depth_m,area_m2,area_percent,layer_volume_m3,volume_below_m3\n";
    for (const TDepthStep &row : statistics.Table)
        text += support::FloatToStrTrimmed(row.DepthM / lengthUnit, 3) + "," +
                support::FloatToStrFixed(row.AreaM2 / areaUnit, decimals) + "," +
                support::FloatToStrFixed(row.AreaPercent, 2) + "," +
                support::FloatToStrFixed(row.LayerVolumeM3 / volumeUnit, decimals) + "," +
                support::FloatToStrFixed(row.VolumeBelowM3 / volumeUnit, decimals) + "\n";
    return text;
}

void WriteStatisticsCsv(const std::string &path, const TLakeStatistics &statistics,
                        depth::TDepthUnit unit) {
    support::AtomicFileWriter out(path);
    out.Write(StatisticsCsv(statistics, unit));
    out.Commit();
}

std::string GroupedNumber(double value, int decimals) {
    const std::string fixed = support::FloatToStrFixed(value, decimals);
    const std::size_t dot = std::min(fixed.find('.'), fixed.size());
    const bool negative = fixed.front() == '-';
    std::string digits = fixed.substr(negative ? 1 : 0, dot - (negative ? 1 : 0)), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return (negative ? "-" : "") + out + fixed.substr(dot);
}

namespace {

constexpr double kMetresPerFoot = 0.3048;

bool Feet(depth::TDepthUnit unit) {
    return unit == depth::TDepthUnit::Feet;
}

} // namespace

double LengthInUnit(double m, depth::TDepthUnit unit) {
    return Feet(unit) ? m / kMetresPerFoot : m;
}
std::string LengthUnitText(depth::TDepthUnit unit) {
    return Feet(unit) ? "ft" : "m";
}
std::string DepthText(double m, depth::TDepthUnit unit) {
    return support::FloatToStrFixed(LengthInUnit(m, unit), 2) + " " + LengthUnitText(unit);
}
std::string AreaText(double m2, depth::TDepthUnit unit) {
    if (Feet(unit))
        return GroupedNumber(m2 / kSquareMetresPerAcre, 2) + " acres";
    return GroupedNumber(m2 / kSquareMetresPerHectare, 2) + " ha (" + GroupedNumber(m2, 0) + " m²)";
}
std::string ShortAreaText(double m2, depth::TDepthUnit unit) {
    return Feet(unit) ? GroupedNumber(m2 / kSquareMetresPerAcre, 2) + " acres"
                      : GroupedNumber(m2 / kSquareMetresPerHectare, 2) + " ha";
}
std::string VolumeText(double m3, depth::TDepthUnit unit) {
    if (Feet(unit))
        return GroupedNumber(m3 / kCubicMetresPerAcreFoot, 1) + " acre-ft";
    return GroupedNumber(m3, 0) + " m³";
}

std::vector<TStatisticsRow> StatisticsTotals(const TLakeStatistics &s, depth::TDepthUnit unit) {
    return {{"Lake area", AreaText(s.LakeAreaM2, unit)},
            {"Charted area", ShortAreaText(s.ChartedAreaM2, unit) + " (" +
                                 support::FloatToStrFixed(
                                     100 * s.ChartedAreaM2 / std::max(s.LakeAreaM2, 1e-300), 1) +
                                 " %)"},
            {"Volume", VolumeText(s.VolumeM3, unit)},
            {"Volume (cell sum)", VolumeText(s.VolumeCellSumM3, unit)},
            {"Mean depth", DepthText(s.MeanDepthM, unit)},
            {"Greatest depth", DepthText(s.MaxDepthM, unit)},
            {"Mean / greatest depth", support::FloatToStrFixed(s.MeanToMaxRatio, 2)},
            {"Shoreline",
             GroupedNumber(LengthInUnit(s.ShorelineM, unit), 0) + " " + LengthUnitText(unit)},
            {"Shoreline development", support::FloatToStrFixed(s.ShorelineDevelopment, 2)}};
}

} // namespace output
