// The chart's error measured from the soundings: pieces of track left out fold by fold, the
// chart of the rest read where they lie.
#include "pipeline/CrossValidation.h"
#include "pipeline/Tuning.h"
#include "support/Error.h"

#include "RoundLake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace {

using pipeline::TDistanceError;
using pipeline::TErrorSummary;

// A bowl 1000 cm deep and 500 m across, lines 40 m apart, charted on 5 m cells with a band
// wide enough that a left-out line lies within the chart of its neighbours.
struct TSurveyedLake {
    testlake::TRoundLake lake;
    pipeline::TProject project;
    pipeline::TCrossValidationSetup setup;

    TSurveyedLake() {
        lake.Build(project, 40, 2);
        project.CellMetres = 5;
        depth::MetricInterpolatorSettings(project.GridFrame(), setup.Interpolation, 120, 120);
        setup.Interpolation.ThreadsRun = 2;
    }
};

TEST(CrossValidation, ErrorsSummarized) {
    struct Case {
        std::vector<double> errors;
        double rms, bias, p95;
    } cases[] = {
        {{}, 0, 0, 0},
        {{3}, 3, 3, 3},
        {{3, -4}, std::sqrt(12.5), -0.5, 4},
        // 20 errors: the 95th percentile by nearest rank is the 19th largest absolute one.
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -7, 9},
         std::sqrt(148.0 / 20),
         20.0 / 20,
         7},
    };
    for (const Case &c : cases) {
        const TErrorSummary s = pipeline::SummarizeErrors(c.errors);
        EXPECT_EQ(s.Soundings, static_cast<std::int64_t>(c.errors.size()));
        EXPECT_NEAR(s.RmsCm, c.rms, 1e-12);
        EXPECT_NEAR(s.BiasCm, c.bias, 1e-12);
        EXPECT_EQ(s.P95Cm, c.p95);
    }
}

TEST(CrossValidation, ChartRmsWeighsEachDistanceByItsCells) {
    auto bin = [](double rms, std::int64_t soundings, double share) {
        TDistanceError d;
        d.Error.RmsCm = rms;
        d.Error.Soundings = soundings;
        d.CellShare = share;
        return d;
    };
    // Half the cells near (10 cm), half farther (30 cm).
    EXPECT_NEAR(pipeline::ExpectedChartRms({bin(10, 5, 0.5), bin(30, 5, 0.5), bin(90, 5, 0)}),
                std::sqrt(500.0), 1e-9);
    // Cells in a bin without soundings take the nearest bin's error, the farther on a tie.
    EXPECT_NEAR(pipeline::ExpectedChartRms({bin(0, 0, 0.5), bin(20, 5, 0.5)}), 20, 1e-9);
    EXPECT_NEAR(pipeline::ExpectedChartRms({bin(10, 5, 0), bin(0, 0, 1), bin(40, 5, 0)}), 40, 1e-9);
    EXPECT_TRUE(std::isnan(pipeline::ExpectedChartRms({bin(0, 0, 1)})));
    // The soundings' own scatter comes off each bin's mean square, to no less than 0.
    EXPECT_NEAR(pipeline::ExpectedChartRms({bin(10, 5, 0.5), bin(30, 5, 0.5)}, 6),
                std::sqrt(0.5 * 64 + 0.5 * 864), 1e-9);
    EXPECT_NEAR(pipeline::ExpectedChartRms({bin(4, 5, 0.5), bin(10, 5, 0.5)}, 6), std::sqrt(32.0),
                1e-9);
}

// The soundings' scatter is told from each one's neighbours along the track, whatever the
// bottom's slope, the spacing of the pings and a few spikes.
TEST(CrossValidation, SoundingNoiseFromNeighboursAlongTheTrack) {
    std::mt19937 random(5);
    std::normal_distribution<double> scatter(0, 7);
    struct Case {
        const char *name;
        int soundings;
        double step;    // metres between pings (every third one 1.5 times as far)
        int spikeEvery; // 0: none
        double weave;   // metres the boat wanders off the line, on a bottom steep across it
        double expected, tolerance;
    } cases[] = {
        {"steady pings", 4000, 1.5, 0, 0, 7, 0.5},
        {"a spike in fifty", 4000, 2, 50, 0, 7, 0.8},
        {"weaving across a steep slope", 8000, 1.5, 0, 1, 7, 0.8},
        {"pings too far apart", 4000, 12, 0, 0, 0, 0},
        {"too few", 20, 1.5, 0, 0, 0, 0},
    };
    std::normal_distribution<double> unit(0, 1);
    for (const Case &c : cases) {
        std::vector<double> x, y, depth;
        std::vector<std::int32_t> piece;
        double along = 0;
        for (int i = 0; i < c.soundings; ++i) {
            along += i % 3 == 0 ? 1.5 * c.step : c.step;
            const int p = i / 100; // pieces 100 pings long, each a line of its own
            const double off = c.weave * unit(random);
            x.push_back(along);
            y.push_back(40.0 * p + off);
            // A sloping, curving bottom: 2 cm a metre along and 20 across, each line 3 m deeper.
            const double bottom = 500 + 2 * along + 0.001 * along * along + 20 * off + 300 * p;
            depth.push_back(bottom + scatter(random) +
                            (c.spikeEvery && i % c.spikeEvery == 0 ? 400 : 0));
            piece.push_back(p);
        }
        EXPECT_NEAR(pipeline::SoundingNoise(x, y, depth, piece), c.expected, c.tolerance) << c.name;
    }
}

TEST(CrossValidation, EverySoundingLeftOutOnceAndTheProjectUntouched) {
    TSurveyedLake t;
    t.project.GatherRunSamples(t.setup.Interpolation);
    const depth::TPointList samples = t.project.InCoord;
    const std::int64_t charted = t.project.ChartedCells;
    int folds = 0;
    const pipeline::TCrossValidation cv =
        pipeline::CrossValidate(t.project, t.setup, {[&](int, int) { ++folds; }, {}});

    EXPECT_EQ(folds, 5);
    EXPECT_EQ(cv.Folds, 5);
    EXPECT_EQ(cv.PieceMetres, 1200); // ten band widths of 120 m
    EXPECT_EQ(cv.LeftOut, static_cast<std::int64_t>(t.project.Soundings().size()));
    EXPECT_GE(cv.Pieces, 5);
    // The band reaches over a left-out line: nearly all of them are compared.
    EXPECT_GT(cv.Overall.Soundings, cv.LeftOut * 9 / 10);
    // A smooth bowl between lines 40 m apart: errors of centimetres, not metres.
    EXPECT_GT(cv.Overall.RmsCm, 0.5);
    EXPECT_LT(cv.Overall.RmsCm, 60);
    EXPECT_LE(std::fabs(cv.Overall.BiasCm), cv.Overall.RmsCm);
    EXPECT_LE(cv.Overall.P95Cm, 4 * cv.Overall.RmsCm);
    double shares = 0;
    std::int64_t binned = 0;
    for (const TDistanceError &d : cv.ByDistance) {
        shares += d.CellShare;
        binned += d.Error.Soundings;
    }
    EXPECT_NEAR(shares, 1, 1e-9);
    // Each line is a piece of its own: the nearest sounding kept lies on another line (the
    // next segment, not the same track), and every sounding compared counts by distance.
    EXPECT_EQ(binned, cv.Overall.Soundings);
    // Left-out lines lie 40 m from their neighbours; most cells lie within 20 m of a line.
    EXPECT_GT(cv.ByDistance[3].Error.Soundings, cv.Overall.Soundings / 2);
    EXPECT_LE(cv.ChartRmsCm, cv.Overall.RmsCm);

    EXPECT_EQ(t.project.InCoord.size(), samples.size());
    EXPECT_EQ(t.project.ChartedCells, charted);
    EXPECT_FALSE(t.project.HasChart());
}

// Along each line long pieces and short ones (20, 40 or 100 m) take turns, and no line ends on
// a short one or on less track than the short one before it; a short piece is never left out
// with a piece beside it: its soundings have kept ones on both sides.
TEST(CrossValidation, ShortPiecesBetweenLongOnesLeftOutAlone) {
    TSurveyedLake t;
    // A narrow band: pieces of 300 m, so the lines across the middle make several.
    depth::MetricInterpolatorSettings(t.project.GridFrame(), t.setup.Interpolation, 20, 20);
    const pipeline::TFolds folds(t.project, t.setup.Interpolation, 5);
    const std::vector<pipeline::TTrackPiece> &pieces = folds.Pieces();
    const auto sameLine = [&](std::size_t a, std::size_t b) {
        return b < pieces.size() && std::fabs(pieces[a].Y - pieces[b].Y) < 1;
    };
    // A piece of L metres ends at its first sounding L metres along (a step is about 2 m).
    const auto spans = [](const pipeline::TTrackPiece &piece, double metres) {
        return piece.Metres >= metres && piece.Metres < metres + 2.5;
    };
    std::size_t shorts = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].Short, i > 0 && sameLine(i - 1, i) && !pieces[i - 1].Short) << i;
        if (!pieces[i].Short)
            continue;
        ++shorts;
        ASSERT_TRUE(sameLine(i, i + 1)) << i;
        EXPECT_TRUE(spans(pieces[i - 1], 300)) << i;
        EXPECT_TRUE(std::any_of(std::begin(pipeline::kShortPieces),
                                std::end(pipeline::kShortPieces),
                                [&](double m) { return spans(pieces[i], m); }))
            << pieces[i].Metres;
        EXPECT_GE(pieces[i + 1].Metres, pieces[i].Metres) << i;
        EXPECT_NE(pieces[i].Fold, pieces[i - 1].Fold) << i;
        EXPECT_NE(pieces[i].Fold, pieces[i + 1].Fold) << i;
    }
    EXPECT_GE(shorts, 20u);
    // The band no longer reaches the long pieces between lines 40 m apart, so those are
    // compared only where they end, along their own track: counted overall, not by distance.
    // The table by distance holds the short pieces.
    const pipeline::TCrossValidation cv = folds.Validate(t.setup.Interpolation, {6}).front();
    std::int64_t inShortPieces = 0, byDistance = 0;
    for (const pipeline::TTrackPiece &piece : pieces)
        inShortPieces += piece.Short ? piece.Soundings : 0;
    for (const TDistanceError &d : cv.ByDistance)
        byDistance += d.Error.Soundings;
    EXPECT_GT(byDistance, inShortPieces / 2);
    EXPECT_LE(byDistance, inShortPieces);
    EXPECT_GT(cv.Overall.Soundings, byDistance);
}

TEST(CrossValidation, RefusedOrCancelled) {
    TSurveyedLake t;
    t.setup.Folds = 30; // 25 lines across a 1000 m lake, each one piece of up to 1200 m
    try {
        pipeline::CrossValidate(t.project, t.setup);
        FAIL() << "no error";
    } catch (const support::Error &e) {
        EXPECT_NE(std::string(e.what()).find("pieces of track"), std::string::npos) << e.what();
    }
    t.setup.Folds = 5;
    int asked = 0;
    EXPECT_THROW(pipeline::CrossValidate(t.project, t.setup, {{}, [&] { return ++asked > 2; }}),
                 pipeline::TCancelled);

    pipeline::TProject empty;
    EXPECT_THROW(pipeline::CrossValidate(empty, t.setup), support::Error);
}

} // namespace

namespace {

TEST(Tuning, EverySettingTriedOnTheSameFoldsAndTheLeastKept) {
    TSurveyedLake t;
    std::vector<std::string> trying;
    const pipeline::TTuning tuning =
        pipeline::Tune(t.project, t.setup.Interpolation, 4,
                       {[&](const std::string &what, int, int) { trying.push_back(what); }, {}});
    // Styles 2 .. 8, the triangulation, four tensions and up to two finer ones; each with
    // 0 .. 10 smoothing passes.
    ASSERT_GE(trying.size(), 12u);
    ASSERT_LE(trying.size(), 14u);
    EXPECT_EQ(trying.front(), "Shepard, style 2");
    EXPECT_EQ(trying[7], "Triangulation");
    EXPECT_EQ(trying[8].rfind("Splines, tension 0", 0), 0u) << trying[8];
    EXPECT_EQ(tuning.Tried.size(), trying.size() * 11);
    for (const pipeline::TTried &tried : tuning.Tried)
        EXPECT_LE(tuning.Tried[tuning.Best].RmsCm, tried.RmsCm) << pipeline::TriedText(tried);
    // A smooth bowl: a spline wins over inverse distances.
    EXPECT_EQ(tuning.Tried[tuning.Best].Method, depth::TMethod::Spline);
    // The tried settings are those charted: the validation of the winner's settings alone
    // gives its figure (a spline on the same nodes; the halo of fewer smoothing passes is
    // narrower, which moves it by a hair).
    const pipeline::TTried &best = tuning.Tried[tuning.Best];
    EXPECT_EQ(best.NodeStep, pipeline::TuningNodeStep(t.project.GridFrame()));
    pipeline::TCrossValidationSetup setup = t.setup;
    setup.Interpolation = pipeline::WithTried(setup.Interpolation, best);
    setup.SmoothingRuns = best.Smoothing;
    setup.Folds = 4;
    EXPECT_NEAR(pipeline::CrossValidate(t.project, setup).ChartRmsCm, best.RmsCm, 0.01);
}

TEST(Tuning, SplinesTriedOnFewerNodesOnLargeGrids) {
    struct Case {
        std::int32_t width, height, step;
    } cases[] = {{100, 100, 1}, {200, 200, 1}, {201, 200, 2}, {840, 600, 4}, {10000, 8000, 45}};
    for (const Case &c : cases) {
        mapview::TViewport frame;
        frame.Width = c.width;
        frame.Height = c.height;
        EXPECT_EQ(pipeline::TuningNodeStep(frame), c.step) << c.width << " x " << c.height;
    }
}

} // namespace
