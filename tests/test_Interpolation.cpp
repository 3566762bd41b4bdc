#include "depth/BandRaster.h"
#include "depth/Interpolation.h"
#include "depth/Smoothing.h"
#include "pipeline/Project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace depth;
using namespace pipeline;

namespace {
std::uint32_t Bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}
} // namespace

TEST(ShepardInterp, WorkedExamples) {
    // Distances 1 and 2 with values 10 and 40, p = 2: (10 + 40/4) / (1 + 1/4) = 16.
    TPointList pts{{1, 0}, {0, 2}};
    TValueList vals{10, 40};
    TShepardInterp a(pts, vals, 2, 2, 0.5f);
    EXPECT_FLOAT_EQ(a.interp(0, 0), 16);
    EXPECT_FLOAT_EQ(a.interpLinear(0, 0), 16);

    // A sample at exactly maxR takes part; one a hair farther does not.
    TPointList edge{{2, 0}, {0, 1}};
    TValueList edgeVals{40, 10};
    TShepardInterp exact(edge, edgeVals, 2, 2, 0.5f);
    EXPECT_FLOAT_EQ(exact.interp(0, 0), 16);
    TShepardInterp beyond(edge, edgeVals, 2, std::nextafter(2.0f, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ(beyond.interp(0, 0), 10);

    // Inside minR the first sample in array order decides, even if a later one is nearer.
    TPointList inner{{5, 5}, {0.3f, 0}, {0.1f, 0}};
    TValueList innerVals{1, 7, 9};
    TShepardInterp first(inner, innerVals, 5, 10, 0.5f);
    EXPECT_EQ(first.interp(0, 0), 7);
    EXPECT_EQ(first.interp(5, 5), 1); // on a sample: its value unchanged

    // Nothing within maxR, or no samples at all: 0.
    EXPECT_EQ(first.interp(100, 100), 0);
    TPointList none;
    TValueList noVals;
    EXPECT_EQ(TShepardInterp(none, noVals, 5, 1, 0.1f).interp(0, 0), 0);
}

// A sample is a position and its depth: lists of unequal length are the caller's fault,
// refused before anything reads past the shorter one.
TEST(ShepardInterp, UnequalListsAreRefused) {
    const TPointList pts{{0, 0}, {1, 0}};
    const TValueList one{5}, three{5, 6, 7};
    EXPECT_THROW(TShepardInterp(pts, one, 2, 2, 0.5f), std::invalid_argument);
    EXPECT_THROW(TShepardInterp(pts, three, 2, 2, 0.5f, TShepardInterp::Scan::Linear),
                 std::invalid_argument);
}

TEST(ShepardInterp, HardStyleNeverOverflows) {
    // p = 8 and a distance just above minR: 32-bit weights would reach infinity.
    TPointList pts{{1e-6f, 0}, {2e-6f, 0}};
    TValueList vals{100, 300};
    TShepardInterp s(pts, vals, 8, 1e-3f, 1e-7f);
    float v = s.interp(0, 0);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_GT(v, 100);
    EXPECT_LT(v, 300);
}

TEST(ShepardInterp, IndexGivesTheBitsOfTheLinearScan) {
    std::mt19937 rng(11);
    for (int round = 0; round < 12; ++round) {
        TPointList pts;
        TValueList vals;
        std::uniform_real_distribution<float> u(8.0f, 8.1f), v(47.0f, 47.07f);
        const int n = 300 + round * 150;
        for (int i = 0; i < n; ++i) {
            if (round % 4 == 2) { // survey lines: runs of consecutive samples side by side
                const int line = i / 50;
                pts.push_back({8.0f + 0.002f * static_cast<float>(i % 50),
                               47.0f + 0.003f * static_cast<float>(line)});
            } else if (round % 2 == 1 && i % 3 == 0 && !pts.empty()) { // clusters and duplicates
                TPointF q = pts[rng() % pts.size()];
                pts.push_back({q.x + (i % 2) * 1e-6f, q.y});
            } else {
                pts.push_back({u(rng), v(rng)});
            }
            vals.push_back(static_cast<float>(rng() % 3000));
        }
        const float maxR = 0.004f + 0.002f * (round % 3), minR = 0.0001f * (round % 4);
        // Queries exactly maxR and minR away from samples test the radius rules.
        std::vector<TPointF> queries;
        for (int k = 0; k < 400; ++k)
            queries.push_back({u(rng), v(rng)});
        for (int k = 0; k < 50; ++k) {
            queries.push_back(
                {pts[static_cast<std::size_t>(k)].x + maxR, pts[static_cast<std::size_t>(k)].y});
            queries.push_back(
                {pts[static_cast<std::size_t>(k)].x, pts[static_cast<std::size_t>(k)].y - minR});
            queries.push_back(pts[static_cast<std::size_t>(k)]);
        }
        for (int p : {2, 5, 8}) {
            TShepardInterp indexed(pts, vals, static_cast<float>(p), maxR, minR);
            TShepardInterp linear(pts, vals, static_cast<float>(p), maxR, minR,
                                  TShepardInterp::Scan::Linear);
            for (const TPointF &q : queries)
                ASSERT_EQ(Bits(indexed.interp(q.x, q.y)), Bits(linear.interp(q.x, q.y)))
                    << "round " << round << " p " << p << " at " << q.x << "," << q.y;
        }
    }
}

// Distances whose squares, summed in doubles, land exactly on the square of the half-way
// point between two floats, while the exact distance lies just beside it: a distance
// worked out in doubles alone rounds the other way.
TEST(ShepardInterp, IndexRoundsDistancesAtFloatBoundariesLikeTheScan) {
    const TPointList pts{{0.0f, 0.0f}, {3.0f, 0.0f}};
    const TValueList vals{0.0f, 1.0e6f}; // so that the first weight shows in the result
    TShepardInterp indexed(pts, vals, 5.0f, 5.0f, 0.5f);
    TShepardInterp linear(pts, vals, 5.0f, 5.0f, 0.5f, TShepardInterp::Scan::Linear);
    const TPointF queries[] = {{0x1.0000e4p+0f, 0x1.6a0a88p-12f},
                               {0x1.000106p+0f, 0x1.6a0aap-12f},
                               {0x1.0001fcp+0f, 0x1.6a0b4ep-12f},
                               {0x1.00021ep+0f, 0x1.6a0b66p-12f}};
    for (const TPointF &q : queries)
        EXPECT_EQ(Bits(indexed.interp(q.x, q.y)), Bits(linear.interp(q.x, q.y)))
            << q.x << "," << q.y;
}

namespace {
// Every vector path interpColumn can take; those this CPU lacks fall back to the next one.
constexpr TShepardInterp::Lanes kAllLanes[] = {
    TShepardInterp::Lanes::Widest, TShepardInterp::Lanes::Four, TShepardInterp::Lanes::None};

// interpColumn at x over ys against the linear scan, cell by cell.
void ExpectColumnLikeScan(const TShepardInterp &interp, float x, const std::vector<float> &ys,
                          const std::string &what) {
    std::vector<float> out(ys.size());
    interp.interpColumn(x, ys.data(), out.data(), static_cast<std::int32_t>(ys.size()));
    for (std::size_t k = 0; k < ys.size(); ++k)
        ASSERT_EQ(Bits(out[k]), Bits(interp.interpLinear(x, ys[k])))
            << what << " at " << x << "," << ys[k];
}
} // namespace

// A column at a time, several cells share one pass over the samples: every cell must still
// get the linear scan's bits, whatever its neighbours in the pass see, on every vector path.
TEST(ShepardInterp, ColumnGivesTheBitsOfTheLinearScan) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(8.0f, 8.05f), v(47.0f, 47.04f);
    TPointList pts;
    TValueList vals;
    for (int i = 0; i < 900; ++i) {
        if (i % 3 == 0) // a survey line: a run of consecutive samples
            pts.push_back({8.0f + 0.0005f * static_cast<float>(i % 100),
                           47.01f + 0.004f * static_cast<float>(i / 300)});
        else
            pts.push_back({u(rng), v(rng)});
        vals.push_back(static_cast<float>(rng() % 3000) - 1000.0f); // negative ones too
    }
    vals[7] = -0.0f, vals[8] = 0.0f, vals[9] = INFINITY; // kept exactly by a lane it is not for
    struct Case {
        float p, maxR, minR;
    };
    const Case cases[] = {{1, 0.004f, 0.0002f},  {2, 0.004f, 0.0002f}, {3, 0.003f, 0.0001f},
                          {4, 0.006f, 0.0003f},  {5, 0.004f, 0.0f},    {6, 0.005f, -1.0f},
                          {7, 0.004f, 0.0002f},  {8, 0.002f, 0.0001f}, {2.5f, 0.004f, 0.0002f},
                          {12, 0.004f, 0.0002f}, {5, 0.004f, INFINITY}};
    for (const TShepardInterp::Lanes lanes : kAllLanes)
        for (const Case &c : cases) {
            TShepardInterp interp(pts, vals, c.p, c.maxR, c.minR, TShepardInterp::Scan::Indexed,
                                  lanes);
            // Columns of cells a little apart, from below the samples to above them, so that
            // some cells have none within maxR or lie outside every bucket; odd lengths leave
            // lanes spare.
            for (int col = 0; col < 12; ++col) {
                const float x = 7.995f + 0.005f * static_cast<float>(col);
                std::vector<float> ys;
                for (int k = 0; k < 161 + col; ++k)
                    ys.push_back(47.045f - 0.0003f * static_cast<float>(k));
                ExpectColumnLikeScan(interp, x, ys,
                                     "lanes " + std::to_string(static_cast<int>(lanes)) + " p " +
                                         std::to_string(c.p) + " minR " + std::to_string(c.minR));
            }
        }

    // Distances on a float rounding boundary, each next to cells that are not.
    const TPointList two{{0.0f, 0.0f}, {3.0f, 0.0f}};
    const TValueList twoVals{0.0f, 1.0e6f};
    const TPointF boundary[] = {{0x1.0000e4p+0f, 0x1.6a0a88p-12f},
                                {0x1.000106p+0f, 0x1.6a0aap-12f},
                                {0x1.0001fcp+0f, 0x1.6a0b4ep-12f},
                                {0x1.00021ep+0f, 0x1.6a0b66p-12f}};
    for (const TShepardInterp::Lanes lanes : kAllLanes) {
        TShepardInterp interp(two, twoVals, 5.0f, 5.0f, 0.5f, TShepardInterp::Scan::Indexed, lanes);
        for (const TPointF &q : boundary)
            ExpectColumnLikeScan(interp, q.x, {q.y * 2, q.y, -q.y, q.y * 3, q.y * 4},
                                 "boundary, lanes " + std::to_string(static_cast<int>(lanes)));
    }
    // Without AVX2 the column runs the scalar path: compared all the same, but the lanes
    // were not, and the report must say so rather than pass as if they were.
#if defined(__x86_64__) || defined(__i386__)
    const bool lanes = __builtin_cpu_supports("avx2");
#else
    const bool lanes = false;
#endif
    if (!lanes)
        GTEST_SKIP() << "this CPU has no AVX2: only the scalar path was compared";
}

// On a metric grid the plane is metres east and north of the grid's corner: cells at whole
// metres, a sounding every 0.2 m along crossing runs, radii of 50 m and one cell. Distances
// in the thousands of metres round differently from those in degrees, and many of them
// land near a float midpoint: every cell on every path must still get the scan's bits.
TEST(ShepardInterp, MetricColumnsGiveTheBitsOfTheLinearScan) {
    TPointList pts;
    TValueList vals;
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> turn(2.4, 3.9);
    double x = 1000, y = 2030, heading = 0.3;
    while (pts.size() < 4000) { // runs across a box 1000-1160 m east, 2000-2120 m north
        const double dx = std::cos(heading), dy = std::sin(heading);
        while (x >= 1000 && x <= 1160 && y >= 2000 && y <= 2120) {
            pts.push_back({static_cast<float>(x), static_cast<float>(y)});
            vals.push_back(static_cast<float>(rng() % 3000));
            x += 0.2 * dx, y += 0.2 * dy;
        }
        x = std::clamp(x, 1000.0, 1160.0), y = std::clamp(y, 2000.0, 2120.0);
        heading += turn(rng);
    }
    pts.push_back({1080, 2060}), vals.push_back(77); // a sounding right on a cell
    struct Case {
        float p, maxR, minR;
    };
    const Case cases[] = {{5, 50, 1}, {2, 50, 1}, {8, 20, 0.5f}, {3, 50, 0}};
    for (const TShepardInterp::Lanes lanes : kAllLanes)
        for (const Case &c : cases) {
            TShepardInterp interp(pts, vals, c.p, c.maxR, c.minR, TShepardInterp::Scan::Indexed,
                                  lanes);
            for (int col = 0; col < 220; col += 20) {
                std::vector<float> ys;
                for (int row = 1960; row <= 2160; ++row)
                    ys.push_back(static_cast<float>(row));
                ExpectColumnLikeScan(interp, static_cast<float>(950 + col), ys,
                                     "lanes " + std::to_string(static_cast<int>(lanes)) + " p " +
                                         std::to_string(c.p) + " minR " + std::to_string(c.minR));
            }
        }
}

TEST(Stripes, BoundsAndScheduling) {
    // 801 columns and 16 tasks: 50 columns each, the last takes the rest.
    EXPECT_EQ(StripeBounds(801, 16, 1).xStart, 0);
    EXPECT_EQ(StripeBounds(801, 16, 1).xStop, 49);
    EXPECT_EQ(StripeBounds(801, 16, 15).xStart, 700);
    EXPECT_EQ(StripeBounds(801, 16, 15).xStop, 749);
    EXPECT_EQ(StripeBounds(801, 16, 16).xStart, 750);
    EXPECT_EQ(StripeBounds(801, 16, 16).xStop, 800);
    // Narrower than the task count: all but the last are empty, the last covers all.
    for (int t = 1; t < 16; ++t)
        EXPECT_LT(StripeBounds(10, 16, t).xStop, StripeBounds(10, 16, t).xStart);
    EXPECT_EQ(StripeBounds(10, 16, 16).xStart, 0);
    EXPECT_EQ(StripeBounds(10, 16, 16).xStop, 9);

    std::vector<std::string> log;
    TStripeScheduler s(10, 3, 16, [&](const std::string &l) { log.push_back(l); });
    EXPECT_EQ(s.Start().size(), 3u);
    EXPECT_EQ(log[0], "Interpolate: #Tasks: 16");
    EXPECT_EQ(log[1], "Interpolate: Start Thread: 0     -1");
    int handedOut = 3, decrements = 0;
    while (!s.Finished()) {
        if (s.Done())
            ++handedOut;
        else
            ++decrements;
    }
    EXPECT_EQ(handedOut, 16);
    EXPECT_EQ(decrements, 3);
}

// 32 stripes per processor, but no more than leave every stripe a column: a grid narrower
// than that on a machine with many processors is still shared out among them.
TEST(Stripes, CountLeavesNoStripeEmpty) {
    EXPECT_EQ(StripeCount(840, 2), 64);
    for (const auto &[width, processors] : std::vector<std::pair<int, unsigned>>{
             {840, 2}, {840, 64}, {37, 2}, {2, 1}, {1, 8}, {1, 0}}) {
        const int stripes = StripeCount(width, processors);
        int columns = 0;
        for (int t = 1; t <= stripes; ++t) {
            const TStripe s = StripeBounds(width, stripes, t);
            EXPECT_LE(s.xStart, s.xStop) << width << " columns, " << processors << " processors";
            columns += s.xStop - s.xStart + 1;
        }
        EXPECT_EQ(columns, width);
        EXPECT_GE(stripes, std::min<int>(width - 1, 32 * static_cast<int>(processors)));
    }
}

TEST(Stripes, RunnerFillsEveryMaskedColumnOnceAndCanBeCancelled) {
    mapview::TGPXDraw view;
    model::TGPX doc;
    view.GPXd = &doc;
    view.SetWidth(37);
    view.SetHeight(5);
    view.BBox.O = 8, view.BBox.S = 47, view.BBox.Rm = 1000, view.BBox.Complete = true;
    TMatSingle grid(37, 5);
    depth::TMaskArray mask(37, 5);
    mask.MaskArray.Fill(true);
    mask.MaskArray[3][2] = 0;
    TPointList pts{{8.001f, 47.001f}};
    TValueList vals{500};
    TShepardInterp interp(pts, vals, 5, 1, 0);
    TStripeJob job{&grid, &mask.MaskArray, &interp, view.Viewport(), 1000};
    std::vector<std::string> log;
    TStripeRunner blocking(job, 2, 8);
    blocking.Run([&](const std::string &l) { log.push_back(l); });
    EXPECT_EQ(blocking.ColumnsDone(), 37);
    EXPECT_EQ(blocking.ThreadsRunning(), 0);
    ASSERT_EQ(log.size(), 1u + 2u + 6u); // tasks, the two first stripes, six more handed out
    EXPECT_EQ(log[0], "Interpolate: #Tasks: 8");
    EXPECT_FLOAT_EQ(grid[0][0], 0.5f);
    EXPECT_FLOAT_EQ(grid[36][4], 0.5f);
    EXPECT_EQ(grid[3][2], 0); // not in the mask: never written

    // Started and cancelled at once: every worker stops after its column, the end is
    // reported once, and nothing runs on after Wait().
    TMatSingle other(37, 5);
    TStripeJob second = job;
    second.Values = &other;
    std::atomic<int> ends{0};
    TStripeRunner runner(second, 2, 8);
    runner.Cancel();
    runner.Start([&] { ++ends; });
    runner.Wait();
    EXPECT_EQ(runner.ThreadsRunning(), 0);
    EXPECT_EQ(ends.load(), 1);
    EXPECT_LT(runner.ColumnsDone(), 37);
}

TEST(Smoothing, MaskedBoxMeanInPlace) {
    TMatSingle grid(5, 5);
    depth::TMaskArray mask(5, 5);
    mask.MaskArray.Fill(true);
    grid[2][2] = 9;
    TMatSingle once = grid;
    SmoothArray(once, mask);
    // [1][1] sees the 9 first; [2][2] then sees the new values of the cells before it.
    EXPECT_FLOAT_EQ(once[1][1], 1);
    EXPECT_FLOAT_EQ(once[1][2], (1 + 9) / 9.0f);
    EXPECT_EQ(once[0][0], 0); // the border never changes
    EXPECT_EQ(once[4][4], 0);

    // Next to land the value stays as it was, however often it is smoothed.
    TMatSingle g2 = grid;
    mask.MaskArray[1][1] = 0;
    for (int k = 0; k < 10; ++k)
        SmoothArray(g2, mask);
    EXPECT_EQ(g2[2][2], 9);
    EXPECT_EQ(g2[1][2], 0);
}

// The passes shared by threads column by column give the single thread's bits, over
// chunk boundaries and around land cut into the water.
TEST(Smoothing, SameBitsOnAnyNumberOfThreads) {
    const std::int32_t W = 41, H = 700;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> depth(0, 1);
    TMatSingle grid(W, H);
    depth::TMaskArray mask(W, H);
    for (std::int32_t x = 0; x < W; ++x)
        for (std::int32_t y = 0; y < H; ++y) {
            grid[x][y] = depth(rng);
            mask.MaskArray[x][y] = (x - 20) * (x - 20) + (y % 97 - 48) * (y % 97 - 48) > 60;
        }
    TMatSingle one = grid;
    SmoothArray(one, mask, 3, 1);
    for (const std::int32_t threads : {2, 3, 7}) {
        TMatSingle many = grid;
        SmoothArray(many, mask, 3, threads);
        EXPECT_EQ(0, std::memcmp(one.Cells().data(), many.Cells().data(),
                                 one.Cells().size() * sizeof(float)))
            << threads << " threads";
    }
}

TEST(InterpolationRun, RefusesAProjectWithoutDepth) {
    TProject project;
    EXPECT_THROW(RunInterpolation(project, TInterpolationSettings{}, nullptr), support::Error);
}

// A survey large enough for several workers: its samples come in the document's order with
// their tracks' offsets, and its band is that of all its pieces, as one worker makes them.
// Segments of different kinds and sizes lie where the parts are cut: one outside the
// frame, an outline, readings without depth, spikes, soundings a keep rule leaves out.
TEST(InterpolationRun, ManySegmentsAreGatheredAndBandedInOrder) {
    model::TBBox box;
    box.N = 47.01, box.S = 47.0, box.E = 8.02, box.O = 8.0;
    box.Complete = true;
    const mapview::TViewport frame = mapview::TViewport::MetricFrame(box, 4);
    model::TGPX doc;
    std::mt19937 random(9);
    std::uniform_real_distribution<double> step(-2e-5, 2e-5);
    double lat = 47.005, lon = 8.01;
    for (int t = 0; t < 3; ++t) {
        auto &track = *doc.trk.Add(std::make_unique<model::TGPXtrk>());
        for (int s = 0; s < 7; ++s) {
            auto &segment = *track.Add(std::make_unique<model::TGPXtrkseg>());
            segment.maxdepth = s == 3 ? 0 : 900; // an outline among the soundings
            const int count = s == 5 ? 1 : 5000 * (1 + (s * 7 + t * 3) % 11);
            for (int i = 0; i < count; ++i) {
                lat = std::clamp(lat + step(random), 46.999, 47.011); // a little beyond too
                lon = std::clamp(lon + step(random), 7.999, 8.021);
                auto &p = *segment.Add(std::make_unique<model::TGPXwpt>());
                p.Latitude = lat, p.Longitude = lon;
                p.HBdepth = (i + 1) % 97 == 0 ? 0 : 100 + i % 800;
                p.Flagged = i % 89 == 0;
            }
        }
    }
    const std::vector<double> offsets{0, 12.5, -3};
    const TKeepSounding keep = [](const model::TGPXwpt &p) {
        return static_cast<int>(p.HBdepth) % 13 != 0;
    };
    ASSERT_GT(model::CountPoints(doc), 400000); // two workers where there are two cores

    TPointList coord, expectedCoord{{1, 2}};
    TValueList depth, expectedDepth{3};
    ForEachSample(doc, frame, [&](int t, const model::TGPXtrkseg &, const model::TGPXwpt &p) {
        if (keep(p)) {
            expectedCoord.push_back({frame.PlaneX(p.Longitude), frame.PlaneY(p.Latitude)});
            expectedDepth.push_back(static_cast<float>(p.HBdepth + offsets[t]));
        }
    });
    coord = {{1, 2}}, depth = {3}; // samples already there stay first
    GatherSoundings(doc, frame, coord, depth, &offsets, keep);
    ASSERT_EQ(coord.size(), expectedCoord.size());
    ASSERT_EQ(depth.size(), expectedDepth.size());
    for (std::size_t i = 0; i < coord.size(); ++i) {
        ASSERT_EQ(Bits(coord[i].x), Bits(expectedCoord[i].x)) << i;
        ASSERT_EQ(Bits(coord[i].y), Bits(expectedCoord[i].y)) << i;
        ASSERT_EQ(Bits(depth[i]), Bits(expectedDepth[i])) << i;
    }

    // Every piece from a kept sounding with depth to a kept point, and the lone one's disc.
    std::vector<std::vector<QPointF>> pieces;
    auto pixel = [&](const model::TGPXwpt &p) {
        return QPointF(frame.LoToX(p.Longitude) + 0.5, frame.LaToY(p.Latitude) + 0.5);
    };
    for (const auto &track : doc.trk.Items())
        for (const auto &segment : track->Items()) {
            if (segment->Count() == 1 && model::HasDepth(*segment->Get(0)) &&
                keep(*segment->Get(0)))
                pieces.push_back({pixel(*segment->Get(0)), pixel(*segment->Get(0))});
            for (int i = 1; i < segment->Count(); ++i) {
                const model::TGPXwpt &a = *segment->Get(i - 1), &b = *segment->Get(i);
                if (model::HasDepth(a) && keep(a) && keep(b))
                    pieces.push_back({pixel(a), pixel(b)});
            }
        }
    TBooleanArray expected;
    expected.SetSize(frame.Width, frame.Height);
    FillRoundBands(frame.Width, frame.Height, pieces, 12, [&](int y, int from, int to) {
        for (int x = from; x <= to; ++x)
            expected[x][y] = 1;
    });
    const TBooleanArray band = ComputeBand(doc, frame, 12, keep);
    int cells = 0;
    for (int x = 0; x < frame.Width; ++x)
        for (int y = 0; y < frame.Height; ++y) {
            ASSERT_EQ(band[x][y], expected[x][y]) << x << "," << y;
            cells += band[x][y] != 0;
        }
    EXPECT_GT(cells, 1000);
}

namespace {

// Rows of text, one character a cell: '#' land, 'b' band, '.' water outside the band.
struct TPicture {
    TMaskArray water{0, 0};
    TBooleanArray band;
    explicit TPicture(const std::vector<std::string> &rows)
        : water(static_cast<std::int32_t>(rows[0].size()), static_cast<std::int32_t>(rows.size())) {
        band.SetSize(water.array_width, water.array_height);
        for (std::int32_t y = 0; y < water.array_height; ++y)
            for (std::int32_t x = 0; x < water.array_width; ++x) {
                water.MaskArray[x][y] = rows[y][x] != '#';
                band[x][y] = rows[y][x] == 'b';
            }
    }
    std::vector<std::string> Charted() const {
        std::vector<std::string> rows;
        for (std::int32_t y = 0; y < band.Height(); ++y) {
            rows.emplace_back();
            for (std::int32_t x = 0; x < band.Width(); ++x)
                rows.back() += band[x][y] ? 'b' : water.Get(x, y) ? '.' : '#';
        }
        return rows;
    }
};

} // namespace

// A hole in the band (two cells) is enclosed; the notch between the band and the shore and the
// water reaching the raster's edge are not.
TEST(ChartExtent, GapsAreTheHolesOfTheBand) {
    const std::vector<std::string> lake = {
        "#########", "#bbbbb..#", "#b..bbb.#", "#bbbbbb.#", "#.......#", ".bbbbbbb#",
    };
    const struct {
        TChartExtent extent;
        std::vector<std::string> charted;
    } cases[] = {
        {TChartExtent::Band, lake},
        {TChartExtent::Gaps,
         {"#########", "#bbbbb..#", "#bbbbbb.#", "#bbbbbb.#", "#.......#", ".bbbbbbb#"}},
        {TChartExtent::Lake,
         {"#########", "#bbbbbbb#", "#bbbbbbb#", "#bbbbbbb#", "#bbbbbbb#", "bbbbbbbb#"}},
    };
    for (const auto &c : cases) {
        TPicture picture(lake);
        ExtendBand(picture.band, picture.water, c.extent);
        EXPECT_EQ(picture.Charted(), c.charted) << static_cast<int>(c.extent);
    }
}
