// Survey plans on a generated lake with two islands, measured in metres against the lake's
// own outline: lines off every shore, parallel and a spacing apart, covering the water;
// gap lines that cover what a half survey left; plans written as the units load them.
#include "formats/HTConvert.h"
#include "model/GPX.h"
#include "pipeline/SurveyPlan.h"
#include "support/Error.h"
#include "support/Geodesy.h"

#include "DocBuilder.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <vector>

namespace {

using pipeline::TPlanSettings;
using pipeline::TSurveyPlan;
using pipeline::TSurveyPlanner;
using pipeline::TXY;

// The lake's centre is the origin of a flat metre frame, with X to the east and Y to the north,
// which ToXY and ToPt convert to and from.
constexpr double kLat0 = 46.8, kLon0 = 7.2;
// One scale of metres per degree, taken at the centre's latitude, serves the whole lake, so the
// frame is flat and exact only near kLat0.
const support::TDegreeMetres kM = support::EllipsoidDegreeMetres(kLat0);

// Degrees off the centre times metres per degree; a point 0.001 degree east of kLon0 lands at X =
// 0.001 * kM.Longitude, Y = 0.
TXY ToXY(double lat, double lon) {
    return {(lon - kLon0) * kM.Longitude, (lat - kLat0) * kM.Latitude};
}
// The depth defaults to 0, which the outline points take; the half survey in the gap test passes
// 300.
testdoc::Pt ToPt(TXY p, double depth = 0) {
    return {kLat0 + p.Y / kM.Latitude, kLon0 + p.X / kM.Longitude, depth};
}

// An elliptic lake 1200 x 700 m, its long axis east-west, with two round islands.
struct TLake {
    // Ring 0 is the outer shore and the rest are islands; InWater and FromShore treat every ring
    // alike.
    std::vector<std::vector<TXY>> rings;

    TLake() {
        // The outer ellipse gets 360 vertices and each island 72, so the straight chords lie
        // slightly inside the true curves.
        rings.push_back(Circle({0, 0}, 600, 350, 360));
        rings.push_back(Circle({-220, 60}, 70, 70, 72));
        rings.push_back(Circle({230, -90}, 45, 45, 72));
    }
    // Returns n points at equal angle steps around c, with a and b as the half-axes along X and Y;
    // the ring is left open, because AddTo repeats the first point to close it.
    static std::vector<TXY> Circle(TXY c, double a, double b, int n) {
        std::vector<TXY> out;
        for (int i = 0; i < n; ++i) {
            const double t = 2 * std::numbers::pi * i / n;
            out.push_back({c.X + a * std::cos(t), c.Y + b * std::sin(t)});
        }
        return out;
    }
    // Each ring becomes its own segment of one track named "Shoreline", the outline the planner is
    // built from here.
    void AddTo(model::TGPX &doc) const {
        testdoc::TTrack shore = testdoc::Track(doc, "Shoreline");
        for (const auto &ring : rings) {
            testdoc::Pts pts;
            for (TXY p : ring)
                pts.push_back(ToPt(p));
            pts.push_back(pts.front());
            shore.Segment(pts);
        }
    }
    // An even-odd ray cast towards +X over every edge of every ring, with j trailing i so the
    // closing edge from the last vertex back to the first is tested; an edge with equal Y at both
    // ends fails the first test and is never divided by.
    bool InWater(TXY p) const {
        int inside = 0;
        for (const auto &ring : rings)
            for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
                if ((ring[i].Y > p.Y) != (ring[j].Y > p.Y) &&
                    p.X < (ring[j].X - ring[i].X) * (p.Y - ring[i].Y) / (ring[j].Y - ring[i].Y) +
                              ring[i].X)
                    inside ^= 1;
        // Exactly one crossing parity set means inside the outer shore and outside every island,
        // since a point on an island lies inside two rings.
        return inside == 1;
    }
    // Returns the least distance to any edge of any ring, islands included, by dropping p onto
    // each edge and clamping the foot to the edge's ends.
    double FromShore(TXY p) const {
        double best = 1e300;
        for (const auto &ring : rings)
            for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
                const TXY a = ring[j], b = ring[i];
                const double dx = b.X - a.X, dy = b.Y - a.Y;
                // t is where p's foot falls along a to b in units of the edge; a p beyond b gives
                // t > 1, which is clamped to 1, so the distance is then to b itself.
                double t = ((p.X - a.X) * dx + (p.Y - a.Y) * dy) / (dx * dx + dy * dy);
                t = std::clamp(t, 0.0, 1.0);
                best = std::min(best, std::hypot(p.X - a.X - t * dx, p.Y - a.Y - t * dy));
            }
        return best;
    }
};

using TLines = std::vector<std::vector<TXY>>;

// Converts each plan line into the metre frame, keeping the order of the lines and of their
// vertices.
TLines LinesXY(const TSurveyPlan &plan) {
    TLines out;
    for (const auto &line : plan.Lines) {
        std::vector<TXY> &xy = out.emplace_back();
        for (const auto &v : line)
            xy.push_back(ToXY(v.Latitude, v.Longitude));
    }
    return out;
}

// Soundings every 2 m along the lines, as a boat following them records.
std::vector<TXY> Soundings(const TLines &lines) {
    std::vector<TXY> out;
    for (const auto &line : lines)
        for (std::size_t k = 1; k < line.size(); ++k) {
            const TXY a = line[k - 1], b = line[k];
            // Steps of about 2 m, truncated, and at least one, so a short segment still yields
            // both of its ends; a 9.5 m segment gives n = 4 and steps of 2.375 m, and a vertex
            // shared by two segments is pushed twice.
            const int n = std::max(1, static_cast<int>(std::hypot(b.X - a.X, b.Y - a.Y) / 2));
            for (int i = 0; i <= n; ++i)
                out.push_back({a.X + (b.X - a.X) * i / n, a.Y + (b.Y - a.Y) * i / n});
        }
    return out;
}

// The share of the water beyond `margin` from the shore (on a 5 m raster) within `reach` of
// a sounding.
double CoveredBeyondMargin(const TLake &lake, const std::vector<TXY> &soundings, double margin,
                           double reach) {
    // Soundings are binned into square cells as wide as reach, so any sounding within reach of a
    // point lies in its cell or one of the eight around it, and only those nine are searched.
    std::map<std::pair<int, int>, std::vector<TXY>> buckets;
    auto key = [&](TXY p) {
        // floor rather than a cast keeps negative coordinates in the cell below: X = -0.5 with a
        // reach of 20 falls in cell -1, not 0.
        return std::pair{static_cast<int>(std::floor(p.X / reach)),
                         static_cast<int>(std::floor(p.Y / reach))};
    };
    for (TXY s : soundings)
        buckets[key(s)].push_back(s);
    int water = 0, covered = 0;
    // Off the lines' round offsets, where a point midway between two lines is exactly half
    // a spacing from each and a sounding 1 m along the line a hair farther.
    for (double x = -601.3; x <= 600; x += 5)
        for (double y = -351.7; y <= 350; y += 5) {
            const TXY p{x, y};
            // Land and water nearer than margin to any shore or island count towards neither
            // total.
            if (!lake.InWater(p) || lake.FromShore(p) < margin)
                continue;
            ++water;
            const auto [kx, ky] = key(p);
            bool near = false;
            for (int dx = -1; dx <= 1 && !near; ++dx)
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    if (auto it = buckets.find({kx + dx, ky + dy}); it != buckets.end())
                        for (TXY s : it->second)
                            near = near || std::hypot(s.X - p.X, s.Y - p.Y) <= reach;
            covered += near ? 1 : 0;
        }
    // The share counts raster points, each standing for a 5 m square of water.
    return static_cast<double>(covered) / water;
}

// Matches may overlap, since each search resumes one character past the last hit.
std::size_t Count(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Sums the length of every line in metres; the runs between lines are not counted.
double LinesLength(const TLines &lines) {
    double length = 0;
    for (const auto &line : lines)
        for (std::size_t k = 1; k < line.size(); ++k)
            length += std::hypot(line[k].X - line[k - 1].X, line[k].Y - line[k - 1].Y);
    return length;
}

// atan2 of (dx, dy) gives a bearing clockwise from north, folded into [0, 180) so a line and its
// reverse agree; going from (0,0) to (-1,0) gives -90 + 360 = 270, and 270 mod 180 = 90, the same
// as going east.
double DirectionDeg(TXY a, TXY b) {
    return std::fmod(std::atan2(b.X - a.X, b.Y - a.Y) * 180 / std::numbers::pi + 360, 180);
}

// The lake's outlines in a project of their own.
struct SurveyPlan : ::testing::Test {
    // The constructor writes the shoreline into doc before each test body runs.
    const TLake lake;
    model::TGPX doc;
    SurveyPlan() { lake.AddTo(doc); }
};

} // namespace

TEST_F(SurveyPlan, LinesStayOffEveryShoreRunParallelASpacingApartAndCoverTheWater) {
    // A single planner serves all three headings.
    const TSurveyPlanner planner(doc);
    for (double heading : {30.0, 90.0, 151.0}) {
        SCOPED_TRACE("heading " + std::to_string(heading));
        TPlanSettings s;
        s.SpacingM = 40;
        s.HeadingDeg = heading;
        s.CrossEvery = 5;
        const TSurveyPlan plan = planner.Plan(s);
        const auto lines = LinesXY(plan);
        ASSERT_GT(plan.CrossLines, 0);
        ASSERT_GT(lines.size(), 20u);

        // Lines before index ShoreLaps count as shore laps and are left out of the direction
        // checks, and the last CrossLines lines count as cross lines.
        ASSERT_GT(plan.ShoreLaps, 0);
        for (const auto &line : lines)
            for (TXY p : line) {
                EXPECT_TRUE(lake.InWater(p));
                // Every vertex must lie in the water and at least 20 m, with 5 cm of slack, from
                // every shore and island.
                EXPECT_GE(lake.FromShore(p), 20 - 0.05);
            }
        // The lines parallel to the heading (cross lines at right angles), their offsets
        // across the heading a spacing apart.
        const auto laps = static_cast<std::size_t>(plan.ShoreLaps);
        const std::size_t crossFrom = lines.size() - static_cast<std::size_t>(plan.CrossLines);
        std::vector<double> offsets;
        const double h = heading * std::numbers::pi / 180;
        for (std::size_t i = laps; i < lines.size(); ++i) {
            ASSERT_EQ(lines[i].size(), 2u);
            const TXY a = lines[i][0], b = lines[i][1];
            // Main lines should run along the heading and cross lines at right angles to it, both
            // folded mod 180; at heading 151 a cross line wants 241 mod 180 = 61.
            const double want = std::fmod(heading + (i < crossFrom ? 0 : 90), 180);
            double diff = std::fabs(DirectionDeg(a, b) - want);
            // The difference wraps at 180, so bearings of 179.95 and 0.02 differ by 0.07.
            diff = std::min(diff, 180 - diff);
            EXPECT_LT(diff, 0.1);
            // The offset is a's coordinate across the heading; at heading 90 it comes to -Y, the
            // line's north-south position.
            if (i < crossFrom)
                offsets.push_back(a.X * std::cos(h) - a.Y * std::sin(h));
        }
        std::sort(offsets.begin(), offsets.end());
        for (std::size_t i = 1; i < offsets.size(); ++i) {
            const double step = offsets[i] - offsets[i - 1];
            // Steps of 1 m or less come from one line split around an island; every other step
            // must be the 40 m spacing within 0.4 m.
            if (step > 1) { // pieces of one line share its offset
                EXPECT_NEAR(step, 40, 0.4);
            }
        }
        // At least 99% of the raster water 20 m or more from shore must lie within 20 m of a
        // simulated sounding.
        EXPECT_GE(CoveredBeyondMargin(lake, Soundings(lines), 20, 20), 0.99);
        EXPECT_GT(plan.CoveredShareAfter, 0.9);
        // The document holds no soundings yet, so nothing was covered before.
        EXPECT_EQ(plan.CoveredShareBefore, 0);
    }
}

TEST_F(SurveyPlan, AutoHeadingRunsAlongTheLongAxisForTheFewestTurns) {
    TPlanSettings s;
    s.SpacingM = 50;
    const TSurveyPlan plan = TSurveyPlanner(doc).Plan(s);
    // With no heading set, the planner should choose about 90 degrees, east-west along the 1200 m
    // axis.
    EXPECT_NEAR(plan.HeadingDeg, 90, 2);
    s.HeadingDeg = 0;
    // North-south lines across the 1200 m length need more lines than east-west lines across the
    // 700 m width.
    EXPECT_LT(plan.Lines.size(), TSurveyPlanner(doc).Plan(s).Lines.size());
    // The time is the length at 8 km/h: 12000 m gives 12 / 8 = 1.5 h, or 90 minutes.
    EXPECT_NEAR(plan.Minutes, plan.LengthM / 1000 / 8 * 60, 1e-9);
}

TEST_F(SurveyPlan, GapLinesCoverOnlyWhatAHalfSurveyLeft) {
    TPlanSettings s;
    s.SpacingM = 40;
    const auto full = LinesXY(TSurveyPlanner(doc).Plan(s));

    // The southern half surveyed along the full plan's lines.
    std::vector<TXY> surveyed;
    // This track becomes doc.trk[1], after the shoreline, and keeps only the soundings south of Y
    // = 0, at depth 300.
    testdoc::TTrack survey = testdoc::Track(doc, "Day 1");
    for (const auto &line : full) {
        testdoc::Pts pts;
        for (TXY p : Soundings({line}))
            if (p.Y < 0) {
                surveyed.push_back(p);
                pts.push_back(ToPt(p, 300));
            }
        // A single point cannot form a segment, so lines that barely touch the south add none.
        if (pts.size() > 1)
            survey.Segment(pts, 300);
    }
    s.OnlyGaps = true;
    const TSurveyPlan plan = TSurveyPlanner(doc).Plan(s);
    const auto gaps = LinesXY(plan);
    ASSERT_FALSE(gaps.empty());
    EXPECT_LT(LinesLength(gaps), LinesLength(full) / 2);
    for (const auto &line : gaps)
        EXPECT_GT(std::max(line.front().Y, line.back().Y), -20);
    // About half the water counts as covered before the gap lines are added.
    EXPECT_GT(plan.CoveredShareBefore, 0.3);
    EXPECT_LT(plan.CoveredShareBefore, 0.6);
    EXPECT_GT(plan.CoveredShareAfter, 0.9);

    std::vector<TXY> after = Soundings(gaps);
    after.insert(after.end(), surveyed.begin(), surveyed.end());
    EXPECT_LT(CoveredBeyondMargin(lake, surveyed, 20, 20), 0.6);
    EXPECT_GE(CoveredBeyondMargin(lake, after, 20, 20), 0.99);
    // The tour starts at the survey's first sounding's side of the lake.
    const TXY start =
        ToXY(doc.trk[1]->Get(0)->Get(0)->Latitude, doc.trk[1]->Get(0)->Get(0)->Longitude);
    // The tour's first line must start at whichever line end lies nearest the first recorded
    // sounding.
    const TXY first = gaps[0].front();
    const double firstLeg = std::hypot(first.X - start.X, first.Y - start.Y);
    for (const auto &line : gaps)
        for (TXY end : {line.front(), line.back()})
            EXPECT_LE(firstLeg, std::hypot(end.X - start.X, end.Y - start.Y) + 1e-6);
}

TEST_F(SurveyPlan, RefusesWhatItCannotPlan) {
    model::TGPX noShore;
    testdoc::Track(noShore).Segment({{46.8, 7.2, 300}, {46.801, 7.201, 400}}, 400);
    // A document without the "Shoreline" track cannot give a planner.
    EXPECT_THROW(TSurveyPlanner{noShore}, support::Error);

    const TSurveyPlanner planner(doc);
    // A spacing of zero, a negative spacing, NaN and 0.01 m are all refused.
    for (double spacing : {0.0, -5.0, std::nan(""), 0.01}) {
        TPlanSettings s;
        s.SpacingM = spacing;
        EXPECT_THROW(planner.Plan(s), support::Error) << spacing;
    }
    TPlanSettings wide;
    wide.SpacingM = 40;
    // An empty plan comes back without a throw, but writing it throws.
    wide.MarginM = 1000; // no water this far from every shore
    const TSurveyPlan empty = planner.Plan(wide);
    EXPECT_TRUE(empty.Lines.empty());
    testutil::TempDir dir;
    EXPECT_THROW(pipeline::WritePlan(empty, (dir.path / "empty.gpx").string()), support::Error);
}

TEST_F(SurveyPlan, WrittenAsRouteTrackKmlAndHtFilesInDrivingOrder) {
    TPlanSettings s;
    s.SpacingM = 30;
    const TSurveyPlan plan = TSurveyPlanner(doc).Plan(s);
    const std::size_t n = plan.Lines.size();

    testutil::TempDir tmp;
    const std::string dir = tmp.path.string();
    EXPECT_EQ(pipeline::WritePlan(plan, dir + "/route.gpx").size(), 1u);
    const std::string route = testutil::ReadBytes(dir + "/route.gpx");
    EXPECT_NE(route.find("<rte>"), std::string::npos);
    EXPECT_NE(route.find("L001A"), std::string::npos);
    std::size_t points = 0;
    for (const auto &line : plan.Lines)
        points += line.size();
    // The route holds one route point per vertex of every line.
    EXPECT_EQ(Count(route, "<rtept"), points);

    pipeline::WritePlan(plan, dir + "/track.gpx", pipeline::TPlanShape::Track);
    const std::string track = testutil::ReadBytes(dir + "/track.gpx");
    EXPECT_EQ(Count(track, "<trkseg"), n);

    pipeline::WritePlan(plan, dir + "/plan.kml");
    EXPECT_EQ(Count(testutil::ReadBytes(dir + "/plan.kml"), "<LineString"), n);

    const std::string ht = dir + "/card";
    // A directory as the target gives HT files, one here, which are read back to check the count
    // of points and the first position.
    std::filesystem::create_directories(ht);
    const std::vector<std::string> files = pipeline::WritePlan(plan, ht);
    ASSERT_EQ(files.size(), 1u);
    model::TGPX back;
    formats::THTConvert reader(&back, "", files[0]);
    ASSERT_TRUE(reader.ReadHT());
    EXPECT_EQ(model::CountPoints(back), static_cast<std::int64_t>(points));
    const auto &first = *back.trk[0]->Get(0)->Get(0);
    // A tolerance of 1e-4 degree is about 11 m in latitude.
    EXPECT_NEAR(first.Latitude, plan.Lines[0][0].Latitude, 1e-4);
    EXPECT_NEAR(first.Longitude, plan.Lines[0][0].Longitude, 1e-4);

    // The .shp extension is refused with a FileError.
    EXPECT_THROW(pipeline::WritePlan(plan, dir + "/plan.shp"), support::FileError);
}
