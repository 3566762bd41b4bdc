// "Lake Statistics": the view shows the chart's figures in the unit chosen, the moved lake's
// beside today's, saves the table and the curves, and follows the main window's chart.
#include "app/LakeStatisticsView.h"
#include "app/Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "DocBuilder.h"
#include "RoundLake.h"
#include "TestUtil.h"
#include "WindowFixture.h"

#include <gtest/gtest.h>

#include <string>

using output::TLakeStatistics;

namespace {

// A number as the view writes it ("1,234.5").
double Number(const QTableWidgetItem *item) {
    return item ? item->text().remove(',').toDouble() : -1;
}

struct StatisticsView : ::testing::Test {
    static void SetUpTestSuite() {
        project_ = new pipeline::TProject;
        testlake::LakeAt(49, 100).Build(*project_, 10, 2); // a bowl 10 m deep
        testlake::ChartMetric(*project_, 2, 20);
    }
    static void TearDownTestSuite() {
        delete project_;
        project_ = nullptr;
    }
    static inline pipeline::TProject *project_ = nullptr;

    app::ScriptedDialogs dialogs;
    app::TLakeStatisticsView view;
    depth::TDepthUnit unit = depth::TDepthUnit::Metres;
    const pipeline::TProject *chart = project_;
    testutil::TempDir dir;

    void SetUp() override {
        view.Chart = [this] { return chart; };
        view.Unit = [this] { return unit; };
        view.AskUser = [this]() -> app::Dialogs & { return dialogs; };
        view.show();
        view.Refresh();
    }
};

} // namespace

// Today's figures in metres; a lowered level beside them; feet; no chart.
TEST_F(StatisticsView, ShowsTheChartsFigures) {
    const TLakeStatistics s = project_->LakeStatistics(1);
    ASSERT_EQ(view.tblSteps->rowCount(), static_cast<int>(s.Table.size()));
    EXPECT_NEAR(Number(view.tblSteps->item(3, 1)), s.Table[3].AreaM2, 0.5);
    EXPECT_NEAR(Number(view.tblSteps->item(0, 4)), s.VolumeM3, 0.5);
    EXPECT_EQ(view.tblTotals->item(2, 0)->text().toStdString(),
              view.tblSteps->item(0, 4)->text().toStdString() + " m³");
    EXPECT_TRUE(view.tblTotals->isColumnHidden(1));
    EXPECT_FALSE(view.lblNote->isVisible()); // the lake is charted whole

    view.udLevel->setValue(-2);
    ASSERT_TRUE(view.Moved());
    const TLakeStatistics low = project_->LakeStatistics(1, -2);
    EXPECT_FALSE(view.tblTotals->isColumnHidden(1));
    EXPECT_EQ(view.tblTotals->horizontalHeaderItem(1)->text().toStdString(), "Level −2 m");
    EXPECT_EQ(view.tblSteps->rowCount(), static_cast<int>(low.Table.size()));
    EXPECT_NEAR(Number(view.tblSteps->item(0, 4)), low.VolumeM3, 0.5);

    // In feet the step is a foot: the row of 3 ft is 0.9144 m down.
    unit = depth::TDepthUnit::Feet;
    view.udLevel->setValue(0);
    EXPECT_EQ(view.tblSteps->horizontalHeaderItem(0)->text().toStdString(), "Depth (ft)");
    EXPECT_EQ(view.tblSteps->item(3, 0)->text().toStdString(), "3");
    EXPECT_NEAR(Number(view.tblSteps->item(3, 1)),
                project_->LakeStatistics(0.3048).Table[3].AreaM2 / output::kSquareMetresPerAcre,
                0.01);

    chart = nullptr; // a run under way, or the chart discarded
    view.Refresh();
    EXPECT_EQ(view.tblSteps->rowCount(), 0);
    EXPECT_FALSE(view.btnSave->isEnabled());
    EXPECT_NE(view.lblNote->text().toStdString().find("No chart"), std::string::npos);
}

// "Save...": the table shown as CSV, the curves as PNG; any other name is refused.
TEST_F(StatisticsView, SavesTheTableAndTheCurves) {
    view.udLevel->setValue(-1);
    dialogs.saveAnswers = {dir.Path("lake.csv"), dir.Path("curves.png"), dir.Path("lake.txt")};
    for (int i = 0; i < 3; ++i)
        view.btnSave->click();
    EXPECT_EQ(testutil::ReadBytes(dir.Path("lake.csv")),
              output::StatisticsCsv(*view.Moved(), depth::TDepthUnit::Metres));
    const QImage curves(QString::fromStdString(dir.Path("curves.png")));
    ASSERT_EQ(curves.size(), QSize(1400, 600));
    int drawn = 0; // the curves' and the grid's pixels
    for (int y = 0; y < curves.height(); y += 3)
        for (int x = 0; x < curves.width(); x += 3)
            drawn += curves.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(drawn, 2000);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_NE(dialogs.shown[0].text.find("(.csv)"), std::string::npos) << dialogs.shown[0].text;
    EXPECT_EQ(dir.Entries(), 2u);
}

// The Interpolator page's "Lake Statistics" opens the view on the chart made, which follows
// the unit and says so when the chart goes.
TEST(LakeStatisticsWindow, FollowsTheChart) {
    testwin::Desk desk;
    desk.Show();
    testutil::TempDir dir;
    pipeline::TProject built; // the lake's files, as a survey would bring them
    testlake::LakeAt(47, 150).Build(built, 15, 3);
    desk.form.AddFiles({dir.File("lake.gpx", testdoc::GpxText(built.GPXdata))});
    EXPECT_FALSE(desk.form.btnLakeStatistics->isEnabled());
    ASSERT_NO_FATAL_FAILURE(desk.Interpolate());
    ASSERT_TRUE(desk.form.btnLakeStatistics->isEnabled());
    desk.form.btnLakeStatistics->click();
    app::TLakeStatisticsView *view = desk.form.LakeStatisticsView;
    ASSERT_TRUE(view && view->isVisible());
    ASSERT_TRUE(view->Today());
    EXPECT_DOUBLE_EQ(view->Today()->VolumeM3, desk.form.Project.LakeStatistics(1).VolumeM3);

    desk.form.cbUnits->setCurrentIndex(1); // feet
    EXPECT_EQ(view->tblSteps->horizontalHeaderItem(1)->text().toStdString(), "Area deeper (acres)");

    desk.dialogs.yesNoAnswers = {true};
    desk.form.btnStartOverClick();
    EXPECT_FALSE(view->Today());
    EXPECT_FALSE(desk.form.btnLakeStatistics->isEnabled());
}
