// The project editing dialog with the main window: reviewing spikes, deleting samples and
// areas, and what the map and the band preview show afterwards.
#include "app/EditProject.h"
#include "app/Unit1.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

#include "DocBuilder.h"
#include "TestUtil.h"
#include "WindowFixture.h"

#include <gtest/gtest.h>

#include <functional>

using app::TForm1;
using testutil::TempDir;

namespace {

// A square shore and a track `name` of soundings, as GPX text.
std::string Lake(const std::string &name, const testdoc::Pts &soundings) {
    model::TGPX doc;
    testdoc::Track(doc, "Shore").Segment(testwin::kSquareShore);
    testdoc::Track(doc, name).Segment(soundings);
    return testdoc::GpxText(doc);
}

// 40 soundings 2 m apart at about 5 m; the 21st is a 15 m spike.
std::string SpikyLake() {
    testdoc::Pts line;
    for (int i = 0; i < 40; ++i)
        line.push_back({47.05, 8.02 + i * 0.000026, i == 20 ? 1500.0 : 500.0 + (i % 3)});
    return Lake("S", line);
}

// One line of soundings across the lake, 81 of them about 76 m apart.
std::string LineLake() {
    testdoc::Pts line;
    for (int i = 0; i <= 80; ++i)
        line.push_back({47.05, 8.01 + i * 0.001, 400});
    return Lake("L", line);
}

// The window with its editing dialog, shown with the file loaded.
struct Desk : testwin::Desk {
    explicit Desk(const std::string &file) {
        Show();
        form.AddFiles({file});
    }
    void Click(QPoint p) {
        Mouse(QEvent::MouseMove, p, Qt::NoButton);
        Mouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, p, Qt::NoButton);
    }
    QPoint Pixel(double lat, double lon) const {
        return {form.GPXView.LoToX(lon), form.GPXView.LaToY(lat)};
    }
    // "Delete Area..." dragged from one corner to the other.
    void CutArea(double north, double west, double south, double east) {
        edit.btnDeleteAreaClick();
        Mouse(QEvent::MouseButtonPress, Pixel(north, west), Qt::LeftButton);
        Mouse(QEvent::MouseMove, Pixel(south, east), Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, Pixel(south, east), Qt::NoButton);
    }
    QTreeWidgetItem *SoundingsNode() const {
        return edit.tvItems->topLevelItem(0)->child(0)->child(1)->child(0);
    }
};

} // namespace

// The point shown as a spike may be taken out of the project or freed (a save ends the
// history that held what was deleted); "Keep Sounding" then says so and changes nothing.
TEST(EditProjectWindow, KeepSoundingNeverTouchesAPointThatIsGone) {
    TempDir dir;
    const std::string lake = dir.File("lake.gpx", SpikyLake());
    const std::string none = "No spike is shown: \"Spike >\" shows the next one";
    struct Case {
        const char *name;
        std::function<void(Desk &)> act;
        std::string status;
    };
    const Case cases[] = {
        {"Start over",
         [](Desk &d) {
             d.dialogs.yesNoAnswers = {true}; // discard the flags
             d.form.btnStartOverClick();
         },
         none},
        {"delete the area, save",
         [&](Desk &d) {
             d.form.btnTrkFitClick();
             d.CutArea(47.055, 8.015, 47.045, 8.025);
             ASSERT_EQ(d.form.GPXdata.trk.Count(), 1);
             d.dialogs.saveAnswers = {dir.Path("cut.gpx")};
             d.form.btnTrkSaveGPXClick();
         },
         none},
        {"delete the entry, save",
         [&](Desk &d) {
             d.edit.tvItems->setCurrentItem(d.SoundingsNode());
             d.dialogs.yesNoAnswers = {true};
             d.edit.btnDeleteEntryClick();
             d.dialogs.saveAnswers = {dir.Path("entry.gpx")};
             d.form.btnTrkSaveGPXClick();
         },
         none},
        {"undo Find Spikes", [](Desk &d) { d.form.Undo(); }, none},
        {"delete the spike",
         [](Desk &d) {
             d.edit.tvItems->setCurrentItem(d.SoundingsNode());
             d.edit.btnDeleteSampleClick();
             d.Click(d.Pixel(47.05, 8.02 + 20 * 0.000026));
             ASSERT_EQ(d.form.GPXdata.trk[1]->First()->Count(), 39);
         },
         "The sounding shown is no longer in the project"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Desk d(lake);
        d.edit.btnFindSpikes->click();
        d.edit.StepSpike(+1);
        model::TGPXwpt *spike = d.form.GPXdata.trk[1]->First()->Get(20);
        ASSERT_TRUE(spike->Flagged);
        c.act(d);
        d.edit.btnKeepSounding->click();
        EXPECT_EQ(d.Panel(0), c.status);
        if (c.status != none) { // still held by the history: back with its flag on undo
            d.form.Undo();
            EXPECT_TRUE(spike->Flagged);
            EXPECT_EQ(d.form.GPXdata.trk[1]->First()->Get(20), spike);
        }
    }
}

// "Spike >" shows the spike beside the dialog, not under it, zoomed in so far that its
// neighbours along the track are apart, and reads their depths out.
TEST(EditProjectWindow, SpikeIsShownBesideTheDialogWithItsNeighbours) {
    TempDir dir;
    Desk d(dir.File("lake.gpx", SpikyLake()));
    d.edit.show();
    const QPoint centre(d.form.GPXImage->width() / 2, d.form.GPXImage->height() / 2);
    d.edit.move(d.form.GPXImage->mapToGlobal(centre - QPoint(100, 150)));
    QApplication::processEvents();
    const QRect dialog(d.form.GPXImage->mapFromGlobal(d.edit.frameGeometry().topLeft()),
                       d.edit.frameGeometry().size());
    const QRect map = d.form.GPXImage->rect();
    ASSERT_TRUE(dialog.contains(centre)); // the dialog covers the middle of the map

    d.edit.btnFindSpikes->click();
    d.edit.btnNextSpike->click();
    const model::TGPXtrkseg &line = *d.form.GPXdata.trk[1]->First();
    QPoint before;
    for (int i = 18; i <= 22; ++i) {
        const QPoint p = d.Pixel(line.Get(i)->Latitude, line.Get(i)->Longitude);
        EXPECT_TRUE(map.contains(p) && !dialog.contains(p)) << i;
        if (i > 18) {
            EXPECT_GE((p - before).manhattanLength(), 5) << i; // told apart on the map
        }
        before = p;
    }
    EXPECT_EQ(d.Panel(0),
              "Spike 1 of 1, Depth: 15.00m; along the track: 5.00 5.01 [15.00] 5.00 5.01m");
    const QLabel *status = d.form.sbPanels[0];
    EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()),
              status->contentsRect().width());
    EXPECT_EQ(d.Panel(5), line.Get(20)->Coord());

    // In feet, and at a segment's start with fewer neighbours on one side.
    d.form.cbUnits->setCurrentIndex(1);
    d.edit.btnNextSpike->click();
    EXPECT_EQ(d.Panel(0), "Spike 1 of 1, Depth: 49.21ft; along the track: 16.40 16.44 [49.21] "
                          "16.40 16.44ft");
    line.Get(20)->Flagged = false;
    line.Get(0)->Flagged = true;
    d.edit.btnNextSpike->click();
    EXPECT_EQ(d.Panel(0), "Spike 1 of 1, Depth: 16.40ft; along the track: [16.40] 16.44 16.47ft");
}

// "Delete Area..." leaves a gap: the track is split where the area was emptied, so neither
// the map nor the band joins the soundings on either side; undo joins them again, also in
// the band preview of the Interpolator page.
TEST(EditProjectWindow, DeletedAreaLeavesAGapOnTheMapAndInTheBand) {
    TempDir dir;
    Desk d(dir.File("lake.gpx", LineLake()));
    const QImage &map = d.form.GPXImage->Control.Bitmap;
    const QPoint gap = d.Pixel(47.05, 8.05), track = d.Pixel(47.05, 8.02);
    const QRgb background = d.form.GPXView.Options.BackGroundColor;
    ASSERT_NE(map.pixel(gap), background);

    d.CutArea(47.06, 8.0355, 47.04, 8.0645); // 29 soundings, borders between two
    const model::TGPXtrk &line = *d.form.GPXdata.trk[1];
    ASSERT_EQ(line.Count(), 2);
    EXPECT_EQ(line[0]->Count(), 26);
    EXPECT_EQ(line[1]->Count(), 26);
    EXPECT_EQ(d.Panel(0), "Deleted 29 points in the area");
    EXPECT_EQ(d.edit.tvItems->topLevelItem(0)->child(0)->child(1)->childCount(), 2);
    EXPECT_EQ(map.pixel(gap), background);
    EXPECT_NE(map.pixel(track), background);
    EXPECT_FALSE(d.form.Project.Band(10)[gap.x()][gap.y()]);
    EXPECT_TRUE(d.form.Project.Band(10)[track.x()][track.y()]);

    d.form.btnActionInterpolateClick();
    QApplication::processEvents();
    const QImage &preview = d.form.InterpolatedImage->Control.Bitmap;
    EXPECT_EQ(preview.pixel(gap), background);
    d.form.Undo();
    ASSERT_EQ(line.Count(), 1);
    EXPECT_EQ(line[0]->Count(), 81);
    EXPECT_NE(map.pixel(gap), background);
    EXPECT_EQ(preview.pixel(gap), map.pixel(gap)); // the preview shows the map as it is now
    EXPECT_TRUE(d.form.Project.Band(10)[gap.x()][gap.y()]);
}

// "Delete Sample..." says why it cannot start; pressed while "Flag Sample..." picks, it
// takes over: its own caption turns red, the other's back, and the click deletes.
TEST(EditProjectWindow, DeleteSampleSaysWhyAndTakesOverFromFlagSample) {
    TempDir dir;
    Desk d(dir.File("lake.gpx", SpikyLake()));
    d.edit.btnDeleteSample->click();
    EXPECT_EQ(d.Panel(0), "Delete Sample... needs a track segment: choose one in the list");
    EXPECT_EQ(d.form.GPXView.MouseMode, mapview::mmMove);

    d.edit.tvItems->setCurrentItem(d.SoundingsNode());
    auto red = [](const QPushButton *b) { return !b->styleSheet().isEmpty(); };
    const model::TGPXtrkseg &line = *d.form.GPXdata.trk[1]->First();
    const QPoint first = d.Pixel(line.Get(0)->Latitude, line.Get(0)->Longitude);
    for (QPushButton *between : {static_cast<QPushButton *>(nullptr), d.form.btnTrkZoom}) {
        SCOPED_TRACE(between ? "after Zoom Area" : "directly");
        const int count = line.Count();
        d.edit.btnFlagSample->click();
        EXPECT_TRUE(red(d.edit.btnFlagSample));
        if (between)
            between->click();
        d.edit.btnDeleteSample->click();
        EXPECT_EQ(d.form.GPXView.MouseMode, mapview::mmDeleteTrackPoint);
        EXPECT_TRUE(red(d.edit.btnDeleteSample));
        EXPECT_FALSE(red(d.edit.btnFlagSample));
        EXPECT_FALSE(red(d.form.btnTrkZoom));
        d.Click(first);
        EXPECT_EQ(line.Count(), count - 1); // deleted, not flagged
        EXPECT_EQ(d.Panel(0), "Deleted 1 sample");
        EXPECT_FALSE(red(d.edit.btnDeleteSample));
    }
    // A second press of "Flag Sample..." ends its mode.
    d.edit.btnFlagSample->click();
    d.edit.btnFlagSample->click();
    EXPECT_EQ(d.form.GPXView.MouseMode, mapview::mmMove);
    EXPECT_FALSE(red(d.edit.btnFlagSample));
}
