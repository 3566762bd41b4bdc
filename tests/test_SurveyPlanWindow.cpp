// "Plan Survey...": the plan follows the dialog's settings and is drawn over the project map,
// lengths in the unit shown, the gap tour's start clicked on the map, the plan saved.
#include "app/SurveyPlanForm.h"
#include "app/Unit1.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

#include "DocBuilder.h"
#include "TestUtil.h"
#include "WindowFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The square lake with one line of soundings down its western part.
std::string LakeGpx(bool shore = true) {
    model::TGPX doc;
    if (shore)
        testdoc::Track(doc, "Shore").Segment(testwin::kSquareShore);
    testdoc::Pts line;
    for (int i = 0; i < 200; ++i)
        line.push_back({47.005 + i * 0.00045, 8.02, 500.0 + i});
    testdoc::Track(doc, "S").Segment(line, 699);
    return testdoc::GpxText(doc);
}

struct SurveyPlanWindow : ::testing::Test, testwin::Desk {
    testutil::TempDir dir;
    void SetUp() override { Show(); }
    app::TSurveyPlanForm &Open() {
        form.btnPlanSurvey->click();
        QApplication::processEvents();
        EXPECT_NE(form.SurveyPlanForm, nullptr);
        return *form.SurveyPlanForm;
    }
    // Pixels of the project map in the plan's orange.
    int OrangePixels() {
        const QImage shown = form.GPXImage->grab().toImage();
        int n = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                n += c.red() > 200 && c.green() > 80 && c.green() < 170 && c.blue() < 60 ? 1 : 0;
            }
        return n;
    }
};

} // namespace

TEST_F(SurveyPlanWindow, PlanFollowsTheSettingsAndIsDrawnOverTheMapUntilClosed) {
    EXPECT_FALSE(form.btnPlanSurvey->isEnabled());
    form.AddFiles({dir.File("lake.gpx", LakeGpx())});
    ASSERT_TRUE(form.btnPlanSurvey->isEnabled());
    app::TSurveyPlanForm &plan = Open();
    plan.edSpacing->setValue(400);
    plan.Replan();
    ASSERT_TRUE(plan.Plan());
    const std::size_t wide = plan.Plan()->Lines.size();
    EXPECT_GT(wide, 10u);
    EXPECT_TRUE(plan.lblSummary->text().contains("lines"));
    EXPECT_GT(OrangePixels(), 500);

    plan.edSpacing->setValue(200);
    plan.Replan();
    EXPECT_GT(plan.Plan()->Lines.size(), wide);

    // Only the gaps, from the point clicked: the tour starts at the line end nearest it.
    plan.cbOnlyGaps->setChecked(true);
    plan.cbStartAtClick->setChecked(true);
    const QPoint click(form.GPXImage->width() - 40, form.GPXImage->height() / 2);
    Mouse(QEvent::MouseButtonPress, click, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, click, Qt::NoButton);
    const pipeline::TPlanSettings s = plan.Settings();
    ASSERT_TRUE(s.Start);
    const mapview::TViewport frame = form.GPXView.Viewport();
    EXPECT_NEAR(s.Start->Longitude, frame.XToLo(click.x()), 1e-3);
    EXPECT_NEAR(s.Start->Latitude, frame.YToLa(click.y()), 1e-3);
    ASSERT_FALSE(plan.Plan()->Lines.empty());
    EXPECT_GT(plan.Plan()->Lines.front().front().Longitude, 8.05); // the eastern side

    plan.btnClose->click();
    QApplication::processEvents();
    EXPECT_EQ(OrangePixels(), 0);
}

TEST_F(SurveyPlanWindow, LengthsInFeetAndThePlanSavedAsRouteAndHtFiles) {
    form.AddFiles({dir.File("lake.gpx", LakeGpx())});
    form.cbUnits->setCurrentIndex(1); // feet
    app::TSurveyPlanForm &plan = Open();
    EXPECT_TRUE(plan.edSpacing->suffix().contains("ft"));
    plan.edSpacing->setValue(1000);
    EXPECT_NEAR(plan.Settings().SpacingM, 304.8, 1e-9);
    plan.Replan();
    EXPECT_TRUE(plan.lblSummary->text().contains("mi,"));
    EXPECT_TRUE(plan.lblSummary->text().contains("mph"));

    dialogs.saveAnswers = {dir.Path("plan.gpx"), dir.Path("card.ht")};
    plan.btnSave->click();
    EXPECT_NE(testutil::ReadBytes(dir.Path("plan.gpx")).find("<rte>"), std::string::npos);
    plan.btnSave->click();
    EXPECT_GT(testutil::ReadBytes(dir.Path("000.ht")).size(), 1000u);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_NE(dialogs.shown[1].text.find("000.ht"), std::string::npos);

    // A changed project closes the dialog: it measured the lake as it was.
    form.btnStartOverClick();
    QApplication::processEvents();
    EXPECT_EQ(form.SurveyPlanForm, nullptr);
}

TEST_F(SurveyPlanWindow, ALakeWithoutShorelineIsRefusedWithTheReason) {
    form.AddFiles({dir.File("soundings.gpx", LakeGpx(false))});
    form.btnPlanSurvey->click();
    EXPECT_EQ(form.SurveyPlanForm, nullptr);
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_NE(dialogs.shown.back().text.find("shoreline"), std::string::npos);
}
