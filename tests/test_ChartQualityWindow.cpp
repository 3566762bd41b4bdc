// "Cross-validate" and "Tune" on the Interpolator page: the view shows the chart's error as
// the pipeline measures it, a tuning charts with the setting of least error, and another row
// of its table charts with that one.
#include "app/ChartQualityView.h"
#include "app/Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>

#include "DocBuilder.h"
#include "RoundLake.h"
#include "TestUtil.h"
#include "WindowFixture.h"

#include <gtest/gtest.h>

namespace {

struct ChartQuality : ::testing::Test, testwin::Desk {
    testutil::TempDir dir;

    void SetUp() override {
        Show();
        // A bowl 300 m across, lines 30 m apart, on cells of 10 m.
        pipeline::TProject made;
        testlake::TRoundLake lake;
        lake.radius = 300;
        lake.Build(made, 30, 3);
        form.AddFiles({dir.File("lake.gpx", testdoc::GpxText(made.GPXdata))});
        form.btnActionInterpolateClick();
        form.udCellSize->setValue(10);
        form.cbGrid->setCurrentIndex(app::TForm1::gcCellSize);
        form.udExtrapolationMetres->setValue(60);
        form.udDontCareMetres->setValue(60);
        QApplication::processEvents();
    }
};

TEST_F(ChartQuality, CrossValidationShowsThePipelinesFigures) {
    form.btnCrossValidate->click();
    ASSERT_NE(form.ChartQualityView, nullptr);
    EXPECT_TRUE(form.ChartQualityView->isVisible());
    EXPECT_TRUE(dialogs.Texts().empty()) << dialogs.Texts().front();

    pipeline::TCrossValidationSetup setup;
    form.Project.CellMetres = 10;
    depth::MetricInterpolatorSettings(form.Project.GridFrame(), setup.Interpolation, 60, 60);
    const pipeline::TCrossValidation cv = pipeline::CrossValidate(form.Project, setup);
    const std::string summary = form.ChartQualityView->lblSummary->text().toStdString();
    EXPECT_EQ(summary.rfind("Shepard, style 5, smoothing 6: RMS " +
                                depth::FormatDepth(cv.Overall.RmsCm, depth::TDepthUnit::Metres),
                            0),
              0u)
        << summary;
    EXPECT_EQ(form.ChartQualityView->tblDistance->rowCount(), 5);
    EXPECT_EQ(form.ChartQualityView->tblDistance->item(0, 0)->text(), "0-5 m");
    EXPECT_EQ(form.ChartQualityView->tblDistance->item(4, 0)->text(), "beyond 50 m");
    EXPECT_FALSE(form.ChartQualityView->tblTried->isVisible());
    EXPECT_FALSE(form.InterpLoaded); // a validation charts nothing
}

TEST_F(ChartQuality, TuningChartsTheLeastErrorAndAnotherRowOnRequest) {
    form.btnTune->click();
    ASSERT_NE(form.ChartQualityView, nullptr);
    ASSERT_NO_FATAL_FAILURE(WaitForTheRun());
    ASSERT_TRUE(form.InterpLoaded);
    QTableWidget *tried = form.ChartQualityView->tblTried;
    ASSERT_TRUE(tried->isVisible());
    EXPECT_GE(tried->rowCount(), 13 * 11);
    // The least error first, and the page set to its method.
    const std::string best = tried->item(0, 0)->text().toStdString();
    const int method = best.rfind("Shepard", 0) == 0 ? 0 : best.rfind("Splines", 0) == 0 ? 1 : 2;
    EXPECT_EQ(form.cbMethod->currentIndex(), method) << best;
    EXPECT_NE(method, 0) << best; // a smooth bowl: not inverse distances
    EXPECT_EQ(form.Project.ChartFrame.CellMetres, 10);

    // A Shepard row further down charts with its style and smoothing.
    int row = 0;
    while (row < tried->rowCount() &&
           tried->item(row, 0)->text() != "Shepard, style 3, smoothing 2")
        ++row;
    ASSERT_LT(row, tried->rowCount());
    tried->selectRow(row);
    form.ChartQualityView->btnChartWith->click();
    ASSERT_NO_FATAL_FAILURE(WaitForTheRun());
    EXPECT_EQ(form.cbMethod->currentIndex(), 0);
    EXPECT_EQ(form.tbInterpolatorStyle->value(), 3);
    EXPECT_EQ(form.udSmoothingRuns->value(), 2);
    EXPECT_TRUE(form.InterpLoaded);
}

} // namespace
