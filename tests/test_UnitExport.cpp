// The chart for the units: tracks within each brand's limit that keep every contour point,
// Garmin custom maps of baseline JPEG tiles that tile the chart, the files in the card's
// folders, and depth labels along the contours.
#include "model/Soundings.h"
#include "output/GisExport.h"
#include "output/UnitExport.h"
#include "support/Error.h"

#include "DocBuilder.h"
#include "TestUtil.h"
#include "VsiFile.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

using output::TUnitBrand;

// Contours as the contour builder makes them: a track per level, named "ISO N cm", its
// points carrying the level; the shoreline a track of its own.
void AddLevel(model::TGPX &doc, const std::string &name, double cm,
              const std::vector<int> &segmentPoints, double radius = 0.003) {
    // Each entry of segmentPoints becomes one segment of that many points on a closed loop around
    // the chart's centre. The angle steps by 2π/(n−1), so the last point lands on the first: n = 7
    // gives steps of 60° and points 0 and 6 coincide. With n = 1 the divisor is clamped to 1 and
    // the single point sits at angle 0. Every point stores cm as its depth, which the track and
    // label tests later match on.
    testdoc::TTrack track = testdoc::Track(doc, name);
    for (int n : segmentPoints) {
        testdoc::Pts pts;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * std::numbers::pi * i / std::max(1, n - 1);
            // The longitude spread is 1.5 times the latitude spread, which roughly offsets the
            // shorter degree of longitude at 47° N, so the loop is close to round in metres.
            pts.push_back({47.005 + radius * std::sin(a), 8.01 + 1.5 * radius * std::cos(a), cm});
        }
        track.Segment(pts);
    }
}

mapview::TViewport Frame(double cellMetres) {
    model::TBBox box;
    // The box spans 0.01° of latitude and 0.02° of longitude, about 1100 m by 1500 m here. With
    // 0.5 m cells that is roughly 3000 by 2200 cells; with 5 m cells, about 300 by 220.
    box.N = 47.01, box.S = 47.0, box.E = 8.02, box.O = 8.0;
    box.Complete = true;
    return mapview::TViewport::MetricFrame(box, cellMetres);
}

// Reads one member of a zip through GDAL's /vsizip/ path, so the KMZ is checked without unpacking
// it to disk.
std::string ZipEntry(const std::string &zip, const std::string &entry) {
    return testutil::ReadVsi("/vsizip/" + zip + "/" + entry);
}

// Parses the number after the first "<tag>" at or after from. The offset tag.size() + 2 skips the
// tag name and its two angle brackets, and std::stod stops at the '<' of the closing tag.
double Tag(const std::string &kml, std::size_t from, const std::string &tag) {
    const std::size_t at = kml.find("<" + tag + ">", from);
    return std::stod(kml.substr(at + tag.size() + 2));
}

} // namespace

TEST(UnitExport, TracksHoldAtMostTheUnitsPointsAndEveryContourPoint) {
    model::TGPX contours;
    // The input holds 1 + 7 + 25 points at 500 cm, 12 at 1000 cm and 2 on the shoreline, 47 in
    // all. The one-point segment checks that even the shortest segment is carried over.
    AddLevel(contours, "ISO 500 cm", 500, {1, 7, 25});
    AddLevel(contours, "ISO 1000 cm", 1000, {12});
    testdoc::Track(contours, "Shoreline").Segment({{47.0, 8.0, 0}, {47.01, 8.0, 0}});
    const std::int64_t total = model::CountPoints(contours);
    // A limit of 2 forces almost every segment to be cut across several tracks, while 10000 lets
    // each level fit in one track.
    for (int limit : {2, 3, 10, 10000}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        model::TGPX out;
        output::UnitContourTracks(contours, limit, depth::TDepthUnit::Metres, out);
        std::map<std::string, int> names;
        for (const auto &t : out.trk.Items()) {
            std::int64_t points = 0;
            for (const auto &s : t->Items())
                points += s->Count();
            EXPECT_LE(points, limit);
            ++names[t->name];
        }
        EXPECT_EQ(model::CountPoints(out), total);
        // Names are the level converted from centimetres: 500 cm reads "5 m" and 1000 cm "10 m",
        // and the shoreline keeps its name. Splitting may repeat a name but never adds a new one.
        EXPECT_EQ(names.size(), 3u);
        EXPECT_TRUE(names.count("5 m") && names.count("10 m") && names.count("Shoreline"));
        if (limit == 10000) {
            EXPECT_EQ(out.trk.Count(), 3); // one trail per depth where it fits
        }
    }
    model::TGPX feet;
    // 500 cm is 16.404 ft, shown with one decimal. Track 0 is the first level in input order.
    output::UnitContourTracks(contours, 100, depth::TDepthUnit::Feet, feet);
    EXPECT_EQ(feet.trk[0]->name, "16.4 ft");
}

TEST(UnitExport, GarminMapIsBaselineJpegTilesThatTileTheChart) {
    const mapview::TViewport frame = Frame(0.5); // about 3000 x 2200 cells
    QImage chart(frame.Width, frame.Height, QImage::Format_ARGB32);
    for (int y = 0; y < chart.height(); ++y)
        for (int x = 0; x < chart.width(); ++x)
            chart.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256)); // hard to compress
    // Every cell is marked 1, so the whole chart counts as covered.
    depth::TMaskArray mask(frame.Width, frame.Height);
    for (int x = 0; x < frame.Width; ++x)
        for (int y = 0; y < frame.Height; ++y)
            mask.MaskArray[x][y] = 1;
    model::TGPX contours;
    AddLevel(contours, "ISO 500 cm", 500, {400});
    testutil::TempDir card;
    // With a limit of 100, the chart fits at full resolution in tiles of at most 1024 pixels a
    // side. With a limit of 2 it cannot, so the export must shrink it, which the Scale check
    // asserts.
    for (int limit : {100, 2}) {
        SCOPED_TRACE("tile limit " + std::to_string(limit));
        output::TUnitExportOptions o;
        o.Brand = TUnitBrand::Garmin;
        // Each limit writes to its own card folder, so the second export never sees the first
        // one's files.
        o.Card = card.Path("card" + std::to_string(limit));
        o.Name = "Lake";
        o.TileLimit = limit;
        const output::TUnitExport e = output::ExportForUnit(o, chart, mask, frame, contours);
        ASSERT_EQ(e.Files.size(), 2u);
        const std::string kmz = o.Card + "/Garmin/CustomMaps/Lake.kmz";
        EXPECT_EQ(e.Files[0], kmz);
        EXPECT_EQ(e.Files[1], o.Card + "/Garmin/GPX/Lake-contours.gpx");
        EXPECT_LE(e.Tiles, limit);
        // Scale drops below 1 exactly when the limit is 2.
        EXPECT_EQ(e.Scale < 1, limit == 2);

        // The listing holds doc.kml, the files/ folder entry and the tiles; anything else must end
        // in .jpg.
        char **names = VSIReadDirRecursive(("/vsizip/" + kmz).c_str());
        int jpegs = 0;
        for (char **n = names; n && *n; ++n) {
            const std::string name = *n;
            if (name == "doc.kml" || name == "files/")
                continue;
            ASSERT_EQ(name.substr(name.size() - 4), ".jpg") << name;
            ++jpegs;
            const std::string bytes = ZipEntry(kmz, name);
            EXPECT_LT(bytes.size(), 3'000'000u);
            EXPECT_EQ(bytes.find("\xFF\xC2"), std::string::npos) << name; // never progressive
            // FF C0 is the baseline frame header defined by the JPEG standard.
            EXPECT_NE(bytes.find("\xFF\xC0"), std::string::npos) << name;
            // Opening each tile with GDAL checks that it decodes, and gives its pixel size.
            GDALDatasetH ds = GDALOpen(("/vsizip/" + kmz + "/" + name).c_str(), GA_ReadOnly);
            ASSERT_NE(ds, nullptr) << name;
            EXPECT_LE(GDALGetRasterXSize(ds), 1024);
            EXPECT_LE(GDALGetRasterYSize(ds), 1024);
            GDALClose(ds);
        }
        // Frees the string list that VSIReadDirRecursive allocated.
        CSLDestroy(names);
        EXPECT_EQ(jpegs, e.Tiles);

        // The boxes cover the chart's bounds exactly: their areas add up to its area, and
        // none reaches beyond it.
        const std::string kml = ZipEntry(kmz, "doc.kml");
        EXPECT_NE(kml.find("<drawOrder>50</drawOrder>"), std::string::npos);
        const output::TRasterBounds b = output::RasterBounds(frame);
        double area = 0;
        for (std::size_t at = kml.find("<LatLonBox>"); at != std::string::npos;
             at = kml.find("<LatLonBox>", at + 1)) {
            const double n = Tag(kml, at, "north"), s = Tag(kml, at, "south"),
                         east = Tag(kml, at, "east"), w = Tag(kml, at, "west");
            // The checks n > s and east > w reject empty or inverted boxes, which would add zero
            // or negative area and could hide a gap in the area sum.
            EXPECT_TRUE(n <= b.North + 1e-9 && s >= b.South - 1e-9 && n > s);
            EXPECT_TRUE(w >= b.West - 1e-9 && east <= b.East + 1e-9 && east > w);
            area += (n - s) * (east - w);
        }
        EXPECT_NEAR(area, (b.North - b.South) * (b.East - b.West), 1e-9);
    }
}

TEST(UnitExport, EachBrandsFilesGoWhereItsUnitLooks) {
    // The Lowrance and Humminbird exports get an empty image and a 0 by 0 mask; neither writes a
    // chart file here.
    const mapview::TViewport frame = Frame(5);
    model::TGPX contours;
    AddLevel(contours, "ISO 500 cm", 500, {30, 30});
    testutil::TempDir card;
    output::TUnitExportOptions o;
    o.Card = card.path.string();
    o.Name = "Lake";
    o.Brand = TUnitBrand::Lowrance;
    // Two 30-point segments under a 25-point cap give 60 points in three tracks.
    o.PointsPerTrack = 25;
    output::TUnitExport e =
        output::ExportForUnit(o, QImage(), depth::TMaskArray(0, 0), frame, contours);
    // Lowrance files go straight into the card folder, with no brand subfolder.
    EXPECT_EQ(e.Files, std::vector<std::string>{card.Path("Lake-contours.gpx")});
    EXPECT_EQ(e.Points, 60);
    EXPECT_EQ(e.Tracks, 3); // 25 + 25 + 10 points
    EXPECT_EQ(output::UnitExportText(e), "Lowrance: 1 file, 3 tracks, 60 points");

    o.Brand = TUnitBrand::Humminbird;
    // reset() leaves the track size to the brand's own default.
    o.PointsPerTrack.reset();
    e = output::ExportForUnit(o, QImage(), depth::TMaskArray(0, 0), frame, contours);
    // The Humminbird export writes a single HT file in the card's matrix folder.
    EXPECT_EQ(e.Files, std::vector<std::string>{card.Path("matrix/000.ht")});
    EXPECT_GT(testutil::ReadBytes(card.Path("matrix/000.ht")).size(), 100u);

    // Without a card folder the export throws support::Error instead of writing anywhere.
    o.Card.clear();
    EXPECT_THROW(output::ExportForUnit(o, QImage(), depth::TMaskArray(0, 0), frame, contours),
                 support::Error);
}

TEST(UnitExport, LabelsLieOnTheirContourAndNeverReadUpsideDown) {
    const mapview::TViewport frame = Frame(1);
    model::TGPX contours;
    // With 1 m cells, radii of 0.003° and 0.0015° give rings about 333 m and 167 m across in
    // latitude from their centre.
    AddLevel(contours, "ISO 500 cm", 500, {300}, 0.003);
    AddLevel(contours, "ISO 1200 cm", 1200, {300}, 0.0015);
    const std::vector<output::TContourLabel> labels =
        output::PlaceContourLabels(contours, frame, depth::TDepthUnit::Metres);
    std::map<std::string, int> texts;
    for (const output::TContourLabel &l : labels) {
        ++texts[l.Text];
        // Angles in (−90°, 90°] keep each label's baseline running rightwards, so no text is
        // upside down.
        EXPECT_GT(l.AngleDeg, -90);
        EXPECT_LE(l.AngleDeg, 90);
        // On its own contour: a vertex of its level within a few pixels.
        double nearest = 1e9;
        for (const auto &t : contours.trk.Items())
            for (const auto &s : t->Items())
                for (const auto &p : s->Items())
                    if (p->HBdepth == l.LevelCm)
                        nearest =
                            std::min(nearest, std::hypot(frame.LoToX(p->Longitude) + 0.5 - l.X,
                                                         frame.LaToY(p->Latitude) + 0.5 - l.Y));
        // Six pixels is about 6 m at this cell size.
        EXPECT_LT(nearest, 6) << l.Text;
    }
    EXPECT_GE(texts["5 m"], 3); // around a circle of some 1400 m
    EXPECT_GE(texts["12 m"], 1);
    // None touches another.
    for (std::size_t i = 0; i < labels.size(); ++i)
        for (std::size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_GT(std::hypot(labels[i].X - labels[j].X, labels[i].Y - labels[j].Y), 20);

    // Drawn: dark text in a light halo where each label sits.
    QImage chart(frame.Width, frame.Height, QImage::Format_ARGB32);
    // Pure blue has a lightness of about 127, neither below 60 nor above 200, so every dark or
    // light pixel counted below comes from the drawing.
    chart.fill(QColor(0, 0, 255));
    output::DrawContoursAndLabels(chart, contours, frame, depth::TDepthUnit::Metres);
    for (const output::TContourLabel &l : labels) {
        int dark = 0, light = 0;
        // Scans a 25 by 13 pixel window around the label's centre. More than 10 pixels of each
        // kind shows both the text and its halo.
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -12; dx <= 12; ++dx) {
                const QColor c =
                    chart.pixelColor(static_cast<int>(l.X) + dx, static_cast<int>(l.Y) + dy);
                dark += c.lightness() < 60 ? 1 : 0;
                light += c.lightness() > 200 ? 1 : 0;
            }
        EXPECT_GT(dark, 10) << l.Text;
        EXPECT_GT(light, 10) << l.Text;
    }
}
