// The project's own steps: the chart's depth scale and which contours belong to the chart.
#include "depth/Interpolation.h"
#include "pipeline/Project.h"

#include "DocBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using pipeline::TProject;

namespace {

// A square shore of about 700 m and one survey per day: lines across it at 3 to 5 m.
void AddLake(TProject &project, int days) {
    model::TGPX &doc = project.GPXdata;
    testdoc::Track(doc).Segment(
        {{47.0, 8.0}, {47.0, 8.01}, {47.006, 8.01}, {47.006, 8.0}, {47.0, 8.0}});
    for (int day = 0; day < days; ++day) {
        const int first = doc.trk.Count();
        testdoc::Pts line;
        for (int i = 0; i <= 100; ++i)
            line.push_back(
                {47.001 + 0.004 * i / 100 + 0.0005 * day, 8.001 + 0.008 * i / 100, 300.0 + 2 * i});
        testdoc::Track(doc).Segment(line, 500);
        project.AddSurvey("day" + std::to_string(day + 1), first);
    }
    project.MaxDepth = 500;
}

void Chart(TProject &project) {
    project.GPXView.SetWidth(120);
    project.GPXView.SetHeight(90);
    project.SetMaskSize(120, 90);
    project.Fit();
    depth::TInterpolationSettings settings;
    settings.ExtrapolationRadius = 10;
    double pixel = 0;
    depth::UpdateInterpolatorSettings(project.GPXView.Viewport(), settings, 10, pixel);
    pipeline::RunInterpolation(project, settings, nullptr);
}

float Greatest(const depth::TMatSingle &grid) {
    return *std::max_element(grid.Cells().begin(), grid.Cells().end());
}

} // namespace

// The grid holds depth / scale: the scale is the deepest sounding the chart is made of, as
// corrected by its survey's offset and without the flagged ones, so the grid never passes 1.
TEST(ProjectDepthScale, CorrectedUnflaggedDeepestSounding) {
    struct Case {
        const char *what;
        double offsetDay2;
        bool flagDeepest;
        std::int32_t scale;
    } cases[] = {
        {"recorded", 0, false, 500},
        {"a survey read 40 cm shallow", 40, false, 540},
        {"a survey read 40 cm deep", -40, false, 500},
        {"the deepest sounding flagged", 0, true, 498},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TProject project;
        AddLake(project, 2);
        project.Surveys[1].OffsetCm = c.offsetDay2;
        if (c.flagDeepest)
            for (int t : {1, 2})
                project.GPXdata.trk[t]->First()->Last()->Flagged = true;
        EXPECT_EQ(project.DepthScale(), c.scale);
        Chart(project);
        EXPECT_EQ(project.ChartMaxDepth, c.scale);
        EXPECT_LE(Greatest(project.InterpResultArray), 1.0f);
        EXPECT_GT(Greatest(project.InterpResultArray), 0.9f);
    }

    TProject dry;
    AddLake(dry, 1);
    dry.Surveys[0].OffsetCm = -600; // every sounding lifted above the surface
    EXPECT_THROW(Chart(dry), support::Error);
}

// Exports of a chart take its own contours: not those of an earlier chart, nor the project's
// tracks that "Make HT File..." put beside them.
TEST(ProjectChartContours, OnlyTheContoursTracedFromTheChartShown) {
    TProject project;
    AddLake(project, 1);
    EXPECT_TRUE(project.ChartContours().trk.Empty());
    Chart(project);
    EXPECT_TRUE(project.ChartContours().trk.Empty()); // not traced yet
    project.TraceContours(100, 100);
    EXPECT_GT(project.ChartContours().trk.Count(), 1);
    EXPECT_EQ(&project.ChartContours(), &project.IsoData);

    Chart(project); // a new chart: the contours shown are the old one's
    EXPECT_FALSE(project.IsoData.trk.Empty());
    EXPECT_TRUE(project.ChartContours().trk.Empty());
    project.TraceContours(100, 100);
    EXPECT_FALSE(project.ChartContours().trk.Empty());

    project.AppendTracksToContours();
    EXPECT_TRUE(project.ChartContours().trk.Empty());
    project.TraceContours(100, 100);
    project.DiscardChart();
    EXPECT_TRUE(project.ChartContours().trk.Empty());
}
