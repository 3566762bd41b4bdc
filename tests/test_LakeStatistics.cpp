// The lake's statistics: its area, the area and volume by depth, the totals and the level
// what-if, on a chart made by hand and on charted lakes of known shape.
#include "output/LakeStatistics.h"
#include "pipeline/Project.h"
#include "support/Error.h"

#include "DocBuilder.h"
#include "RoundLake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

using output::TLakeStatistics;

namespace {

// A chart of 5 x 5 cells of 10 m, all water; columns 0-3 charted with five pairs of rows'
// depths 4, 3, 2, 1 and 0.5 m (a depth scale of 4 m), column 4 left uncharted.
struct THandChart {
    mapview::TViewport frame;
    depth::TMatSingle grid{5, 5};
    depth::TMaskArray charted{5, 5};
    depth::TArrayOfArrayOfFloatPoint shore{{{-1, -1}, {10, -1}, {10, 10}, {-1, 10}}};

    THandChart() {
        frame.CellMetres = 10;
        frame.Width = frame.Height = 5;
        const float values[5] = {1, 0.75f, 0.5f, 0.25f, 0.125f};
        for (std::int32_t x = 0; x < 4; ++x)
            for (std::int32_t y = 0; y < 5; ++y) {
                charted.MaskArray[x][y] = 1;
                grid[x][y] = values[y];
            }
    }
    TLakeStatistics Statistics(double step, double level = 0) const {
        return output::LakeStatistics({frame, grid, charted, shore, 400, 123}, step, level);
    }
};

double Frustum(double a1, double a2) {
    return (a1 + a2 + std::sqrt(a1 * a2)) / 3;
}

} // namespace

// Every figure of a chart whose cells are known: a cell exactly at a step's depth is not
// deeper than it, the layers follow the frustum rule, uncharted water counts in the lake's
// area only; lowered, the cells left at 0 or above fall dry; raised, the area stays.
TEST(LakeStatistics, FiguresOfAChartMadeByHand) {
    const THandChart chart;
    struct Case {
        double level;
        double areas[6]; // by step of 1 m, down to the first without bottom below
        int rows;
        double lake, cellSum, maxDepth;
    } cases[] = {
        {0, {2000, 1200, 800, 400, 0}, 5, 2500, 4200, 4},
        {-1, {1200, 800, 400, 0}, 4, 1700, 2400, 3},
        {1, {2000, 2000, 1200, 800, 400, 0}, 6, 2500, 6200, 5},
        {-4, {0}, 1, 500, 0, 0}, // dry: only the uncharted water is left
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        const TLakeStatistics s = chart.Statistics(1, c.level);
        ASSERT_EQ(s.Table.size(), static_cast<std::size_t>(c.rows));
        double volume = 0;
        for (int k = c.rows - 1; k >= 0; --k) {
            const output::TDepthStep &row = s.Table[static_cast<std::size_t>(k)];
            EXPECT_DOUBLE_EQ(row.DepthM, k);
            EXPECT_NEAR(row.AreaM2, c.areas[k], 1e-6);
            EXPECT_NEAR(row.AreaPercent, 100 * c.areas[k] / c.lake, 1e-9);
            const double layer = k + 1 < c.rows ? Frustum(c.areas[k], c.areas[k + 1]) : 0;
            EXPECT_NEAR(row.LayerVolumeM3, layer, 1e-6);
            volume += layer;
            EXPECT_NEAR(row.VolumeBelowM3, volume, 1e-6);
        }
        EXPECT_NEAR(s.VolumeM3, volume, 1e-6);
        EXPECT_NEAR(s.LakeAreaM2, c.lake, 1e-6);
        EXPECT_NEAR(s.ChartedAreaM2, c.areas[0], 1e-6);
        EXPECT_NEAR(s.ChartedShare, 0.8, 1e-12); // of today's lake, at any level
        EXPECT_TRUE(s.ChartedOnly());
        EXPECT_NEAR(s.VolumeCellSumM3, c.cellSum, 1e-6);
        EXPECT_NEAR(s.MaxDepthM, c.maxDepth, 1e-6);
        EXPECT_NEAR(s.MeanDepthM, c.areas[0] > 0 ? volume / c.areas[0] : 0, 1e-9);
        EXPECT_NEAR(s.MeanToMaxRatio, c.maxDepth > 0 ? s.MeanDepthM / c.maxDepth : 0, 1e-9);
        if (c.level >= 0) { // today's shore
            EXPECT_NEAR(s.ShorelineDevelopment, 123 / (2 * std::sqrt(std::numbers::pi * c.lake)),
                        1e-12);
        }
    }
    // A step of 0.5 m: 4 m is the ninth row, the first with no bottom below.
    EXPECT_EQ(chart.Statistics(0.5).Table.size(), 9u);
    EXPECT_NEAR(chart.Statistics(0.5).Table[1].AreaM2, 1600, 1e-6);
    EXPECT_THROW(chart.Statistics(0), std::invalid_argument);
    EXPECT_THROW(chart.Statistics(NAN), std::invalid_argument);
    EXPECT_THROW(chart.Statistics(1e-7), std::invalid_argument); // 40 million rows

    pipeline::TProject empty;
    EXPECT_THROW(empty.LakeStatistics(1), support::Error);
}

// The table as a spreadsheet reads it: one header, "." decimals, the unit in the column names.
TEST(LakeStatistics, CsvInMetresAndFeet) {
    const TLakeStatistics s = THandChart().Statistics(1);
    const std::string metres = output::StatisticsCsv(s, depth::TDepthUnit::Metres);
    EXPECT_EQ(metres.substr(0, metres.find('\n', metres.find('\n') + 1) + 1),
              "depth_m,area_m2,area_percent,layer_volume_m3,volume_below_m3\n"
              "0,2000.0,80.00,1583.1,3298.2\n");
    EXPECT_EQ(std::count(metres.begin(), metres.end(), '\n'), 6);
    EXPECT_EQ(metres.substr(metres.rfind('\n', metres.size() - 2) + 1), "4,0.0,0.00,0.0,0.0\n");

    // A step of 1 ft: the rows at whole feet, areas in acres, volumes in acre-feet.
    const TLakeStatistics f = THandChart().Statistics(0.3048);
    const std::string feet = output::StatisticsCsv(f, depth::TDepthUnit::Feet);
    EXPECT_EQ(feet.substr(0, feet.find('\n') + 1),
              "depth_ft,area_acres,area_percent,layer_volume_acre_ft,volume_below_acre_ft\n");
    EXPECT_NE(feet.find("\n1,0.4942,80.00,"), std::string::npos) << feet; // 2000 m2
    EXPECT_NE(feet.find("\n14,0.0000,0.00,0.0000,0.0000\n"), std::string::npos) << feet;
}

// The shoreline's length on the ellipsoid: every segment without depth, closed or not.
TEST(LakeStatistics, ShorelineLengthOfEveryOutline) {
    model::TGPX doc;
    const testlake::TRoundLake lake = testlake::LakeAt(49, 100);
    testdoc::Track(doc, "Shoreline")
        .Segment({lake.At(-50, -50), lake.At(50, -50), lake.At(50, 50), lake.At(-50, 50)})
        .Segment({lake.At(0, 0), lake.At(10, 0), lake.At(10, 10), lake.At(0, 0)});
    testdoc::Track(doc).Segment({lake.At(-40, 0, 300), lake.At(40, 0, 300)}, 300);
    EXPECT_NEAR(output::ShorelineMetres(doc), 400 + 20 + std::sqrt(200.0), 0.01);
}

namespace {

// The cone lake: radius 300 m, 12 m deep, lines 10 m apart, charted at 1 m.
class ConeLake : public ::testing::Test {
  protected:
    static constexpr double R = 300, H = 12;
    static void SetUpTestSuite() {
        project_ = new pipeline::TProject;
        testlake::TRoundLake lake = testlake::LakeAt(49, R, testlake::TRoundLake::TBottom::Cone);
        lake.maxDepthCm = H * 100;
        lake.Build(*project_, 10, 2);
        testlake::ChartMetric(*project_, 1, 15);
    }
    static void TearDownTestSuite() {
        delete project_;
        project_ = nullptr;
    }
    // The area deeper than z of a cone R wide and H deep.
    static double Area(double z) { return std::numbers::pi * R * R * (1 - z / H) * (1 - z / H); }
    static inline pipeline::TProject *project_ = nullptr;
};

} // namespace

// The figures a cone has: the area deeper than z, the volume, the mean depth and the shore.
TEST_F(ConeLake, HasTheFiguresOfACone) {
    const TLakeStatistics s = project_->LakeStatistics(1);
    ASSERT_EQ(s.Table.size(), 13u); // 0 to 12 m
    for (int z = 0; z <= 9; ++z)
        EXPECT_NEAR(s.Table[static_cast<std::size_t>(z)].AreaM2, Area(z), Area(z) * 0.01)
            << "z = " << z;
    EXPECT_NEAR(s.LakeAreaM2, Area(0), Area(0) * 0.01);
    EXPECT_GT(s.ChartedShare, 0.99);
    EXPECT_FALSE(s.ChartedOnly());
    const double volume = std::numbers::pi * R * R * H / 3;
    EXPECT_NEAR(s.VolumeM3, volume, volume * 0.02);
    EXPECT_NEAR(s.VolumeCellSumM3, volume, volume * 0.02);
    EXPECT_NEAR(s.MeanDepthM, H / 3, H / 3 * 0.02);
    EXPECT_NEAR(s.MaxDepthM, H, H * 0.05);
    EXPECT_NEAR(s.ShorelineM, 2 * std::numbers::pi * R, 2 * std::numbers::pi * R * 0.01);
    EXPECT_NEAR(s.ShorelineDevelopment, 1, 0.01);
}

// A drop of 1 m leaves the cone 11 m deep: each area is the one 1 m deeper today, the new
// shore runs where the depth was 1 m. Raised, the shore stays and a disc of water is added.
TEST_F(ConeLake, ALevelChangeMovesTheSurface) {
    const TLakeStatistics low = project_->LakeStatistics(1, -1);
    ASSERT_GE(low.Table.size(), 11u);
    for (int z = 0; z <= 8; ++z)
        EXPECT_NEAR(low.Table[static_cast<std::size_t>(z)].AreaM2, Area(z + 1), Area(z + 1) * 0.01)
            << "z = " << z;
    EXPECT_NEAR(low.LakeAreaM2, Area(1), Area(1) * 0.01);
    const double r = R * (1 - 1 / H);
    EXPECT_NEAR(low.VolumeM3, std::numbers::pi * r * r * (H - 1) / 3,
                std::numbers::pi * r * r * (H - 1) / 3 * 0.02);
    // The new shore is the circle 1 m deep.
    EXPECT_NEAR(low.ShorelineM, 2 * std::numbers::pi * r, 2 * std::numbers::pi * r * 0.01);

    const TLakeStatistics today = project_->LakeStatistics(1),
                          high = project_->LakeStatistics(1, 1);
    EXPECT_DOUBLE_EQ(high.LakeAreaM2, today.LakeAreaM2);
    EXPECT_DOUBLE_EQ(high.ShorelineM, today.ShorelineM);
    EXPECT_NEAR(high.VolumeCellSumM3, today.VolumeCellSumM3 + today.ChartedAreaM2, 1);
    for (std::size_t z = 1; z < today.Table.size(); ++z)
        EXPECT_NEAR(high.Table[z + 1].AreaM2, today.Table[z].AreaM2, 1e-6);
}

// The window's grid (cells of a degree's fractions, sized at their row's latitude) and a
// metric grid give the same figures for the same lake near 49 degrees.
TEST(LakeStatistics, WindowAndMetricGridsAgree) {
    const testlake::TRoundLake lake = testlake::LakeAt(49, 150);
    pipeline::TProject metric, window;
    lake.Build(metric, 10, 2);
    lake.Build(window, 10, 2);
    testlake::ChartMetric(metric, 1, 15);

    window.GPXView.SetWidth(400);
    window.GPXView.SetHeight(400);
    window.SetMaskSize(400, 400);
    window.Fit();
    depth::TInterpolationSettings settings;
    double pixel = 0;
    depth::UpdateInterpolatorSettings(window.GPXView.Viewport(), settings, 1, pixel);
    settings.ExtrapolationRadius = static_cast<std::int32_t>(std::ceil(15 / pixel));
    depth::UpdateInterpolatorSettings(window.GPXView.Viewport(), settings,
                                      settings.ExtrapolationRadius, pixel);
    pipeline::RunInterpolation(window, settings, nullptr);
    ASSERT_FALSE(window.ChartFrame.Metric());

    const TLakeStatistics m = metric.LakeStatistics(1), w = window.LakeStatistics(1);
    auto agree = [](double a, double b, const char *what) {
        EXPECT_NEAR(a, b, std::fabs(b) * 0.02) << what;
    };
    agree(w.LakeAreaM2, m.LakeAreaM2, "lake area");
    agree(w.ChartedAreaM2, m.ChartedAreaM2, "charted area");
    agree(w.VolumeM3, m.VolumeM3, "volume");
    agree(w.VolumeCellSumM3, m.VolumeCellSumM3, "cell sum");
    agree(w.MeanDepthM, m.MeanDepthM, "mean depth");
    agree(w.MaxDepthM, m.MaxDepthM, "greatest depth");
    agree(w.ShorelineDevelopment, m.ShorelineDevelopment, "development");
    ASSERT_EQ(w.Table.size(), m.Table.size());
    for (std::size_t z = 0; z < m.Table.size() && m.Table[z].AreaM2 > m.LakeAreaM2 / 10; ++z)
        agree(w.Table[z].AreaM2, m.Table[z].AreaM2,
              ("area deeper than " + std::to_string(z)).c_str());
    // The area is right in metres, not only alike: the lake is 150 m across.
    agree(w.LakeAreaM2, std::numbers::pi * 150 * 150, "true area");
}
