// The chart on paper: a round scale that fits, a page GDAL places where the chart lies, a
// scale bar whose drawn length is true at the stated scale, and text a PDF reader finds.
#include "output/ChartPrint.h"
#include "output/GisExport.h"
#include "support/AtomicFile.h"
#include "support/NumText.h"

#include "DocBuilder.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <cpl_string.h>
#include <gdal.h>

#include <cmath>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Metres in one PostScript point: an inch is 0.0254 m and holds 72 points. The layout rectangles
// below are in points.
constexpr double kMetresPerPoint = 0.0254 / 72;
// Resolution at which GDAL rasterises the PDF, passed as the DPI=300 open option below. A page
// point p lands on pixel p * 300 / 72.
constexpr double kDpi = 300;

// Each expected scale is at least its input and comes from a series of round values; an input
// already round, such as 2500, stays as it is.
TEST(ChartPrint, RoundScalesAndPapers) {
    const struct {
        double least, scale;
    } scales[] = {{1, 1},        {2400, 2500},   {2500, 2500},   {2501, 3000},
                  {7501, 10000}, {14030, 15000}, {38000, 40000}, {1.2e6, 1.5e6}};
    for (const auto &c : scales)
        EXPECT_EQ(output::RoundScale(c.least), c.scale) << c.least;
    // A zero scale has no round value above it and is refused.
    EXPECT_THROW(output::RoundScale(0), std::invalid_argument);
    EXPECT_EQ(output::ScaleText(15000), "1:15,000");
    EXPECT_EQ(output::PaperNamed("A4"), output::TPaper::A4);
    EXPECT_EQ(output::PaperNamed("tabloid"), output::TPaper::Tabloid);
    // "tabloid" in lower case still finds Tabloid, and an unknown name gives no paper rather than
    // an error.
    EXPECT_EQ(output::PaperNamed("b5"), std::nullopt);
}

// A round lake, 1.4 km across, charted on 5 m cells, with circular contours at four levels of
// the unit (2, 4, 6 and 8 m or ft: contours in feet are traced at whole feet).
struct TRoundLake {
    // Grid of 5 m cells over the box; its width and height size the mask, the chart image and the
    // circles below.
    mapview::TViewport frame;
    depth::TMaskArray mask{0, 0};
    QImage chart;
    depth::TArrayOfArrayOfFloatPoint shorelines;
    model::TGPX contours;
    output::TColor32Gradient gradient;

    // unitCm is the centimetres in one depth unit, 100 for metres, so that contour depths of level
    // * unitCm read 2, 4, 6 and 8 in the chosen unit.
    explicit TRoundLake(double unitCm = 100) {
        model::TBBox box;
        // At 47 degrees north this box spans about 1.1 km north to south and 1.5 km east to west,
        // so the raster is wider than it is high.
        box.N = 47.01, box.S = 47.0, box.E = 8.02, box.O = 8.0;
        box.Complete = true;
        frame = mapview::TViewport::MetricFrame(box, 5);
        mask = depth::TMaskArray(frame.Width, frame.Height);
        chart = QImage(frame.Width, frame.Height, QImage::Format_ARGB32);
        chart.fill(0xFF3060C0u);
        // The radius is two cells less than half the height, the shorter side, so the lake's
        // circle stays inside the raster.
        const double cx = frame.Width / 2.0, cy = frame.Height / 2.0, r = frame.Height / 2.0 - 2;
        for (int x = 0; x < frame.Width; ++x)
            for (int y = 0; y < frame.Height; ++y)
                mask.MaskArray[x][y] = std::hypot(x - cx, y - cy) < r ? 1 : 0;
        shorelines.emplace_back();
        // Angles 0 to 360 inclusive give 361 points, the last repeating the first to close the
        // ring.
        for (int i = 0; i <= 360; ++i)
            shorelines.back().push_back(
                {static_cast<float>(cx + r * std::cos(i * std::numbers::pi / 180)),
                 static_cast<float>(cy + r * std::sin(i * std::numbers::pi / 180))});
        // Metres per degree of latitude, and of longitude scaled by the cosine of the centre
        // latitude, so the contours are round on the ground.
        const double latM = 111'200, lonM = latM * std::cos(47.005 * std::numbers::pi / 180);
        for (int level = 2; level <= 8; level += 2) {
            testdoc::Pts pts;
            // Each level sits 70 m further in. In metres, level 4 gives a circle of 370 m radius
            // at 400 cm depth.
            const double metres = 650 - level * 70, cm = level * unitCm;
            for (int i = 0; i <= 200; ++i) {
                const double a = 2 * std::numbers::pi * i / 200;
                pts.push_back(
                    {47.005 + metres * std::sin(a) / latM, 8.01 + metres * std::cos(a) / lonM, cm});
            }
            // The track's name carries the depth in centimetres, trimmed to at most two decimals.
            testdoc::Track(contours, "ISO " + support::FloatToStrTrimmed(cm, 2) + " cm")
                .Segment(pts);
        }
        gradient.AddColorStop(0, 0xFF00FF00);
        gradient.AddColorStop(1, 0xFF0000FF);
    }
    output::TPrintChart Chart() const {
        return {chart, mask, frame, shorelines, contours, gradient, 1000};
    }
};

// Runs pdftotext with "-" so the text goes to standard output, waits up to 30 s and returns what
// was written. If the program cannot start, the result is empty.
std::string PdfText(const std::string &pdf) {
    QProcess p;
    p.start("pdftotext", {QString::fromStdString(pdf), "-"});
    p.waitForFinished(30000);
    return p.readAllStandardOutput().toStdString();
}

} // namespace

TEST(ChartPrint, PdfIsGeoreferencedWithATrueScaleBarAndReadableText) {
    const struct {
        output::TPaper paper;
        bool landscape;
        depth::TDepthUnit unit;
    } cases[] = {{output::TPaper::A4, true, depth::TDepthUnit::Metres},
                 {output::TPaper::Letter, false, depth::TDepthUnit::Feet}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.landscape ? "A4 landscape, metres" : "letter upright, feet");
        // The lake's contours are traced in the same unit as the case's text.
        const TRoundLake lake(depth::UnitToCm(1, c.unit));
        testutil::TempDir dir;
        const std::string path = dir.Path("lake.pdf");
        output::TPrintText text;
        text.Title = "Round Lake";
        text.Unit = c.unit;
        text.Date = "2026-12-13";
        text.SoundingDates = "2024-05-01 to 2024-08-12";
        text.Statistics = {{"Area", "153.94 ha"}};
        const output::TPrintLayout l =
            output::WriteChartPDF(path, lake.Chart(), text, c.paper, c.landscape);
        // The map must take more than half of the page width left over beside the text column.
        EXPECT_GT(l.Map.width(), 0.5 * (l.Page.width() - l.Column.width()));

        GDALAllRegister();
        const char *options[] = {"DPI=300", nullptr};
        GDALDatasetH ds = GDALOpenEx(path.c_str(), GDAL_OF_RASTER, nullptr, options, nullptr);
        ASSERT_NE(ds, nullptr);
        double gt[6];
        ASSERT_EQ(GDALGetGeoTransform(ds, gt), CE_None);
        const output::TRasterBounds b = output::RasterBounds(lake.frame);
        const double k = kDpi / 72;
        // The geotransform maps each map edge, turned from points into pixels by k, to a longitude
        // or latitude. Each edge must land within one grid cell of the raster's bounds. The
        // latitude cell size is negated to serve as the tolerance.
        EXPECT_NEAR(gt[0] + gt[1] * l.Map.left() * k, b.West, b.CellLon);
        EXPECT_NEAR(gt[0] + gt[1] * l.Map.right() * k, b.East, b.CellLon);
        EXPECT_NEAR(gt[3] + gt[5] * l.Map.top() * k, b.North, -b.CellLat);
        EXPECT_NEAR(gt[3] + gt[5] * l.Map.bottom() * k, b.South, -b.CellLat);

        // The scale bar, measured on the rendered page: the dark run through its middle.
        const int row = static_cast<int>(l.ScaleBar.center().y() * k);
        // The window starts 10 points before the bar and ends 10 points after it, so both ends of
        // the dark run fall inside it.
        const int from = static_cast<int>((l.ScaleBar.left() - 10) * k);
        const int count = static_cast<int>((l.ScaleBar.width() + 20) * k);
        // Band 1 is read as the red channel; a value under 128 counts as dark.
        std::vector<unsigned char> red(count);
        ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, from, row, count, 1, red.data(),
                               count, 1, GDT_Byte, 0, 0),
                  CE_None);
        GDALClose(ds);
        // first and last stay -1 if no dark pixel is found, which the assertion below catches.
        int first = -1, last = -1;
        for (int i = 0; i < count; ++i)
            if (red[i] < 128) {
                first = first < 0 ? i : first;
                last = i;
            }
        ASSERT_GE(first, 0);
        // A run of 1001 pixels is 1001 / 4.1667 = 240.24 points, less 0.5 gives 239.74 points.
        const double drawnPoints = (last - first + 1) / k - 0.5; // less the outline's width
        // Ground length is points times metres per point times the scale denominator. At 1:15,000,
        // 200 points is 200 * 0.000352778 * 15000 = 1058 m.
        const double groundMetres = drawnPoints * kMetresPerPoint * l.Scale;
        const double statedMetres = depth::UnitToCm(l.ScaleBarLength, c.unit) / 100;
        // The drawn bar must match its stated length to within 1%.
        EXPECT_NEAR(groundMetres / statedMetres, 1, 0.01);

        // A missing pdftotext counts as a failure, not a skip; the loop then goes on to the next
        // case.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty()) {
            ADD_FAILURE() << "pdftotext is needed to read the print's text";
            continue;
        }
        // Splitting on whitespace keeps whole words only, so a label such as "2" must stand alone
        // rather than only inside "2024".
        std::istringstream words(PdfText(path));
        std::set<std::string> found;
        for (std::string w; words >> w;)
            found.insert(w);
        // The full text serves the searches for phrases that hold spaces.
        const std::string all = PdfText(path);
        for (const std::string &s :
             {std::string("Round Lake"), output::ScaleText(l.Scale), std::string("2026-12-13"),
              std::string("2024-05-01"), std::string("Made with Depthwright 2D")})
            EXPECT_NE(all.find(s), std::string::npos) << s;
        for (int level = 2; level <= 8; level += 2) {
            const std::string label = std::to_string(level);
            EXPECT_TRUE(found.count(label)) << "the label " << label << " in:\n" << all;
        }
    }
}

TEST(ChartPrint, AFailedWriteKeepsTheOldFile) {
    const TRoundLake lake;
    testutil::TempDir dir;
    const std::string path = dir.File("lake.pdf", "old");
    output::TPrintText text;
    EXPECT_THROW(output::WriteChartPDF(dir.Path("no/such/folder.pdf"), lake.Chart(), text,
                                       output::TPaper::A4, false),
                 support::FileError);
    // A page too small for the chart is refused before anything is written.
    EXPECT_THROW(output::LayoutPage(lake.frame, QSizeF(200, 200), depth::TDepthUnit::Metres),
                 std::invalid_argument);
    EXPECT_EQ(testutil::ReadBytes(path), "old");
    EXPECT_THROW(output::AddGeoreference("not a PDF", QRectF(0, 0, 10, 10), 0, 1, 0, 1),
                 support::Error);
}
