// The gridders that compute a whole grid at once: a plane through the samples comes back as
// that plane, in the cells asked for and nowhere else.
#include "gridding/SplineSurface.h"
#include "gridding/Triangulation.h"
#include "pipeline/Project.h"
#include "support/Error.h"

#include "RoundLake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

// A metric frame of 40 x 30 cells of 2 m, every cell wanted but the first column; samples of
// the plane depth = 300 + 4 x + 2 y (cm, x and y in cells) on a slanted lattice inside it.
struct TPlane {
    mapview::TViewport frame;
    depth::TBooleanArray cells;
    depth::TPointList coord;
    depth::TValueList depth;
    static double Depth(double x, double y) { return 300 + 4 * x + 2 * y; }

    TPlane() {
        frame.CellMetres = 2;
        frame.Width = 40;
        frame.Height = 30;
        cells.SetSize(40, 30);
        for (int x = 1; x < 40; ++x)
            for (int y = 0; y < 30; ++y)
                cells[x][y] = 1;
        for (double x = 5; x <= 35; x += 3.3)
            for (double y = 4; y <= 26; y += 2.7) {
                // Metres east and north of the grid's corner; row y's centre is north Height - y.
                coord.push_back({static_cast<float>(x * 2), static_cast<float>((30 - y) * 2)});
                depth.push_back(static_cast<float>(Depth(x, y)));
            }
    }
    gridding::TGridInput Input() const { return {frame, cells, coord, depth}; }
};

TEST(Gridding, TriangulationGivesThePlaneInsideTheSamplesAndNothingOutside) {
    const TPlane plane;
    const depth::TMatSingle grid = gridding::Triangulate(plane.Input());
    int inside = 0;
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 30; ++y) {
            // The lattice spans columns 5 .. 34.7 and rows 4 .. 25.6.
            if (x == 0 || x < 5 || x > 35 || y < 4 || y > 26) {
                EXPECT_TRUE(std::isnan(grid[x][y])) << x << "," << y;
            } else if (x <= 34 && y <= 25) {
                ++inside;
                EXPECT_NEAR(grid[x][y], TPlane::Depth(x, y), 1e-3) << x << "," << y;
            }
        }
    EXPECT_GT(inside, 500);
}

TEST(Gridding, SplinesGiveThePlaneInTheWantedCells) {
    const TPlane plane;
    std::filesystem::remove("gmt.history");
    // Nodes on every cell, and every third cell with the cells between them bilinear.
    for (auto [tension, step] : {std::pair{0.0, 1}, {0.5, 1}, {0.0, 3}}) {
        const depth::TMatSingle grid = gridding::SplineSurface(plane.Input(), tension, step);
        for (int x = 0; x < 40; ++x)
            for (int y = 0; y < 30; ++y)
                if (x == 0)
                    EXPECT_TRUE(std::isnan(grid[x][y]));
                else
                    EXPECT_NEAR(grid[x][y], TPlane::Depth(x, y), 0.5)
                        << tension << ", " << step << ": " << x << "," << y;
    }
    EXPECT_FALSE(std::filesystem::exists("gmt.history")); // nothing left in the user's folder
}

TEST(Gridding, TooFewSamplesAreRefused) {
    TPlane plane;
    plane.coord.resize(2);
    plane.depth.resize(2);
    EXPECT_THROW(gridding::Triangulate(plane.Input()), support::Error);
    EXPECT_THROW(gridding::SplineSurface(plane.Input(), 0), support::Error);
}

} // namespace

namespace {

// Without a shoreline the whole frame is water: the triangles cover only the soundings' hull,
// and the chart keeps only the cells they give a depth (none holds NaN).
TEST(Gridding, ChartKeepsTheCellsTheTrianglesCover) {
    pipeline::TProject project;
    testlake::TRoundLake lake;
    lake.Build(project, 60, 5);
    project.GPXdata.trk.FreeAndDelete(0); // the shoreline
    project.CellMetres = 10;
    depth::TInterpolationSettings settings;
    depth::MetricInterpolatorSettings(project.GridFrame(), settings, 50, 50);
    settings.Method = depth::TMethod::Triangulation;
    settings.Extent = depth::TChartExtent::Lake;
    settings.SmoothingRuns = 2;
    pipeline::RunInterpolation(project, settings, nullptr);
    EXPECT_LT(project.ChartedCells, project.WaterCells * 9 / 10); // a disc in its square
    std::int64_t charted = 0;
    for (std::int32_t x = 0; x < project.ChartFrame.Width; ++x)
        for (std::int32_t y = 0; y < project.ChartFrame.Height; ++y) {
            EXPECT_FALSE(std::isnan(project.InterpResultArray[x][y]));
            charted += project.ChartMask.Get(x, y);
        }
    EXPECT_EQ(charted, project.ChartedCells);
    EXPECT_GT(charted, 1000);
}

} // namespace
