// The chart and its contours for a brand's unit, in the folders of its SD card and within
// what the unit holds: Garmin custom maps (a KMZ of JPEG tiles) and GPX tracks, Lowrance
// GPX trails, Humminbird HT files. Also the depth labels along the contours that every
// unit export and "Save Image..." with "Depth labels" draw.
#pragma once

#include "depth/MaskArray.h"
#include "depth/Units.h"
#include "mapview/Viewport.h"
#include "model/GPX.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPointF>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace output {

enum class TUnitBrand { Garmin, Lowrance, Humminbird };

// What a brand's units hold, as the makers publish it and the tools that write for them
// check it. 0: no such limit.
struct TUnitLimits {
    TUnitBrand Brand;
    const char *Name;       // "garmin", as --unit takes it
    int PointsPerTrack;     // of a GPX track or trail, or an HT file
    int TracksPerUnit;      // saved tracks older units keep
    int TileLimit;          // custom map tiles across all maps (the larger units: 500)
    int TilePixels;         // a tile's width and height at most
    std::int64_t TileBytes; // a tile's JPEG file below this
};
const std::vector<TUnitLimits> &UnitLimits();
const TUnitLimits &LimitsOf(TUnitBrand brand);
std::optional<TUnitBrand> BrandNamed(const std::string &name);

// The contours as a unit's GPX wants them: each level's lines packed into as few tracks as
// hold at most `pointsPerTrack` points (a longer line split into pieces that share no point),
// each track named after its depth ("5 m", "15 ft"; the shoreline "Shoreline"). The points of
// all tracks together are the contours' points.
void UnitContourTracks(const model::TGPX &contours, int pointsPerTrack, depth::TDepthUnit unit,
                       model::TGPX &out);

// A depth written along a contour: its text, its centre in the frame's pixels and its angle
// in degrees (-90, 90], so that it never reads upside down.
struct TContourLabel {
    std::string Text;
    double X = 0, Y = 0, AngleDeg = 0;
    double LevelCm = 0;
};
// Labels every `spacing` pixels along each contour line long enough to hold one, where the
// line runs nearly straight under the text.
std::vector<TContourLabel> PlaceContourLabels(const model::TGPX &contours,
                                              const mapview::TViewport &frame,
                                              depth::TDepthUnit unit, double spacing = 250);
// A point of the frame's chart image in QPainter's coordinates: pixel (x, y) is the cell
// whose centre lies at XToLo(x), YToLa(y).
QPointF ImagePoint(const mapview::TViewport &frame, const model::TGPXwpt &p);
// Where a contour's point falls on the page or image the labels are placed on.
using TPointPlacer = std::function<QPointF(const model::TGPXwpt &)>;
// The same on any surface: points placed by `place`, spacing and sizes in its units; the
// depth alone ("12", as printed charts write it, the unit in the legend) unless `withUnit`.
std::vector<TContourLabel> PlaceContourLabels(const model::TGPX &contours,
                                              const TPointPlacer &place, depth::TDepthUnit unit,
                                              double spacing, const QFont &font, bool withUnit);
// One label: dark letters in a light halo `halo` wide. As text, a PDF's reader can find and
// copy it; else as outlines, which an image draws alike on every machine.
void DrawContourLabel(QPainter &p, const TContourLabel &label, const QFont &font, double halo,
                      bool asText);
// Draws the contour lines (thin, dark) and their labels (dark text in a light halo) on a
// chart image of the frame's size.
void DrawContoursAndLabels(QImage &chart, const model::TGPX &contours,
                           const mapview::TViewport &frame, depth::TDepthUnit unit);

struct TUnitExportOptions {
    TUnitBrand Brand = TUnitBrand::Humminbird;
    std::string Card;                  // the folder standing for the SD card's root
    std::string Name;                  // of the map and the GPX files
    int TileLimit = 100;               // Garmin: 100, or 500 on the larger units
    std::optional<int> PointsPerTrack; // for a unit that holds more than its brand's figure
    depth::TDepthUnit Unit = depth::TDepthUnit::Metres;
    std::string TrackName = "NewTrack"; // of the HT files
};

struct TUnitExport {
    std::string Brand;
    std::vector<std::string> Files;
    int Tracks = 0;
    std::int64_t Points = 0;
    int Tiles = 0;
    double Scale = 1; // of the chart in the tiles (below 1 when shrunk to the tile limit)
};

// Writes the card's folders and files for the brand: Garmin/CustomMaps/NAME.kmz and
// Garmin/GPX/NAME-contours.gpx; NAME-contours.gpx at the root; matrix/000.ht, .... `chart`
// is the chart image of the frame's size (its contours and labels are drawn on the tiles
// here); `mask` the water. Throws support::Error or FileError with the reason.
TUnitExport ExportForUnit(const TUnitExportOptions &options, const QImage &chart,
                          const depth::TMaskArray &mask, const mapview::TViewport &frame,
                          const model::TGPX &contours);

// "Garmin: 2 files (6 tiles at 50 % of the chart's size), 14 tracks, 8,231 points".
std::string UnitExportText(const TUnitExport &e);

} // namespace output
