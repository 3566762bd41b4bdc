// How large and how deep a charted lake is and how much water it holds: its area, the area
// and volume by depth (the hypsographic curve and the area-capacity table), the totals, and
// the same for the surface raised or lowered. Everything is SI; feet, acres and acre-feet
// are only ways of showing it.
#pragma once

#include "depth/Grid.h"
#include "depth/MaskArray.h"
#include "depth/Units.h"
#include "mapview/Viewport.h"
#include "model/GPX.h"

#include <cstdint>
#include <string>
#include <vector>

namespace output {

inline constexpr double kSquareMetresPerAcre = 4046.8564224;        // international acre
inline constexpr double kCubicMetresPerAcreFoot = 1233.48183754752; // an acre 0.3048 m deep
inline constexpr double kSquareMetresPerHectare = 10000;
// Below this share of the lake charted, the figures describe the charted part only.
inline constexpr double kFullyCharted = 0.95;

// One row of the area-capacity table.
struct TDepthStep {
    double DepthM = 0;
    double AreaM2 = 0;        // where the bottom is deeper than DepthM (at 0: all the water)
    double AreaPercent = 0;   // of the lake's area
    double LayerVolumeM3 = 0; // from DepthM to the next row's depth, by the frustum rule
    double VolumeBelowM3 = 0; // below DepthM: this layer and every deeper one
};

struct TLakeStatistics {
    double StepM = 1, LevelChangeM = 0; // what the table was made with
    double LakeAreaM2 = 0;              // every water cell
    double ChartedAreaM2 = 0;           // the water cells the chart gives a depth
    double ChartedShare = 0;            // ChartedAreaM2 / LakeAreaM2
    double VolumeM3 = 0;                // the table's layers summed
    double VolumeCellSumM3 = 0;         // every charted cell's area times its depth: the check
    double MeanDepthM = 0;              // VolumeM3 over the charted area
    double MaxDepthM = 0;
    double MeanToMaxRatio = 0;
    double ShorelineM = 0;
    double ShorelineDevelopment = 0; // ShorelineM / (2 sqrt(pi LakeAreaM2)); 1 for a circle
    std::vector<TDepthStep> Table;   // from depth 0 down to the first step no bottom is below

    // The table, volumes and depths cover only the part of the lake the run charted.
    bool ChartedOnly() const { return ChartedShare < kFullyCharted; }
};

// What the statistics read of a chart: its frame, grid (depth / MaxDepthCm, [x][y]), the
// cells the run computed, the shoreline polygons in cell coordinates (the water mask is the
// area they enclose, as the run drew it) and the shoreline's length in metres.
struct TLakeChart {
    const mapview::TViewport &Frame;
    const depth::TMatSingle &Grid;
    const depth::TMaskArray &Charted;
    const depth::TArrayOfArrayOfFloatPoint &Shorelines;
    std::int32_t MaxDepthCm = 0;
    double ShorelineM = 0;
};

// The statistics of the chart, in steps of stepM from depth 0, for the surface moved by
// levelChangeM (negative lowers it). A cell's area is that of its row: a metric grid's cells
// are CellMetres square; the window grid's are its longitude and latitude steps in metres
// at the row's latitude on the WGS84 ellipsoid. Moving the surface adds levelChangeM to every
// charted depth: lowered, the cells left at 0 or above fall dry, and the shoreline is where the
// chart reaches the new depth 0; raised, the water keeps today's shore (what lies beyond it
// is not charted). Water the run left uncharted counts in the lake's area at any level and
// nowhere else. Throws std::invalid_argument for a step that is not a positive number, a
// level change that is not a number, a table of more than a million rows, or a grid and
// mask of different sizes.
TLakeStatistics LakeStatistics(const TLakeChart &chart, double stepM, double levelChangeM = 0);

// The length in metres of every segment without depth (shores and islands), each closed as
// the water mask closes it, measured on the WGS84 ellipsoid.
double ShorelineMetres(const model::TGPX &doc);

// The table as CSV: one header line, then a row per depth step, "." as decimal separator.
// Metres: depth_m,area_m2,area_percent,layer_volume_m3,volume_below_m3; feet:
// depth_ft,area_acres,area_percent,layer_volume_acre_ft,volume_below_acre_ft.
std::string StatisticsCsv(const TLakeStatistics &statistics, depth::TDepthUnit unit);
// Writes it atomically; throws support::FileError naming the file.
void WriteStatisticsCsv(const std::string &path, const TLakeStatistics &statistics,
                        depth::TDepthUnit unit);

// Figures as the user reads them, in the unit shown: metres, m², ha and m³; or feet, acres
// and acre-feet. Thousands grouped, `decimals` decimals: "32,221,129", "26,122.3".
std::string GroupedNumber(double value, int decimals);
double LengthInUnit(double m, depth::TDepthUnit unit);
std::string LengthUnitText(depth::TDepthUnit unit);           // "m", "ft"
std::string DepthText(double m, depth::TDepthUnit unit);      // "12.40 m"
std::string AreaText(double m2, depth::TDepthUnit unit);      // "2.61 ha (26,122 m²)"
std::string ShortAreaText(double m2, depth::TDepthUnit unit); // "2.61 ha"
std::string VolumeText(double m3, depth::TDepthUnit unit);    // "32,221 m³"

// The totals as the statistics window and the printed chart show them, one row each: lake
// area, charted area, volume, volume (cell sum), mean depth, greatest depth, mean / greatest
// depth, shoreline, shoreline development.
struct TStatisticsRow {
    std::string Label, Text;
};
std::vector<TStatisticsRow> StatisticsTotals(const TLakeStatistics &statistics,
                                             depth::TDepthUnit unit);

} // namespace output
