/*
 * Prepares a chart and its contours for a brand's unit and writes them into a folder that stands
 * for the unit's card. ExportForUnit looks up the brand's limits in the UnitLimits table and
 * branches on the brand. For TUnitBrand::Garmin it draws the contour lines and labels on a copy of
 * the chart, cuts the copy into tiles over water, shrinks and re-encodes them until they fit the
 * tile limits, and zips them with a KML index next to a GPX of repacked tracks; Lowrance gets only
 * the GPX, and Humminbird gets HT files. UnitContourTracks repacks each depth's lines under the
 * per-track point limit. PlaceContourLabels walks each projected line and places labels where it
 * runs straight and no earlier label lies near.
 */
#include "output/UnitExport.h"

#include "formats/GPXFile.h"
#include "model/Soundings.h"
#include "output/ContourExport.h"
#include "output/GisExport.h"
#include "support/Error.h"
#include "support/ImageFiles.h"
#include "support/NumText.h"
#include "support/Xml.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <numbers>

namespace output {

// The table is a function-local static, so LimitsOf and callers can keep references into it for
// the program's life; a 0 field means the brand has no such limit.
const std::vector<TUnitLimits> &UnitLimits() {
    // Garmin: custom maps of baseline JPEG tiles up to 1024 x 1024 pixels and under 3 MB,
    // 100 tiles on most units (500 on some); handhelds keep 10,000 points a track and 200
    // tracks. Lowrance: 10,000 points a trail in the older formats. Humminbird: 20,000
    // positions an HT file.
    static const std::vector<TUnitLimits> table = {
        {TUnitBrand::Garmin, "garmin", 10000, 200, 100, 1024, 3'000'000},
        {TUnitBrand::Lowrance, "lowrance", 10000, 0, 0, 0, 0},
        {TUnitBrand::Humminbird, "humminbird", 20000, 0, 0, 0, 0},
    };
    return table;
}

// Linear search through the table; a brand value missing from the table falls back to the first
// entry.
const TUnitLimits &LimitsOf(TUnitBrand brand) {
    for (const TUnitLimits &l : UnitLimits())
        if (l.Brand == brand)
            return l;
    return UnitLimits().front();
}

// The match is exact and case-sensitive against the lower-case Name, so "Garmin" gives nullopt.
std::optional<TUnitBrand> BrandNamed(const std::string &name) {
    for (const TUnitLimits &l : UnitLimits())
        if (name == l.Name)
            return l.Brand;
    return std::nullopt;
}

namespace {

// The shoreline is recognised only by this exact track name; it is skipped by labelling and
// drawing, and keeps the name "Shoreline" in unit tracks.
bool IsShoreline(const model::TGPXtrk &track) {
    return track.name == "Shoreline";
}

// The level of a contour track: the depth its points carry.
double LevelCm(const model::TGPXtrk &track) {
    for (const auto &s : track.Items())
        if (s->Count() > 0)
            return s->Get(0)->HBdepth;
    return 0;
}

// UnitContourTracks groups lines by this string, so two levels whose formatted text comes out the
// same share their tracks.
std::string DepthName(const model::TGPXtrk &track, depth::TDepthUnit unit) {
    return IsShoreline(track) ? "Shoreline" : depth::FormatDepth(LevelCm(track), unit, 1);
}

// The same font measures label widths in placement and draws them in DrawContoursAndLabels, so the
// spacing tests match the drawn text.
QFont LabelFont() {
    QFont font;
    font.setPixelSize(11);
    font.setBold(true);
    return font;
}

// The point `t` along a polyline of cumulative lengths `at`.
QPointF Along(const std::vector<QPointF> &line, const std::vector<double> &at, double t) {
    // lower_bound finds the first cumulative length at or past t, and the max with 1 keeps a
    // segment i-1..i even at t = 0; at needs at least two entries. Example: at = {0, 10, 30} and t
    // = 15 give i = 2 and f = 0.25, a quarter of the way from line[1] to line[2]. A zero-length
    // span returns its start point.
    t = std::clamp(t, 0.0, at.back());
    const auto i = static_cast<std::size_t>(
        std::max<std::ptrdiff_t>(1, std::lower_bound(at.begin(), at.end(), t) - at.begin()));
    const double span = at[i] - at[i - 1];
    const double f = span > 0 ? (t - at[i - 1]) / span : 0;
    return line[i - 1] + (line[i] - line[i - 1]) * f;
}

// Whether a label of half width `half` at `c` would touch one placed before (each taken as
// the circle around its text, whatever its angle).
bool Crowded(const std::vector<std::pair<QPointF, double>> &placed, QPointF c, double half) {
    // Each check scans every label placed so far across all tracks; circles that just touch do not
    // count as crowded.
    for (const auto &[q, h] : placed)
        if (std::hypot(q.x() - c.x(), q.y() - c.y()) < h + half)
            return true;
    return false;
}

// The tiles of an image: at most `size` pixels a side, in rows from the top.
struct TTile {
    // Left, top, width and height in pixels of the image being tiled.
    int X, Y, W, H;
};
// Edge tiles are narrower. Example: 2500 x 1100 with size 1024 gives columns of 1024, 1024 and 452
// pixels and rows of 1024 and 76, six tiles in all; a zero width or height gives none.
std::vector<TTile> Tiles(int width, int height, int size) {
    std::vector<TTile> tiles;
    for (int y = 0; y < height; y += size)
        for (int x = 0; x < width; x += size)
            tiles.push_back({x, y, std::min(size, width - x), std::min(size, height - y)});
    return tiles;
}

// Whether any water cell lies under the tile of an image `scale` times the mask's size.
bool HasWater(const depth::TMaskArray &mask, const TTile &t, double scale) {
    // The tile's pixel range is divided by scale to reach mask cells. The floor at the near edge,
    // the ceil at the far edge and the inclusive loops also take in the cell on the boundary, so
    // the test leans toward keeping a tile; the far indices are clamped to the mask.
    const int x0 = static_cast<int>(std::floor(t.X / scale)),
              x1 = std::min(mask.array_width - 1, static_cast<int>(std::ceil((t.X + t.W) / scale))),
              y0 = static_cast<int>(std::floor(t.Y / scale)),
              y1 =
                  std::min(mask.array_height - 1, static_cast<int>(std::ceil((t.Y + t.H) / scale)));
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            if (mask.Get(x, y))
                return true;
    return false;
}

std::string Degrees(double v) {
    char text[32];
    // Fixed notation with nine decimals, about a tenth of a millimetre of latitude.
    std::snprintf(text, sizeof text, "%.9f", v);
    return text;
}

// Needs a mask the size of the chart, since HasWater scales tile pixels by image width over chart
// width to reach mask cells.
void WriteGarminMap(const std::string &path, const QImage &chart, const depth::TMaskArray &mask,
                    const mapview::TViewport &frame, const std::string &name, int tileLimit,
                    TUnitExport &summary) {
    const TUnitLimits &limits = LimitsOf(TUnitBrand::Garmin);
    const int W = chart.width(), H = chart.height();
    // Shrunk until the tiles with water fit the unit's limit.
    double scale = 1;
    auto sized = [&](double s) {
        // Rounds each side and keeps it at least 1 pixel, so a tiny scale still yields one tile.
        return std::pair{std::max(1, static_cast<int>(std::lround(W * s))),
                         std::max(1, static_cast<int>(std::lround(H * s)))};
    };
    // Counts only tiles over water, because dry tiles are never written and so never count against
    // the unit's limit.
    auto waterTiles = [&](double s) {
        const auto [w, h] = sized(s);
        int n = 0;
        for (const TTile &t : Tiles(w, h, limits.TilePixels))
            n += HasWater(mask, t, static_cast<double>(w) / W) ? 1 : 0;
        return n;
    };
    // The tiles are cut again at each size. Example: 130 water tiles against a limit of 100 tries
    // 0.9, then 0.81, and so on, until the count at that size is within the limit.
    while (waterTiles(scale) > tileLimit)
        scale *= 0.9;
    const auto [SW, SH] = sized(scale);
    const QImage image =
        scale < 1 ? chart.scaled(SW, SH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : chart;
    const TRasterBounds b = RasterBounds(frame);

    std::string kml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n<name>" +
                      xml::EscapeText(name) + "</name>\n";
    // doc.kml is reserved as the first entry with empty text and filled once every tile is known.
    std::vector<std::pair<std::string, std::string>> entries{{"doc.kml", ""}};
    for (const TTile &t : Tiles(SW, SH, limits.TilePixels)) {
        if (!HasWater(mask, t, static_cast<double>(SW) / W))
            continue;
        // ARGB32 makes each pixel one 32-bit word, so bytesPerLine / 4 is the row stride in pixels
        // that EncodeJPEG takes.
        const QImage tile = image.copy(t.X, t.Y, t.W, t.H).convertToFormat(QImage::Format_ARGB32);
        std::string jpeg;
        // Quality lowered until the tile is small enough for the unit.
        for (int quality = 90;; quality -= 15) {
            jpeg = support::EncodeJPEG(reinterpret_cast<const std::uint32_t *>(tile.constBits()),
                                       t.W, t.H, static_cast<std::size_t>(tile.bytesPerLine() / 4),
                                       quality);
            if (static_cast<std::int64_t>(jpeg.size()) < limits.TileBytes || quality <= 15)
                break;
        }
        char file[64];
        // Row first, then column, three digits each. Example: row 0, column 2 gives
        // files/tile-000-002.jpg, and file + 6 drops "files/" for the overlay name.
        std::snprintf(file, sizeof file, "files/tile-%03d-%03d.jpg", t.Y / limits.TilePixels,
                      t.X / limits.TilePixels);
        // Tile edges are interpolated linearly between the raster bounds. Example: SH = 2048 and a
        // tile at Y = 1024 with H = 1024 give north halfway between North and South, and south =
        // South.
        const double north = b.North - (b.North - b.South) * t.Y / SH,
                     south = b.North - (b.North - b.South) * (t.Y + t.H) / SH,
                     west = b.West + (b.East - b.West) * t.X / SW,
                     east = b.West + (b.East - b.West) * (t.X + t.W) / SW;
        kml += "<GroundOverlay>\n<name>" + std::string(file + 6) +
               "</name>\n<drawOrder>50</drawOrder>\n<Icon><href>" + file +
               "</href></Icon>\n<LatLonBox><north>" + Degrees(north) + "</north><south>" +
               Degrees(south) + "</south><east>" + Degrees(east) + "</east><west>" + Degrees(west) +
               "</west></LatLonBox>\n</GroundOverlay>\n";
        entries.emplace_back(file, std::move(jpeg));
    }
    kml += "</Document>\n</kml>\n";
    entries.front().second = std::move(kml);
    // Excludes doc.kml. Scale records the real width ratio after rounding, not the loop's factor.
    summary.Tiles = static_cast<int>(entries.size()) - 1;
    summary.Scale = static_cast<double>(SW) / W;
    WriteZip(path, entries);
    // The path is added only after WriteZip returns, so a throwing write leaves it out of the
    // summary.
    summary.Files.push_back(path);
}

// Repacks the contours to the unit's point limit before writing. Tracks and Points are added with
// += so that both GPX-writing brands accumulate into one summary; writer points at the local doc,
// which lives until ExportGPX returns.
void WriteUnitGPX(const std::string &path, const model::TGPX &contours, int points,
                  depth::TDepthUnit unit, TUnitExport &summary) {
    model::TGPX doc;
    UnitContourTracks(contours, points, unit, doc);
    formats::TGPXFile writer;
    writer.GPXd = &doc;
    writer.ExportGPX(path);
    summary.Files.push_back(path);
    summary.Tracks += doc.trk.Count();
    summary.Points += model::CountPoints(doc);
}

// An existing folder is no error; any failure throws FileError with the system's message, before
// any file of that folder is written.
std::string MadeFolder(const std::filesystem::path &folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw support::FileError("Cannot create the folder " + folder.string() + ": " +
                                 ec.message());
    return folder.string();
}

} // namespace

void UnitContourTracks(const model::TGPX &contours, int pointsPerTrack, depth::TDepthUnit unit,
                       model::TGPX &out) {
    // Fewer than 2 points is refused before out is touched.
    if (pointsPerTrack < 2)
        throw support::Error("A unit's track holds at least 2 points.");
    // Keyed by depth name, so each level keeps its own open track while tracks of other levels are
    // read between its lines; references into a std::map stay valid as keys are added.
    std::map<std::string, std::pair<model::TGPXtrk *, int>> open; // per depth: track, points
    for (const auto &track : contours.trk.Items()) {
        const std::string name = DepthName(*track, unit);
        for (const auto &segment : track->Items())
            for (int from = 0, n = 0; from < segment->Count(); from += n) {
                auto &[trk, count] = open[name];
                // A line that fits a track of its own is never split; a longer one first
                // fills the room left in the open track.
                const int left = segment->Count() - from;
                // Worked example with pointsPerTrack 10 and an open track of 7: a 7-point line
                // would not fit the 3 left, so it opens a new track whole; a 25-point line fills
                // those 3, then opens tracks for 10, 10 and 2. Each piece starts where the last
                // ended, so pieces share no point.
                if (!trk || count == pointsPerTrack ||
                    (left <= pointsPerTrack && left > pointsPerTrack - count)) {
                    // out is appended to and never cleared, so tracks already in out stay ahead of
                    // the new ones.
                    trk = out.trk.Add(std::make_unique<model::TGPXtrk>());
                    trk->name = name;
                    count = 0;
                }
                n = std::min(left, pointsPerTrack - count);
                auto &piece = *trk->Add(std::make_unique<model::TGPXtrkseg>());
                piece.maxdepth = segment->maxdepth;
                for (int i = from; i < from + n; ++i) {
                    auto p = std::make_unique<model::TGPXwpt>();
                    p->CopyFrom(*segment->Get(i));
                    piece.Add(std::move(p));
                }
                count += n;
            }
    }
    out.trk.filled = out.trk.Count() > 0;
}

QPointF ImagePoint(const mapview::TViewport &frame, const model::TGPXwpt &p) {
    // The x offset is computed in long double before narrowing; y is subtracted from frame.Height
    // so rows count downward as QPainter's do, and 0.5 shifts onto pixel centres.
    return {static_cast<double>((static_cast<long double>(p.Longitude) - frame.BBox.O) *
                                frame.BBox.Rm * frame.LonFactor) +
                0.5,
            frame.Height - (p.Latitude - frame.BBox.S) * frame.BBox.Rm + 0.5};
}

std::vector<TContourLabel> PlaceContourLabels(const model::TGPX &contours,
                                              const mapview::TViewport &frame,
                                              depth::TDepthUnit unit, double spacing) {
    // Uses the frame's pixels, LabelFont and the unit in the text, the form DrawContoursAndLabels
    // draws.
    return PlaceContourLabels(
        contours, [&frame](const model::TGPXwpt &p) { return ImagePoint(frame, p); }, unit, spacing,
        LabelFont(), true);
}

std::vector<TContourLabel> PlaceContourLabels(const model::TGPX &contours,
                                              const TPointPlacer &place, depth::TDepthUnit unit,
                                              double spacing, const QFont &font, bool withUnit) {
    const QFontMetricsF metrics(font);
    std::vector<TContourLabel> labels;
    std::vector<std::pair<QPointF, double>> placed; // centres and half widths so far
    for (const auto &track : contours.trk.Items()) {
        if (IsShoreline(*track))
            continue;
        const double level = LevelCm(*track);
        const std::string text = withUnit
                                     ? depth::FormatDepth(level, unit, 1)
                                     : support::FloatToStrTrimmed(depth::CmToUnit(level, unit), 1);
        // Half the text's advance plus 3 pixels of padding, used both for the straightness test
        // and as the crowding radius.
        const double half = metrics.horizontalAdvance(QString::fromStdString(text)) / 2 + 3;
        for (const auto &segment : track->Items()) {
            std::vector<QPointF> line;
            std::vector<double> at;
            for (const auto &p : segment->Items()) {
                const QPointF q = place(*p);
                at.push_back(line.empty() ? 0
                                          : at.back() + std::hypot(q.x() - line.back().x(),
                                                                   q.y() - line.back().y()));
                line.push_back(q);
            }
            // A line too short for the text plus 10 units of slack gets no label.
            if (line.size() < 2 || at.back() < 2 * half + 10)
                continue;
            // Where the line runs nearly straight under the text, searched from each place.
            for (double t0 = std::min(spacing / 2, at.back() / 2); t0 + half <= at.back();
                 t0 += spacing)
                for (double t = t0; t < t0 + spacing / 2 && t + half <= at.back(); t += 4) {
                    if (t < half)
                        continue;
                    const QPointF a = Along(line, at, t - half), b = Along(line, at, t + half);
                    // The chord between the text's ends must be at least 90 % of the text's width,
                    // which rejects bends under the label.
                    if (std::hypot(b.x() - a.x(), b.y() - a.y()) < 0.9 * 2 * half)
                        continue;
                    double angle =
                        std::atan2(b.y() - a.y(), b.x() - a.x()) * 180 / std::numbers::pi;
                    // Folds the direction into (-90, 90] so the text reads left to right. Example:
                    // 135 degrees becomes -45.
                    if (angle > 90)
                        angle -= 180;
                    else if (angle <= -90)
                        angle += 180;
                    const QPointF c = Along(line, at, t);
                    if (Crowded(placed, c, half))
                        continue;
                    // placed is shared across all tracks, so earlier tracks take places first and
                    // later labels avoid them.
                    placed.push_back({c, half});
                    labels.push_back({text, c.x(), c.y(), angle, level});
                    break;
                }
        }
    }
    return labels;
}

// Lines are drawn first and labels after, so each label's halo covers the line beneath it; the
// shoreline is left out of both.
void DrawContoursAndLabels(QImage &chart, const model::TGPX &contours,
                           const mapview::TViewport &frame, depth::TDepthUnit unit) {
    QPainter p(&chart);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 30, 30), 1));
    for (const auto &track : contours.trk.Items()) {
        if (IsShoreline(*track))
            continue;
        for (const auto &segment : track->Items()) {
            QPolygonF line;
            for (const auto &pt : segment->Items())
                line << ImagePoint(frame, *pt);
            p.drawPolyline(line);
        }
    }
    const QFont font = LabelFont();
    for (const TContourLabel &l : PlaceContourLabels(contours, frame, unit))
        DrawContourLabel(p, l, font, 3, false);
}

void DrawContourLabel(QPainter &p, const TContourLabel &l, const QFont &font, double halo,
                      bool asText) {
    const QFontMetricsF metrics(font);
    const QString text = QString::fromStdString(l.Text);
    // Centres the text on the label point: half the advance to the left, and the baseline half a
    // cap height below the centre.
    const QPointF origin(-metrics.horizontalAdvance(text) / 2, metrics.capHeight() / 2);
    QPainterPath path;
    path.addText(origin, font, text);
    // save and restore keep the translate and rotate from reaching the caller's painter.
    p.save();
    p.translate(l.X, l.Y);
    p.rotate(l.AngleDeg);
    // The halo is stroked from the outline first, and the letters are painted over it in either
    // mode.
    p.strokePath(path, QPen(QColor(255, 255, 255, 230), halo));
    if (asText) {
        p.setFont(font);
        p.setPen(QColor(20, 20, 20));
        p.drawText(origin, text);
    } else {
        p.fillPath(path, QColor(20, 20, 20));
    }
    p.restore();
}

TUnitExport ExportForUnit(const TUnitExportOptions &o, const QImage &chart,
                          const depth::TMaskArray &mask, const mapview::TViewport &frame,
                          const model::TGPX &contours) {
    const TUnitLimits &limits = LimitsOf(o.Brand);
    // An empty card is refused before any folder is made.
    if (o.Card.empty())
        throw support::Error("Choose the folder that stands for the unit's SD card.");
    // points is passed only to the GPX-writing branches; the Humminbird branch does not use it.
    const int points = o.PointsPerTrack.value_or(limits.PointsPerTrack);
    const std::filesystem::path card(o.Card);
    TUnitExport summary;
    summary.Brand = limits.Name;
    switch (o.Brand) {
    case TUnitBrand::Garmin: {
        // Contour points are placed in the frame's pixels, so a chart of another size throws
        // std::invalid_argument before anything is written.
        if (chart.width() != frame.Width || chart.height() != frame.Height)
            throw std::invalid_argument("The chart image does not match the chart's frame");
        // Drawing goes onto a converted copy, leaving the caller's chart unchanged.
        QImage drawn = chart.convertToFormat(QImage::Format_ARGB32);
        DrawContoursAndLabels(drawn, contours, frame, o.Unit);
        const std::string maps = MadeFolder(card / "Garmin" / "CustomMaps");
        WriteGarminMap((std::filesystem::path(maps) / (o.Name + ".kmz")).string(), drawn, mask,
                       frame, o.Name, o.TileLimit, summary);
        const std::string gpx = MadeFolder(card / "Garmin" / "GPX");
        WriteUnitGPX((std::filesystem::path(gpx) / (o.Name + "-contours.gpx")).string(), contours,
                     points, o.Unit, summary);
        break;
    }
    case TUnitBrand::Lowrance:
        WriteUnitGPX(
            (std::filesystem::path(MadeFolder(card)) / (o.Name + "-contours.gpx")).string(),
            contours, points, o.Unit, summary);
        break;
    case TUnitBrand::Humminbird: {
        // Empty contours throw before the matrix folder is made.
        if (model::CountPoints(contours) == 0)
            throw support::Error(kHTNothingToWrite);
        const std::string matrix = MadeFolder(card / "matrix");
        summary.Files = SaveHTFilesToFolder(contours, matrix, o.TrackName).Written;
        // Tracks here counts the HT files written.
        summary.Tracks = static_cast<int>(summary.Files.size());
        summary.Points = model::CountPoints(contours);
        break;
    }
    }
    return summary;
}

// Example: Brand "garmin" with 2 files, 6 tiles and Scale 0.5 gives "Garmin: 2 files (6 tiles at
// 50 % of the chart's size), ...".
std::string UnitExportText(const TUnitExport &e) {
    std::string brand = e.Brand;
    if (!brand.empty())
        brand[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(brand[0])));
    std::string text =
        brand + ": " + std::to_string(e.Files.size()) + (e.Files.size() == 1 ? " file" : " files");
    // The tile part appears only when tiles were written, and the percentage only when the chart
    // was shrunk.
    if (e.Tiles > 0) {
        text += " (" + std::to_string(e.Tiles) + (e.Tiles == 1 ? " tile" : " tiles");
        if (e.Scale < 1)
            text += " at " + support::FloatToStrFixed(e.Scale * 100, 0) + " % of the chart's size";
        text += ")";
    }
    return text + ", " + std::to_string(e.Tracks) + (e.Tracks == 1 ? " track, " : " tracks, ") +
           support::GroupThousands(e.Points) + " points";
}

} // namespace output
