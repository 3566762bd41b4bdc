// The chart in true metres: square cells of a chosen size at the lake's own latitude, sized
// before anything is allocated, and a cell size chosen from the survey's track spacing.
#include "pipeline/MetricGrid.h"
#include "pipeline/Project.h"
#include "support/Error.h"
#include "support/Geodesy.h"

#include "DocBuilder.h"
#include "RoundLake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

using pipeline::TProject;

using testlake::ChartMetric;
using testlake::LakeAt;
using TBowlLake = testlake::TRoundLake;

// A degree of longitude is as wide as the latitude makes it: a round lake covers its true
// area in cells and spans as many cells east-west as north-south, at 30, 49 and 65 degrees
// (the window's grid draws it 24 % too narrow at 30 and 31 % too wide at 65).
TEST(MetricGrid, ARoundLakeIsRoundAndTrueInAreaAtAnyLatitude) {
    for (double lat : {30.0, 49.0, 65.0}) {
        SCOPED_TRACE("latitude " + std::to_string(lat));
        TProject project;
        LakeAt(lat, 500).Build(project, 40, 4);
        ChartMetric(project, 2);
        ASSERT_TRUE(project.ChartFrame.Metric());
        const double area = std::numbers::pi * 500 * 500;
        EXPECT_NEAR(static_cast<double>(project.WaterCells) * 4, area, area * 0.01);
        EXPECT_GT(project.ChartedCells, project.WaterCells * 9 / 10); // lines 40 m apart, band 50 m

        std::int32_t west = project.ChartFrame.Width, east = -1, north = project.ChartFrame.Height,
                     south = -1;
        for (std::int32_t x = 0; x < project.ChartMask.array_width; ++x)
            for (std::int32_t y = 0; y < project.ChartMask.array_height; ++y)
                if (project.ChartMask.Get(x, y)) {
                    west = std::min(west, x), east = std::max(east, x);
                    north = std::min(north, y), south = std::max(south, y);
                }
        const double across = east - west + 1, down = south - north + 1;
        EXPECT_NEAR(across, down, down * 0.01);
        EXPECT_NEAR(across, 500, 5); // 1000 m of 2 m cells
    }
}

// The grid's cells are exactly the size asked for, at the extent's middle latitude.
TEST(MetricGrid, CellsAreTheChosenMetresBothWays) {
    TProject project;
    const TBowlLake lake = LakeAt(52.5, 300);
    lake.Build(project, 60, 6);
    project.CellMetres = 2.5;
    const mapview::TViewport frame = project.GridFrame();
    const support::TDegreeMetres m =
        support::EllipsoidDegreeMetres((frame.BBox.N + frame.BBox.S) / 2);
    EXPECT_NEAR((frame.XToLo(1) - frame.XToLo(0)) * m.Longitude, 2.5, 1e-6);
    EXPECT_NEAR((frame.YToLa(0) - frame.YToLa(1)) * m.Latitude, 2.5, 1e-6);
    // The interpolator's plane is metres: a sounding maps onto the cell it lies in.
    const double lon = lake.lon0 + 100 / m.Longitude, lat = lake.lat0 - 50 / m.Latitude;
    EXPECT_NEAR(frame.PlaneX(lon), frame.CellPlaneX(frame.LoToX(lon)), 1.25 + 1e-3);
    EXPECT_NEAR(frame.PlaneY(lat), frame.CellPlaneY(frame.LaToY(lat)), 1.25 + 1e-3);
    // The window's grid keeps its fixed longitude factor and its plane of degrees.
    project.CellMetres.reset();
    EXPECT_EQ(project.GridFrame().LonFactor, mapview::TViewport::k);
    EXPECT_FALSE(project.GridFrame().Metric());
}

// Contours traced on a metric chart of a known bowl lie on its true contours.
TEST(MetricGrid, ContoursLieOnTheTrueContoursOfABowl) {
    TProject project;
    const TBowlLake lake = LakeAt(45, 80);
    lake.Build(project, 2, 1.5);
    ChartMetric(project, 1, 10);
    project.TraceContours(200, 200);
    int points = 0;
    double sum = 0, worst = 0;
    for (const auto &t : project.IsoData.trk.Items()) {
        int level = 0;
        if (std::sscanf(t->name.c_str(), "ISO %d cm", &level) != 1)
            continue;
        for (const auto &s : t->Items())
            for (const auto &p : s->Items()) {
                const double r = std::hypot(lake.East(p->Longitude), lake.North(p->Latitude));
                const double error = std::fabs(r - lake.ContourRadius(level));
                sum += error, worst = std::max(worst, error), ++points;
            }
    }
    ASSERT_GT(points, 100);
    EXPECT_LT(sum / points, 0.5); // half a cell on average
    EXPECT_LT(worst, 2.0);
}

// A grid beyond memory is refused before anything is allocated, with the finest cell size
// that fits; that size does fit.
TEST(MetricGrid, AGridTooLargeIsRefusedNamingTheFinestCellThatFits) {
    TProject project;
    const TBowlLake lake = LakeAt(47, 10000); // 20 km across: 400 million 1 m cells
    testdoc::Track(project.GPXdata, "Shoreline")
        .Segment({lake.At(-10000, -10000), lake.At(10000, -10000), lake.At(10000, 10000),
                  lake.At(-10000, 10000), lake.At(-10000, -10000)});
    testdoc::Track(project.GPXdata).Segment({lake.At(0, 0, 500), lake.At(10, 0, 600)}, 600);
    project.CellMetres = 1;
    try {
        project.GridFrame();
        FAIL() << "not refused";
    } catch (const support::Error &e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("more than the 100,000,000 that fit in memory"), std::string::npos)
            << text;
        const std::size_t at = text.find("the finest cell size that fits is ");
        ASSERT_NE(at, std::string::npos) << text;
        const double fits = std::stod(text.substr(at + 34));
        EXPECT_GT(fits, 2.0);
        EXPECT_LT(fits, 2.2);
        project.CellMetres = fits;
        EXPECT_LE(static_cast<std::int64_t>(project.GridFrame().Width) * project.GridFrame().Height,
                  pipeline::kMaxGridCells);
    }
    EXPECT_TRUE(project.Shorelines.Mask.MaskArray.Cells().empty());
}

// "auto": a tenth of the track spacing, rounded to 0.5, 1, 2, 5 or 10 m.
TEST(MetricGrid, AutoCellIsATenthOfTheTrackSpacing) {
    struct Case {
        double spacing, cell;
    } cases[] = {{8, 1}, {20, 2}, {30, 2}, {50, 5}, {400, 10}, {3, 0.5}};
    // (Points 1 m apart along the lines, so the spacing across them is what counts.)
    for (const Case &c : cases) {
        SCOPED_TRACE("spacing " + std::to_string(c.spacing));
        TProject project;
        LakeAt(47, 200).Build(project, c.spacing, 1);
        const pipeline::TAutoCell choice = pipeline::AutoCell(project.GPXdata);
        EXPECT_NEAR(choice.TrackSpacing, c.spacing, c.spacing * 0.25);
        EXPECT_EQ(choice.Metres, c.cell) << choice.Reason;
    }
}

// After a metric chart the window's grid is gathered at the window's size again, not at the
// metric grid's (the desktop program sets the window's size only when the window changes):
// the chart is the one a project that never went metric makes.
TEST(MetricGrid, TheWindowGridAfterAMetricOneIsTheWindowsAgain) {
    auto window = [](TProject &project) {
        project.GPXView.SetWidth(160);
        project.GPXView.SetHeight(120);
        project.SetMaskSize(160, 120);
        project.Fit();
    };
    auto windowChart = [](TProject &project) {
        project.CellMetres.reset();
        depth::TInterpolationSettings settings;
        settings.ExtrapolationRadius = 10;
        double pixel = 0;
        depth::UpdateInterpolatorSettings(project.GPXView.Viewport(), settings, 10, pixel);
        pipeline::RunInterpolation(project, settings, nullptr);
    };
    TProject fresh, switched;
    LakeAt(47, 150).Build(fresh, 20, 4);
    LakeAt(47, 150).Build(switched, 20, 4);
    window(fresh);
    windowChart(fresh);
    window(switched);
    ChartMetric(switched, 1); // 300 x 300 cells and more: larger than the window
    windowChart(switched);
    EXPECT_EQ(switched.Shorelines.Mask.array_width, 160);
    EXPECT_EQ(switched.Shorelines.Mask.array_height, 120);
    EXPECT_EQ(switched.InterpResultArray.Cells(), fresh.InterpResultArray.Cells());
}
