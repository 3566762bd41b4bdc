// What a sounding is, by the one rule and each of the ways a step widens or narrows it.
#include "model/Soundings.h"

#include "DocBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An outline holding a depth below a centimetre (as a shapefile's may), and a segment of
// soundings with every kind of point. A point's number is its longitude's thousandths.
void AddLake(model::TGPX &doc) {
    testdoc::Track(doc, "Shoreline").Segment({{47, 8, 0}, {47, 8.010, 0.5}});
    testdoc::Track(doc).Segment({{47.001, 8.001, 300},
                                 {47.001, 8.002, 0},
                                 {47.001, 8.003, -20},
                                 {47.001, 8.004, kNaN},
                                 {47.001, 8.005, 400, 0, true},
                                 {47.001, 8.006, 1e39},
                                 {95, 8.007, 200}},
                                500);
}

std::vector<int> Visited(const model::TGPX &doc, model::TSoundingRule rule,
                         model::TTrackSpan span = {}) {
    std::vector<int> points;
    model::ForEachSounding(
        doc, rule,
        [&](int, const model::TGPXtrkseg &, const model::TGPXwpt &p) {
            points.push_back(static_cast<int>(std::lround((p.Longitude - 8) * 1000)));
        },
        span);
    return points;
}

} // namespace

TEST(Soundings, WhatCountsUnderEachRule) {
    model::TGPX doc;
    AddLake(doc);
    struct Case {
        const char *what;
        model::TSoundingRule rule;
        std::vector<int> points;
    } cases[] = {
        {"a depth, in a segment of soundings, not a spike", {}, {1, 6, 7}},
        {"spikes too", {.Spikes = true}, {1, 5, 6, 7}},
        {"any segment", {.AnySegment = true}, {10, 1, 6, 7}},
        {"any depth", {.AnyDepth = true}, {1, 2, 3, 4, 6, 7}},
        {"a float's depth on the globe", {.Placeable = true}, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Visited(doc, c.rule), c.points);
    }
    EXPECT_EQ(Visited(doc, {}, {.First = 0, .End = 1}), std::vector<int>{});
    EXPECT_EQ(Visited(doc, {}, {.First = 1, .End = 5}), (std::vector<int>{1, 6, 7}));
}

// The greatest depth in whole centimetres: spikes in or out, each survey's offset added to
// its soundings but never to an outline's depths.
TEST(Soundings, GreatestDepthRecordedUnflaggedAndCorrected) {
    model::TGPX doc;
    testdoc::Track(doc).Segment({{47, 8, 90.7}}, 0); // an outline given a depth
    testdoc::Track(doc).Segment({{47, 8.001, 299.9}, {47, 8.002, 450, 0, true}}, 450);
    const std::vector<double> lifted{-100, -250}, sunk{0, 1e10};
    struct Case {
        const char *what;
        model::TSoundingRule rule;
        const std::vector<double> *offsets;
        std::int32_t depth;
    } cases[] = {
        {"recorded", {.Spikes = true, .AnySegment = true}, nullptr, 450},
        {"unflagged, truncated", {.AnySegment = true}, nullptr, 299},
        {"soundings only", {}, nullptr, 299},
        {"corrected: the outline keeps its depth", {.AnySegment = true}, &lifted, 90},
        {"corrected beyond what an int holds", {}, &sunk, 2147483647},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(model::GreatestDepth(doc, c.rule, c.offsets), c.depth);
    }
    EXPECT_EQ(model::GreatestDepth(*doc.trk[0]->First(), {.Spikes = true}), 90);
    EXPECT_EQ(model::CountPoints(doc), 3);
    EXPECT_EQ(model::CountPoints(doc, 3), 3 + 2 * 3);
}

// What no file can rightly hold: a position off the globe takes the point out of every
// list, a depth deeper than any sea (or not a number) only the depth.
TEST(Soundings, ImplausiblePointsAndDepthsAreLeftOut) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    model::TGPX doc;
    testdoc::AddPoints(doc.wpt, {{95, 8}, {47, 8}});
    testdoc::AddRoute(doc, {{47, 180.5}});
    testdoc::Track(doc).Segment({{90, -180, 300}, // the edges of the globe are on it
                                 {-90.0001, 8, 300},
                                 {kNaN, 8, 300},
                                 {47, -kInf, 300},
                                 {47, 8.001, 1200000}, // 12,000 m
                                 {47, 8.002, 1200000.5},
                                 {47, 8.003, 1e300},
                                 {47, 8.004, -1e300},
                                 {47, 8.005, kInf},
                                 {47, 8.006, kNaN},
                                 {47, 8.007, -20}}, // above the surface: no reading, kept
                                1200000);
    model::TImplausible dropped;
    model::DropImplausible(doc, dropped);
    EXPECT_EQ(dropped.OffTheGlobe, 5);
    EXPECT_EQ(dropped.ImpossibleDepths, 5);
    ASSERT_EQ(doc.wpt.Count(), 1);
    EXPECT_EQ(doc.wpt[0]->Latitude, 47);
    EXPECT_TRUE(doc.rte[0]->Empty());
    std::vector<double> depths;
    for (const auto &p : doc.trk[0]->First()->Items())
        depths.push_back(p->HBdepth);
    EXPECT_EQ(depths, (std::vector<double>{300, 1200000, 0, 0, 0, 0, 0, -20}));
    EXPECT_EQ(doc.trk[0]->First()->Get(1)->Longitude, 8.001); // the order is kept

    model::TImplausible none;
    model::DropImplausible(doc, none); // what is left is all plausible
    EXPECT_EQ(none.OffTheGlobe + none.ImpossibleDepths, 0);
}
