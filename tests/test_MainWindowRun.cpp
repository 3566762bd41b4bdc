#include "app/ColorModelEditor.h"
#include "app/EditProject.h"
#include "app/Unit1.h"
#include "app/UnitExportForm.h"
#include "depth/MovingSquares.h"
#include "model/Soundings.h"
#include "output/GisExport.h"
#include "pipeline/FormatRegistry.h"
#include "pipeline/Project.h"
#include "pipeline/ProjectLoader.h"
#include "support/AtomicFile.h"
#include "support/FilePath.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "TestUtil.h"
#include "WindowFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;
using app::TForm1;

namespace {

struct Run : ::testing::Test, testwin::Desk {
    testutil::TempDir dir;
    void SetUp() override {
        Show();
        form.AddFiles(
            {DEPTHWRIGHT_EXAMPLES "/shoreline.gpx", DEPTHWRIGHT_EXAMPLES "/soundings.gpx"});
        form.btnActionInterpolateClick(); // the page's refresh proposes the radii
        QApplication::processEvents();
    }
    // "Start Interpolator" on the page SetUp opened.
    void Interpolate() {
        form.btnInterpolateClick();
        // The thread slider marks the worker chains alive: all of them at the start,
        // none once the run is over.
        EXPECT_EQ(form.tbInterpolateThrds->SelEnd(), form.tbInterpolateThrds->value());
        ASSERT_NO_FATAL_FAILURE(WaitForTheRun());
        EXPECT_EQ(form.tbInterpolateThrds->SelEnd(), 0);
    }
};

// Water cells of the chart whose pixel was never painted (still the image's black).
int UnpaintedWater(const TForm1 &form) {
    const QImage &image = form.InterpolatedImage->Control.Bitmap;
    int unpainted = 0;
    for (int y = 0; y < std::min(image.height(), form.ChartMask.array_height); ++y)
        for (int x = 0; x < std::min(image.width(), form.ChartMask.array_width); ++x)
            unpainted += form.ChartMask.Get(x, y) && image.pixel(x, y) == 0xFF000000u;
    return unpainted;
}

} // namespace

TEST_F(Run, TheChartCoversTheWholeImageWithAndWithoutTheProgressBar) {
    ASSERT_NO_FATAL_FAILURE(Interpolate());
    ASSERT_GT(form.ChartMask.array_height, 0);
    EXPECT_EQ(UnpaintedWater(form), 0);
    // The bar takes rows from the image while it shows; the chart follows the image's size.
    form.pbInterpolate->show();
    QApplication::processEvents();
    EXPECT_EQ(UnpaintedWater(form), 0);
    form.pbInterpolate->hide();
    QApplication::processEvents();
    EXPECT_GE(form.InterpolatedImage->height(), form.InterpResultArray.Height());
    EXPECT_EQ(UnpaintedWater(form), 0);
}

TEST_F(Run, NothingReachableDuringARunChangesItsGrid) {
    ASSERT_NO_FATAL_FAILURE(Interpolate());
    const std::vector<float> undisturbed = form.InterpResultArray.Cells();
    const std::int64_t points = model::CountPoints(form.GPXdata);
    edit.show();
    edit.tvItems->setCurrentItem(edit.tvItems->topLevelItem(0)->child(0)->child(1)->child(0));
    form.ColorModelEditorForm->show();
    QApplication::processEvents();

    form.btnInterpolateClick();
    ASSERT_TRUE(form.Interpolating());
    // Every button of the editing dialog, the colour editor's "OK", the gradient strip and
    // the map's mouse, each answered yes where it would ask.
    dialogs.yesNoAnswers = {true, true, true, true};
    dialogs.openAnswers = {{DEPTHWRIGHT_EXAMPLES "/shoreline.gpx"}};
    dialogs.saveAnswers = {dir.Path("during.gpx")};
    for (QPushButton *b : {edit.btnAddFiles, edit.btnSaveProject, edit.btnDeleteEntry,
                           edit.btnDeleteArea, edit.btnDeleteSample, edit.btnClose,
                           form.ColorModelEditorForm->findChild<QPushButton *>("btnOK")})
        QTest::mouseClick(b, Qt::LeftButton);
    QTest::mouseClick(form.sbPanels[3], Qt::LeftButton);
    const QPoint middle = form.GPXImage->rect().center();
    QTest::mousePress(form.GPXImage, Qt::LeftButton, {}, middle);
    QTest::mouseMove(form.GPXImage, middle + QPoint(40, 30));
    QTest::mouseRelease(form.GPXImage, Qt::LeftButton, {}, middle + QPoint(40, 30));
    form.GPXImageResize();
    form.UpdateInterpolatorSettings();
    ASSERT_NO_FATAL_FAILURE(WaitForTheRun());

    const std::vector<float> &grid = form.InterpResultArray.Cells();
    ASSERT_EQ(grid.size(), undisturbed.size());
    EXPECT_EQ(std::memcmp(grid.data(), undisturbed.data(), grid.size() * sizeof(float)), 0);
    EXPECT_EQ(model::CountPoints(form.GPXdata), points);
    EXPECT_EQ(dialogs.openAnswers.size(), 1u);
    EXPECT_FALSE(fs::exists(dir.Path("during.gpx")));
    EXPECT_TRUE(edit.isEnabled() && form.PageControl->isEnabled() && form.sbMain->isEnabled());
}

TEST_F(Run, ContoursKeepTheRunsFrameWhateverTheMapDoes) {
    ASSERT_NO_FATAL_FAILURE(Interpolate());
    form.btnIsoMapClick();
    const auto traced = testwin::Vertices(form.IsoData);
    ASSERT_GT(traced.size(), 100u);
    form.btnTrkZoomInClick();
    form.GPXView.MoveFromTo(10, 10, 70, 45);
    form.btnTrkZoomOutClick();
    form.btnTrkZoomOutClick();
    form.btnHtZoomClick(); // a mode left on the contour map ends with the next build
    form.btnIsoMapClick();
    EXPECT_TRUE(testwin::Vertices(form.IsoData) == traced);
    EXPECT_FALSE(form.btnHtZoom->isDown());
    EXPECT_EQ(form.IsoImage->cursor().shape(), Qt::SizeAllCursor);

    // A load makes the chart stale: it is discarded, so no stale grid can be traced.
    form.AddFiles({DEPTHWRIGHT_EXAMPLES "/shoreline.gpx"});
    EXPECT_FALSE(form.InterpLoaded);
    EXPECT_FALSE(form.btnIsoMap->isEnabled());
    EXPECT_FALSE(form.btnInterpolSaveBMP->isEnabled());
}

TEST_F(Run, StartOverClearsTheChartAndTheContours) {
    ASSERT_NO_FATAL_FAILURE(Interpolate());
    form.btnIsoMapClick();
    form.btnStartOverClick(); // nothing edited: no question
    EXPECT_TRUE(dialogs.questions.empty());
    auto uniform = [](const QImage &image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != image.pixel(0, 0))
                    return false;
        return true;
    };
    EXPECT_TRUE(uniform(form.InterpolatedImage->Control.Bitmap));
    EXPECT_TRUE(form.InterpolatedImage->Layers.empty());
    EXPECT_TRUE(uniform(form.IsoImage->Control.Bitmap));
    for (QPushButton *b : {form.btnInterpolSaveBMP, form.btnIsoMap, form.btnIsoSaveGPX,
                           form.btnIsoSaveBMP, form.btnCreateHT, form.btnTrkSaveGPX})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
}

TEST_F(Run, TheRunFollowsTheRadiusBoxes) {
    EXPECT_EQ(form.udDontCareRadius->value(), 50);
    EXPECT_TRUE(form.lblInterpolationWidth->text().startsWith("px = "));
    ASSERT_NO_FATAL_FAILURE(Interpolate());
    EXPECT_TRUE(form.InterpLoaded);
    EXPECT_TRUE(form.btnIsoMap->isEnabled());
    EXPECT_TRUE(form.PageControl->isEnabled());
}

namespace {

// The sample soundings with their three deepest soundings flagged, as a saved project has them.
std::string FlaggedSoundings(const fs::path &dir) {
    model::TGPX doc;
    pipeline::TProjectLoader loader(doc, nullptr);
    EXPECT_EQ(loader.LoadFile(DEPTHWRIGHT_EXAMPLES "/soundings.gpx"), 0);
    std::vector<model::TGPXwpt *> points;
    for (const auto &t : doc.trk.Items())
        for (const auto &s : t->Items())
            for (const auto &p : s->Items())
                points.push_back(p.get());
    std::partial_sort(points.begin(), points.begin() + 3, points.end(),
                      [](auto *a, auto *b) { return a->HBdepth > b->HBdepth; });
    for (int i = 0; i < 3; ++i)
        points[static_cast<std::size_t>(i)]->Flagged = true;
    const std::string path = (dir / "flagged.gpx").string();
    pipeline::FormatOf(path)->Write(path, doc, {});
    return path;
}

// The second day of the sample lake with a reading of 3 km in its third segment: a spike
// that, left in, would be the chart's depth scale.
std::string SpikedSecondDay(const fs::path &dir) {
    model::TGPX doc;
    pipeline::TProjectLoader loader(doc, nullptr);
    EXPECT_EQ(loader.LoadFile(DEPTHWRIGHT_EXAMPLES "/by-day/soundings-day2.gpx"), 0);
    int segment = 0;
    for (const auto &t : doc.trk.Items())
        for (const auto &s : t->Items())
            if (++segment == 3 && s->Count() > 20)
                s->Get(19)->HBdepth = 300000;
    const std::string path = (dir / "day2-spiked.gpx").string();
    pipeline::FormatOf(path)->Write(path, doc, {});
    return path;
}

} // namespace

// The window and the pipeline's steps called one by one chart the same lake to the same
// bits and trace the same contours: as loaded, with spikes found, with a level offset.
TEST_F(Run, TheWindowRunsThePipelinesSteps) {
    const std::string lake = DEPTHWRIGHT_EXAMPLES;
    struct Case {
        const char *what;
        std::vector<std::string> files;
        bool findSpikes;
        double offsetOfSecond; // cm, set as "Surveys..." sets it
    };
    const std::vector<Case> cases = {
        {"plain", {lake + "/shoreline.gpx", lake + "/soundings.gpx"}, false, 0},
        {"spikes",
         {lake + "/shoreline.gpx", lake + "/by-day/soundings-day1.gpx", SpikedSecondDay(dir.path)},
         true,
         0},
        {"level offsets",
         {lake + "/shoreline.gpx", lake + "/by-day/soundings-day1.gpx",
          lake + "/by-day/soundings-day2.gpx"},
         false,
         60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (form.Modified)
            dialogs.yesNoAnswers = {true}; // the spikes found are discarded
        form.btnStartOverClick();
        ASSERT_FALSE(form.FileLoaded);
        form.AddFiles(c.files);
        if (c.findSpikes)
            form.FindSpikes();
        if (c.offsetOfSecond != 0) {
            ASSERT_EQ(form.Project.Surveys.size(), 2u);
            form.Project.Surveys[1].OffsetCm = c.offsetOfSecond;
        }
        form.btnActionInterpolateClick(); // the page's refresh proposes the radii
        QApplication::processEvents();
        ASSERT_NO_FATAL_FAILURE(Interpolate());
        form.btnIsoMapClick();

        // The same files through the steps, at the map's size and the page's settings.
        pipeline::TProject project;
        pipeline::TProjectLoader loader(project.GPXdata, nullptr);
        for (const std::string &file : c.files) {
            const int before = project.GPXdata.trk.Count();
            ASSERT_EQ(loader.LoadFile(file), 0);
            project.AddFile(file, before, support::FileNameOf(file));
        }
        project.MaxDepth = loader.MaxDepth;
        if (c.findSpikes) {
            EXPECT_FALSE(project.FlagSpikes(soundings::TSpikeSensitivity::Normal).Flagged.empty());
        }
        if (c.offsetOfSecond != 0)
            project.SetLevels({std::nullopt, c.offsetOfSecond}, std::nullopt);
        project.GPXView.SetWidth(form.GPXImage->width());
        project.GPXView.SetHeight(form.GPXImage->height());
        project.SetMaskSize(form.GPXImage->width(), form.GPXImage->height());
        project.Fit();
        depth::TInterpolationSettings settings;
        settings.ExtrapolationRadius = form.udInterpolationWidth->value();
        settings.SmoothingRuns = form.udSmoothingRuns->value();
        settings.Style = form.tbInterpolatorStyle->value();
        double pixel = 0;
        depth::UpdateInterpolatorSettings(project.GPXView.Viewport(), settings,
                                          form.udDontCareRadius->value(), pixel);
        pipeline::RunInterpolation(project, settings, nullptr);
        project.TraceContours(form.edtIsoStart->text().toInt(), form.edtIsoStep->text().toInt());

        EXPECT_EQ(form.Project.ChartMaxDepth, project.ChartMaxDepth);
        const auto &mine = form.InterpResultArray.Cells(),
                   &theirs = project.InterpResultArray.Cells();
        ASSERT_EQ(mine.size(), theirs.size());
        EXPECT_EQ(std::memcmp(mine.data(), theirs.data(), mine.size() * sizeof(float)), 0);
        EXPECT_TRUE(testwin::Vertices(form.IsoData) == testwin::Vertices(project.IsoData));
    }
}

// A cancelled run puts the chart made before back with the soundings it was made from:
// its coverage is theirs, also after the map moved.
TEST_F(Run, ACancelledRunKeepsTheChartsCoverage) {
    ASSERT_NO_FATAL_FAILURE(Interpolate());
    const depth::TPointList soundings(form.Project.Soundings().begin(),
                                      form.Project.Soundings().end());
    const mapview::TViewport frame = form.ChartFrame;
    form.btnTrkZoomInClick(); // the next run's frame holds fewer soundings
    form.btnTrkZoomInClick();
    form.btnInterpolateClick();
    form.btnCancelRunClick();
    ASSERT_NO_FATAL_FAILURE(WaitForTheRun());
    ASSERT_EQ(form.StatusText(0), "Interpolation cancelled: the chart made before is shown");
    EXPECT_TRUE(form.Coverage().Cells() == output::SoundingDistance(frame, soundings).Cells());
}

// The window and the batch tool chart the same lake to the same bits, also where the
// soundings are corrected: a survey read shallower by its level offset, flagged spikes.
TEST_F(Run, TheWindowChartsAsTheBatchToolDoes) {
    const std::string lake = DEPTHWRIGHT_EXAMPLES;
    struct Case {
        const char *what;
        std::vector<std::string> files;
        double offsetOfSecond; // cm, set as "Surveys..." sets it
        std::string batchOptions;
    };
    const std::vector<Case> cases = {
        {"plain", {lake + "/shoreline.gpx", lake + "/soundings.gpx"}, 0, ""},
        {"flagged spikes", {lake + "/shoreline.gpx", FlaggedSoundings(dir.path)}, 0, ""},
        {"a survey with a level offset",
         {lake + "/shoreline.gpx", lake + "/by-day/soundings-day1.gpx",
          lake + "/by-day/soundings-day2.gpx"},
         60,
         " --level-offset soundings-day2.gpx=60"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        form.btnStartOverClick();
        form.AddFiles(c.files);
        if (c.offsetOfSecond != 0) {
            ASSERT_EQ(form.Project.Surveys.size(), 2u);
            form.Project.Surveys[1].OffsetCm = c.offsetOfSecond;
        }
        form.btnActionInterpolateClick();
        QApplication::processEvents();
        ASSERT_NO_FATAL_FAILURE(Interpolate());
        EXPECT_LE(*std::max_element(form.InterpResultArray.Cells().begin(),
                                    form.InterpResultArray.Cells().end()),
                  1.0f);

        const std::string grid = dir.Path("grid.f32"), summary = dir.Path("summary.json");
        std::string command = std::string(DEPTHWRIGHT_BATCH) + " chart";
        for (const std::string &f : c.files)
            command += " " + f;
        command += " --size " + std::to_string(form.GPXImage->width()) + "x" +
                   std::to_string(form.GPXImage->height()) + " --grid " + grid + c.batchOptions +
                   " > " + summary + " 2> /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_NE(support::ReadWholeFile(summary).find(
                      "\"MaxDepth\":" + std::to_string(form.Project.ChartMaxDepth) + ","),
                  std::string::npos)
            << support::ReadWholeFile(summary);
        const std::string bytes = support::ReadWholeFile(grid);
        const auto &cells = form.InterpResultArray.Cells();
        ASSERT_EQ(bytes.size(), cells.size() * sizeof(float));
        EXPECT_EQ(std::memcmp(bytes.data(), cells.data(), bytes.size()), 0);
    }
}

TEST_F(Run, ContoursAndTheirExports) {
    ASSERT_NO_FATAL_FAILURE(Interpolate());
    form.btnIsoMapClick();
    EXPECT_TRUE(form.IsoLoaded);
    EXPECT_TRUE(form.lblNumIsoTracks->text().startsWith("# Tracks: "));
    EXPECT_TRUE(form.lblGeneratedPoints->text().startsWith("# Points: "));
    EXPECT_TRUE(form.btnCreateHT->isEnabled());
    ASSERT_GT(form.IsoData.trk.Count(), 2);
    EXPECT_EQ(form.IsoData.trk[0]->name, "Shoreline");

    // Without "Seperate by Depth": one file, then the information box.
    dialogs.saveAnswers = {dir.Path("000.ht")};
    form.btnCreateHTClick();
    EXPECT_EQ(fs::file_size(dir.Path("000.ht")), 131080u);
    ASSERT_FALSE(dialogs.Texts().empty());
    EXPECT_EQ(dialogs.Texts().back().rfind("To upload the generated files to your Humminbird", 0),
              0u);
    long long points = 0;
    for (const auto &t : form.IsoData.trk.Items())
        for (const auto &s : t->Items())
            points += s->Count();
    EXPECT_EQ(form.lblWritePoints->text().toStdString(),
              "# Written: 1 files, " + std::to_string(points) + " points");

    // Cancelled: nothing counted and no upload instructions.
    const std::size_t shown = dialogs.shown.size();
    form.btnCreateHTClick();
    EXPECT_EQ(form.lblWritePoints->text().toStdString(), "# Written: 0 files, 0 points");
    EXPECT_EQ(dialogs.shown.size(), shown);

    // With it: one run of files per group of the save-order list.
    form.cbManualOrder->setChecked(true);
    std::vector<std::string> proposed;
    form.ShowSaveOrder = [&](output::TChangeSaveOrder &order) {
        proposed = order.Items;
        order.Items = {"### New File ###", "Shoreline", "### New File ###", proposed[2]};
    };
    dialogs.saveAnswers = {dir.Path("a.ht"), dir.Path("b.ht")};
    form.btnCreateHTClick();
    ASSERT_GE(proposed.size(), 3u);
    EXPECT_EQ(proposed[0], "### New File ###");
    EXPECT_EQ(proposed[1], "Shoreline");
    EXPECT_TRUE(fs::exists(dir.Path("a.ht")) && fs::exists(dir.Path("b.ht")));

    // "Save Tracks..." and "Save Image..." of the contour page.
    dialogs.saveAnswers = {dir.Path("iso.gpx")};
    form.btnIsoSaveGPXClick();
    EXPECT_GT(fs::file_size(dir.Path("iso.gpx")), 1000u);
    for (const char *name : {"chart.bmp", "chart.JPG"}) {
        dialogs.saveAnswers = {dir.Path(name)};
        form.SaveImage(form.InterpolatedImage->Control.Bitmap);
        EXPECT_TRUE(fs::exists(dir.Path(name))) << name;
    }
    dialogs.saveAnswers = {dir.Path("chart.png")};
    form.SaveImage(form.IsoImage->Control.Bitmap);
    EXPECT_EQ(dialogs.Texts().back(), "File extension not supported: " + dir.Path("chart.png"));
    EXPECT_FALSE(fs::exists(dir.Path("chart.png")));
}

TEST_F(Run, MakeHTFileAppendsTheProjectTracks) {
    form.btnActionHTFileClick();
    const int once = form.IsoData.trk.Count();
    EXPECT_EQ(once, form.GPXdata.trk.Count());
    form.btnActionHTFileClick();
    EXPECT_EQ(form.IsoData.trk.Count(), 2 * once); // the contour document is not emptied first
    EXPECT_EQ(form.PageControl->currentWidget(), form.TabHTBuilder);
    EXPECT_TRUE(form.btnCreateHT->isEnabled());
    EXPECT_FALSE(form.btnIsoSaveGPX->isEnabled());
}

TEST_F(Run, InvalidContourSettingsAreRefused) {
    ASSERT_NO_FATAL_FAILURE(Interpolate());
    for (const char *step : {"0", "abc"}) {
        form.edtIsoStep->setText(step);
        dialogs.shown.clear();
        try {
            form.btnIsoMapClick();
        } catch (const std::exception &e) {
            dialogs.Error(e.what());
        }
        ASSERT_FALSE(dialogs.Texts().empty()) << step;
        EXPECT_TRUE(form.btnIsoMap->isEnabled());
    }
}

TEST_F(Run, ClosingDuringARunStopsAndWaitsForTheWorkers) {
    form.btnInterpolateClick();
    ASSERT_TRUE(form.Interpolating());
    form.close(); // must neither crash nor hang
    EXPECT_FALSE(form.Interpolating());
    EXPECT_FALSE(form.InterpLoaded);
}

TEST_F(Run, FeetAndTheChartsExports) {
    form.cbUnits->setCurrentIndex(1); // feet
    EXPECT_TRUE(form.lblMaxDepth->text().endsWith(" ft")) << form.lblMaxDepth->text().toStdString();
    EXPECT_EQ(form.lblIsoStepUnit->text(), "ft");
    ASSERT_NO_FATAL_FAILURE(Interpolate());
    form.btnIsoMapClick(); // every 5 ft from 5 ft
    ASSERT_GT(form.IsoData.trk.Count(), 3);
    bool inFeet = false;
    for (const auto &t : form.IsoData.trk.Items())
        if (t->name != "Shoreline") {
            EXPECT_EQ(t->name.substr(t->name.size() - 3), " ft") << t->name;
            inFeet = true;
        }
    EXPECT_TRUE(inFeet);
    EXPECT_EQ(form.IsoData.trk[3]->First()->First()->HBdepth, 152.4); // 5 ft

    dialogs.saveAnswers = {dir.Path("grid.tif"), dir.Path("chart.kmz"), dir.Path("iso.gpkg"),
                           dir.Path("chart.mbtiles")};
    form.btnExportGridClick();
    form.btnExportKMZClick();
    form.btnIsoSaveGPXClick();
    form.btnExportMBTiles->click();
    for (const char *name : {"grid.tif", "chart.kmz", "iso.gpkg", "chart.mbtiles"})
        EXPECT_GT(fs::file_size(dir.Path(name)), 1000u) << name;

    // With the legend the image is wider; the chart's pixels stay where they were.
    form.cbLegend->setChecked(true);
    dialogs.saveAnswers = {dir.Path("legend.bmp")};
    form.SaveImage(form.InterpolatedImage->Control.Bitmap, true, &form.ChartFrame);
    const std::string bmp = support::ReadWholeFile(dir.Path("legend.bmp"));
    ASSERT_GT(bmp.size(), 26u);
    std::int32_t width = 0;
    std::memcpy(&width, bmp.data() + 18, 4);
    EXPECT_GT(width, form.InterpolatedImage->Control.Bitmap.width());

    // Coverage hatches cells far from every sounding: the chart changes, the grid does not.
    const QImage before = form.InterpolatedImage->Control.Bitmap.copy();
    const std::vector<float> grid = form.InterpResultArray.Cells();
    form.udCoverage->setValue(5);
    form.cbCoverage->setChecked(true);
    EXPECT_NE(form.InterpolatedImage->Control.Bitmap, before);
    EXPECT_TRUE(form.InterpResultArray.Cells() == grid);
}

// "Export for Unit...": the card's folders for each brand, the summary shown; a Garmin map
// needs the chart. "Depth labels" draws the contours and their depths on the saved chart;
// "Shaded relief" shades the chart.
TEST_F(Run, ContoursGoToEachUnitsCardAndLabelsOntoTheSavedChart) {
    ASSERT_NO_FATAL_FAILURE(Interpolate());
    form.btnIsoMapClick();
    ASSERT_TRUE(form.btnExportUnit->isEnabled());
    for (int brand : {0, 1, 2}) {
        form.ShowUnitExport = [&](app::TUnitExportForm &unit) {
            unit.cbBrand->setCurrentIndex(brand);
            unit.edCard->setText(QString::fromStdString(dir.Path("card")));
            return true;
        };
        form.btnExportUnit->click();
    }
    EXPECT_TRUE(fs::exists(dir.Path("card/Garmin/CustomMaps/Lake.kmz")));
    EXPECT_TRUE(fs::exists(dir.Path("card/Garmin/GPX/Lake-contours.gpx")));
    EXPECT_TRUE(fs::exists(dir.Path("card/Lake-contours.gpx")));
    EXPECT_TRUE(fs::exists(dir.Path("card/matrix/000.ht")));
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[0].text.rfind("Garmin: 2 files (", 0), 0u) << dialogs.shown[0].text;

    dialogs.saveAnswers = {dir.Path("plain.bmp"), dir.Path("labelled.bmp")};
    form.btnInterpolSaveBMP->click();
    form.cbLabels->setChecked(true);
    form.btnInterpolSaveBMP->click();
    const QImage plain(QString::fromStdString(dir.Path("plain.bmp")));
    const QImage labelled(QString::fromStdString(dir.Path("labelled.bmp")));
    ASSERT_EQ(plain.size(), labelled.size());
    EXPECT_NE(plain, labelled);

    // "Shaded relief" shades the chart shown, and so what is saved of it.
    const QImage flat = form.ChartImage().copy();
    form.cbHillshade->setChecked(true);
    EXPECT_NE(form.ChartImage(), flat);
    form.cbHillshade->setChecked(false);
    EXPECT_EQ(form.ChartImage(), flat);
}

// "Save PDF..." writes the georeferenced page with the title asked for; "Print..." paints the
// same page on the printer the preview was given.
TEST_F(Run, TheChartPrintsAndSavesAsPDF) {
    ASSERT_NO_FATAL_FAILURE(Interpolate());
    form.btnIsoMapClick();
    ASSERT_TRUE(form.btnSavePDF->isEnabled());
    dialogs.saveAnswers = {dir.Path("chart.pdf")};
    dialogs.inputAnswers = {std::string("Our Lake")};
    form.btnSavePDF->click();
    const std::string pdf = support::ReadWholeFile(dir.Path("chart.pdf"));
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_NE(pdf.find("/Subtype /GEO"), std::string::npos);
    std::string title; // the document's title, as UTF-16 in the PDF's information
    for (char c : std::string("Our Lake"))
        title += std::string(1, '\0') + c;
    EXPECT_NE(pdf.find(title), std::string::npos);
    EXPECT_EQ(form.StatusText(0).rfind("Saved chart.pdf at 1:", 0), 0u) << form.StatusText(0);

    bool painted = false;
    form.ShowPrintPreview = [&](QPrintPreviewDialog &preview, QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(dir.Path("printed.pdf")));
        emit preview.paintRequested(&printer);
        painted = true;
    };
    dialogs.inputAnswers = {std::string("Printed Lake")};
    form.btnPrint->click();
    EXPECT_TRUE(painted);
    EXPECT_GT(fs::file_size(dir.Path("printed.pdf")), 10000u);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front().text;
}
