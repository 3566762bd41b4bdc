// What users of any desktop program reach for first: the keyboard shortcuts, files dropped
// on the window, the mouse wheel on the maps, the user guide, and the status bar's word
// after a save.
#include "app/Unit1.h"

#include "depth/MovingSquares.h"
#include "model/Soundings.h"
#include "support/FilePath.h"
#include "support/NumText.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QWheelEvent>

#include <cmath>

namespace app {

namespace {

// The files of a drag: every URL a local file, else none (a web link or a remote file is
// not something "Add Files..." could open).
std::vector<std::string> DraggedFiles(const QMimeData *data) {
    // One remote or empty URL rejects the whole drag, not just that file.
    std::vector<std::string> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile() || url.toLocalFile().isEmpty())
            return {};
        files.push_back(QDir::toNativeSeparators(url.toLocalFile()).toStdString());
    }
    return files;
}

// One notch (120 eighths of a degree) zooms by the step of "Zoom In"; the map keeps 85 %
// of its width.
double WheelFactor(const QWheelEvent *e) {
    // For example, one notch up (+120) gives 1/0.85 ≈ 1.176; two notches down (−240) gives 0.85² =
    // 0.7225. High-resolution wheels send fractions of a notch and zoom by the matching fraction.
    return std::pow(1 / 0.85, e->angleDelta().y() / 120.0);
}

QPoint WheelPixel(const QWheelEvent *e) {
    // Fractional positions are truncated toward zero to a whole pixel.
    return {static_cast<int>(e->position().x()), static_cast<int>(e->position().y())};
}

std::string Counted(std::int64_t n, const char *one, const char *many) {
    // Only exactly 1 takes the singular, so 0 gives "0 points".
    return support::GroupThousands(n) + " " + (n == 1 ? one : many);
}

} // namespace

// Items made by buttonAction are paired with their buttons in actionButtons_. The loops at the end
// make a trigger click the paired button, and watch each button's enabled state to keep its item
// in step.
void TForm1::BuildMenus() {
    // Application-wide keys, so that they also work from the project editing dialog; Qt
    // keeps them from a window behind a modal dialog, and a text field keeps its own Ctrl+Z.
    auto action = [this](QMenu *menu, const char *name, const char *text,
                         const QList<QKeySequence> &keys = {}) {
        auto *a = menu->addAction(QString::fromUtf8(text));
        a->setObjectName(name);
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::ApplicationShortcut);
        return a;
    };
    // A button's item (and key) does what a click on it does, and only when it could be
    // clicked; its tip names the key.
    auto buttonAction = [&](QMenu *menu, const char *name, const char *text, QPushButton *button,
                            const QList<QKeySequence> &keys = {}) {
        QAction *a = action(menu, name, text, keys);
        // ButtonOf and UpdateActions look the item up in these pairs.
        actionButtons_.emplace_back(a, button);
        if (!keys.isEmpty())
            button->setToolTip(button->toolTip() + " (" +
                               keys.front().toString(QKeySequence::NativeText) + ")");
        return a;
    };
    QMenuBar *bar = menuBar();
    bar->setObjectName("mnuMain");
    mnuFile = bar->addMenu("&File");
    actAddFiles =
        buttonAction(mnuFile, "actAddFiles", "Add Files...", btnAddFiles, {Qt::CTRL | Qt::Key_O});
    actSaveProject = buttonAction(mnuFile, "actSaveProject", "Save Project...", btnTrkSaveGPX,
                                  {Qt::CTRL | Qt::Key_S});
    mnuFile->addSeparator();
    actSaveChartImage =
        buttonAction(mnuFile, "actSaveChartImage", "Save Chart Image...", btnInterpolSaveBMP);
    actExportGrid = buttonAction(mnuFile, "actExportGrid", "Export Grid...", btnExportGrid);
    actExportKMZ = buttonAction(mnuFile, "actExportKMZ", "Export KMZ...", btnExportKMZ);
    actExportMBTiles =
        buttonAction(mnuFile, "actExportMBTiles", "Export Map Tiles...", btnExportMBTiles);
    actPrint =
        buttonAction(mnuFile, "actPrint", "Print Chart...", btnPrint, {Qt::CTRL | Qt::Key_P});
    actSavePDF = buttonAction(mnuFile, "actSavePDF", "Save Chart as PDF...", btnSavePDF);
    actSaveContourImage =
        buttonAction(mnuFile, "actSaveContourImage", "Save Contour Image...", btnIsoSaveBMP);
    actSaveContourTracks =
        buttonAction(mnuFile, "actSaveContourTracks", "Save Contour Tracks...", btnIsoSaveGPX);
    actSaveHT = buttonAction(mnuFile, "actSaveHT", "Save as HT File", btnCreateHT);
    actExportUnit = buttonAction(mnuFile, "actExportUnit", "Export for Unit...", btnExportUnit);
    mnuFile->addSeparator();
    actStartOver = buttonAction(mnuFile, "actStartOver", "Start over", btnStartOver);
    actQuit = action(mnuFile, "actQuit", "Quit", {Qt::CTRL | Qt::Key_Q});
    // Quit, Undo, Redo and About have no button, so each is connected on its own here.
    connect(actQuit, &QAction::triggered, this, [this] { close(); }); // asks about unsaved work

    mnuEdit = bar->addMenu("&Edit");
    actUndo = action(mnuEdit, "actUndo", "Undo", {Qt::CTRL | Qt::Key_Z});
    actRedo = action(mnuEdit, "actRedo", "Redo",
                     {Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::SHIFT | Qt::Key_Z});
    connect(actUndo, &QAction::triggered, this, [this] { Guarded([&] { Undo(); }); });
    connect(actRedo, &QAction::triggered, this, [this] { Guarded([&] { Redo(); }); });
    mnuEdit->addSeparator();
    actEditProject = buttonAction(mnuEdit, "actEditProject", "Edit Project...", BitBtn1);
    actSurveys = buttonAction(mnuEdit, "actSurveys", "Surveys...", btnSurveys);
    actPlanSurvey = buttonAction(mnuEdit, "actPlanSurvey", "Plan Survey...", btnPlanSurvey);

    // View acts on the map of the page shown: the project map, or the contour map.
    mnuView = bar->addMenu("&View");
    actFit = action(mnuView, "actFit", "Fit to Screen");
    actZoomArea = action(mnuView, "actZoomArea", "Zoom Area");
    actZoomIn = action(mnuView, "actZoomIn", "Zoom In", {QKeySequence::ZoomIn});
    actZoomOut = action(mnuView, "actZoomOut", "Zoom Out", {QKeySequence::ZoomOut});

    mnuHelp = bar->addMenu("&Help");
    actUserGuide = buttonAction(mnuHelp, "actUserGuide", "User Guide", btnHelp, {Qt::Key_F1});
    actAbout = action(mnuHelp, "actAbout", "About");
    connect(actAbout, &QAction::triggered, this,
            [this] { PageControl->setCurrentWidget(TabAbout); });

    for (QAction *a : {actAddFiles, actSaveProject, actSaveChartImage, actExportGrid, actExportKMZ,
                       actSaveContourImage, actSaveContourTracks, actSaveHT, actExportUnit,
                       actStartOver, actEditProject, actSurveys, actPlanSurvey, actFit, actZoomArea,
                       actZoomIn, actZoomOut, actUserGuide})
        connect(a, &QAction::triggered, this, [this, a] {
            // While the Interpolator page shows a chart picture, Fit and Zoom In/Out act on that
            // picture and not on a map button. Zoom Area always goes to its button.
            if (ChartPictureShown() && (a == actFit || a == actZoomIn || a == actZoomOut))
                ViewChartPicture(a);
            else if (QPushButton *b = ButtonOf(a); b && b->isEnabled())
                b->click(); // a run locks the buttons that would disturb it, and so their items
        });
    // Every paired button, and each Fit/Zoom button of both maps, reports enable changes to
    // eventFilter.
    for (const auto &[a, b] : actionButtons_)
        b->installEventFilter(this);
    for (QPushButton *b : {btnTrkFit, btnTrkZoom, btnTrkZoomIn, btnTrkZoomOut, btnHtFit, btnHtZoom})
        b->installEventFilter(this);
    // Undo and Redo have no button to report a change, so their state is refreshed each time the
    // Edit menu opens.
    connect(mnuEdit, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
}

QPushButton *TForm1::ButtonOf(const QAction *action) const {
    // Fixed button pairs come first. The View items then resolve by the page shown: on the contour
    // page, Zoom In and Zoom Out have no button and give null.
    for (const auto &[a, b] : actionButtons_)
        if (a == action)
            return b;
    const bool contours = PageControl->currentWidget() == TabHTBuilder;
    if (action == actFit)
        return contours ? btnHtFit : btnTrkFit;
    if (action == actZoomArea)
        return contours ? btnHtZoom : btnTrkZoom;
    if (action == actZoomIn)
        return contours ? nullptr : btnTrkZoomIn;
    if (action == actZoomOut)
        return contours ? nullptr : btnTrkZoomOut;
    return nullptr;
}

void TForm1::UpdateActions() {
    for (QAction *a :
         {actAddFiles, actSaveProject, actSaveChartImage, actExportGrid, actExportKMZ,
          actSaveContourImage, actSaveContourTracks, actSaveHT, actStartOver, actEditProject,
          actSurveys, actFit, actZoomArea, actZoomIn, actZoomOut, actUserGuide}) {
        const QPushButton *b = ButtonOf(a);
        // A null button disables the item, as with the contour page's zoom items.
        a->setEnabled(b && b->isEnabled());
    }
    // The maps of the other pages have no view of their own to fit or zoom, but for a metric
    // chart, shown through a view of its own.
    const QWidget *page = PageControl->currentWidget();
    // ButtonOf gives the project map's buttons for any page that is not the contour page. So on
    // other pages the View items are set here instead: Fit and Zoom In/Out are on only over a
    // chart picture, and Zoom Area is always off.
    if (page != TabProject && page != TabHTBuilder)
        for (QAction *a : {actFit, actZoomArea, actZoomIn, actZoomOut})
            a->setEnabled(ChartPictureShown() && a != actZoomArea);
    // Both stay off during a run, whatever the history holds.
    actUndo->setEnabled(!Interpolating() && History.CanUndo());
    actRedo->setEnabled(!Interpolating() && History.CanRedo());
}

bool TForm1::eventFilter(QObject *watched, QEvent *e) {
    if (e->type() == QEvent::EnabledChange)
        UpdateActions();
    // The event is only observed: the base class still handles it.
    return QMainWindow::eventFilter(watched, e);
}

// During a run, a key of Add Files, Undo or Redo is answered with a status message and reported as
// handled. Any other key, or any key with no run going on, gives false.
bool TForm1::KeyWaitsForRun(QKeyEvent *e) {
    if (!Interpolating())
        return false;
    // The combination includes the modifiers, so Ctrl+Z matches Undo's key but a plain Z does not.
    const QKeySequence pressed(e->keyCombination());
    for (QAction *a : {actAddFiles, actUndo, actRedo})
        if (a->shortcuts().contains(pressed)) {
            SetStatus(0, a->text().toStdString() + " (" +
                             pressed.toString(QKeySequence::NativeText).toStdString() +
                             ") is not available while the interpolator runs: wait for it, or "
                             "press \"Cancel\".");
            return true;
        }
    return false;
}

void TForm1::ConnectShortcuts() {
    setAcceptDrops(true);
    GPXImage->OnWheel = [this](QWheelEvent *e) { Guarded([&] { GPXImageWheel(e); }); };
    IsoImage->OnWheel = [this](QWheelEvent *e) { Guarded([&] { IsoImageWheel(e); }); };
    // ShowUserGuide opens the guide through this member and never calls the desktop service
    // directly.
    OpenUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    connect(btnHelp, &QPushButton::clicked, this, [this] { Guarded([&] { ShowUserGuide(); }); });
    // Sets the items once at start, before any enable change has arrived.
    UpdateActions();
}

void TForm1::dragEnterEvent(QDragEnterEvent *e) {
    // The test is made on enter and on every move, so the cursor shows that a drop is refused for
    // as long as a run goes on.
    if (!Interpolating() && !DraggedFiles(e->mimeData()).empty())
        e->acceptProposedAction();
    else
        e->ignore();
}

void TForm1::dragMoveEvent(QDragMoveEvent *e) {
    if (!Interpolating() && !DraggedFiles(e->mimeData()).empty())
        e->acceptProposedAction();
    else
        e->ignore();
}

void TForm1::dropEvent(QDropEvent *e) {
    std::vector<std::string> files = DraggedFiles(e->mimeData());
    // The test is repeated at the drop, because a run may have started while the drag was on its
    // way.
    if (files.empty() || Interpolating()) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // Loading may ask questions; the drag source is not kept waiting for the answers.
    QMetaObject::invokeMethod(
        this, [this, files = std::move(files)] { Guarded([&] { AddFiles(files); }); },
        Qt::QueuedConnection);
}

void TForm1::GPXImageWheel(QWheelEvent *e) {
    // The wheel event is accepted even when nothing zooms, so it is not passed on to a parent
    // widget.
    e->accept();
    if (!FileLoaded || Interpolating())
        return;
    const QPoint p = WheelPixel(e);
    // When ZoomAt returns false, there is no redraw and no refresh of the statistics.
    if (!GPXView.ZoomAt(p.x(), p.y(), WheelFactor(e)))
        return;
    GPXView.Redraw();
    UpdateStatistics();
}

bool TForm1::ChartPictureShown() const {
    return PageControl->currentWidget() == TabInterpolator && InterpolatedImage->HasPicture();
}

void TForm1::ViewChartPicture(const QAction *action) {
    // Zooming from the menu centres on the widget and uses the same 0.85 step as one wheel notch.
    const QPointF middle = QRectF(InterpolatedImage->rect()).center();
    if (action == actFit)
        InterpolatedImage->FitPicture();
    else if (action == actZoomIn)
        InterpolatedImage->ZoomPicture(middle, 1 / 0.85);
    else if (action == actZoomOut)
        InterpolatedImage->ZoomPicture(middle, 0.85);
}

void TForm1::IsoImageWheel(QWheelEvent *e) {
    // The contour map is not redrawn when the zoom is refused, and it has no statistics to
    // refresh.
    e->accept();
    if (!IsoLoaded || Interpolating())
        return;
    const QPoint p = WheelPixel(e);
    if (IsoView.ZoomAt(p.x(), p.y(), WheelFactor(e)))
        IsoView.Redraw();
}

// The candidates are cleaned and converted to native separators, and duplicates are dropped in
// order. So when the install prefix makes two entries the same place, the "not found" message
// lists it once.
std::vector<std::string> TForm1::UserGuidePlaces() {
    const QString program = QCoreApplication::applicationDirPath();
    const QString places[] = {
        // installed beside the program's bin/, wherever the prefix is, then where it was built for
        program + "/../share/doc/depthwright/USER_GUIDE.md",
        QString(DEPTHWRIGHT_GUIDE_INSTALLED),
        program + "/USER_GUIDE.md",
        QString(DEPTHWRIGHT_GUIDE_SOURCE),
    };
    std::vector<std::string> out;
    for (const QString &place : places) {
        const std::string clean = QDir::toNativeSeparators(QDir::cleanPath(place)).toStdString();
        if (std::find(out.begin(), out.end(), clean) == out.end())
            out.push_back(clean);
    }
    return out;
}

void TForm1::ShowUserGuide() {
    const std::vector<std::string> places = UserGuidePlaces();
    // The first place that holds a file wins. If no program opens it, the warning gives its path,
    // and the remaining places are not tried.
    for (const std::string &place : places) {
        if (!QFileInfo(QString::fromStdString(place)).isFile())
            continue;
        if (!OpenUrl(QUrl::fromLocalFile(QString::fromStdString(place))))
            Dialogs->Warning("No program to show the user guide was found. It is here: " + place);
        return;
    }
    // Each place searched is listed on a line of its own.
    std::string text = "The user guide was not found. It was looked for in:";
    for (const std::string &place : places)
        text += "\n" + place;
    Dialogs->Information(text);
}

std::string TForm1::SavedText(const std::string &path, const model::TGPX &doc) {
    // Counts the tracks and all the points of the saved document, for example "Saved a.gpx: 2
    // tracks, 1 point".
    return "Saved " + support::FileNameOf(path) + ": " +
           Counted(doc.trk.Count(), "track", "tracks") + ", " +
           Counted(model::CountPoints(doc), "point", "points");
}

// For example, "Saved chart.png: 800 x 600 pixels".
std::string TForm1::SavedImageText(const std::string &path, int width, int height) {
    return "Saved " + support::FileNameOf(path) + ": " + std::to_string(width) + " x " +
           std::to_string(height) + " pixels";
}

std::string TForm1::SavedHTText(const std::vector<std::string> &paths, std::int64_t points) {
    // An empty list gives an empty string, not a "Saved" message.
    if (paths.empty())
        return "";
    std::string names;
    // Up to three files are named, separated by commas. More are summarised by count and by the
    // first and last name, for example "5 HT files (a.ht to e.ht)".
    if (paths.size() <= 3) {
        for (const std::string &p : paths)
            names += (names.empty() ? "" : ", ") + support::FileNameOf(p);
    } else {
        names = std::to_string(paths.size()) + " HT files (" + support::FileNameOf(paths.front()) +
                " to " + support::FileNameOf(paths.back()) + ")";
    }
    return "Saved " + names + ": " + Counted(points, "point", "points");
}

} // namespace app
