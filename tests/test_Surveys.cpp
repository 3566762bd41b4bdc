/*
 * Tests survey grouping of tracks, the estimate of each survey's water-level offset from where
 * surveys cross, and the survey marks kept through a GPX save and load. Lake builds a document of
 * synthetic surveys of one lake through surveylake, keeps the TSurvey made for each, and collects
 * the lines EstimateLevelOffsets logs. The tests compare estimates with the known level
 * differences and the corrected depths with the true bottom. They also cover spikes and flagged
 * soundings, inputs with nothing to estimate, and surveys made of single points. Marks must
 * survive export and be removed again on read.
 */
#include "soundings/Levels.h"

#include "formats/GPXFile.h"
#include "pipeline/ProjectLoader.h"
#include "support/AtomicFile.h"

#include "DocBuilder.h"
#include "SurveyLake.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <regex>

using soundings::TLevelEstimate;
using soundings::TSurvey;
using surveylake::TDay;

namespace {

// The same lake on four days, each with its own line direction and water level.
const std::vector<TDay> kDays = {
    {.LevelCm = 0, .AngleDeg = 0, .Day = 3, .Seed = 11},
    {.LevelCm = 18, .AngleDeg = 90, .Day = 9, .Seed = 12},
    {.LevelCm = -9.5, .AngleDeg = 45, .Day = 17, .Seed = 13},
    {.LevelCm = 31, .AngleDeg = 135, .Day = 24, .Seed = 14},
};

// Document and surveys built side by side: each survey covers tracks of doc, and log holds only
// the lines of the last Estimate.
struct Lake {
    model::TGPX doc;
    std::vector<TSurvey> surveys;
    std::vector<std::string> log;

    void Add(const std::string &name, int track) {
        // One survey over the single track at index track.
        surveys.push_back(soundings::MakeSurvey(doc, name, track, 1));
    }
    // Days are named by their position among all surveys so far, so after two surveys the next is
    // day3.gpx; AddSurvey gives the track index it added.
    void AddDays(const std::vector<TDay> &days) {
        for (const TDay &d : days)
            Add("day" + std::to_string(surveys.size() + 1) + ".gpx", surveylake::AddSurvey(doc, d));
    }
    // reference is an index into surveys; that survey is held at offset 0 and the others are
    // estimated against it.
    std::vector<TLevelEstimate> Estimate(std::size_t reference,
                                         const soundings::TLevelSettings &settings = {}) {
        // Cleared first so each estimate's lines can be checked on their own, e.g. one line per
        // survey.
        log.clear();
        return soundings::EstimateLevelOffsets(doc, surveys, reference, settings,
                                               [this](const std::string &l) { log.push_back(l); });
    }
    // Joined with newlines, for substring checks and failure messages.
    std::string Log() const {
        std::string all;
        for (const auto &l : log)
            all += l + "\n";
        return all;
    }
};

// RMS in cm at the soundings between the depths as gathered (recorded + the survey's offset)
// and the true bottom below the reference day's level.
double RmsToBottom(const Lake &lake, double referenceLevel) {
    // One offset per track index, from the survey covering it; e.g. surveys over track 0 (offset
    // 0) and tracks 1 to 2 (offset -12.5) give {0, -12.5, -12.5}.
    const std::vector<double> offsets =
        soundings::TrackOffsetsCm(lake.surveys, lake.doc.trk.Count());
    double sum = 0;
    long long n = 0;
    for (int t = 0; t < lake.doc.trk.Count(); ++t)
        for (const auto &s : lake.doc.trk[t]->Items())
            for (const auto &p : s->Items()) {
                // The true depth at the sounding's position, shifted by the reference day's level.
                const double truth = surveylake::Bottom(surveylake::XOf(p->Longitude),
                                                        surveylake::YOf(p->Latitude)) +
                                     referenceLevel;
                // The recorded depth corrected by its track's offset, minus the truth, squared.
                sum += (p->HBdepth + offsets[t] - truth) * (p->HBdepth + offsets[t] - truth);
                ++n;
            }
    return std::sqrt(sum / n);
}

// Points at one spot of the given depths and times.
testdoc::Pts Spot(std::vector<std::pair<double, double>> depthAndTime) {
    // Every point at the same position, so only depth and time differ.
    testdoc::Pts points;
    for (auto [d, t] : depthAndTime)
        points.push_back({47, 8, d, t});
    return points;
}

} // namespace

TEST(Surveys, SurveyCountsItsSoundingsAndDates) {
    model::TGPX doc;
    // Track 0: a single sounding.
    testdoc::Track(doc).Segment(Spot({{300, 45000}}), 500);
    // Track 1: zero depths count neither as soundings nor for times, and a time of 0 gives no
    // date. Soundings: 410, 420, 150, 140, so four. Dates come from 45100.5, 45100.25 and
    // 45100.75, giving 45100.25 to 45100.75.
    testdoc::Track(doc)
        .Segment(Spot({{0, 45400}, {0, 45500}}), 0)                        // an outline
        .Segment(Spot({{410, 45100.5}, {0, 45000}, {420, 45100.25}}), 420) // a zero reading
        .Segment(Spot({{150, 0}, {140, 45100.75}}), 150);

    // Only track 1 exists within the range, so only its soundings are counted.
    TSurvey s = soundings::MakeSurvey(doc, "day.gpx", 1, 5); // the range reaches past the tracks
    EXPECT_EQ(s.Name, "day.gpx");
    EXPECT_EQ(s.Soundings, 4);
    EXPECT_EQ(s.FirstTime, 45100.25);
    EXPECT_EQ(s.LastTime, 45100.75);
    EXPECT_EQ(s.OffsetCm, 0);

    std::vector<TSurvey> surveys = {soundings::MakeSurvey(doc, "a.gpx", 0, 1), s};
    EXPECT_EQ(surveys[0].Soundings, 1);
    // An estimate that is not connected leaves its survey's offset alone; a connected one sets it.
    soundings::ApplyLevelEstimates(
        surveys, {{.OffsetCm = 7, .Connected = false}, {.OffsetCm = -12.5, .Connected = true}});
    EXPECT_EQ(surveys[0].OffsetCm, 0);
    EXPECT_EQ(soundings::TrackOffsetsCm(surveys, 3), (std::vector<double>{0, -12.5, -12.5}));
}

TEST(Surveys, EstimatesMatchTheKnownLevels) {
    Lake lake;
    lake.AddDays(kDays);
    for (std::size_t ref : {std::size_t{0}, std::size_t{2}}) {
        SCOPED_TRACE("reference day " + std::to_string(ref + 1));
        const std::vector<TLevelEstimate> est = lake.Estimate(ref);
        ASSERT_EQ(est.size(), kDays.size());
        // One log line per survey, reference included.
        ASSERT_EQ(lake.log.size(), kDays.size()) << lake.Log();
        // Name, signed offset to one decimal, then either its sigma or "(reference)", then the
        // crossing count.
        const std::regex line(
            R"re(Levels: day\d\.gpx: [+-]\d+\.\d cm( ± \d+\.\d cm| \(reference\)))re"
            R"re( from \d+ crossings)re");
        for (std::size_t i = 0; i < kDays.size(); ++i) {
            // Offset that brings day i to the reference's level; e.g. reference day 3 (-9.5) and
            // day 4 (31) give -40.5 cm.
            const double truth = kDays[ref].LevelCm - kDays[i].LevelCm;
            EXPECT_TRUE(est[i].Connected);
            // Three sigma, but never tighter than 3 cm.
            EXPECT_NEAR(est[i].OffsetCm, truth, std::max(3 * est[i].SigmaCm, 3.0));
            EXPECT_GT(est[i].Crossings, 1000);
            EXPECT_TRUE(std::regex_match(lake.log[i], line)) << lake.log[i];
            std::cout << "  day " << i + 1 << ": truth " << truth << " cm, estimate "
                      << est[i].OffsetCm << " cm +- " << est[i].SigmaCm << " cm from "
                      << est[i].Crossings << " crossings\n";
        }
        // The reference is held at exactly 0, not merely near it.
        EXPECT_EQ(est[ref].OffsetCm, 0);
        EXPECT_NE(lake.log[ref].find(" (reference) from "), std::string::npos);

        // Offsets applied in the previous pass are undone, so before measures the uncorrected
        // depths.
        for (TSurvey &s : lake.surveys)
            s.OffsetCm = 0;
        const double before = RmsToBottom(lake, kDays[ref].LevelCm);
        soundings::ApplyLevelEstimates(lake.surveys, est);
        const double after = RmsToBottom(lake, kDays[ref].LevelCm);
        std::cout << "  RMS to the true bottom: " << before << " cm uncorrected, " << after
                  << " cm corrected (noise " << kDays[0].NoiseCm << " cm)\n";
        // Corrected depths must come within 1.25 times the simulated noise of the bottom.
        EXPECT_LT(after, 1.25 * kDays[0].NoiseCm);
        // The correction must cut the RMS to under a third.
        EXPECT_GT(before, 3 * after);
    }

    // The pair search split over threads finds the same pairs in the same order.
    soundings::TLevelSettings one, three;
    // The same estimate run on one thread and on three.
    one.Threads = 1, three.Threads = 3;
    // Exact equality: the thread split must not change the sum order of the estimate.
    const std::vector<TLevelEstimate> a = lake.Estimate(1, one), b = lake.Estimate(1, three);
    for (std::size_t i = 0; i < kDays.size(); ++i) {
        EXPECT_EQ(a[i].OffsetCm, b[i].OffsetCm) << i;
        EXPECT_EQ(a[i].SigmaCm, b[i].SigmaCm) << i;
        EXPECT_EQ(a[i].Crossings, b[i].Crossings) << i;
    }
}

TEST(Surveys, SpikesOnOneTrackDoNotMoveTheEstimate) {
    Lake clean, spiked;
    clean.AddDays(kDays);
    spiked.AddDays(kDays);
    // Day 2: a 30 m stretch read 4 m too deep on its longer lines, and a lone spike every
    // 40 soundings.
    const model::TGPXtrk &trk = *spiked.doc.trk[spiked.surveys[1].FirstTrack];
    // Counts across all segments of the track, so the lone spikes continue from one segment into
    // the next.
    int n = 0;
    for (const auto &s : trk.Items()) {
        // Every 40th sounding gets 250 added.
        for (const auto &p : s->Items())
            if (++n % 40 == 0)
                p->HBdepth += 250;
        // Only segments of more than 300 soundings get soundings 100 to 119 raised by 400.
        if (s->Count() > 300)
            for (int i = 100; i < 120; ++i)
                (*s)[i]->HBdepth += 400;
    }
    const std::vector<TLevelEstimate> a = clean.Estimate(0), b = spiked.Estimate(0);
    for (std::size_t i = 0; i < kDays.size(); ++i) {
        std::cout << "  day " << i + 1 << ": " << a[i].OffsetCm << " cm clean, " << b[i].OffsetCm
                  << " cm with spikes\n";
        // Spikes may move no estimate by more than half a centimetre.
        EXPECT_NEAR(a[i].OffsetCm, b[i].OffsetCm, 0.5) << i;
    }
}

// Input with nothing (or not everything) to estimate: a clear line each, offsets stay 0.
TEST(Surveys, InputWithNothingToEstimateSaysWhy) {
    // A builder that adds the given days, so cases can list days as data.
    auto Days = [](std::vector<TDay> days) { return [days](Lake &lake) { lake.AddDays(days); }; };
    // Shifted 5000 m along x, both far lakes lie away from the surveyed one and cross none of its
    // lines.
    const TDay farLake = {.LevelCm = 10, .AngleDeg = 90, .ShiftXM = 5000, .Day = 5, .Seed = 3};
    const TDay farLake2 = {.LevelCm = 20, .AngleDeg = 0, .ShiftXM = 5000, .Day = 6, .Seed = 4};
    // Day 0 gives surveys without times, which the log reports while the estimate still goes
    // ahead.
    const TDay noTimes0 = {.LevelCm = 0, .AngleDeg = 0, .Day = 0, .Seed = 5};
    const TDay noTimes1 = {.LevelCm = 12, .AngleDeg = 90, .Day = 0, .Seed = 6};
    // A track along the depth contour 0.9 of the radius out, flat along itself, and short
    // lines straight down the bank across it, steep: they meet only on the bank.
    auto SteepOnly = [](Lake &lake) {
        // 1260 points along the ellipse at 0.9 of the lake's half-axes.
        std::vector<std::pair<double, double>> ring;
        for (int k = 0; k < 1260; ++k)
            ring.push_back({0.9 * surveylake::kA * std::cos(k * 2 * M_PI / 1260),
                            0.9 * surveylake::kB * std::sin(k * 2 * M_PI / 1260)});
        std::vector<std::vector<std::pair<double, double>>> spokes;
        // 72 spokes, one every 5 degrees, each running from 0.88 to about 0.97 of the half-axes in
        // steps of 0.0025, about 36 points.
        for (int k = 0; k < 72; ++k) {
            spokes.emplace_back();
            for (double r = 0.88; r < 0.97; r += 0.0025)
                spokes.back().push_back({r * surveylake::kA * std::cos(k * M_PI / 36),
                                         r * surveylake::kB * std::sin(k * M_PI / 36)});
        }
        lake.Add("ring.gpx", surveylake::AddTrack(lake.doc, {.NoiseCm = 2, .Seed = 7}, {ring}));
        lake.Add("spokes.gpx", surveylake::AddTrack(lake.doc, {.NoiseCm = 2, .Seed = 8}, spokes));
    };
    soundings::TLevelSettings demanding;
    // A minimum no pair of surveys can reach, so even the two crossing days stay unconnected.
    demanding.MinCrossings = 1000000;

    struct Case {
        const char *name;
        std::function<void(Lake &)> build;
        std::size_t reference;
        soundings::TLevelSettings settings;
        // Substrings, each of which must appear somewhere in the joined log.
        std::vector<std::string> lines; // each appears in the log
        // One flag per survey; its size also fixes how many estimates must come back.
        std::vector<bool> connected;
    };
    const std::vector<Case> cases = {
        {"one survey",
         Days({kDays[0]}),
         0,
         {},
         {"Levels: day1.gpx is the only survey; there is nothing to estimate"},
         {false}},
        {"no survey",
         Days({}),
         0,
         {},
         {"Levels: there are no surveys; there is nothing to estimate"},
         {}},
        {"never meet",
         Days({kDays[0], farLake}),
         0,
         {},
         {"Levels: day1.gpx has no crossing with the other surveys; its offset stays 0",
          "Levels: day2.gpx has no crossing with the other surveys; its offset stays 0"},
         {false, false}},
        {"two lakes",
         Days({kDays[0], kDays[1], farLake, farLake2}),
         1,
         {},
         {"Levels: day3.gpx has no chain of crossings to the reference survey day2.gpx; its "
          "offset stays 0",
          "Levels: day4.gpx has no chain of crossings to the reference survey day2.gpx; its "
          "offset stays 0"},
         {true, true, false, false}},
        {"only on steep bottom",
         SteepOnly,
         0,
         {},
         {"Levels: ring.gpx meets the other surveys only on steep bottom (",
          "Levels: spokes.gpx meets the other surveys only on steep bottom ("},
         {false, false}},
        {"too few crossings",
         Days({kDays[0], kDays[1]}),
         0,
         demanding,
         {"Levels: day2.gpx has too few crossings with the other surveys ("},
         {false, false}},
        {"no times",
         Days({noTimes0, noTimes1}),
         0,
         {},
         {"Levels: day1.gpx has no times; its date range stays empty",
          "Levels: day2.gpx has no times; its date range stays empty", "Levels: day2.gpx: -1"},
         {true, true}},
        {"no soundings",
         [](Lake &lake) {
             // Days 1 and 2 take tracks 0 and 1, so track 2 exists but a count of 0 gives the
             // survey nothing.
             lake.AddDays({kDays[0], kDays[1]});
             lake.surveys.push_back(soundings::MakeSurvey(lake.doc, "empty.gpx", 2, 0));
         },
         0,
         {},
         {"Levels: empty.gpx has no soundings; its offset stays 0"},
         {true, true, false}},
        {"points no survey can use",
         [](Lake &lake) {
             // Only day 1 can be estimated; with every other survey empty it is left unconnected
             // too.
             lake.AddDays({kDays[0]});
             // Depths of 1e300, infinity and NaN, a NaN time, a negative depth, a NaN latitude and
             // a longitude of 200 all count as no sounding.
             const double nan = std::nan(""), inf = HUGE_VAL;
             testdoc::Track(lake.doc)
                 .Segment(Spot({{1e300, 45000}, {inf, nan}, {nan, 45000}, {-5, 45000}}), 1)
                 .Segment({{.lat = nan, .lon = 8, .depth = 100, .time = 45000}}, 1)
                 .Segment({{.lat = 47, .lon = 200, .depth = 100, .time = 45000}}, 1);
             lake.surveys.push_back(soundings::MakeSurvey(lake.doc, "odd.gpx", 1, 1));
             // A range starting at track -3 with count 2 covers no track at all.
             lake.surveys.push_back(soundings::MakeSurvey(lake.doc, "before.gpx", -3, 2));
         },
         0,
         {},
         {"Levels: odd.gpx has no soundings; its offset stays 0",
          "Levels: before.gpx has no soundings; its offset stays 0"},
         {false, false, false}},
        {"reference out of range",
         Days({kDays[0], kDays[1]}),
         5,
         {},
         {"Levels: there is no survey 6 to hold at 0; nothing is estimated"},
         {false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Lake lake;
        c.build(lake);
        const std::vector<TLevelEstimate> est = lake.Estimate(c.reference, c.settings);
        // Also in the failing cases, one estimate comes back for each survey.
        ASSERT_EQ(est.size(), c.connected.size());
        for (const std::string &l : c.lines)
            EXPECT_NE(lake.Log().find(l), std::string::npos) << l << "\nin:\n" << lake.Log();
        for (std::size_t i = 0; i < est.size(); ++i) {
            EXPECT_EQ(est[i].Connected, c.connected[i]) << i;
            // An unconnected survey has exactly 0 offset and 0 sigma, not values left from a
            // partial solve.
            if (!est[i].Connected) {
                EXPECT_EQ(est[i].OffsetCm, 0) << i;
                EXPECT_EQ(est[i].SigmaCm, 0) << i;
            }
        }
    }
}

// Spikes flagged in a survey say nothing of its water level: the estimate leaves them out.
TEST(Surveys, FlaggedSoundingsTakeNoPartInTheEstimate) {
    Lake clean, flagged;
    clean.AddDays(kDays);
    flagged.AddDays(kDays);
    // Day 2: two soundings in three read 80 cm too deep, and are flagged.
    int n = 0;
    // n runs across all segments, so two soundings in every three are changed, whichever segment
    // they fall in.
    for (const auto &s : flagged.doc.trk[flagged.surveys[1].FirstTrack]->Items())
        for (const auto &p : s->Items())
            if (n++ % 3 != 0) {
                p->HBdepth += 80;
                p->Flagged = true;
            }
    const std::vector<TLevelEstimate> a = clean.Estimate(0), b = flagged.Estimate(0);
    for (std::size_t i = 0; i < kDays.size(); ++i)
        EXPECT_NEAR(a[i].OffsetCm, b[i].OffsetCm, 1.0) << i;

    // A survey whose every sounding is flagged has none to compare.
    for (const auto &s : flagged.doc.trk[flagged.surveys[3].FirstTrack]->Items())
        for (const auto &p : s->Items())
            p->Flagged = true;
    // Day 4 has every sounding flagged and is logged as having none.
    EXPECT_FALSE(flagged.Estimate(0)[3].Connected);
    EXPECT_NE(flagged.Log().find("Levels: day4.gpx has no soundings; its offset stays 0"),
              std::string::npos)
        << flagged.Log();
}

// Single points (a point file) tell no slope along a track: it is taken from the points of
// their survey around them, and where they lie too far apart the log says so.
TEST(Surveys, PointFileSurveysAreComparedByTheSlopeAroundThem) {
    TDay alongLines = kDays[1];
    // The day is written as single points rather than tracks.
    alongLines.Points = true; // the soundings of lines, exported one per row
    TDay grid = kDays[1];
    grid.Points = true, grid.LineSpacingM = 3, grid.StepM = 3; // a gridded export
    TDay sparse = grid;
    // At 20 m apart, the points give no slope of the bottom, so the survey stays unconnected.
    sparse.LineSpacingM = 20, sparse.StepM = 20;
    struct Case {
        const char *name;
        TDay day;
        bool connected;
    };
    for (const Case &c : {Case{"points along lines", alongLines, true}, Case{"grid", grid, true},
                          Case{"sparse points", sparse, false}}) {
        SCOPED_TRACE(c.name);
        Lake lake;
        lake.AddDays({kDays[0], c.day});
        // The point survey's track starts with a segment of one point.
        ASSERT_EQ(lake.doc.trk[1]->First()->Count(), 1);
        const std::vector<TLevelEstimate> est = lake.Estimate(0);
        EXPECT_EQ(est[1].Connected, c.connected) << lake.Log();
        if (c.connected) {
            const double truth = kDays[0].LevelCm - c.day.LevelCm;
            EXPECT_NEAR(est[1].OffsetCm, truth, std::max(3 * est[1].SigmaCm, 3.0)) << lake.Log();
            // Fewer crossings than a track survey, but over a hundred.
            EXPECT_GT(est[1].Crossings, 100);
        } else {
            EXPECT_NE(lake.Log().find("Levels: day2.gpx meets the other surveys only where the "
                                      "slope of the bottom cannot be told ("),
                      std::string::npos)
                << lake.Log();
            EXPECT_NE(lake.Log().find("points this far apart need tracks to be compared; its "
                                      "offset stays 0"),
                      std::string::npos);
        }
    }
}

// A saved project keeps which tracks form which survey, with its offset, in marks other
// programs pass over; a load finds the surveys again and takes the marks out.
TEST(Surveys, MarksKeepTheSurveysThroughASaveAndALoad) {
    Lake lake;
    // Track 0 has only zero depths and belongs to no survey, so the load must give it a run of its
    // own.
    testdoc::Track(lake.doc).Segment(Spot({{0, 0}, {0, 0}})); // a shoreline: in no survey
    lake.AddDays({kDays[0], kDays[1], kDays[2]});
    // A foreign extension that the marks must sit beside and leave as it is.
    lake.doc.trk[1]->extensions = "<x:colour xmlns:x=\"urn:other\">red</x:colour>";
    // Two files of one name, one survey of two tracks, offsets that are no round number.
    lake.surveys = {soundings::MakeSurvey(lake.doc, "day.gpx", 1, 1),
                    soundings::MakeSurvey(lake.doc, "day.gpx", 2, 1),
                    soundings::MakeSurvey(lake.doc, "a \"quoted\" & <odd> name.csv", 3, 1)};
    lake.surveys[0].OffsetCm = 0;
    // -10.16, which is no exact binary fraction, so the read-back check catches any rounding in
    // the mark.
    lake.surveys[1].OffsetCm = -30.48 / 3;
    lake.surveys[2].OffsetCm = 12.5;
    testutil::TempDir dir;
    const std::string path = dir.Path("project.gpx");
    // The marks are in the tracks only while marks lives, that is, for the export; corrected asks
    // for offsets of 0 in the marks.
    auto save = [&](bool corrected) {
        formats::TGPXFile writer;
        writer.GPXd = &lake.doc;
        const soundings::TSurveyMarks marks(lake.doc, lake.surveys, corrected);
        writer.ExportGPX(path);
    };
    // The read sets each segment's maxdepth before the marks are taken, since soundings are
    // counted from it; log is optional.
    auto load = [&](model::TGPX &doc, std::vector<std::string> *log = nullptr) {
        EXPECT_TRUE(formats::ReadGPXFile(path, doc, {}).loaded);
        for (const auto &t : doc.trk.Items()) // as the loader marks soundings
            for (const auto &s : t->Items())
                s->maxdepth = soundings::GetMaxDepth(*s);
        return soundings::TakeSurveyMarks(doc, "project.gpx", 0, [&](const std::string &l) {
            if (log)
                log->push_back(l);
        });
    };

    save(false);
    // The live tracks are as they were.
    EXPECT_EQ(lake.doc.trk[1]->extensions, "<x:colour xmlns:x=\"urn:other\">red</x:colour>");
    EXPECT_TRUE(lake.doc.trk[2]->extensions.empty());
    model::TGPX doc;
    const std::vector<TSurvey> read = load(doc);
    // Tracks before the first marked one form a run named after the file.
    ASSERT_EQ(read.size(), 4u); // the shoreline's run, then the three surveys
    EXPECT_EQ(read[0].Name, "project.gpx");
    EXPECT_EQ(read[0].Soundings, 0);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(read[k + 1].Name, lake.surveys[k].Name);
        // Exact equality, so the mark must hold the offset in full.
        EXPECT_EQ(read[k + 1].OffsetCm, lake.surveys[k].OffsetCm); // exactly
        EXPECT_EQ(read[k + 1].FirstTrack, lake.surveys[k].FirstTrack);
        EXPECT_EQ(read[k + 1].TrackCount, 1);
        EXPECT_EQ(read[k + 1].Soundings, lake.surveys[k].Soundings);
    }
    // The marks are gone from the loaded tracks; what else they carried stays.
    EXPECT_EQ(doc.trk[1]->extensions, "<x:colour xmlns:x=\"urn:other\">red</x:colour>");
    EXPECT_TRUE(doc.trk[2]->extensions.empty());
    // Saved again, the tracks carry one mark each, not two.
    formats::TGPXFile writer;
    writer.GPXd = &doc;
    {
        const soundings::TSurveyMarks marks(doc, std::vector<TSurvey>(read.begin() + 1, read.end()),
                                            false);
        // find and rfind meet only when the text holds the mark at most once.
        EXPECT_EQ(doc.trk[1]->extensions.find("<dw:survey"),
                  doc.trk[1]->extensions.rfind("<dw:survey"));
        writer.ExportGPX(path);
    }
    model::TGPX again;
    // A second save and load still finds the same four runs.
    EXPECT_EQ(load(again).size(), 4u);

    // The corrected depths saved: the offsets are in them, the marks give 0.
    save(true);
    model::TGPX corrected;
    for (const TSurvey &s : load(corrected))
        EXPECT_EQ(s.OffsetCm, 0) << s.Name;

    // A mark that cannot be read: its tracks count as the file's, and the log says so.
    std::string text = support::ReadWholeFile(path);
    // The offset of the first day.gpx survey, the one held at 0.
    const std::size_t at = text.find("offsetCm=\"0\"", text.find("name=\"day.gpx\""));
    ASSERT_NE(at, std::string::npos);
    // Twelve characters, the length of offsetCm="0", so the rest of the text is untouched.
    text.replace(at, 12, "offsetCm=\"x\"");
    testutil::WriteBytes(path, text);
    model::TGPX damaged;
    std::vector<std::string> log;
    const std::vector<TSurvey> surveys = load(damaged, &log);
    ASSERT_FALSE(surveys.empty());
    EXPECT_EQ(surveys[0].Name, "project.gpx");
    // The unreadable mark's track joins the file's run after the shoreline.
    EXPECT_EQ(surveys[0].TrackCount, 2); // the shoreline and the first day
    ASSERT_EQ(log.size(), 1u);
    // The track is named 1-based: index 1 in the document is "track 2".
    EXPECT_EQ(log[0], "Surveys: project.gpx: the survey of track 2 cannot be read; it counts as "
                      "part of project.gpx");
}
