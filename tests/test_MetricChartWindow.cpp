// The desktop program's metric grid: the Interpolator page's choice of grid drives the run,
// the chart is a picture of its own shown through the page's zoom and pan, the window is free
// to change size while a metric grid is chosen, and a grid refused leaves everything shown.
#include "app/Unit1.h"
#include "pipeline/MetricGrid.h"
#include "pipeline/Project.h"
#include "pipeline/ProjectLoader.h"
#include "support/FilePath.h"
#include "support/Geodesy.h"
#include "support/NumText.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>

#include "DocBuilder.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

using app::TForm1;
using testutil::TempDir;

namespace {

constexpr const char *kResizeWarning =
    "Resizing is only allowed before a project is opened or tracks added.";

// A round lake of `radius` metres at latitude `lat0` whose bottom is a bowl 10 m deep, with
// soundings on east-west lines 40 m apart, one every 4 m; true to the metre at that latitude.
std::string RoundLakeGpx(double lat0, double radius) {
    const support::TDegreeMetres m = support::EllipsoidDegreeMetres(lat0);
    auto at = [&](double east, double north, double depth) {
        return testdoc::Pt{lat0 + north / m.Latitude, 10 + east / m.Longitude, depth};
    };
    model::TGPX doc;
    testdoc::Pts shore;
    for (int i = 0; i <= 360; ++i) {
        const double a = 2 * std::numbers::pi * i / 360;
        shore.push_back(at(radius * std::cos(a), radius * std::sin(a), 0));
    }
    testdoc::Track(doc, "Shoreline").Segment(shore);
    for (double y = -radius + 20; y < radius; y += 40) {
        testdoc::Pts line;
        const double half = std::sqrt(radius * radius - y * y) - 4;
        for (double x = -half; x <= half; x += 4)
            line.push_back(at(x, y, 1000 * (1 - (x * x + y * y) / (radius * radius))));
        if (line.size() >= 2)
            testdoc::Track(doc).Segment(line, 1000);
    }
    return testdoc::GpxText(doc);
}

struct MetricChart : ::testing::Test {
    app::ScriptedDialogs dialogs;
    TForm1 form;
    TempDir dir;
    std::string lake;
    void SetUp() override {
        form.SetDialogs(&dialogs);
        form.show();
        QApplication::processEvents();
        lake = dir.File("lake.gpx", RoundLakeGpx(30, 600));
        form.AddFiles({lake});
        form.btnActionInterpolateClick();
        QApplication::processEvents();
    }
    // "Start Interpolator" as a click makes it: a refusal shows in the error box.
    void Chart() {
        form.btnInterpolate->click();
        QElapsedTimer timer;
        timer.start();
        while (form.Interpolating() && timer.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_FALSE(form.Interpolating());
    }
    void ChartWithCell(double metres) {
        form.udCellSize->setValue(metres);
        form.cbGrid->setCurrentIndex(TForm1::gcCellSize);
        ASSERT_NO_FATAL_FAILURE(Chart());
        ASSERT_TRUE(form.InterpLoaded);
    }
    int Warnings() const {
        int n = 0;
        for (const std::string &t : dialogs.Texts())
            n += t == kResizeWarning;
        return n;
    }
    // The status bar's read-out with the mouse over the middle of chart cell (x, y).
    std::string ReadOut(int x, int y) {
        const QPointF p = form.InterpolatedImage->FromPicture(QPointF(x + 0.5, y + 0.5));
        QMouseEvent move(QEvent::MouseMove, p, form.InterpolatedImage->mapToGlobal(p), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(form.InterpolatedImage, &move);
        return form.StatusText(0);
    }
    std::string DepthText(int x, int y) const {
        return "Depth: " +
               support::FloatToStrF(static_cast<double>(form.InterpResultArray[x][y]) *
                                        form.Project.ChartMaxDepth / 100.0,
                                    4, 2) +
               " m";
    }
};

bool SameFrame(const mapview::TViewport &a, const mapview::TViewport &b) {
    return a.Width == b.Width && a.Height == b.Height && a.CellMetres == b.CellMetres &&
           a.LonFactor == b.LonFactor && a.BBox.N == b.BBox.N && a.BBox.S == b.BBox.S &&
           a.BBox.E == b.BBox.E && a.BBox.O == b.BBox.O && a.BBox.Rm == b.BBox.Rm;
}

std::int32_t BmpWidth(const std::string &path) {
    const std::string bmp = testutil::ReadBytes(path);
    std::int32_t width = 0;
    if (bmp.size() > 22)
        std::memcpy(&width, bmp.data() + 18, 4);
    return width;
}

} // namespace

// Each choice of grid sets the project's cell size; a metric run takes both radii in metres
// and charts exactly what the pipeline's steps chart with the same choice; the map window's
// grid comes back when chosen again.
TEST_F(MetricChart, TheChoiceOfGridDrivesTheRun) {
    EXPECT_EQ(form.cbGrid->currentIndex(), TForm1::gcMapWindow); // the default
    EXPECT_TRUE(form.udInterpolationWidth->isVisible());
    EXPECT_FALSE(form.udExtrapolationMetres->isVisible());
    form.udExtrapolationMetres->setValue(30);
    form.udDontCareMetres->setValue(60);

    model::TGPX doc;
    pipeline::TProjectLoader(doc, nullptr).LoadFile(lake);
    const double autoCell = pipeline::AutoCell(doc).Metres;
    struct Case {
        const char *what;
        int choice;
        std::optional<double> cell;
    };
    for (const Case &c :
         {Case{"cell size", TForm1::gcCellSize, 2.0}, Case{"auto", TForm1::gcAuto, autoCell},
          Case{"map window", TForm1::gcMapWindow, std::nullopt}}) {
        SCOPED_TRACE(c.what);
        form.udCellSize->setValue(2.0);
        form.cbGrid->setCurrentIndex(c.choice);
        form.memDebug->clear();
        ASSERT_NO_FATAL_FAILURE(Chart());
        ASSERT_TRUE(form.InterpLoaded);
        EXPECT_EQ(form.Project.CellMetres, c.cell);
        EXPECT_EQ(form.udExtrapolationMetres->isVisible(), c.cell.has_value());
        EXPECT_EQ(form.udInterpolationWidth->isVisible(), !c.cell.has_value());
        const std::string log = form.memDebug->toPlainText().toStdString();
        if (!c.cell) {
            EXPECT_FALSE(form.ChartFrame.Metric());
            EXPECT_EQ(form.ChartFrame.Width, form.GPXImage->width());
            EXPECT_FALSE(form.InterpolatedImage->HasPicture());
            continue;
        }
        ASSERT_TRUE(form.ChartFrame.Metric());
        EXPECT_EQ(form.ChartFrame.CellMetres, *c.cell);
        EXPECT_NE(log.find("maxDontCareRadius is 60\n"), std::string::npos) << log;
        EXPECT_NE(log.find("minDontCareRadius is " + support::FloatToStrG15(*c.cell)),
                  std::string::npos)
            << log;
        // The status bar named each step of the gathering as it ran; "Auto" says why.
        EXPECT_NE(log.find("Interpolate: Building the shorelines and the water mask"),
                  std::string::npos);
        EXPECT_NE(form.StatusText(0).find("cells of " + support::FloatToStrG15(*c.cell) + " m"),
                  std::string::npos)
            << form.StatusText(0);
        if (c.choice == TForm1::gcAuto) {
            EXPECT_NE(form.StatusText(0).find("(auto: tracks about "), std::string::npos)
                << form.StatusText(0);
        }

        pipeline::TProject project;
        pipeline::TProjectLoader loader(project.GPXdata, nullptr);
        ASSERT_EQ(loader.LoadFile(lake), 0);
        project.AddFile(lake, 0, support::FileNameOf(lake));
        project.MaxDepth = loader.MaxDepth;
        project.CellMetres = c.cell;
        depth::TInterpolationSettings settings;
        settings.SmoothingRuns = form.udSmoothingRuns->value();
        settings.Style = form.tbInterpolatorStyle->value();
        depth::MetricInterpolatorSettings(project.GridFrame(), settings, 30, 60);
        pipeline::RunInterpolation(project, settings, nullptr);
        EXPECT_TRUE(SameFrame(form.ChartFrame, project.ChartFrame));
        const auto &mine = form.InterpResultArray.Cells(),
                   &theirs = project.InterpResultArray.Cells();
        ASSERT_EQ(mine.size(), theirs.size());
        EXPECT_EQ(std::memcmp(mine.data(), theirs.data(), mine.size() * sizeof(float)), 0);
    }
}

// The chart is a picture of one pixel per cell, fitted into the page: the read-out finds the
// cell under the mouse through zoom and pan, resizing the window changes neither the chart
// nor its frame, and "Save Image..." writes one pixel per cell.
TEST_F(MetricChart, TheChartIsItsOwnPictureWhateverTheWindowDoes) {
    ASSERT_NO_FATAL_FAILURE(ChartWithCell(2));
    const mapview::TViewport frame = form.ChartFrame;
    const std::vector<float> grid = form.InterpResultArray.Cells();
    const QImage picture = form.ChartImage().copy();
    ASSERT_EQ(picture.size(), QSize(frame.Width, frame.Height));
    ASSERT_TRUE(form.InterpolatedImage->HasPicture());
    // Fitted: the whole chart in sight, its aspect kept.
    const QPointF corner = form.InterpolatedImage->FromPicture(QPointF(frame.Width, frame.Height));
    EXPECT_LE(corner.x(), form.InterpolatedImage->width() + 1);
    EXPECT_LE(corner.y(), form.InterpolatedImage->height() + 1);

    const int x = frame.Width / 2 + 7, y = frame.Height / 2 - 5;
    ASSERT_TRUE(form.ChartMask.Get(x, y));
    EXPECT_EQ(ReadOut(x, y), DepthText(x, y));
    EXPECT_EQ(ReadOut(0, 0), "undiscovered area...");
    // Zoomed in about a point and dragged: the view changes, the cell under the mouse is found.
    const double fitted = form.InterpolatedImage->PictureScale();
    const QPointF middle = form.InterpolatedImage->rect().center();
    QWheelEvent wheel(middle, form.InterpolatedImage->mapToGlobal(middle), QPoint(), QPoint(0, 480),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form.InterpolatedImage, &wheel);
    EXPECT_GT(form.InterpolatedImage->PictureScale(), 1.5 * fitted);
    const QPointF under = form.InterpolatedImage->ToPicture(middle);
    for (auto [type, at, button] :
         {std::tuple{QEvent::MouseButtonPress, middle, Qt::LeftButton},
          std::tuple{QEvent::MouseMove, middle + QPointF(30, 20), Qt::LeftButton},
          std::tuple{QEvent::MouseButtonRelease, middle + QPointF(30, 20), Qt::LeftButton}}) {
        QMouseEvent e(type, at, form.InterpolatedImage->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(form.InterpolatedImage, &e);
    }
    // The point of the chart under the mouse went with it.
    const QPointF dragged = form.InterpolatedImage->ToPicture(middle + QPointF(30, 20));
    EXPECT_NEAR(dragged.x(), under.x(), 1e-9);
    EXPECT_NEAR(dragged.y(), under.y(), 1e-9);
    EXPECT_EQ(ReadOut(x, y), DepthText(x, y));
    // View's "Fit to Screen" brings the whole chart back.
    ASSERT_TRUE(form.actFit->isEnabled());
    form.actFit->trigger();
    EXPECT_DOUBLE_EQ(form.InterpolatedImage->PictureScale(), fitted);

    // The window is free while a metric grid is chosen: larger, no warning, the chart kept.
    EXPECT_EQ(form.maximumWidth(), QWIDGETSIZE_MAX);
    const QSize before = form.size();
    form.resize(before + QSize(120, 80));
    QApplication::processEvents();
    ASSERT_EQ(form.size(), before + QSize(120, 80));
    EXPECT_EQ(Warnings(), 0);
    EXPECT_EQ(form.GPXView.Width(), form.GPXImage->width()); // the map follows the window
    EXPECT_TRUE(SameFrame(form.ChartFrame, frame));
    EXPECT_TRUE(form.InterpResultArray.Cells() == grid);
    EXPECT_TRUE(form.ChartImage() == picture);
    EXPECT_EQ(ReadOut(x, y), DepthText(x, y));

    // One pixel per cell on disk too, the legend beside it; the contours keep the chart's aspect.
    dialogs.saveAnswers = {dir.Path("chart.bmp"), dir.Path("legend.bmp"), dir.Path("grid.tif")};
    form.btnInterpolSaveBMP->click();
    EXPECT_EQ(BmpWidth(dir.Path("chart.bmp")), frame.Width);
    form.cbLegend->setChecked(true);
    form.btnInterpolSaveBMP->click();
    EXPECT_GT(BmpWidth(dir.Path("legend.bmp")), frame.Width);
    form.btnExportGrid->click();
    EXPECT_GT(std::filesystem::file_size(dir.Path("grid.tif")), 1000u);
    form.btnIsoMapClick();
    EXPECT_GT(form.IsoData.trk.Count(), 3);
    EXPECT_EQ(form.IsoView.LonFactor, frame.LonFactor);
    const support::TDegreeMetres m = support::EllipsoidDegreeMetres(30);
    EXPECT_NEAR(static_cast<double>(frame.LonFactor), m.Longitude / m.Latitude, 1e-4);
    EXPECT_EQ(Warnings(), 0);
}

// A grid too large for memory is refused before anything changes: the message names the
// finest cell that fits, and the chart, its frame and the cell size stay as they were.
TEST_F(MetricChart, ARefusedGridLeavesTheChartShown) {
    ASSERT_NO_FATAL_FAILURE(ChartWithCell(2));
    const mapview::TViewport frame = form.ChartFrame;
    const std::vector<float> grid = form.InterpResultArray.Cells();
    const QImage picture = form.ChartImage().copy();
    dialogs.shown.clear();
    form.udCellSize->setValue(0.1); // 1.2 km of lake: 144 million cells
    ASSERT_NO_FATAL_FAILURE(Chart());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, support::BoxKind::Error);
    EXPECT_NE(dialogs.shown[0].text.find("the finest cell size that fits is "), std::string::npos)
        << dialogs.shown[0].text;
    EXPECT_TRUE(form.InterpLoaded);
    EXPECT_EQ(form.Project.CellMetres, 2.0);
    EXPECT_TRUE(SameFrame(form.ChartFrame, frame));
    EXPECT_TRUE(form.InterpResultArray.Cells() == grid);
    EXPECT_TRUE(form.ChartImage() == picture);
    EXPECT_TRUE(form.btnIsoMap->isEnabled() && form.btnInterpolSaveBMP->isEnabled());
}

// A frozen window warns once per attempt at resizing, not once per resize event of it.
TEST_F(MetricChart, TheResizeWarningIsShownOncePerAttempt) {
    form.cbGrid->setCurrentIndex(TForm1::gcMapWindow);
    ASSERT_EQ(form.minimumSize(), form.maximumSize()); // frozen by the load
    auto attempt = [&] {
        QResizeEvent e(form.size(), form.size());
        for (int i = 0; i < 6; ++i) // a drag of the border or a maximise sends a burst
            QApplication::sendEvent(&form, &e);
    };
    attempt();
    EXPECT_EQ(Warnings(), 1);
    QTest::qWait(700);
    attempt();
    EXPECT_EQ(Warnings(), 2);
    // A metric grid frees the window; the window's grid freezes it again at its new size.
    form.cbGrid->setCurrentIndex(TForm1::gcCellSize);
    EXPECT_EQ(form.maximumWidth(), QWIDGETSIZE_MAX);
    QTest::qWait(700);
    attempt();
    EXPECT_EQ(Warnings(), 2);
    form.resize(form.size() + QSize(40, 30));
    QApplication::processEvents();
    form.cbGrid->setCurrentIndex(TForm1::gcMapWindow);
    EXPECT_EQ(form.minimumSize(), form.size());
    EXPECT_EQ(form.maximumSize(), form.size());
}
