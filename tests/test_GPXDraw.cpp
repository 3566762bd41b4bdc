#include "depth/BandRaster.h"
#include "depth/Shorelines.h"
#include "mapview/GPXDraw.h"

#include "DocBuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

using namespace mapview;

namespace {

// A segment of (lat, lon, depth) points in the document's first track.
model::TGPXtrkseg *AddSegment(model::TGPX &doc, const testdoc::Pts &points,
                              std::int32_t maxdepth = 0) {
    if (doc.trk.Empty())
        testdoc::Track(doc);
    return testdoc::AddSegment(*doc.trk.First(), points, maxdepth);
}

struct View {
    model::TGPX doc;
    TImageControl image;
    TGPXDraw view;
    View(int w, int h) : image(w, h) {
        view.GPXd = &doc;
        view.Image = &image;
        view.SetWidth(w);
        view.SetHeight(h);
    }
};

} // namespace

TEST(GPXDrawViewport, FitScaleAndCentring) {
    View v(1000, 500);
    AddSegment(v.doc, {{50.00, 10.00, 0}, {50.05, 10.10, 0}});
    v.view.ResetBBox(false, false);
    EXPECT_NEAR(v.view.BBox.Rx, 10000, 1e-6);
    EXPECT_NEAR(v.view.BBox.Ry, 10000, 1e-6);
    EXPECT_NEAR(v.view.BBox.Rm, 10000, 1e-6);
    EXPECT_EQ(v.view.LoToX(10.10), 655);
    EXPECT_EQ(v.view.LaToY(50.05), 0);
    const double rm = v.view.BBox.Rm;

    v.view.ResetBBox(true, false);
    EXPECT_EQ(v.view.LoToX(10.00), 172);
    EXPECT_EQ(v.view.LaToY(50.00), 500);
    EXPECT_TRUE(v.view.BBox.Complete);

    v.view.ResetBBox(true, true);
    EXPECT_DOUBLE_EQ(v.view.BBox.Rm * 1.01, rm);

    model::TPoint4D2 corner;
    corner.Longitude = v.view.XToLo(1000);
    corner.Latitude = v.view.YToLa(500);
    EXPECT_TRUE(v.view.IsOnScreen(corner)); // column W and row H count
    corner.Longitude = v.view.XToLo(-1);
    corner.Latitude = v.view.YToLa(0);
    EXPECT_FALSE(v.view.IsOnScreen(corner));
}

TEST(GPXDrawViewport, DegenerateDocumentsKeepNoScale) {
    View v(100, 100);
    AddSegment(v.doc, {{50, 10, 0}, {50, 11, 0}}); // one parallel
    v.view.ResetBBox(true, true);
    EXPECT_EQ(v.view.BBox.Rm, 0);
    EXPECT_EQ(v.view.XToLo(50), 0);
    EXPECT_EQ(v.view.LoToX(10.5), 0);
    EXPECT_EQ(v.view.LaToY(50), 100);
    EXPECT_FALSE(v.view.ZoomIn());
}

TEST(GPXDrawViewport, ZoomPanAndRounding) {
    View v(1000, 500);
    AddSegment(v.doc, {{50.00, 10.00, 0}, {50.05, 10.10, 0}});
    v.view.ResetBBox(false, false);
    model::TBBox before = v.view.BBox;
    ASSERT_TRUE(v.view.ZoomIn());
    // 37 rows off the top and the bottom of 500: the height decides the new scale
    EXPECT_NEAR(v.view.BBox.Rm, before.Rm * 500.0 / 426.0, 1e-6 * before.Rm);
    ASSERT_TRUE(v.view.ZoomOut());
    EXPECT_NE(v.view.BBox.Rm, before.Rm); // the steps do not cancel exactly

    v.view.ResetBBox(false, false);
    v.view.MouseX = 0, v.view.MouseY = 0;
    v.view.MoveMouseTo(100, 100); // no anchor: only sets it
    EXPECT_EQ(v.view.BBox.O, before.O);
    EXPECT_EQ(v.view.MouseX, 100);
    v.view.MoveMouseTo(110, 95);
    EXPECT_EQ(v.view.LoToX(10.00), 10); // the map follows the mouse
    EXPECT_EQ(v.view.LaToY(50.00), 495);
    EXPECT_NEAR(v.view.BBox.Rm, before.Rm, 1e-9 * before.Rm);

    v.view.MouseX = 10, v.view.MouseY = 10;
    model::TBBox kept = v.view.BBox;
    EXPECT_FALSE(v.view.ZoomMouseTo(10, 200)); // no width
    EXPECT_EQ(v.view.BBox.N, kept.N);
    EXPECT_TRUE(v.view.ZoomMouseTo(110, 60));

    // Half a pixel past a column rounds to the even one.
    View r(100, 100);
    AddSegment(r.doc, {{0.5, 0.5, 0}, {1.5, 1.5, 0}});
    r.view.ResetBBox(false, false);
    const double rmK = r.view.BBox.Rm * static_cast<double>(TGPXDraw::k);
    EXPECT_EQ(r.view.LoToX(0.5 + 2.5 / rmK), 2);
    EXPECT_EQ(r.view.LoToX(0.5 + 3.5 / rmK), 4);
}

TEST(GPXDrawViewport, ZoomAtKeepsThePositionUnderThePointer) {
    View v(1000, 500);
    AddSegment(v.doc, {{50.00, 10.00, 0}, {50.05, 10.10, 0}});
    v.view.ResetBBox(true, true);
    // In and out, about corners, the centre and an off-centre pixel; each step keeps the
    // anchor on its pixel and scales by the factor asked for.
    const struct {
        int x, y;
        double factor;
    } steps[] = {{0, 0, 1.25},    {999, 499, 1.25},   {500, 250, 0.8},
                 {137, 421, 3.0}, {811, 37, 1 / 3.0}, {1, 498, 1.1}};
    for (const auto &s : steps) {
        const double lo = v.view.XToLo(s.x), la = v.view.YToLa(s.y), rm = v.view.BBox.Rm;
        ASSERT_TRUE(v.view.ZoomAt(s.x, s.y, s.factor)) << s.x << "," << s.y;
        EXPECT_NEAR(v.view.BBox.Rm, rm * s.factor, 1e-9 * rm);
        EXPECT_EQ(v.view.LoToX(lo), s.x);
        EXPECT_EQ(v.view.LaToY(la), s.y);
        EXPECT_NEAR(v.view.XToLo(s.x), lo, 1e-12);
        EXPECT_NEAR(v.view.YToLa(s.y), la, 1e-12);
    }
    // The frame's own scale agrees with the one set: a later pan or box zoom starts from it.
    const double rm = v.view.BBox.Rm;
    v.view.MoveFromTo(10, 10, 20, 20);
    EXPECT_NEAR(v.view.BBox.Rm, rm, 1e-6 * rm);

    // Beyond the scales the map can show, and without a frame, nothing moves.
    const model::TBBox kept = v.view.BBox;
    EXPECT_FALSE(v.view.ZoomAt(500, 250, 1e12));
    EXPECT_FALSE(v.view.ZoomAt(500, 250, 1e-9));
    EXPECT_FALSE(v.view.ZoomAt(500, 250, 0));
    EXPECT_FALSE(v.view.ZoomAt(500, 250, std::nan("")));
    EXPECT_EQ(v.view.BBox.N, kept.N);
    EXPECT_EQ(v.view.BBox.O, kept.O);
    EXPECT_EQ(v.view.BBox.Rm, kept.Rm);
    View empty(100, 100);
    EXPECT_FALSE(empty.view.ZoomAt(50, 50, 2));
}

TEST(GPXDrawRender, PiecesTakeTheirLookFromTheFirstPoint) {
    View v(200, 100);
    v.view.Options.BackGroundColor = 0xFF000000;
    v.view.DepthColorShallow = 0xFF00FF00;
    v.view.MaxDepth = 1000;
    v.view.DepthColor = [](float offset) { return offset >= 0.5f ? 0xFF0000FFu : 0xFFFF0000u; };
    // left half: from depth 0 to 500; right half: from 500 to 0
    AddSegment(v.doc, {{50.0, 10.0, 0}, {50.0, 10.1, 500}, {50.0, 10.2, 0}});
    // a route around them: the view fits it, but routes are not drawn
    testdoc::AddRoute(v.doc, {{49.9, 9.9}, {50.2, 10.3}});
    AddSegment(v.doc, {{50.1, 10.0, 0}, {50.1, 10.2, 0}});
    AddSegment(v.doc, {{49.9, 10.1, 600}}); // one point: nothing to draw
    AddSegment(v.doc, {{50.15, 10.25, 300}});
    v.view.ResetBBox(true, true);
    v.view.Redraw();
    // The band of width 10 the Interpolator page previews over the map.
    auto band = [&] { return depth::BandImage(depth::ComputeBand(v.doc, v.view.Viewport(), 10)); };
    QImage shadow = band();
    const int yRow = v.view.LaToY(50.0);
    const int xLeft = (v.view.LoToX(10.0) + v.view.LoToX(10.1)) / 2;
    const int xRight = (v.view.LoToX(10.1) + v.view.LoToX(10.2)) / 2;
    EXPECT_EQ(v.image.Bitmap.pixel(xLeft, yRow), 0xFF00FF00u);
    EXPECT_EQ(v.image.Bitmap.pixel(xRight, yRow), 0xFF0000FFu);
    EXPECT_EQ(shadow.pixel(xLeft, yRow), 0xFFFFFFFFu);  // no depth: no band
    EXPECT_NE(shadow.pixel(xRight, yRow), 0xFFFFFFFFu); // band along soundings
    EXPECT_NE(shadow.pixel(xRight, yRow - 4), 0xFFFFFFFFu);
    EXPECT_EQ(shadow.pixel(xRight, yRow - 8), 0xFFFFFFFFu);
    // A lone sounding is not drawn, but the band holds a disc of its width around it.
    const int xLone = v.view.LoToX(10.25), yLone = v.view.LaToY(50.15);
    EXPECT_EQ(v.image.Bitmap.pixel(xLone, yLone), 0xFF000000u);
    EXPECT_NE(shadow.pixel(xLone + 3, yLone - 3), 0xFFFFFFFFu);
    EXPECT_EQ(shadow.pixel(xLone + 4, yLone - 4), 0xFFFFFFFFu);

    // Disabled segments are not drawn; a selected one is drawn wider on top.
    v.doc.trk.First()->Get(0)->SetEnabled(false);
    v.doc.Selection.Add(v.doc.trk.First()->Get(1));
    v.view.Redraw();
    shadow = band();
    EXPECT_EQ(v.image.Bitmap.pixel(xRight, yRow), 0xFF000000u);
    EXPECT_EQ(shadow.pixel(xRight, yRow), 0xFFFFFFFFu);
    const int ySel = v.view.LaToY(50.1);
    EXPECT_EQ(v.image.Bitmap.pixel(xLeft, ySel), kSelectedColor);
    EXPECT_EQ(v.image.Bitmap.pixel(xLeft, ySel + 1), kSelectedColor); // width 4
}

TEST(GPXDrawRender, CrossMarkerIsClipped) {
    View v(50, 50);
    AddSegment(v.doc, {{0, 0, 0}, {1, 1, 0}});
    v.view.ResetBBox(false, false);
    v.image.Bitmap.fill(0xFF000000);
    model::TPoint4D2 p;
    p.Longitude = v.view.XToLo(5);
    p.Latitude = v.view.YToLa(5);
    v.view.DrawPoint4D(&p, 0xFFFF0000);
    EXPECT_EQ(v.image.Bitmap.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(v.image.Bitmap.pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(v.image.Bitmap.pixel(10, 5), 0xFF000000u);
    // Off the raster or without a point nothing is drawn.
    const QImage before = v.image.Bitmap.copy();
    p.Longitude = v.view.XToLo(-40);
    v.view.DrawPoint4D(&p, 0xFF00FF00);
    v.view.DrawPoint4D(nullptr, 0xFF00FF00);
    EXPECT_EQ(v.image.Bitmap, before);
}

TEST(GPXDrawPicking, CutterRemovesPointsAndEmptiedLists) {
    View v(100, 100);
    testdoc::AddRoute(v.doc, {{50.2, 10.2}, {50.3, 10.3}});
    AddSegment(v.doc, {{50.1, 10.1, 0}, {50.9, 10.9, 0}});
    AddSegment(v.doc, {{50.4, 10.4, 0}});
    testdoc::AddPoints(v.doc.wpt, {{50.25, 10.25}});
    v.view.ResetBBox(false, false);
    // The box from (0.15 .. 0.5) in both directions; the segment's first point stays outside.
    const int left = v.view.LoToX(10.15), right = v.view.LoToX(10.5);
    const int top = v.view.LaToY(50.5), bottom = v.view.LaToY(50.15);
    v.view.MouseX = left, v.view.MouseY = top;
    v.view.CutterMouseTo(right, bottom);
    EXPECT_EQ(v.doc.wpt.Count(), 0);
    EXPECT_EQ(v.doc.rte.Count(), 0);
    ASSERT_EQ(v.doc.trk.Count(), 1);
    ASSERT_EQ(v.doc.trk[0]->Count(), 1);
    EXPECT_EQ(v.doc.trk[0]->First()->Count(), 2);

    // Points on the border survive; a track emptied of all its segments goes.
    model::TGPX &doc = v.doc;
    doc.trk.FreeAll();
    AddSegment(doc, {{50.5, 10.5, 0}});
    v.view.CutterTo({v.view.LoToX(10.5), 100 - v.view.LaToY(50.5), 100, 0});
    EXPECT_EQ(doc.trk.Count(), 1);
    v.view.CutterTo({0, 100, 100, 0});
    EXPECT_EQ(doc.trk.Count(), 0);
}

TEST(GPXDrawPicking, SelectForCutPicksTheEarlierOfEquallyNearPoints) {
    View v(100, 100);
    model::TGPXtrkseg *seg = AddSegment(v.doc, {{50, 10, 0}, {50, 10.2, 0}, {50, 10.1, 0}});
    model::TPoint4D2 where;
    where.Latitude = 50.05, where.Longitude = 10.1;
    v.view.SelectForCutSelected(where);
    EXPECT_EQ(v.view.wptSelection, nullptr); // nothing selected
    v.doc.Selection.Add(seg);
    v.view.SelectForCutSelected(where);
    EXPECT_EQ(v.view.wptSelection, seg->Get(2));
    where.Longitude = 10.15; // halfway between the second and the third point
    v.view.SelectForCutSelected(where);
    EXPECT_EQ(v.view.wptSelection, seg->Get(1));
    v.doc.Selection.Add(v.doc.wpt.Count() ? v.doc.wpt[0] : seg->Get(0));
    v.view.SelectForCutSelected(where); // two entries: unchanged
    EXPECT_EQ(v.view.wptSelection, seg->Get(1));
}

// The cutter with splitting: a segment that keeps points on both sides of a cut run ends
// there and goes on in a new segment, the same points in the same order; undo joins it again.
TEST(GPXDrawPicking, CutterSplitsSegmentsWhereItLeavesAGap) {
    struct Case {
        const char *points; // k kept, c cut (inside the box)
        std::vector<int> parts;
    };
    const Case cases[] = {{"kkkcckkkkk", {3, 5}},
                          {"kcckckkcck", {1, 1, 2, 1}},
                          {"cckkkkkkcc", {6}},
                          {"kkkkkkkkkk", {10}},
                          {"cccccccccc", {}}};
    for (const Case &c : cases) {
        for (bool recorded : {true, false}) {
            SCOPED_TRACE(std::string(c.points) + (recorded ? " recorded" : " unrecorded"));
            View v(100, 100);
            testdoc::Pts line;
            for (int i = 0; c.points[i]; ++i)
                line.push_back({c.points[i] == 'c' ? 50.5 : 50.1, 10 + i * 0.1, 300.0 + i});
            AddSegment(v.doc, line, 309);
            AddSegment(v.doc, {{50.1, 10, 0}, {50.1, 10.9, 0}}); // untouched
            v.view.ResetBBox(false, false);
            std::vector<model::TGPXwpt *> kept;
            for (const auto &p : v.doc.trk[0]->First()->Items())
                if (p->Latitude < 50.3)
                    kept.push_back(p.get());
            auto shape = [&] {
                std::vector<std::vector<model::TGPXwpt *>> out;
                for (const auto &t : v.doc.trk.Items())
                    for (const auto &s : t->Items()) {
                        out.emplace_back();
                        for (const auto &p : s->Items())
                            out.back().push_back(p.get());
                    }
                return out;
            };
            const auto before = shape();
            model::TEdit edit;
            // A band of latitudes across the whole width: the c points are strictly inside.
            v.view.CutterTo({-10, 100 - v.view.LaToY(50.6), 110, 100 - v.view.LaToY(50.4)},
                            recorded ? &edit : nullptr, true);
            ASSERT_EQ(v.doc.trk.Count(), 1);
            const model::TGPXtrk &track = *v.doc.trk[0];
            ASSERT_EQ(track.Count(), static_cast<int>(c.parts.size()) + 1);
            std::vector<model::TGPXwpt *> after;
            for (std::size_t k = 0; k < c.parts.size(); ++k) {
                EXPECT_EQ(track[static_cast<int>(k)]->Count(), c.parts[k]) << k;
                EXPECT_EQ(track[static_cast<int>(k)]->maxdepth, 309); // still soundings
                for (const auto &p : track[static_cast<int>(k)]->Items())
                    after.push_back(p.get());
            }
            EXPECT_EQ(after, kept);
            EXPECT_EQ(track.Last()->Count(), 2);
            if (!recorded)
                continue;
            const auto cut = shape();
            edit.Undo();
            EXPECT_EQ(shape(), before);
            edit.Redo();
            EXPECT_EQ(shape(), cut);
            edit.Undo();
            EXPECT_EQ(shape(), before);
        }
    }
    // Without splitting, the cut run is only taken out, as before.
    View v(100, 100);
    AddSegment(v.doc, {{50.1, 10, 1}, {50.5, 10.1, 1}, {50.1, 10.2, 1}});
    v.view.ResetBBox(false, false);
    v.view.CutterTo({-10, 100 - v.view.LaToY(50.6), 110, 100 - v.view.LaToY(50.4)});
    ASSERT_EQ(v.doc.trk[0]->Count(), 1);
    EXPECT_EQ(v.doc.trk[0]->First()->Count(), 2);
}

TEST(GPXDrawShoreline, PolygonsShoreCellsAndMask) {
    View v(100, 100);
    AddSegment(v.doc, {{50.0, 10.0, 0},
                       {50.0, 10.0, 0},
                       {50.0, 10.5, 0},
                       {50.5, 10.5, 0},
                       {50.5, 10.0, 0},
                       {50.0, 10.0, 0}});
    AddSegment(v.doc, {{50.2, 10.2, 0}, {50.2, 10.3, 0}, {50.3, 10.3, 0}, {50.3, 10.2, 0}});
    AddSegment(v.doc, {{50.4, 10.4, 0}}); // one point: two equal vertices, cuts out nothing
    AddSegment(v.doc, {{50.1, 10.1, 300}, {50.2, 10.2, 400}}, 400); // soundings: not shore
    v.view.ResetBBox(true, true);
    const depth::TShorelines shores = depth::BuildShorelines(v.doc, v.view.Viewport(), 100, 100);
    ASSERT_EQ(shores.Polygons.size(), 3u);
    ASSERT_EQ(shores.Polygons[0].size(), 5u); // the repeated first pixel collapses
    ASSERT_EQ(shores.Polygons[2].size(), 2u);
    EXPECT_EQ(shores.Polygons[2][0], shores.Polygons[2][1]);
    EXPECT_EQ(shores.PolygonsFloat[0][2].X, shores.Polygons[0][2].X);
    const depth::TPoint dot = shores.Polygons[2][0];
    EXPECT_TRUE(shores.Shore.Get(dot.X, dot.Y));
    const depth::TPoint corner = shores.Polygons[0][2]; // the north-east corner
    EXPECT_TRUE(shores.Shore.Get(corner.X, corner.Y));
    // Inside the outer shore is water, the island is cut out.
    EXPECT_TRUE(shores.Mask.Get(v.view.LoToX(10.1), v.view.LaToY(50.4)));
    EXPECT_FALSE(shores.Mask.Get(v.view.LoToX(10.27), v.view.LaToY(50.23)));
    EXPECT_FALSE(shores.Mask.Get(0, 0));
}

// A survey of many pieces is banded on several threads; its band must be the union of the
// bands of its segments taken one at a time, whatever way the rows are shared out.
TEST(Band, ManyPiecesGiveTheUnionOfTheirSegmentsBands) {
    View v(400, 300);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> step(-2e-5, 2e-5);
    std::vector<model::TGPXtrkseg *> segments;
    for (int s = 0; s < 50; ++s) {
        testdoc::Pts points;
        double lat = 47 + s * 1e-4, lon = 8;
        for (int i = 0; i < 1000; ++i) {
            lat += step(random), lon += 1e-5 + step(random);
            points.push_back({lat, lon, i % 50 == 0 ? 0.0 : 300.0}); // some outline pieces
        }
        segments.push_back(AddSegment(v.doc, points, 300));
    }
    v.view.ResetBBox(true, true);
    const depth::TBooleanArray whole = depth::ComputeBand(v.doc, v.view.Viewport(), 24);

    depth::TBooleanArray parts;
    parts.SetSize(400, 300);
    for (model::TGPXtrkseg *s : segments) {
        model::TGPX one;
        AddSegment(one, {})->CopyFrom(*s);
        const depth::TBooleanArray band = depth::ComputeBand(one, v.view.Viewport(), 24);
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 300; ++y)
                parts[x][y] |= band[x][y];
    }
    int cells = 0;
    for (int x = 0; x < 400; ++x)
        for (int y = 0; y < 300; ++y) {
            ASSERT_EQ(whole[x][y], parts[x][y]) << x << "," << y;
            cells += whole[x][y] != 0;
        }
    EXPECT_GT(cells, 1000);
}

// A dense survey comes back to the same pixel many times in a row. The band leaves out the
// pieces that stay on one, and must still be the band of every piece: here against every
// piece drawn, with runs broken by readings without depth, a segment that never moves and a
// lone sounding.
TEST(Band, PiecesThatStayOnAPixelChangeNothing) {
    View v(300, 200);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> step(-3e-5, 3e-5);
    std::vector<testdoc::Pts> segments(3);
    double lat = 47.001, lon = 8.001;
    for (int i = 0; i < 4000; ++i) {
        if (i % 7 == 0) // most soundings stay on the pixel of the one before
            lat += step(random), lon += 1e-5 + step(random);
        segments[i < 2500 ? 0 : 1].push_back({lat, lon, i % 300 == 0 ? 0.0 : 250.0});
    }
    segments[2] = {{47.0015, 8.002, 300}, {47.0015, 8.002, 300}, {47.0015, 8.002, 300}};
    for (const testdoc::Pts &points : segments)
        AddSegment(v.doc, points, 300);
    AddSegment(v.doc, {{47.002, 8.0005, 120}}, 120);
    v.view.ResetBBox(true, true);
    const mapview::TViewport frame = v.view.Viewport();

    // Every piece from a sounding with depth, and the lone sounding's disc.
    std::vector<std::vector<QPointF>> pieces;
    auto pixel = [&](const testdoc::Pt &p) {
        return QPointF(frame.LoToX(p.lon) + 0.5, frame.LaToY(p.lat) + 0.5);
    };
    for (const testdoc::Pts &points : segments)
        for (std::size_t i = 1; i < points.size(); ++i)
            if (points[i - 1].depth > 0)
                pieces.push_back({pixel(points[i - 1]), pixel(points[i])});
    pieces.push_back({pixel({47.002, 8.0005, 120}), pixel({47.002, 8.0005, 120})});

    for (const double width : {1.0, 9.0, 30.0}) {
        depth::TBooleanArray expected;
        expected.SetSize(300, 200);
        depth::FillRoundBands(300, 200, pieces, width, [&](int y, int from, int to) {
            for (int x = from; x <= to; ++x)
                expected[x][y] = 1;
        });
        const depth::TBooleanArray band = depth::ComputeBand(v.doc, frame, width);
        int cells = 0;
        for (int x = 0; x < 300; ++x)
            for (int y = 0; y < 200; ++y) {
                ASSERT_EQ(band[x][y], expected[x][y]) << x << "," << y << " width " << width;
                cells += band[x][y] != 0;
            }
        EXPECT_GT(cells, 300) << width;
    }
}

// The rows of a piece worked out several at once give the stretches one row at a time
// gives, for slanted, level, upright and zero-length pieces, lone points, ends on cell
// centres and pieces reaching past the raster.
TEST(Band, RowsAtOnceGiveTheSameStretches) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> at(-20, 140), turn(-6, 6);
    std::vector<std::vector<QPointF>> lines;
    for (int l = 0; l < 60; ++l) {
        std::vector<QPointF> line{{at(random), at(random)}};
        for (int i = 0; i < 40; ++i) {
            const QPointF last = line.back();
            switch (i % 5) {
            case 0: // level
                line.push_back({last.x() + turn(random), last.y()});
                break;
            case 1: // upright, from a cell centre
                line.push_back({std::floor(last.x()) + 0.5, last.y() + turn(random)});
                break;
            case 2: // no length
                line.push_back(last);
                break;
            default:
                line.push_back({last.x() + turn(random), last.y() + turn(random)});
            }
        }
        lines.push_back(line);
        lines.push_back({line.front(), line.front()}); // a lone point
    }
    auto stretches = [&](depth::BandRows paths, double width) {
        std::vector<std::array<int, 3>> out;
        depth::FillRoundBands(
            120, 100, lines, width,
            [&](int y, int from, int to) {
                out.push_back({y, from, to});
            },
            paths);
        return out;
    };
    for (const double width : {1.0, 7.0, 24.0, 51.5}) {
        const auto one = stretches(depth::BandRows::One, width);
        EXPECT_GT(one.size(), 50u);
        EXPECT_EQ(stretches(depth::BandRows::Widest, width), one) << width;
    }
}
