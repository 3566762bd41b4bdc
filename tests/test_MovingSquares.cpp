/*
 * Tests for the moving-squares contour tracer and for BuildContours, which writes shorelines and
 * contour tracks into one GPX document. The Lake fixture holds a depth grid of fractions of
 * MaxDepth, a water mask and a viewport matched to the grid. Run builds a fresh TMovingSquares
 * over them and calls GenerateISO, which appends tracks to iso. Tracks maps each traced point back
 * through LoToX/LaToY, so the expected pieces can be written as grid vertices, and Show turns both
 * sides into text for comparison.
 */
#include "depth/MovingSquares.h"
#include "model/Soundings.h"

#include "DocBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace depth;

namespace {

using Piece = std::vector<TVector>;
using Track = std::vector<Piece>;

// Cell values the tracer must survive. With IEEE floats a NaN cell compares false with every
// level, so it never counts as deep, while an infinite cell is deeper than any level.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A small lake drawn as text, one string per row (row 0 on top). Depth rows: '#' is 1.0
// (MaxDepth), '.' is 0, 'N' NaN. Water rows: 'x' is land, anything else water; without
// them the whole grid is water.
struct Lake {
    // Grid size in cells. Every vertex a trace can reach lies in 1..W-1 by 1..H-1.
    std::int32_t W, H;
    TMatSingle grid;
    depth::TMaskArray mask;
    // Width and Height equal the grid's, so a grid vertex turned into longitude/latitude by the
    // tracer comes back to the same vertex through LoToX/LaToY.
    mapview::TViewport view;
    // Receives the traced tracks. Each Run appends to it and does not clear it.
    model::TGPX iso;

    // Mask starts all water. The BBox fields are fixed so every Lake of a given size maps vertices
    // to the same coordinates, which the tests comparing two lakes rely on.
    Lake(std::int32_t w, std::int32_t h) : W(w), H(h), grid(w, h), mask(w, h) {
        mask.MaskArray.Fill(true);
        view.Width = w;
        view.Height = h;
        view.BBox.O = 10.0;
        view.BBox.S = 50.0;
        view.BBox.Rm = 1000.0;
    }

    // Width comes from the first depth row and height from the row count; rows are read as
    // depth[y][x], so the top string is y = 0. The water rows are used only when given, otherwise
    // the mask stays all water.
    explicit Lake(const std::vector<std::string> &depth, const std::vector<std::string> &water = {})
        : Lake(static_cast<std::int32_t>(depth.at(0).size()),
               static_cast<std::int32_t>(depth.size())) {
        for (std::int32_t y = 0; y < H; ++y)
            for (std::int32_t x = 0; x < W; ++x) {
                char c = depth[y][x];
                // '#' is 1.0, the full MaxDepth; 'N' is NaN; any other character is 0, the shore
                // depth.
                grid[x][y] = c == '#' ? 1.0f : c == 'N' ? kNaN : 0.0f;
                if (!water.empty())
                    mask.MaskArray[x][y] = water[y][x] != 'x';
            }
    }

    // Levels start at MinDepth and rise by Step. For example, Run(100, 200, 1000) traces only 100
    // cm, because the next level, 1100, lies beyond 200, and the '#' cells, at 1.0 × 200 = 200 cm,
    // are deeper than 100.
    void Run(std::int32_t MinDepth, std::int32_t MaxDepth, std::int32_t Step) {
        TMovingSquares ms(iso, view, grid, mask.MaskArray);
        ms.GenerateISO(MinDepth, MaxDepth, Step);
    }

    // The traced tracks as grid vertices.
    std::vector<Track> Tracks() const {
        std::vector<Track> out;
        // One Track per trk and one Piece per segment, so the expected data shows how a line was
        // split into segments as well as where its vertices lie.
        for (const auto &t : iso.trk.Items()) {
            Track track;
            for (const auto &s : t->Items()) {
                Piece piece;
                for (const auto &p : s->Items())
                    piece.push_back({view.LoToX(p->Longitude), view.LaToY(p->Latitude)});
                track.push_back(piece);
            }
            out.push_back(track);
        }
        return out;
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto &t : iso.trk.Items())
            names.push_back(t->name);
        return names;
    }
};

// std::to_string prints six decimals, e.g. "(2.000000,2.000000)", so a failed comparison prints
// both traces in full and in readable form.
std::string Show(const std::vector<Track> &tracks) {
    std::string s;
    for (const Track &t : tracks) {
        s += "track:";
        for (const Piece &p : t) {
            s += " [";
            for (const TVector &v : p)
                s += "(" + std::to_string(v.X) + "," + std::to_string(v.Y) + ")";
            s += "]";
        }
        s += "\n";
    }
    return s;
}

// Cells x0..x1, y0..y1 set to value.
void Fill(TMatSingle &g, int x0, int x1, int y0, int y1, float value) {
    // Both bounds are inclusive: Fill(g, 2, 4, 2, 4, v) sets a 3 × 3 patch.
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y)
            g[x][y] = value;
}

// A right triangle of deep cells: row y (2..9) holds y - 1 deep cells from column 2, so its
// diagonal edge is a run of unit steps.
const std::vector<std::string> kStaircase = {
    ".............", ".............", "..#..........", "..##.........",
    "..###........", "..####.......", "..#####......", "..######.....",
    "..#######....", "..########...", ".............", ".............",
};

} // namespace

// Each shape traced at one level (100 cm of 200): the walk, the saddle rules, the cut at
// the shore and the simplification all show in the kept vertices.
TEST(MovingSquaresTest, ShapesGiveTheDescribedPieces) {
    struct Case {
        const char *name;
        std::vector<std::string> depth, water;
        std::vector<Track> expected;
    };
    // An expected empty track list means the walk was traced but too short to keep. The single
    // deep cell gives a four-step walk of three kept points, and the random test below requires
    // more than four.
    const std::vector<Case> cases = {
        {"single deep cell: four steps, three points, dropped",
         {".....", ".....", "..#..", ".....", "....."},
         {},
         {}},
        {"2 x 2 basin closes on its start vertex",
         {"......", "......", "..##..", "..##..", "......", "......"},
         {},
         {{{{2, 2}, {3, 4}, {4, 3}, {3, 2}, {2, 2}}}}},
        {"straight runs keep their ends only, corners are cut",
         {"........", "........", "..####..", "..####..", "........", "........"},
         {},
         {{{{2, 2}, {3, 4}, {6, 3}, {5, 2}, {2, 2}}}}},
        {"a staircase keeps every second vertex",
         kStaircase,
         {},
         {{{{2, 2},
            {3, 10},
            {10, 9},
            {9, 8},
            {8, 7},
            {7, 6},
            {6, 5},
            {5, 4},
            {4, 3},
            {3, 2},
            {2, 2}}}}},
        {"land across the basin: one piece per stretch of water, each from one vertex "
         "outside to the last water vertex",
         kStaircase,
         {".............", ".............", ".............", ".............", ".............",
          ".............", "xxxxxxxxxxxxx", ".............", ".............", ".............",
          ".............", "............."},
         {{{{2, 7}, {3, 10}, {10, 9}, {9, 8}, {8, 8}}, {{6, 6}, {5, 5}, {4, 4}, {3, 3}, {2, 2}}}}},
        {"saddle top-left/bottom-right: coming right goes up, coming left goes down",
         {"........", "........", "..##....", "..##....", "....##..", "....##..", "........",
          "........"},
         {},
         {{{{2, 2}, {3, 4}, {4, 3}, {3, 2}, {2, 2}}}, {{{5, 4}, {4, 5}, {5, 6}, {6, 5}, {5, 4}}}}},
        {"saddle top-right/bottom-left: coming up goes left, coming down goes right",
         {"........", "........", "....##..", "....##..", "..##....", "..##....", "........",
          "........"},
         {},
         {{{{2, 4}, {3, 6}, {4, 5}, {3, 4}, {2, 4}}}, {{{4, 2}, {5, 4}, {6, 3}, {5, 2}, {4, 2}}}}},
        {"only water vertices start lines: an upper edge wholly under land starts none",
         {"..............", "..............", "..##########..", "..#########...", "..########....",
          "..#######.....", "..######......", "..#####.......", "..####........", "..###.........",
          "..............", ".............."},
         {"..............", "..............", "xxxxxxxxxxxxxx", "..............", "..............",
          "..............", "..............", "..............", "..............", "..............",
          "..............", ".............."},
         {}},
        {"nothing is traced through the outermost ring of cells",
         {"......", "######", "######", "######", "######", "######"},
         {},
         {}},
        {"a walk with no water vertex keeps nothing",
         {"......", "......", "..##..", "..##..", "......", "......"},
         {"xxxxxx", "xxxxxx", "xxxxxx", "xxxxxx", "xxxxxx", "xxxxxx"},
         {}},
    };
    // Each case gets a fresh Lake, so tracks from one case cannot leak into the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Lake lake(c.depth, c.water);
        lake.Run(100, 200, 1000);
        EXPECT_EQ(Show(lake.Tracks()), Show(c.expected));
        for (const auto &t : lake.iso.trk.Items())
            EXPECT_EQ(t->name, "ISO 100 cm");
    }
}

TEST(MovingSquaresTest, PointsCarryTheViewPositionAndTheLevel) {
    Lake lake({"......", "......", "..##..", "..##..", "......", "......"});
    lake.Run(100, 200, 1000);
    // The 2 × 2 basin gives one track of five points: four kept vertices and the start repeated to
    // close the ring.
    ASSERT_EQ(lake.iso.trk.Count(), 1);
    const model::TGPXtrkseg &seg = *lake.iso.trk[0]->trkseg(0);
    ASSERT_EQ(seg.Count(), 5);
    // Exact equality: the point carries the viewport's own coordinates for vertex (3, 4), with no
    // rounding in between.
    EXPECT_EQ(seg[1]->Longitude, lake.view.XToLo(3));
    EXPECT_EQ(seg[1]->Latitude, lake.view.YToLa(4));
    // HBdepth holds the level in centimetres, here 100.
    for (const auto &p : seg.Items())
        EXPECT_EQ(p->HBdepth, 100.0);
}

// A basin deep enough for every level: one track per traced level, named after it.
TEST(MovingSquaresTest, LevelsRunFromStartByStepUpToGreatestDepthPlusOne) {
    struct Case {
        std::int32_t start, step, maxDepth;
        std::vector<std::string> names;
    };
    // Levels run start, start + step, … while level ≤ maxDepth + 1. With maxDepth 499 that limit
    // is 500, so 500 is traced. With 450 it is 451, so 500 is not. Start 250, step 150 gives 250
    // and 400, because 550 > 451. Start 501 is already past 500, so nothing is traced.
    const std::vector<Case> cases = {
        {100, 100, 450, {"ISO 100 cm", "ISO 200 cm", "ISO 300 cm", "ISO 400 cm"}},
        {100, 100, 499, {"ISO 100 cm", "ISO 200 cm", "ISO 300 cm", "ISO 400 cm", "ISO 500 cm"}},
        {250, 150, 450, {"ISO 250 cm", "ISO 400 cm"}},
        {500, 100, 499, {"ISO 500 cm"}},
        {501, 100, 499, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.maxDepth);
        Lake lake(8, 8);
        // 100.0 is a hundred times MaxDepth, so the patch is deeper than every level tested and
        // only the level range decides which lines appear.
        Fill(lake.grid, 2, 4, 2, 4, 100.0f);
        lake.Run(c.start, c.maxDepth, c.step);
        EXPECT_EQ(lake.Names(), c.names);
    }
}

TEST(MovingSquaresTest, CellEqualToTheLevelIsNotDeeper) {
    Lake lake(8, 8);
    // With MaxDepth 400 the cells sit at 200 cm. Levels 199, 200, …, 401 are asked for, but only
    // 199 is traced: a cell must be strictly deeper than the level, so the 200 cm line, equal to
    // the cells, is not drawn.
    Fill(lake.grid, 2, 4, 2, 4, 0.5f); // 200 cm of 400
    lake.Run(199, 400, 1);             // 199 ... 401
    EXPECT_EQ(lake.Names(), std::vector<std::string>{"ISO 199 cm"});
}

// A round lake sloping to its centre at the size of a real view: every level is one
// closed ring, and ten levels stay fast.
TEST(MovingSquaresTest, BowlGivesOneClosedRingPerLevelQuickly) {
    // Mask is an ellipse inset 5 cells from each edge, and depth falls from 1 at the centre to 0
    // at the shore, so each level is a single ellipse-shaped ring well inside the grid.
    const int W = 840, H = 600;
    Lake lake(W, H);
    for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) {
            double dx = (x - W / 2.0) / (W / 2.0 - 5), dy = (y - H / 2.0) / (H / 2.0 - 5);
            double r2 = dx * dx + dy * dy;
            lake.mask.MaskArray[x][y] = r2 < 1.0;
            lake.grid[x][y] = r2 < 1.0 ? static_cast<float>(1.0 - r2) : 0.0f;
        }
    auto t0 = std::chrono::steady_clock::now();
    lake.Run(50, 1000, 100); // 50, 150, ..., 950
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(seconds, 2.0); // about 0.02 s here; only a pathological slowdown fails

    // Levels 50, 150, …, 950: ten in all, since 1050 > 1001.
    ASSERT_EQ(lake.iso.trk.Count(), 10);
    for (int i = 0; i < 10; ++i) {
        const model::TGPXtrk &t = *lake.iso.trk[i];
        EXPECT_EQ(t.name, "ISO " + std::to_string(50 + 100 * i) + " cm");
        ASSERT_EQ(t.Count(), 1);
        const model::TGPXtrkseg &s = *t.trkseg(0);
        EXPECT_GT(s.Count(), 20);
        // First and last points are the same, so each ring is closed.
        EXPECT_EQ(s.First()->Longitude, s.Last()->Longitude);
        EXPECT_EQ(s.First()->Latitude, s.Last()->Latitude);
    }
}

// A large grid has its levels traced by several workers; the tracks come out as one
// tracer gives them (the debug drawing keeps to one), level by level in order.
TEST(MovingSquaresTest, LevelsTracedAtOnceKeepTheirOrder) {
    const int W = 1100, H = 1000;
    // Multiplies the bowl by a ripple between 0.8 and 1.0, so levels break into several uneven
    // pieces and order differences between workers would show.
    auto bumpy = [&](Lake &lake) {
        for (int x = 0; x < W; ++x)
            for (int y = 0; y < H; ++y) {
                const double dx = (x - W / 2.0) / (W / 2.0 - 5), dy = (y - H / 2.0) / (H / 2.0 - 5);
                const double r2 = dx * dx + dy * dy;
                lake.mask.MaskArray[x][y] = r2 < 1.0;
                lake.grid[x][y] =
                    r2 < 1.0 ? static_cast<float>((1.0 - r2) * (0.8 + 0.2 * std::sin(x / 37.0) *
                                                                          std::cos(y / 23.0)))
                             : 0.0f;
            }
    };
    Lake together(W, H), alone(W, H);
    bumpy(together), bumpy(alone);
    // Levels 20, 65, …, 965: 22 levels, because 1010 exceeds 1001.
    together.Run(20, 1000, 45);
    QImage pixel(1, 1, QImage::Format_ARGB32);
    TMovingSquares one(alone.iso, alone.view, alone.grid, alone.mask.MaskArray);
    // Per the test's comment, setting a debug raster keeps the trace to one tracer, which gives
    // the reference order.
    one.DebugImage = &pixel;
    one.GenerateISO(20, 1000, 45);
    ASSERT_GT(alone.iso.trk.Count(), 20);
    EXPECT_EQ(together.Names(), alone.Names());
    // Compares every vertex as well as the names, so a different piece order within a level also
    // fails.
    EXPECT_EQ(together.Tracks(), alone.Tracks());
}

TEST(MovingSquaresTest, RefusesNoDepthAndNonPositiveStepBeforeTracing) {
    struct Case {
        std::int32_t maxDepth, step;
        const char *says;
    };
    // When both values are bad ({0, 0}) the message is about "0 cm", so the depth is checked
    // before the step.
    for (const Case &c : std::vector<Case>{{0, 100, "0 cm"},
                                           {-5, 100, "0 cm"},
                                           {450, 0, "step"},
                                           {450, -100, "step"},
                                           {0, 0, "0 cm"}}) {
        SCOPED_TRACE(std::to_string(c.maxDepth) + " / " + std::to_string(c.step));
        Lake lake({"......", "......", "..##..", "..##..", "......", "......"});
        try {
            lake.Run(100, c.maxDepth, c.step);
            ADD_FAILURE() << "no error";
        } catch (const support::Error &e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        // The refusal comes before any tracing, so iso stays empty.
        EXPECT_EQ(lake.iso.trk.Count(), 0);
    }
}

// Whatever the grid holds, every walk ends, stays inside the grid and keeps only what the
// rules allow: boundary vertices, water after the first point, more than four points.
TEST(MovingSquaresTest, AnyGridEndsAndKeepsOnlyValidPieces) {
    // For each point, vertex (x, y) is the corner shared by cells (x-1, y-1), (x, y-1), (x-1, y)
    // and (x, y). A boundary vertex has one to three deep cells among them. Cells in the outer
    // ring never count, matching the shape case that traces nothing through it. Every point after
    // the first must have all four cells in water, while the first may start outside, as in the
    // land-across-the-basin case.
    auto check = [](Lake &lake, std::int32_t start, std::int32_t maxDepth, std::int32_t step) {
        lake.Run(start, maxDepth, step);
        const std::int32_t W = lake.W, H = lake.H;
        auto inRange = [&](int x, int y) { return x >= 1 && y >= 1 && x <= W - 2 && y <= H - 2; };
        for (const auto &t : lake.iso.trk.Items()) {
            const double level = t->First()->First()->HBdepth;
            EXPECT_EQ(t->name, "ISO " + std::to_string(static_cast<int>(level)) + " cm");
            auto deep = [&](int x, int y) {
                // Same strict comparison as the tracer's level test: a NaN cell gives false and so
                // is never deep.
                return inRange(x, y) && level / maxDepth < static_cast<double>(lake.grid[x][y]);
            };
            auto water = [&](int x, int y) { return inRange(x, y) && lake.mask.MaskArray[x][y]; };
            for (const auto &s : t->Items()) {
                EXPECT_GT(s->Count(), 4);
                for (int i = 0; i < s->Count(); ++i) {
                    const int x = lake.view.LoToX(s->Get(i)->Longitude);
                    const int y = lake.view.LaToY(s->Get(i)->Latitude);
                    ASSERT_TRUE(x >= 1 && y >= 1 && x <= W - 1 && y <= H - 1) << x << "," << y;
                    const int n = deep(x - 1, y - 1) + deep(x, y - 1) + deep(x - 1, y) + deep(x, y);
                    EXPECT_TRUE(n > 0 && n < 4) << "not a boundary vertex " << x << "," << y;
                    if (i > 0) {
                        EXPECT_TRUE(water(x - 1, y - 1) && water(x, y - 1) && water(x - 1, y) &&
                                    water(x, y));
                    }
                }
            }
        }
    };

    // Each case leaves nothing to trace: grids with no interior cells (0, 1 or 2 wide or high),
    // uniform 6 × 6 grids with no depth change, including NaN, infinity and zero, and a grid that
    // is all land.
    struct Degenerate {
        std::int32_t w, h;
        float value;
        bool water;
    };
    for (const Degenerate &d : std::vector<Degenerate>{{0, 0, 1, true},
                                                       {1, 5, 1, true},
                                                       {2, 5, 1, true},
                                                       {5, 1, 1, true},
                                                       {5, 2, 1, true},
                                                       {6, 6, 1, true},
                                                       {6, 6, kNaN, true},
                                                       {6, 6, kInf, true},
                                                       {6, 6, 0, true},
                                                       {6, 6, 1, false}}) {
        SCOPED_TRACE(std::to_string(d.w) + " x " + std::to_string(d.h) + " " +
                     std::to_string(d.value));
        Lake lake(d.w, d.h);
        lake.grid.Fill(d.value);
        lake.mask.MaskArray.Fill(d.water);
        check(lake, 100, 200, 100);
        EXPECT_EQ(lake.iso.trk.Count(), 0);
    }

    // Fixed seed: the standard defines mt19937's sequence, so every run checks the same 400 grids.
    std::mt19937 rng(12345);
    // 1.0 appears twice so deep cells are more common. NaN, ±infinity and -1 test values outside
    // the 0..1 range.
    const float values[] = {0.0f, 0.3f, 0.5f, 0.7f, 1.0f, 1.0f, kNaN, kInf, -kInf, -1.0f};
    int traced = 0;
    for (int round = 0; round < 400; ++round) {
        // Sizes from 1 to 14 each way, so grids too small to have an interior also occur.
        const int w = 1 + static_cast<int>(rng() % 14), h = 1 + static_cast<int>(rng() % 14);
        Lake lake(w, h);
        const bool blocky = round % 2 == 0; // larger patches make longer walks
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y) {
                // Even rounds take values by 3 × 2 blocks shifted by the round number; odd rounds
                // draw a value per cell.
                lake.grid[x][y] = values[blocky ? ((x / 3 + y / 2 * 3 + round) % 10) : rng() % 10];
                // About one cell in eight is land.
                lake.mask.MaskArray[x][y] = rng() % 8 != 0;
            }
        // Levels 10, 25, …, 100, since 100 ≤ 101.
        check(lake, 10, 100, 15);
        traced += lake.iso.trk.Count();
    }
    EXPECT_GT(traced, 0); // the random grids do produce lines to check
}

TEST(MovingSquaresTest, DebugRasterShowsTheWalkWithoutChangingTheLines) {
    const std::vector<std::string> basin = {"......", "......", "..##..",
                                            "..##..", "......", "......"};
    Lake plain(basin);
    // The same basin traced without a raster is the reference the debug run must match.
    plain.Run(100, 400, 1000);

    Lake lake(basin);

    QImage img(10, 10, QImage::Format_ARGB32);
    img.fill(0);
    std::vector<float> asked;
    TMovingSquares ms(lake.iso, lake.view, lake.grid, lake.mask.MaskArray);
    ms.DebugImage = &img;
    // Records each depth fraction the tracer asks for a colour. Only level 100 of MaxDepth 400 is
    // traced, so it is asked once, for 100/400 = 0.25.
    ms.DepthColor = [&](float f) {
        asked.push_back(f);
        return TColor32{0xFF00FF00};
    };
    ms.GenerateISO(100, 400, 1000);

    EXPECT_EQ(asked, std::vector<float>{0.25f});
    EXPECT_EQ(Show(lake.Tracks()), Show(plain.Tracks()));
    EXPECT_EQ(img.pixel(0, 0), 0xFFFF0000u); // frame around the entry vertex (2, 2)
    EXPECT_EQ(img.pixel(4, 0), 0xFFFF0000u);
    EXPECT_EQ(img.pixel(0, 4), 0xFFFF0000u);
    // The walk's pixels take the green returned by DepthColor.
    for (auto [x, y] :
         std::vector<std::pair<int, int>>{{2, 2}, {2, 3}, {2, 4}, {3, 4}, {4, 4}, {4, 2}})
        EXPECT_EQ(img.pixel(x, y), 0xFF00FF00u) << x << "," << y; // the walk
    // The basin's inner pixel is not on the walk and keeps its fill value of 0.
    EXPECT_EQ(img.pixel(3, 3), 0u);

    // A raster smaller than the grid is clipped, not overrun.
    QImage tiny(2, 2, QImage::Format_ARGB32);
    tiny.fill(0);
    model::TGPX other;
    TMovingSquares small(other, lake.view, lake.grid, lake.mask.MaskArray);
    small.DebugImage = &tiny;
    small.GenerateISO(100, 400, 1000);
    // The trace still yields its one track when the raster is too small.
    EXPECT_EQ(other.trk.Count(), 1);
}

namespace {

// `points` points along latitude `lat`, at longitudes 0, 1, 2, ...
testdoc::Pts Row(int points, double lat) {
    // Points are written latitude first, then longitude, matching the comment above.
    testdoc::Pts row;
    for (int i = 0; i < points; ++i)
        row.push_back({lat, static_cast<double>(i)});
    return row;
}

// One named track with three segments, the middle one carrying depth 300 as soundings, plus an
// unnamed track of six points. The test below expects three Shoreline tracks from the other
// segments, at latitudes 1, 3 and 4.
struct Project {
    model::TGPX gpx;
    Project() {
        testdoc::Track(gpx, "lake")
            .Segment(Row(3, 1.0))
            .Segment(Row(2, 2.0), 300) // soundings: not copied
            .Segment(Row(4, 3.0));
        testdoc::Track(gpx).Segment(Row(6, 4.0));
    }
};

} // namespace

TEST(ContourBuilderTest, ShorelinesFirstThenLevelsAndCounts) {
    Project project;
    Lake lake({"......", "......", "..##..", "..##..", "......", "......"});
    // An empty track left over from an earlier build. The expected names below show it is gone.
    testdoc::Track(lake.iso); // an earlier build: emptied

    // Levels 100, 200 and 300 are traced. 400 is within the 401 limit but equals the deep cells
    // (1.0 × 400), so it gets no line.
    TContourSummary sum =
        BuildContours(lake.iso, project.gpx, lake.view, lake.grid, lake.mask, 400, "100", "100");
    ASSERT_EQ(lake.Names(), (std::vector<std::string>{"Shoreline", "Shoreline", "Shoreline",
                                                      "ISO 100 cm", "ISO 200 cm", "ISO 300 cm"}));
    const double lats[] = {1.0, 3.0, 4.0};
    const int counts[] = {3, 4, 6};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(lake.iso.trk[i]->Count(), 1);
        EXPECT_EQ(lake.iso.trk[i]->trkseg(0)->Count(), counts[i]);
        EXPECT_EQ(lake.iso.trk[i]->trkseg(0)->First()->Latitude, lats[i]);
    }
    EXPECT_EQ(sum.NumTracks, 6);
    // NumPoints exceeds the document's point count by three per track: (3+3) + (4+3) + (6+3) + 3 ×
    // (5+3) = 46, against 28 points counted in lake.iso.
    EXPECT_EQ(sum.NumPoints, (3 + 3) + (4 + 3) + (6 + 3) + 3 * (5 + 3));
    EXPECT_EQ(sum.NumIsoTracksText(), "# Tracks: 6");
    EXPECT_EQ(sum.GeneratedPointsText(), "# Points: 46");
    EXPECT_EQ(model::CountPoints(lake.iso), 3 + 4 + 6 + 3 * 5);

    // The numeric form used by the batch tool builds the same document.
    Lake again({"......", "......", "..##..", "..##..", "......", "......"});
    // Integer start and step instead of text; the result must match the text form exactly.
    BuildContours(again.iso, project.gpx, again.view, again.grid, again.mask, 400, 100, 100);
    EXPECT_EQ(again.Names(), lake.Names());
}

// One foot is 30.48 cm, so 4, 8 and 12 ft are 121.92, 243.84 and 365.76 cm. 16 ft, at 487.68 cm,
// is past the 401 cm limit.
TEST(ContourBuilderTest, LevelsInFeetLieAtExactMultiplesOf3048Millimetres) {
    Project project;
    Lake lake({"......", "......", "..##..", "..##..", "......", "......"});
    // The deep cells hold 1 x MaxDepth = 400 cm = 13.12 ft: levels 4, 8 and 12 ft.
    BuildContours(lake.iso, project.gpx, lake.view, lake.grid, lake.mask, 400, 4, 4, nullptr, {},
                  depth::TDepthUnit::Feet);
    ASSERT_EQ(lake.Names(), (std::vector<std::string>{"Shoreline", "Shoreline", "Shoreline",
                                                      "ISO 4 ft", "ISO 8 ft", "ISO 12 ft"}));
    const double cm[] = {121.92, 243.84, 365.76};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lake.iso.trk[3 + i]->trkseg(0)->First()->HBdepth, cm[i]) << i;
}

TEST(ContourBuilderTest, RefusedBuildLeavesOnlyTheShorelines) {
    struct Case {
        std::string start, step;
        std::int32_t maxDepth;
        const char *says;
    };
    // Only whole integers are accepted, so "1e2" fails even though it reads as 100. With both
    // boxes bad the error names "y", because the step is parsed first.
    const std::vector<Case> cases = {
        {"100", "abc", 400, "\"abc\" is not a valid integer value"},
        {"1e2", "100", 400, "\"1e2\" is not a valid integer value"},
        {"x", "y", 400, "\"y\""}, // the step box is read first
        {"100", "0", 400, "step"},
        {"100", "100", 0, "0 cm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.says);
        Project project;
        Lake lake({"......", "......", "..##..", "..##..", "......", "......"});
        try {
            BuildContours(lake.iso, project.gpx, lake.view, lake.grid, lake.mask, c.maxDepth,
                          c.start, c.step);
            ADD_FAILURE() << "no error";
        } catch (const support::Error &e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        // The shorelines are written before the levels are checked and stay in place after a
        // refusal.
        EXPECT_EQ(lake.Names(), (std::vector<std::string>{"Shoreline", "Shoreline", "Shoreline"}));
    }

    // A mask of another size than the grid would be read out of bounds.
    Project project;
    Lake lake({"......", "......", "..##..", "..##..", "......", "......"});
    // Mask 5 wide against a 6-wide grid. BuildContours must throw support::Error rather than
    // trace.
    depth::TMaskArray wrong(5, 6);
    EXPECT_THROW(BuildContours(lake.iso, project.gpx, lake.view, lake.grid, wrong, 400, 100, 100),
                 support::Error);
}
