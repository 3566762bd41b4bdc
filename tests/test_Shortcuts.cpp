// The main window as users of any desktop program expect it: its menus and keyboard
// shortcuts, a run that can be cancelled, files dropped on it, the wheel on its maps, the
// remembered folders of its file dialogs and the status bar's word after a save.
#include "app/EditProject.h"
#include "app/QtDialogs.h"
#include "app/Unit1.h"
#include "depth/MovingSquares.h"
#include "model/Soundings.h"
#include "pipeline/FormatRegistry.h"
#include "pipeline/ProjectLoader.h"
#include "support/NumText.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include "DocBuilder.h"
#include "TestUtil.h"
#include "WindowFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>

namespace fs = std::filesystem;
using app::TForm1;
using testutil::TempDir;

namespace {

// Example paths are built at compile time by string-literal concatenation with the
// DEPTHWRIGHT_EXAMPLES macro.
const std::string kShoreline = DEPTHWRIGHT_EXAMPLES "/shoreline.gpx";
const std::string kSoundings = DEPTHWRIGHT_EXAMPLES "/soundings.gpx";

// Each test gets a fresh temporary folder and a record of every URL the form asked to open.
struct Desktop : ::testing::Test, testwin::Desk {
    TempDir dir;
    std::vector<QUrl> opened;
    void SetUp() override {
        // Help requests are recorded instead of being passed to a desktop viewer, and reported as
        // opened successfully.
        form.OpenUrl = [this](const QUrl &url) {
            opened.push_back(url);
            return true;
        };
        Show();
        // Key shortcuts reach the form only when its window is active, so the setup waits until it
        // is.
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // Sends one key press to the form, Ctrl by default, then runs pending events so queued work
    // finishes before the test checks the result.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::ControlModifier) {
        QTest::keyClick(&form, static_cast<Qt::Key>(key), mods);
        QApplication::processEvents();
    }
    // Loads the two example files through AddFiles directly, so no file dialog is involved.
    void LoadLake() {
        form.AddFiles({kShoreline, kSoundings});
        ASSERT_TRUE(form.FileLoaded);
    }
    void Wheel(QWidget *target, QPoint at, int notches) {
        // 120 units of angle delta is one wheel notch in Qt; a positive count turns away from the
        // user and negative counts turn toward the user.
        QWheelEvent e(QPointF(at), target->mapToGlobal(QPointF(at)), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
        // sendEvent delivers the event synchronously, so the view has been updated when this
        // returns.
        QApplication::sendEvent(target, &e);
    }
    // Counts every point of every track in the loaded project.
    std::int64_t Points() const { return model::CountPoints(form.GPXdata); }
};

// The returned pointer keeps ownership, because the drag and drop events only borrow the mime data
// through a raw pointer.
std::unique_ptr<QMimeData> Urls(const QList<QUrl> &urls) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

} // namespace

TEST_F(Desktop, EachShortcutDoesWhatItsButtonDoes) {
    // Ctrl+O: "Add Files..." with its dialog.
    dialogs.openAnswers = {{kShoreline, kSoundings}};
    Key(Qt::Key_O);
    EXPECT_TRUE(dialogs.openAnswers.empty());
    ASSERT_TRUE(form.FileLoaded);
    const std::int64_t loaded = Points();

    // Ctrl+Z and Ctrl+Y (or Ctrl+Shift+Z): the history of edits.
    model::TGPXtrkseg &seg = *form.GPXdata.trk[1]->Get(0);
    model::TEdit removal("Deleted 1 sample");
    removal.Remove(seg, 0);
    form.ApplyEdit(std::move(removal));
    ASSERT_EQ(Points(), loaded - 1);
    Key(Qt::Key_Z);
    EXPECT_EQ(Points(), loaded);
    EXPECT_EQ(form.StatusText(0), "Undone: Deleted 1 sample");
    Key(Qt::Key_Y);
    EXPECT_EQ(Points(), loaded - 1);
    // Undo, then Ctrl+Shift+Z, which must redo just as Ctrl+Y does.
    Key(Qt::Key_Z);
    Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Points(), loaded - 1);
    EXPECT_EQ(form.StatusText(0), "Redone: Deleted 1 sample");

    // Ctrl+S: "Save Project...", and the status bar says what was written.
    const std::string saved = dir.Path("lake.gpx");
    dialogs.saveAnswers = {saved};
    Key(Qt::Key_S);
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_FALSE(form.Modified);
    // The status names the file without its folder and groups the point count with thousands
    // separators.
    EXPECT_EQ(form.StatusText(0), "Saved lake.gpx: " + std::to_string(form.GPXdata.trk.Count()) +
                                      " tracks, " + support::GroupThousands(loaded - 1) +
                                      " points");

    // F1 and "Help": the first user guide found.
    Key(Qt::Key_F1, Qt::NoModifier);
    QTest::mouseClick(form.btnHelp, Qt::LeftButton);
    ASSERT_EQ(opened.size(), 2u);
    // F1 and the Help button must open the same guide, and that guide must exist on disk.
    EXPECT_EQ(opened[0], opened[1]);
    EXPECT_TRUE(opened[0].toLocalFile().endsWith("/USER_GUIDE.md"));
    EXPECT_TRUE(fs::is_regular_file(opened[0].toLocalFile().toStdString()));
    // When opening the guide fails, exactly one warning appears and it names the guide.
    form.OpenUrl = [](const QUrl &) { return false; }; // no program to show it
    Key(Qt::Key_F1, Qt::NoModifier);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, support::BoxKind::Warning);
    EXPECT_NE(dialogs.shown[0].text.find("USER_GUIDE.md"), std::string::npos);

    // The tooltips name the keys.
    EXPECT_TRUE(form.btnAddFiles->toolTip().endsWith(" (Ctrl+O)"));
    EXPECT_TRUE(form.btnTrkSaveGPX->toolTip().endsWith(" (Ctrl+S)"));
    EXPECT_TRUE(form.btnHelp->toolTip().endsWith(" (F1)"));
    // The Edit Project window's Add Files button carries the same tooltip as the main one.
    EXPECT_EQ(edit.btnAddFiles->toolTip(), form.btnAddFiles->toolTip());

    // Ctrl+Q: asks about unsaved work; No keeps the window, Yes closes it.
    form.Modified = true;
    // The first answer, No, keeps the window open; the second, Yes, closes it; one question is
    // asked per Ctrl+Q.
    dialogs.yesNoAnswers = {false, true};
    Key(Qt::Key_Q);
    EXPECT_TRUE(form.isVisible());
    Key(Qt::Key_Q);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(dialogs.questions.size(), 2u);
}

TEST_F(Desktop, ShortcutsWaitForARunAndForAnEnabledButton) {
    dialogs.saveAnswers = {dir.Path("early.gpx")};
    // The queued answer stays unused, which shows that the disabled Save button's shortcut did
    // nothing.
    Key(Qt::Key_S); // nothing to save yet: the button is disabled
    EXPECT_EQ(dialogs.saveAnswers.size(), 1u);
    // With an empty history, Ctrl+Z shows no message at all.
    Key(Qt::Key_Z); // nothing to undo
    EXPECT_TRUE(dialogs.shown.empty());

    ASSERT_NO_FATAL_FAILURE(LoadLake());
    model::TEdit removal("Deleted 1 sample");
    removal.Remove(*form.GPXdata.trk[1]->Get(0), 0);
    form.ApplyEdit(std::move(removal));
    const std::int64_t points = Points();
    // Events are processed between the two clicks so the first click's work finishes before the
    // run starts.
    form.btnActionInterpolateClick();
    QApplication::processEvents();
    form.btnInterpolateClick();
    ASSERT_TRUE(form.Interpolating());
    // The keys that would change the project are refused while the run reads it, and the
    // status bar says why.
    dialogs.openAnswers = {{kShoreline}};
    dialogs.saveAnswers = {dir.Path("during.gpx")};
    for (Qt::Key key : {Qt::Key_O, Qt::Key_Z, Qt::Key_Y}) {
        QTest::keyClick(&form, key, Qt::ControlModifier); // no event loop: the run goes on
        ASSERT_TRUE(form.Interpolating());
        EXPECT_NE(form.StatusText(0).find("is not available while the interpolator runs"),
                  std::string::npos)
            << form.StatusText(0);
    }
    // Refused keys leave the points, the undo history and the queued open answer untouched.
    EXPECT_EQ(Points(), points);
    EXPECT_TRUE(form.History.CanUndo());
    EXPECT_EQ(dialogs.openAnswers.size(), 1u);
    // Saving only reads the project: Ctrl+S saves at once.
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(form.Interpolating());
    EXPECT_TRUE(fs::exists(dir.Path("during.gpx")));
    EXPECT_FALSE(form.Modified);
    ASSERT_NO_FATAL_FAILURE(WaitForTheRun());
    // The run started after the edit, so waiting for it leaves the point count unchanged and a
    // chart loaded.
    EXPECT_EQ(Points(), points);
    EXPECT_TRUE(form.InterpLoaded);
}

TEST_F(Desktop, CancelStopsARunAndKeepsTheChartMadeBefore) {
    ASSERT_NO_FATAL_FAILURE(LoadLake());
    ASSERT_NO_FATAL_FAILURE(Interpolate());
    form.btnIsoMapClick();
    // The grid and the contour vertices of the first completed chart are copied, to compare
    // against after the cancel.
    const std::vector<float> grid = form.InterpResultArray.Cells();
    const auto contours = testwin::Vertices(form.IsoData);

    form.PageControl->setCurrentWidget(form.TabInterpolator);
    form.btnInterpolateClick();
    ASSERT_TRUE(form.Interpolating());
    // The progress is readable and can be cancelled; the pages that do not disturb the run
    // stay usable, those that would are locked.
    EXPECT_TRUE(form.pbInterpolate->isVisible() && form.pbInterpolate->isEnabled());
    EXPECT_TRUE(form.btnCancelRun->isVisible() && form.btnCancelRun->isEnabled());
    // These pages can still be switched to and stay enabled during the run.
    for (QWidget *page : {form.TabAbout, form.TabDebug, form.TabHTBuilder}) {
        form.PageControl->setCurrentWidget(page);
        EXPECT_EQ(form.PageControl->currentWidget(), page);
        EXPECT_TRUE(page->isEnabled());
    }
    // These buttons only read data or change the view, and stay enabled during the run; the
    // buttons in the next list are locked, and so is the edit window.
    for (QPushButton *b :
         {form.btnIsoSaveGPX, form.btnCreateHT, form.btnHtFit, form.btnHelp, form.btnTrkSaveGPX})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    for (QPushButton *b : {form.btnIsoMap, form.btnAddFiles, form.btnStartOver, form.btnTrkFit,
                           form.btnInterpolate, form.btnInterpolSaveBMP, form.btnExportKMZ})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(edit.isEnabled());

    QTest::mouseClick(form.btnCancelRun, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(WaitForTheRun());
    EXPECT_EQ(form.StatusText(0), "Interpolation cancelled: the chart made before is shown");
    ASSERT_TRUE(form.InterpLoaded);
    const std::vector<float> &after = form.InterpResultArray.Cells();
    ASSERT_EQ(after.size(), grid.size());
    // memcmp compares bits, so the grid must match exactly, including any NaN cells, which ==
    // would treat as unequal.
    EXPECT_EQ(std::memcmp(after.data(), grid.data(), grid.size() * sizeof(float)), 0);
    EXPECT_TRUE(testwin::Vertices(form.IsoData) == contours);
    // The cancel button is hidden again, and the locked buttons and the edit window are enabled
    // again.
    EXPECT_FALSE(form.btnCancelRun->isVisible());
    for (QPushButton *b : {form.btnIsoMap, form.btnAddFiles, form.btnInterpolate,
                           form.btnInterpolSaveBMP, form.btnExportKMZ})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(edit.isEnabled());

    // Without a chart before, a cancelled run leaves none.
    model::TEdit removal("Deleted 1 sample");
    removal.Remove(*form.GPXdata.trk[1]->Get(0), 0);
    form.ApplyEdit(std::move(removal));
    ASSERT_FALSE(form.InterpLoaded);
    form.btnInterpolateClick();
    // Cancelled straight after starting, before the event loop runs.
    form.btnCancelRunClick();
    ASSERT_NO_FATAL_FAILURE(WaitForTheRun());
    EXPECT_EQ(form.StatusText(0), "Interpolation cancelled: no chart was made");
    EXPECT_FALSE(form.InterpLoaded);
    // With no chart, the contour button stays disabled while Interpolate is enabled again.
    EXPECT_FALSE(form.btnIsoMap->isEnabled());
    EXPECT_TRUE(form.btnInterpolate->isEnabled());
}

TEST_F(Desktop, TheMenusHoldTheButtonsActionsWithTheirKeys) {
    struct Item {
        QAction *action;
        const char *menu, *text;
        QPushButton *button;
        const char *keys;
    };
    // keys "" means an item has no shortcut; nullptr means the test accepts whatever keys the
    // platform gives, as long as there are some; button nullptr means no button to compare
    // against.
    const Item items[] = {
        {form.actAddFiles, "&File", "Add Files...", form.btnAddFiles, "Ctrl+O"},
        {form.actSaveProject, "&File", "Save Project...", form.btnTrkSaveGPX, "Ctrl+S"},
        {form.actSaveChartImage, "&File", "Save Chart Image...", form.btnInterpolSaveBMP, ""},
        {form.actExportGrid, "&File", "Export Grid...", form.btnExportGrid, ""},
        {form.actExportKMZ, "&File", "Export KMZ...", form.btnExportKMZ, ""},
        {form.actSaveContourImage, "&File", "Save Contour Image...", form.btnIsoSaveBMP, ""},
        {form.actSaveContourTracks, "&File", "Save Contour Tracks...", form.btnIsoSaveGPX, ""},
        {form.actSaveHT, "&File", "Save as HT File", form.btnCreateHT, ""},
        {form.actStartOver, "&File", "Start over", form.btnStartOver, ""},
        {form.actQuit, "&File", "Quit", nullptr, "Ctrl+Q"},
        {form.actUndo, "&Edit", "Undo", nullptr, "Ctrl+Z"},
        {form.actRedo, "&Edit", "Redo", nullptr, "Ctrl+Y"},
        {form.actEditProject, "&Edit", "Edit Project...", form.BitBtn1, ""},
        {form.actSurveys, "&Edit", "Surveys...", form.btnSurveys, ""},
        {form.actFit, "&View", "Fit to Screen", form.btnTrkFit, ""},
        {form.actZoomArea, "&View", "Zoom Area", form.btnTrkZoom, ""},
        {form.actZoomIn, "&View", "Zoom In", form.btnTrkZoomIn, nullptr},
        {form.actZoomOut, "&View", "Zoom Out", form.btnTrkZoomOut, nullptr},
        {form.actUserGuide, "&Help", "User Guide", form.btnHelp, "F1"},
        {form.actAbout, "&Help", "About", nullptr, ""},
    };
    // Each in its menu with its key shown; enabled as its button is, before and after a load
    // and a chart.
    auto enabledAsTheirButtons = [&](const char *when) {
        // Only items that have a button are compared; the others are checked on their own below.
        for (const Item &i : items) {
            if (i.button) {
                EXPECT_EQ(i.action->isEnabled(), i.button->isEnabled()) << i.text << " " << when;
            }
        }
    };
    for (const Item &i : items) {
        EXPECT_EQ(i.action->text().toStdString(), i.text);
        // The action's parent must be the menu it appears in, checked by the menu's title.
        const QMenu *menu = qobject_cast<const QMenu *>(i.action->parent());
        ASSERT_NE(menu, nullptr) << i.text;
        EXPECT_EQ(menu->title().toStdString(), i.menu) << i.text;
        // NativeText gives the key names as the platform shows them.
        const QString keys = i.action->shortcut().toString(QKeySequence::NativeText);
        if (i.keys) {
            EXPECT_EQ(keys.toStdString(), i.keys) << i.text;
        } else {
            EXPECT_FALSE(keys.isEmpty()) << i.text; // the platform's zoom keys
        }
    }
    enabledAsTheirButtons("at start");
    EXPECT_FALSE(form.actUndo->isEnabled());
    ASSERT_NO_FATAL_FAILURE(LoadLake());
    form.PageControl->setCurrentWidget(form.TabProject);
    enabledAsTheirButtons("after a load");
    ASSERT_NO_FATAL_FAILURE(Interpolate());
    form.btnIsoMapClick();
    form.PageControl->setCurrentWidget(form.TabProject);
    enabledAsTheirButtons("with contours");

    // An item does what its button does: it clicks it.
    form.ShowSurveys = [](app::TSurveysForm &) { return false; };
    for (const Item &i : items) {
        // Start over is left out of the trigger loop, as are items without a button.
        if (!i.button || i.action == form.actStartOver)
            continue;
        // The spy counts clicked signals, proving that triggering the item clicks its button
        // exactly once.
        QSignalSpy clicked(i.button, &QPushButton::clicked);
        i.action->trigger();
        EXPECT_EQ(clicked.count(), 1) << i.text;
        QApplication::processEvents();
    }
    // Undoes what the Edit Project and Zoom Area clicks above left behind: an open edit window and
    // the zoom mouse mode.
    edit.hide();
    form.LeaveMouseMode(form.btnTrkZoom);

    // View acts on the map of the page shown.
    form.PageControl->setCurrentWidget(form.TabHTBuilder);
    // On the contour page, Fit belongs to that page's Fit button while Zoom In is disabled; on the
    // interpolator page, Fit is disabled.
    EXPECT_TRUE(form.actFit->isEnabled());
    EXPECT_FALSE(form.actZoomIn->isEnabled());
    QSignalSpy fit(form.btnHtFit, &QPushButton::clicked);
    form.actFit->trigger();
    EXPECT_EQ(fit.count(), 1);
    form.PageControl->setCurrentWidget(form.TabInterpolator);
    EXPECT_FALSE(form.actFit->isEnabled());

    // Undo and Redo follow the history.
    const std::int64_t loaded = Points();
    model::TEdit removal("Deleted 1 sample");
    removal.Remove(*form.GPXdata.trk[1]->Get(0), 0);
    form.ApplyEdit(std::move(removal));
    // With one edit done, only Undo is enabled; after undoing, only Redo is enabled; Redo removes
    // the point again.
    EXPECT_TRUE(form.actUndo->isEnabled());
    EXPECT_FALSE(form.actRedo->isEnabled());
    form.actUndo->trigger();
    EXPECT_EQ(Points(), loaded);
    EXPECT_FALSE(form.actUndo->isEnabled());
    EXPECT_TRUE(form.actRedo->isEnabled());
    form.actRedo->trigger();
    EXPECT_EQ(Points(), loaded - 1);

    // A run locks the items of the buttons it locks.
    form.btnInterpolateClick();
    ASSERT_TRUE(form.Interpolating());
    // During the run the items follow their locked buttons, Undo is off and Save stays on; after
    // the run Undo is enabled again.
    enabledAsTheirButtons("during a run");
    EXPECT_FALSE(form.actUndo->isEnabled());
    EXPECT_TRUE(form.actSaveProject->isEnabled());
    ASSERT_NO_FATAL_FAILURE(WaitForTheRun());
    EXPECT_TRUE(form.actUndo->isEnabled());
}

TEST_F(Desktop, DroppedFilesAreAddedAsAddFilesAddsThem) {
    // Only local files are taken; a web link, alone or among files, is refused whole. (Qt
    // delivers a drop only where the drag's entry was accepted.)
    const QList<QUrl> lake = {QUrl::fromLocalFile(QString::fromStdString(kShoreline)),
                              QUrl::fromLocalFile(QString::fromStdString(kSoundings))};
    // A web link alone, a web link among local files, and an empty URL list must all be refused.
    for (const QList<QUrl> &refused :
         {QList<QUrl>{QUrl("https://example.org/lake.gpx")},
          QList<QUrl>{lake[0], QUrl("https://example.org/lake.gpx")}, QList<QUrl>{}}) {
        auto data = Urls(refused);
        QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        // The entry is refused, and a drop delivered anyway still loads nothing.
        EXPECT_FALSE(enter.isAccepted());
        QDropEvent drop(QPointF(300, 300), Qt::CopyAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(&form, &drop);
        QApplication::processEvents();
        EXPECT_FALSE(form.FileLoaded);
    }

    auto data = Urls(lake);
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(300, 300), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    EXPECT_TRUE(drop.isAccepted());
    QApplication::processEvents();
    ASSERT_TRUE(form.FileLoaded);
    model::TGPX expected;
    // The same files are loaded into a separate project, with a return of 0 as success, to give
    // the expected track and point counts.
    pipeline::TProjectLoader loader(expected, nullptr);
    for (const std::string &f : {kShoreline, kSoundings})
        ASSERT_EQ(loader.LoadFile(f), 0);
    EXPECT_EQ(form.GPXdata.trk.Count(), expected.trk.Count());
    EXPECT_EQ(Points(), model::CountPoints(expected));
    EXPECT_TRUE(form.btnInterpolate->isEnabled());
    EXPECT_TRUE(dialogs.shown.empty());

    // The loaders' questions and errors are those of "Add Files...".
    const std::string missing = dir.Path("missing.gpx");
    const std::string text = dir.File("notes.doc", "hello");
    // With the offset box checked, loading asks a question, answered by the queued "25".
    form.cbAddOffset->setChecked(true);
    dialogs.inputAnswers = {std::string("25")};
    // A missing file, a file with an unsupported extension, and the shoreline in one drop.
    auto more = Urls({QUrl::fromLocalFile(QString::fromStdString(missing)),
                      QUrl::fromLocalFile(QString::fromStdString(text)), lake[0]});
    QDragEnterEvent again(QPoint(300, 300), Qt::CopyAction, more.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(&form, &again);
    EXPECT_TRUE(again.isAccepted());
    QDropEvent second(QPointF(300, 300), Qt::CopyAction, more.get(), Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&form, &second);
    QApplication::processEvents();
    EXPECT_FALSE(dialogs.prompts.empty());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // Both failures appear in one error message, in drop order, while the valid file is still
    // loaded.
    EXPECT_EQ(dialogs.shown[0].text, "Error while loading file.\n" + missing +
                                         ": file not found\nFile extension not supported: " + text);
    model::TGPX shoreline;
    pipeline::TProjectLoader shoreLoader(shoreline, nullptr);
    ASSERT_EQ(shoreLoader.LoadFile(kShoreline), 0);
    // The shoreline is added a second time, so the track count grows by the shoreline's track
    // count.
    EXPECT_EQ(form.GPXdata.trk.Count(),
              expected.trk.Count() + shoreline.trk.Count()); // the shoreline again
}

TEST_F(Desktop, TheWheelZoomsAboutThePointerAndLeavesTheChartAlone) {
    ASSERT_NO_FATAL_FAILURE(LoadLake());
    ASSERT_NO_FATAL_FAILURE(Interpolate());
    form.btnIsoMapClick();
    const std::vector<float> grid = form.InterpResultArray.Cells();
    const auto contours = testwin::Vertices(form.IsoData);
    const model::TBBox frame = form.ChartFrame.BBox;
    // Requires more than 100 contour vertices, so the comparisons after zooming have something to
    // compare.
    ASSERT_GT(contours.size(), 100u);

    // In, in, out, at points off the centre: the position under the pointer stays there.
    form.PageControl->setCurrentWidget(form.TabProject);
    QApplication::processEvents();
    const struct {
        QPoint at;
        int notches;
    } turns[] = {{{120, 90}, 1}, {{400, 300}, 2}, {{37, 411}, -1}};
    for (const auto &turn : turns) {
        mapview::TGPXDraw &view = form.GPXView;
        // The longitude and latitude under the pointer and the scale are taken before the turn.
        const double lo = view.XToLo(turn.at.x()), la = view.YToLa(turn.at.y()), rm = view.BBox.Rm;
        Wheel(form.GPXImage, turn.at, turn.notches);
        // Each notch multiplies Rm by 1/0.85: two notches give about 1.384 times and minus one
        // gives 0.85 times.
        EXPECT_NEAR(view.BBox.Rm, rm * std::pow(1 / 0.85, turn.notches), 1e-9 * rm);
        // The geographic position that was under the pointer must still map to within one pixel of
        // the pointer.
        EXPECT_NEAR(view.LoToX(lo), turn.at.x(), 1);
        EXPECT_NEAR(view.LaToY(la), turn.at.y(), 1);
    }
    // The chart keeps the grid and the frame of its run; contours traced again match.
    const std::vector<float> &after = form.InterpResultArray.Cells();
    ASSERT_EQ(after.size(), grid.size());
    EXPECT_EQ(std::memcmp(after.data(), grid.data(), grid.size() * sizeof(float)), 0);
    // Zooming the view must leave the chart's frame and grid exactly as the run left them.
    EXPECT_EQ(form.ChartFrame.BBox.O, frame.O);
    EXPECT_EQ(form.ChartFrame.BBox.Rm, frame.Rm);
    EXPECT_TRUE(form.InterpLoaded);
    EXPECT_TRUE(testwin::Vertices(form.IsoData) == contours);

    // The contour map zooms the same way; its contours stay what they are.
    form.PageControl->setCurrentWidget(form.TabHTBuilder);
    QApplication::processEvents();
    const QPoint at(200, 150);
    const double lo = form.IsoView.XToLo(at.x()), la = form.IsoView.YToLa(at.y());
    const double rm = form.IsoView.BBox.Rm;
    Wheel(form.IsoImage, at, 3);
    // Three notches give (1/0.85)^3, about 1.628, so Rm must grow past 1.6 times.
    EXPECT_GT(form.IsoView.BBox.Rm, rm * 1.6);
    EXPECT_NEAR(form.IsoView.LoToX(lo), at.x(), 1);
    EXPECT_NEAR(form.IsoView.LaToY(la), at.y(), 1);
    // Tracing the contours again after the zoom must give the same vertices.
    form.btnIsoMapClick();
    EXPECT_TRUE(testwin::Vertices(form.IsoData) == contours);
}

TEST_F(Desktop, SavesSayWhatWasWritten) {
    ASSERT_NO_FATAL_FAILURE(LoadLake());
    ASSERT_NO_FATAL_FAILURE(Interpolate());
    form.btnIsoMapClick();
    dialogs.saveAnswers = {dir.Path("contours.gpx")};
    form.btnIsoSaveGPXClick();
    ASSERT_TRUE(fs::exists(dir.Path("contours.gpx")));
    EXPECT_EQ(form.StatusText(0),
              "Saved contours.gpx: " + std::to_string(form.IsoData.trk.Count()) + " tracks, " +
                  support::GroupThousands(model::CountPoints(form.IsoData)) + " points");
    dialogs.saveAnswers = {dir.Path("chart.bmp")};
    form.SaveImage(form.InterpolatedImage->Control.Bitmap);
    ASSERT_TRUE(fs::exists(dir.Path("chart.bmp")));
    const QImage &image = form.InterpolatedImage->Control.Bitmap;
    // For an image the status gives its size in pixels instead of counts.
    EXPECT_EQ(form.StatusText(0), "Saved chart.bmp: " + std::to_string(image.width()) + " x " +
                                      std::to_string(image.height()) + " pixels");
    // Two names are queued for the HT save; the status must begin with the first file's name.
    dialogs.saveAnswers = {dir.Path("000.ht"), dir.Path("001.ht")};
    form.btnCreateHTClick();
    ASSERT_TRUE(fs::exists(dir.Path("000.ht")));
    EXPECT_EQ(form.StatusText(0).rfind("Saved 000.ht", 0), 0u) << form.StatusText(0);

    // Up to three HT files are listed by name without their folders; four or more are summed up as
    // a count with the first and last names; no files give an empty text.
    const std::pair<std::vector<std::string>, const char *> ht[] = {
        {{"/a/000.ht"}, "Saved 000.ht: 1,234 points"},
        {{"/a/000.ht", "/a/001.ht", "/b/002.ht"}, "Saved 000.ht, 001.ht, 002.ht: 1,234 points"},
        {{"/a/000.ht", "/a/001.ht", "/a/002.ht", "/a/003.ht"},
         "Saved 4 HT files (000.ht to 003.ht): 1,234 points"},
        {{}, ""}};
    for (const auto &[paths, text] : ht)
        EXPECT_EQ(TForm1::SavedHTText(paths, 1234), text);
    model::TGPX one;
    testdoc::Track(one).Segment({testdoc::Pt{}});
    // One track and one point use singular words.
    EXPECT_EQ(TForm1::SavedText("/x/one.gpx", one), "Saved one.gpx: 1 track, 1 point");
}

TEST(FileDialogs, EachKindStartsInTheFolderLastUsedForIt) {
    // Each row holds a title, a filter, a default extension and the remembered-folder kind the
    // title maps to; the last row shows an unlisted dialog keyed by its filter.
    const std::array<std::string, 4> kinds[] = {
        {"Open project...", pipeline::OpenFilter(), "", "projects"},
        {"Save current project...", "GPX file|*.gpx", "gpx", "projects"},
        {"Save iso tracks to GPX", "GPX file|*.gpx", "gpx", "contours"},
        {"Save ISO Lines as HT Track", "HT-Track|*.ht", "ht", "HT files"},
        {"Save image", "Bitmap Image|*.bmp|JPEG Image|*.jpg", "bmp", "images"},
        {"Open color model...", "Color Model|*.cmt", "", "color models"},
        {"Save color model...", "Color Model|*.cmt", "cmt", "color models"},
        {"Export", "Text|*.txt", "txt", "Text|*.txt"}, // any other kind by its filter
    };
    for (const auto &k : kinds)
        EXPECT_EQ(app::TQtDialogs::KindOf(k[0], k[1], k[2]), k[3]) << k[0];

    TempDir dir;
    for (const char *sub : {"a", "b", "c"})
        fs::create_directories(dir.Path(sub));
    // Dialogs of a kind never used start in the process's current folder.
    const QString here = QDir::currentPath();
    // Makes the paths absolute so they compare equal to what QDir reports.
    auto Q = [&](const std::string &p) { return QDir(QString::fromStdString(p)).absolutePath(); };
    app::TQtDialogs dialogs(nullptr);
    std::vector<QString> started, proposed;
    std::deque<QStringList> answers;
    // Replaces the real dialog: it records the start folder and the first proposed file, then
    // returns the next scripted answer, where an empty list means cancelled.
    dialogs.RunFileDialog = [&](QFileDialog &d) {
        started.push_back(d.directory().absolutePath());
        proposed.push_back(d.selectedFiles().value(0));
        QStringList a = answers.front();
        answers.pop_front();
        return a;
    };
    auto saveProject = [&] {
        return dialogs.SaveFile("Save current project...", "GPX file|*.gpx", "gpx");
    };
    answers = {{Q(dir.Path("a")) + "/one.gpx"}, {Q(dir.Path("a")) + "/two.gpx"}, {}};
    EXPECT_EQ(saveProject(), Q(dir.Path("a")).toStdString() + "/one.gpx");
    EXPECT_TRUE(saveProject());
    EXPECT_TRUE(dialogs.OpenFiles("Open project...", pipeline::OpenFilter()).empty()); // cancelled
    ASSERT_EQ(started.size(), 3u);
    EXPECT_EQ(started[0], here);
    // Opening a project shares the projects kind with saving one, so it starts in the same folder.
    EXPECT_EQ(started[1], Q(dir.Path("a"))); // the second save starts in the first one's folder
    EXPECT_EQ(started[2], Q(dir.Path("a"))); // opening a project too

    // Another kind keeps its own folder; a cancelled dialog changes none.
    answers = {{Q(dir.Path("b")) + "/chart.bmp"}, {}, {}};
    dialogs.SaveFile("Save image", "Bitmap Image|*.bmp|JPEG Image|*.jpg", "bmp");
    dialogs.SaveFile("Save image", "Bitmap Image|*.bmp|JPEG Image|*.jpg", "bmp");
    dialogs.SaveFile("Save current project...", "GPX file|*.gpx", "gpx");
    // The first image save starts in the current folder, the second in b, and the project save
    // still in a; the cancelled image save changed nothing.
    EXPECT_EQ(started[3], here);
    EXPECT_EQ(started[4], Q(dir.Path("b")));
    EXPECT_EQ(started[5], Q(dir.Path("a")));

    // HT files: a bare proposed name in the kind's folder, one with a folder there.
    answers = {{Q(dir.Path("c")) + "/000.ht"}, {}, {}};
    dialogs.SaveFileProposing("Save ISO Lines as HT Track", "HT-Track|*.ht", "ht", "000.ht");
    dialogs.SaveFileProposing("Save ISO Lines as HT Track", "HT-Track|*.ht", "ht", "001.ht");
    dialogs.SaveFileProposing("Save ISO Lines as HT Track", "HT-Track|*.ht", "ht",
                              dir.Path("b") + "/002.ht");
    // A bare proposed name starts in the kind's folder; a proposal with a folder starts in that
    // folder instead.
    EXPECT_EQ(started[6], here);
    EXPECT_EQ(started[7], Q(dir.Path("c")));
    EXPECT_TRUE(proposed[7].endsWith("/001.ht"));
    EXPECT_EQ(started[8], Q(dir.Path("b")));
    // The third HT dialog was cancelled, so the kind keeps c; color models were never used and
    // stay at the current folder.
    EXPECT_EQ(dialogs.StartFolder("HT files"), Q(dir.Path("c")));
    EXPECT_EQ(dialogs.StartFolder("color models"), here);
}
