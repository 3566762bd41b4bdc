// Shaded relief on bottoms of a known shape: a slope is lit when it faces the light and
// shaded when it faces away, more so with more exaggeration; flat bottom keeps its colour.
#include "output/Hillshade.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>

namespace {

struct TBottom {
    mapview::TViewport frame;
    depth::TMatSingle grid;
    depth::TMaskArray mask{0, 0};
    static constexpr std::int32_t kMaxDepth = 2000; // cm; the grid holds fractions of it

    // Depth in metres at cell (x, y) of 10 m cells.
    explicit TBottom(const std::function<double(double x, double y)> &depthM) {
        model::TBBox box;
        box.N = 47.002, box.S = 47.0, box.E = 8.003, box.O = 8.0;
        box.Complete = true;
        frame = mapview::TViewport::MetricFrame(box, 10);
        grid = depth::TMatSingle(frame.Width, frame.Height);
        mask = depth::TMaskArray(frame.Width, frame.Height);
        for (std::int32_t x = 0; x < frame.Width; ++x)
            for (std::int32_t y = 0; y < frame.Height; ++y) {
                grid[x][y] = static_cast<float>(depthM(x * 10.0, y * 10.0) * 100 / kMaxDepth);
                mask.MaskArray[x][y] = 1;
            }
    }
    depth::TMatSingle Shade(double azimuth, double exaggeration = 1) const {
        return output::Hillshade(grid, mask, frame, kMaxDepth, {azimuth, 45}, exaggeration, 2);
    }
};

} // namespace

TEST(Hillshade, SlopesFacingTheLightAreLitAndFacingAwayShaded) {
    // Deeper to the east by 1 m in 10 m: the bottom faces east.
    const TBottom east([](double x, double) { return 2 + x / 10; });
    const std::int32_t x = east.frame.Width / 2, y = east.frame.Height / 2;
    const float fromEast = east.Shade(90)[x][y], fromWest = east.Shade(270)[x][y];
    const float flat = static_cast<float>(std::sin(45 * M_PI / 180));
    EXPECT_GT(fromEast, flat);
    EXPECT_LT(fromWest, flat);
    EXPECT_NEAR(east.Shade(0)[x][y], east.Shade(180)[x][y], 1e-6); // across the slope: alike
    // More exaggeration, more contrast.
    EXPECT_LT(east.Shade(270, 3)[x][y], fromWest);

    // Flat bottom: the light of flat ground everywhere, whatever its direction.
    const TBottom level([](double, double) { return 5; });
    for (double azimuth : {0.0, 135.0, 315.0})
        EXPECT_NEAR(level.Shade(azimuth)[x][y], flat, 1e-6);

    // A mound lit from the north-west: its north-west flank brighter than its south-east one.
    const TBottom mound([](double px, double py) {
        return 10 - 6 * std::exp(-((px - 110) * (px - 110) + (py - 110) * (py - 110)) / 2000);
    });
    const depth::TMatSingle lit = mound.Shade(315, 2);
    EXPECT_GT(lit[8][8], lit[14][14]); // cell (11, 11) is the top; y runs south
}

TEST(Hillshade, BlendKeepsFlatColourAndLeavesLandAlone) {
    const TBottom east([](double x, double) { return 2 + x / 10; });
    depth::TMaskArray mask = east.mask;
    mask.MaskArray[0][0] = 0; // land
    const depth::TMatSingle shade = east.Shade(270);
    QImage chart(east.frame.Width, east.frame.Height, QImage::Format_ARGB32);
    chart.fill(QColor(100, 150, 200));
    output::BlendHillshade(chart, shade, mask, {270, 45});
    EXPECT_EQ(chart.pixelColor(0, 0), QColor(100, 150, 200));
    const QColor shaded = chart.pixelColor(5, 5);
    EXPECT_LT(shaded.blue(), 200); // facing away from the light
    EXPECT_LT(shaded.red(), 100);

    depth::TMatSingle flat(east.frame.Width, east.frame.Height);
    flat.Fill(static_cast<float>(std::sin(45 * M_PI / 180)));
    chart.fill(QColor(100, 150, 200));
    output::BlendHillshade(chart, flat, mask, {270, 45});
    EXPECT_EQ(chart.pixelColor(5, 5), QColor(100, 150, 200));

    // Exaggeration: the lake's extent over twenty times its depth, within 1 .. 50.
    EXPECT_GE(output::DefaultExaggeration(east.frame, 2000), 1);
    EXPECT_LE(output::DefaultExaggeration(east.frame, 1), 50);
}
